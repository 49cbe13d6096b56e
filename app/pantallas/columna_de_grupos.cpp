/*
 * Builds the home screen's group column and the chip-and-menu that stands in for it in narrow
 * windows. On construction and whenever the list model's rows change, _actualizar rebuilds the
 * QListWidget from rutas_de_grupo::listar with "Todas" first, re-applies the current choice
 * through elegir, and calls _adaptar to show either the column or the chip strip. The chip's menu
 * is rebuilt from the list rows each time it opens, so both offer the same choices. Every choice,
 * whether from a row, the menu or code, goes through elegir, which keeps _elegido and emits
 * grupoElegidoCambiado only when it changes.
 */
#include "pantallas/columna_de_grupos.h"

#include "rutas_de_grupo.h"
#include "ui/iconos.h"
#include "ui/tema.h"

#include <QAbstractItemModel>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int anchoDeColumna = 240;
constexpr int altoDeFila = 40;
constexpr int sangriaPorNivel = 16;
constexpr int ladoDeIcono = 20;
// Per-row data: rolDeRuta holds the path and is read by elegir and the menu, while depth and count
// are read by the delegate and the menu.
constexpr int rolDeRuta = Qt::UserRole;
constexpr int rolDeProfundidad = Qt::UserRole + 1;
constexpr int rolDeCantidad = Qt::UserRole + 2;

// The "Todas" row carries an empty path, which is also how "no group chosen" is represented in
// _elegido.
const QString todas = QStringLiteral("Todas");
const QString papelera = QStringLiteral("Papelera");

// The color is taken by value, so the scheme's own color keeps its alpha; the callers use 0.06 for
// hover tints.
QColor conOpacidad(QColor color, float opacidad) {
    color.setAlphaF(opacidad);
    return color;
}

// A row of the column: its name indented by its depth, its count at the right end; the chosen row on a
// pill, the current one ringed while the keyboard is in use.
class DelegadoDeGrupos : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The row is inset 8 px at the sides and 2 px at top and bottom, and the radius is half its
    // height, which gives round ends. For example, a 40 px row yields a 36 px pill with an 18 px
    // radius.
    void paint(QPainter* pintor, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override {
        const tema::Esquema& colores = tema::esquema();
        pintor->save();
        pintor->setRenderHint(QPainter::Antialiasing);
        const QRectF fila = QRectF(opcion.rect).adjusted(8, 2, -8, -2);
        const qreal radio = fila.height() / 2;
        const bool elegida = opcion.state & QStyle::State_Selected;
        pintor->setPen(Qt::NoPen);
        if (elegida) {
            pintor->setBrush(colores.contenedorSecundario);
            pintor->drawRoundedRect(fila, radio, radio);
        } else if (opcion.state & QStyle::State_MouseOver) {
            pintor->setBrush(conOpacidad(colores.sobreSuperficie, 0.06f));
            pintor->drawRoundedRect(fila, radio, radio);
        }
        // The ring appears only when focus arrived from the keyboard, so a mouse click selects a
        // row without ringing it.
        if ((opcion.state & QStyle::State_HasFocus) && (opcion.state & QStyle::State_KeyboardFocusChange)) {
            pintor->setPen(QPen(colores.primario, 2));
            pintor->setBrush(Qt::NoBrush);
            pintor->drawRoundedRect(fila.adjusted(1, 1, -1, -1), radio, radio);
        }
        const QColor color = elegida ? colores.sobreContenedorSecundario : colores.sobreSuperficie;
        // The text starts 16 px in, plus 16 px per level of depth; a group at depth 2 starts 48 px
        // from the pill's left edge.
        const QRect texto =
            fila.toRect().adjusted(16 + sangriaPorNivel * indice.data(rolDeProfundidad).toInt(), 0, -16, 0);
        const QString cantidad = indice.data(rolDeCantidad).toString();
        const QFontMetrics medidas(opcion.font);
        const int anchoDeCantidad = medidas.horizontalAdvance(cantidad);
        pintor->setFont(opcion.font);
        pintor->setPen(elegida ? color : colores.sobreVarianteSuperficie);
        pintor->drawText(texto, Qt::AlignVCenter | Qt::AlignRight, cantidad);
        pintor->setPen(color);
        // The count is drawn first, right-aligned, and the name's rect is shortened by the count's
        // width plus an 8 px gap, so an elided name never runs into the count.
        const QRect nombre = texto.adjusted(0, 0, -(anchoDeCantidad + 8), 0);
        pintor->drawText(nombre, Qt::AlignVCenter | Qt::AlignLeft,
                         medidas.elidedText(indice.data().toString(), Qt::ElideRight, nombre.width()));
        pintor->restore();
    }

    // A width of 0 leaves the width to the list, and the fixed height matches setUniformItemSizes.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, altoDeFila}; }
};

QString estiloDePapelera() {
    const tema::Esquema& c = tema::esquema();
    // The radius altoDeFila/2-2 (18) and the min-height altoDeFila-4 (36) match the delegate's
    // pill. The hover color is written as HexArgb so its alpha survives, since name() with no
    // argument drops it.
    return QStringLiteral("QPushButton { text-align: left; border: none; border-radius: %1px; padding: 0 16px;"
                          " min-height: %2px; color: %3; background: transparent; }"
                          "QPushButton:hover { background: %4; }"
                          "QPushButton:focus { border: 2px solid %5; }")
        .arg(altoDeFila / 2 - 2)
        .arg(altoDeFila - 4)
        .arg(c.sobreSuperficie.name(), conOpacidad(c.sobreSuperficie, 0.06f).name(QColor::HexArgb), c.primario.name());
}

QString estiloDeChip() {
    const tema::Esquema& c = tema::esquema();
    return QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 6px 12px; color: %2;"
                          " background: transparent; }"
                          "QToolButton:hover { background: %3; }"
                          "QToolButton:focus { border: 2px solid %4; }")
        .arg(c.contorno.name(), c.sobreVarianteSuperficie.name(),
             conOpacidad(c.sobreSuperficie, 0.06f).name(QColor::HexArgb), c.primario.name());
}

} // namespace

ColumnaDeGrupos::ColumnaDeGrupos(const BaseDeDatos& baseDeDatos, const QAbstractItemModel& modelo, QWidget* parent)
    : QWidget(parent), _baseDeDatos(baseDeDatos) {
    setObjectName(QStringLiteral("columnaDeGrupos"));
    setFixedWidth(anchoDeColumna);

    _lista = new QListWidget(this);
    _lista->setObjectName(QStringLiteral("listaDeGrupos"));
    _lista->setAccessibleName(QStringLiteral("Grupos"));
    _lista->setFrameShape(QFrame::NoFrame);
    _lista->setUniformItemSizes(true);
    _lista->setMouseTracking(true);
    _lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lista->setSelectionMode(QAbstractItemView::SingleSelection);
    _lista->setItemDelegate(new DelegadoDeGrupos(_lista));
    _lista->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // This is how a click or an arrow key changes the choice. The row changes that elegir and
    // _actualizar make themselves run under a QSignalBlocker, so they do not come back through
    // here.
    connect(_lista, &QListWidget::currentRowChanged, this, [this](int fila) {
        if (const QListWidgetItem* item = _lista->item(fila))
            elegir(item->data(rolDeRuta).toString());
    });

    _papelera = new QPushButton(
        iconos::icono(iconos::Icono::papelera, tema::esquema().sobreVarianteSuperficie, ladoDeIcono), papelera, this);
    _papelera->setObjectName(QStringLiteral("papelera"));
    _papelera->setIconSize(QSize(ladoDeIcono, ladoDeIcono));
    _papelera->setCursor(Qt::PointingHandCursor);
    _papelera->setStyleSheet(estiloDePapelera());
    connect(_papelera, &QPushButton::clicked, this, &ColumnaDeGrupos::papeleraPedida);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 1, 8);
    capa->setSpacing(4);
    capa->addWidget(_lista, 1);
    auto* filaDePapelera = new QHBoxLayout;
    filaDePapelera->setContentsMargins(8, 0, 8, 0);
    filaDePapelera->addWidget(_papelera);
    capa->addLayout(filaDePapelera);
    setTabOrder(_lista, _papelera);

    // The strip is a child of the page, not of the column, so hiding the column in narrow windows
    // does not hide the strip too; the page lays it out.
    _franja = new QWidget(parent);
    _franja->setObjectName(QStringLiteral("franjaDelChip"));
    _chip = new QToolButton(_franja);
    _chip->setObjectName(QStringLiteral("chipDeGrupo"));
    _chip->setStyleSheet(estiloDeChip());
    _chip->setCursor(Qt::PointingHandCursor);
    _chip->setFocusPolicy(Qt::TabFocus);
    auto* capaDeFranja = new QHBoxLayout(_franja);
    capaDeFranja->setContentsMargins(24, 0, 24, 4);
    capaDeFranja->addWidget(_chip);
    capaDeFranja->addStretch(1);
    connect(_chip, &QToolButton::clicked, this, [this] { _mostrarMenu(false); });
    setTabOrder(_papelera, _chip);

    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("menuDeGrupos"));
    _menu->setStyleSheet(tema::estiloDeMenu());
    // The trash action is recognised by its object name; every other action carries a group path
    // in its data.
    connect(_menu, &QMenu::triggered, this, [this](QAction* accion) {
        if (accion->objectName() == QLatin1String("papeleraDelMenu"))
            emit papeleraPedida();
        else
            elegir(accion->data().toString());
    });

    // A changed icon alone changes no group.
    connect(&modelo, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // An empty roles list means every role may have changed, so it rebuilds as well.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                    _actualizar();
            });
    connect(&modelo, &QAbstractItemModel::rowsInserted, this, &ColumnaDeGrupos::_actualizar);
    connect(&modelo, &QAbstractItemModel::rowsRemoved, this, &ColumnaDeGrupos::_actualizar);
    connect(&modelo, &QAbstractItemModel::modelReset, this, &ColumnaDeGrupos::_actualizar);
    // The page's resize and show events drive _adaptar through eventFilter.
    parent->installEventFilter(this);
    _actualizar();
}

// A linear search finds the row with this path. An unknown path, such as a group deleted since it
// was chosen, leaves fila at -1; the choice then becomes "" and row 0 ("Todas") becomes current.
void ColumnaDeGrupos::elegir(const QString& ruta) {
    int fila = -1;
    for (int i = 0; i < _lista->count() && fila < 0; ++i)
        if (_lista->item(i)->data(rolDeRuta).toString() == ruta)
            fila = i;
    const QString elegido = fila >= 0 ? ruta : QString();
    {
        // Without the blocker, setCurrentRow would emit currentRowChanged and call elegir again
        // from inside itself.
        const QSignalBlocker bloqueo(_lista);
        _lista->setCurrentRow(std::max(fila, 0));
    }
    _lista->viewport()->update();
    // Returning early keeps the signal to real changes. After a rebuild, _actualizar calls
    // elegir(_elegido), which emits nothing when the group is still listed.
    if (elegido == _elegido)
        return;
    _elegido = elegido;
    _rotularChip();
    emit grupoElegidoCambiado(_elegido);
}

// isVisibleTo(parentWidget()) asks whether the column itself is switched on within the page,
// whether or not the page is on screen yet.
void ColumnaDeGrupos::enfocar() {
    if (isVisibleTo(parentWidget()))
        _lista->setFocus(Qt::ShortcutFocusReason);
    else if (_franja->isVisibleTo(parentWidget()))
        _mostrarMenu(true);
}

bool ColumnaDeGrupos::eventFilter(QObject* objeto, QEvent* evento) {
    // Show is handled as well as Resize, so the first display already adapts to the real width.
    if (objeto == parent() && (evento->type() == QEvent::Resize || evento->type() == QEvent::Show))
        _adaptar();
    return QWidget::eventFilter(objeto, evento);
}

// A line at the right edge parts the column from the list.
void ColumnaDeGrupos::paintEvent(QPaintEvent*) {
    QPainter pintor(this);
    pintor.fillRect(QRect(width() - 1, 0, 1, height()), tema::esquema().varianteContorno);
}

// The scroll position is saved before clear() and restored after the rebuild, so refreshing the
// counts does not jump the list back to the top.
void ColumnaDeGrupos::_actualizar() {
    const rutas_de_grupo::Grupos grupos = rutas_de_grupo::listar(_baseDeDatos);
    const int desplazamiento = _lista->verticalScrollBar()->value();
    const auto agregar = [this](const QString& ruta, const QString& nombre, int profundidad, int cantidad) {
        auto* item = new QListWidgetItem(nombre, _lista);
        item->setData(rolDeRuta, ruta);
        item->setData(rolDeProfundidad, profundidad);
        item->setData(rolDeCantidad, cantidad);
        item->setData(Qt::AccessibleTextRole, QStringLiteral("%1, %2").arg(nombre).arg(cantidad));
        // The tooltip is the full path for a group, and the plain name for "Todas", whose path is
        // empty.
        item->setToolTip(ruta.isEmpty() ? nombre : ruta);
    };
    {
        const QSignalBlocker bloqueo(_lista);
        _lista->clear();
        agregar(QString(), todas, 0, grupos.entradas);
        for (const rutas_de_grupo::Grupo& grupo : grupos.lista)
            agregar(grupo.ruta, grupo.nombre, grupo.profundidad, grupo.entradas);
    }
    elegir(_elegido);
    _lista->verticalScrollBar()->setValue(desplazamiento);
    _rotularChip();
    _adaptar();
}

void ColumnaDeGrupos::_adaptar() {
    // "Todas" alone: a vault without groups keeps the whole width for its list.
    const bool hayGrupos = _lista->count() > 1;
    // The width is the window's, not the page's, as anchoMinimoDeVentana is defined.
    const bool ancha = window()->width() >= anchoMinimoDeVentana;
    setVisible(hayGrupos && ancha);
    _franja->setVisible(hayGrupos && !ancha);
}

// QMenu::clear removes the actions, but the previous opening's QActionGroup is still a child of
// the menu and is deleted here, so groups do not pile up across openings.
void ColumnaDeGrupos::_mostrarMenu(bool desdeElTeclado) {
    _menu->clear();
    qDeleteAll(_menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    // The exclusive group keeps a single check mark among the group actions.
    auto* unaSola = new QActionGroup(_menu);
    QAction* elegida = nullptr;
    for (int i = 0; i < _lista->count(); ++i) {
        const QListWidgetItem* item = _lista->item(i);
        const QString ruta = item->data(rolDeRuta).toString();
        // Em spaces: the menu would drop leading blanks. The count stands at the right end, after a tab.
        const QString texto = QString(2 * item->data(rolDeProfundidad).toInt(), QChar(0x2003)) + item->text() +
                              QLatin1Char('\t') + item->data(rolDeCantidad).toString();
        // With the indent, a depth-1 group gets two em spaces, a depth-2 group four.
        QAction* accion = _menu->addAction(texto);
        accion->setData(ruta);
        accion->setCheckable(true);
        accion->setChecked(ruta == _elegido);
        unaSola->addAction(accion);
        if (ruta == _elegido)
            elegida = accion;
    }
    _menu->addSeparator();
    QAction* aLaPapelera = _menu->addAction(
        iconos::icono(iconos::Icono::papelera, tema::esquema().sobreVarianteSuperficie, ladoDeIcono), papelera);
    aLaPapelera->setObjectName(QStringLiteral("papeleraDelMenu"));
    // The menu opens under the chip, aligned with its bottom-left corner.
    _menu->popup(_chip->mapToGlobal(QPoint(0, _chip->height())));
    // When opened from the keyboard, the chosen group is the active action, so arrow keys start
    // from it.
    if (desdeElTeclado)
        _menu->setActiveAction(elegida);
}

// The chip shows the full path of the chosen group, or "Todas" when the path is empty.
void ColumnaDeGrupos::_rotularChip() {
    _chip->setText(QStringLiteral("Grupo: %1 ▾").arg(_elegido.isEmpty() ? todas : _elegido));
}
