// The list model and row painter of the home screen's element list. UI thread.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class BaseDeDatos;
class IconoEntrada;

// One row per element of the document, in order. Building it reads every entry's icon display once,
// which starts the lookups. A row is repainted when its display is ready to draw (looked up and, for
// an image, decoded) only if the row was painted while it was not: rows never on screen need no
// repaint and cost nothing, and their images are decoded when they are first painted.
class ModeloDeElementos : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ModeloDeElementos(const BaseDeDatos& baseDeDatos, QObject* parent = nullptr);

    // Reads the document's elements again.
    void construir();

    // No checks through the virtual row and column counts: the view asks for every row at each layout.
    QModelIndex index(int fila, int columna = 0, const QModelIndex& padre = {}) const override;
    int rowCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;

    // The entry's icon display at "fila", or nothing for a group.
    const IconoEntrada* icono(int fila) const;

    // Repaints "fila" once when its display is ready to draw at "escala": when its lookup has ended
    // and, for an image, the image has been decoded (the decoding starts as soon as the lookup ends).
    // Nothing if it is ready already. The painter calls it for each display it drew pending.
    void repintarAlTerminar(int fila, qreal escala);

private:
    void _esperarImagen(int fila, const QString& ruta, qreal escala);
    void _repintar(int fila);

    const BaseDeDatos& _baseDeDatos;
    std::vector<std::shared_ptr<IconoEntrada>> _iconos;
    // Rows waiting for their display's lookup or image, with the connection that repaints them.
    QHash<int, QMetaObject::Connection> _vigiladas;
};

// Paints a row: the leading icon (the entry's display, or the tree icon for a group) and the title.
class DelegadoDeElementos : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int altoDeFila = 56;

    explicit DelegadoDeElementos(ModeloDeElementos& modelo, QObject* parent = nullptr);

    void paint(QPainter* pintor, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;
    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;

private:
    ModeloDeElementos& _modelo;
};
