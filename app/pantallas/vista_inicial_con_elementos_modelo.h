// The list model and row painter of the home screen's element list. UI thread.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class BaseDeDatos;
class IconoEntrada;

// One row per element of the document, in order; the one source of what a row shows. It follows the
// document row by row (an added, changed or removed row), so that a view keeps its scroll and current
// row, and is built again only when the whole document is loaded or dropped. Building it reads every
// entry's icon display once, which starts the lookups; each element's searchable text is folded once
// per build, when a search first asks for it, and again for a changed row. Roles:
// - Qt::DisplayRole and Qt::AccessibleTextRole: the element's title.
// - rolDeDetalle: an entry's user name and group, those that are not blank, trimmed and joined by
//   " · "; no value when both are blank, and for a group. Qt::AccessibleDescriptionRole: the same, and "grupo" for a
//   group.
// - rolDeCodigo: true for an entry whose notes carry a two-factor code (totp::tieneCodigo), read on
//   each call: notes without a line that could carry one are turned away without allocating.
// - Qt::DecorationRole: the leading icon ready to draw at the model's scale, a QImage or a QPixmap
//   (see dibujoDeIcono; a group gets the tree icon), or no value while the entry's display is
//   pending. Asking for a pending display watches it: the row gets one dataChanged for
//   Qt::DecorationRole when it is ready (looked up and, for an image, decoded). Rows never asked for
//   cost nothing, and their images are decoded when first asked for.
class ModeloDeElementos : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int rolDeDetalle = Qt::UserRole + 1;
    static constexpr int rolDeCodigo = Qt::UserRole + 2;

    explicit ModeloDeElementos(const BaseDeDatos& baseDeDatos, QObject* parent = nullptr);
    ~ModeloDeElementos() override;

    // Reads the document's elements again: a reset.
    void construir();

    // The device pixels per pixel at which icons are served; a change repaints every row.
    void establecerEscala(qreal escala);

    // No checks through the virtual row and column counts: the view asks for every row at each layout.
    QModelIndex index(int fila, int columna = 0, const QModelIndex& padre = {}) const override;
    int rowCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;

    // The entry's icon display at "fila", or nothing for a group.
    const IconoEntrada* icono(int fila) const;

    // What a search looks into at "fila": the folded (see plegar) title, user name, e-mail, URL and
    // group of an entry, one per line; a group's folded title. "fila" must be a row of the model. The first
    // call after a build folds every element's text. The folded texts are wiped at the next build and
    // when the model goes.
    const QString& textoPlegado(int fila) const;
    // The folded title alone at "fila": the start of textoPlegado(fila), valid as long as that text.
    QStringView tituloPlegado(int fila) const;

    // The group of the entry at "fila" as a path (see rutas_de_grupo::normalizar); "" for a group
    // element. "fila" must be a row of the model.
    QString grupo(int fila) const;

private:
    void _agregarFilas(int primera, int ultima);
    void _cambiarFila(int fila);
    void _quitarFila(int fila);
    QVariant _decoracion(int fila) const;
    // Repaints "fila" once when its pending display is ready.
    void _vigilar(int fila) const;
    void _esperarImagen(int fila, const QString& ruta) const;
    void _repintar(int fila) const;
    void _dejarDeVigilar();

    const BaseDeDatos& _baseDeDatos;
    std::vector<std::shared_ptr<IconoEntrada>> _iconos;
    // An element's folded searchable text, and how long its folded title is at its start.
    struct Plegado {
        QString texto;
        qsizetype largoDelTitulo = 0;
    };
    const Plegado& _plegado(int fila) const;
    // Wipes the folded texts: they hold user names and URLs with their passwords.
    void _borrarPlegados();

    // Empty until a search asks; a cache of the const textoPlegado() calls.
    mutable std::vector<Plegado> _plegados;
    qreal _escala = 1.0;
    QPixmap _arbol;
    // Rows waiting for their display's lookup or image, with the connection that repaints them. A
    // cache of the const data() calls.
    mutable QHash<int, QMetaObject::Connection> _vigiladas;
};

// Paints a row from its index alone: the leading icon, the title and, under it in the secondary
// style, the detail (rolDeDetalle) when there is one, a small clock after the title of an entry with a
// code (rolDeCodigo), each cut with "…" short of the floating add
// button when too long (the whole texts in a tooltip then), and, while the list shows its keyboard
// focus, a ring round the current row.
class DelegadoDeElementos : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int altoDeFila = 56;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* pintor, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;
    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;
    bool helpEvent(QHelpEvent* evento, QAbstractItemView* vista, const QStyleOptionViewItem& opcion,
                   const QModelIndex& indice) override;
};
