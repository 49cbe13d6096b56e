/*
 * Shows the current database's elements in a list and opens a context menu for one of them. A
 * filter on the list's viewport sees each press and records the window-relative pointer position
 * and the pressed row. A left press starts a long-press timer that opens the menu. A right button
 * released on the row it was pressed on opens it too. The menu is built from the element's own
 * options and placed with anclajeDesde and posicionDeMenu. A chosen action goes to _actuar, which
 * either copies a field to the clipboard or calls the editarEntrada callback.
 */
#include "vista_inicial_con_elementos.h"

#include "estado.h"
#include "registro.h"
#include "ui/barra_mensajes.h"
#include "ui/portapapeles.h"
#include "ui/tema.h"
#include "vista_inicial_con_elementos_modelo.h"

#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

Anclaje anclajeDesde(QPointF posicion, QSizeF capa) {
    // For example, a pointer at (100, 50) in an 800 × 600 layer gives {100, 50, 690, 540}.
    return {posicion.x(), posicion.y(), capa.width() - (posicion.x() + 10), capa.height() - (posicion.y() + 10)};
}

QPoint posicionDeMenu(const Anclaje& anclaje, QSize capa, QSize menu) {
    constexpr int margen = 8;
    // The lower bound wins over the upper one. A 200-wide menu anchored at x 790 in an 800-wide
    // layer opens at 592, and a menu wider than the layer opens at 8.
    const int x = std::max(margen, std::min(qRound(anclaje.izquierda), capa.width() - menu.width() - margen));
    const int y = std::max(margen, std::min(qRound(anclaje.arriba), capa.height() - menu.height() - margen));
    return {x, y};
}

namespace {

// Menu rows are 48 pixels high, whatever the application's style.
QString estiloDeMenu() {
    const tema::Esquema& c = tema::esquema();
    QColor realce = c.primario;
    // HexArgb keeps this 10% alpha in the style sheet; the default name() drops the alpha.
    realce.setAlphaF(0.10);
    return QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 6px; padding: 6px 0; }"
                          "QMenu::item { min-height: 48px; padding: 0 28px 0 12px; color: %3; }"
                          "QMenu::item:selected { background: %4; }"
                          "QMenu::icon { padding-left: 14px; }")
        .arg(c.contenedorSuperficie.name(), c.varianteContorno.name(), c.sobreSuperficie.name(),
             realce.name(QColor::HexArgb));
}

} // namespace

PaginaInicialConElementos::PaginaInicialConElementos(EstadoGeneral& estado, EditarEntrada editarEntrada,
                                                     QWidget* parent)
    : QWidget(parent), _estado(&estado), _editarEntrada(std::move(editarEntrada)) {
    _lista = new QListView(this);
    _lista->setObjectName(QStringLiteral("listaDeElementos"));
    _lista->setFrameShape(QFrame::NoFrame);
    _lista->setUniformItemSizes(true);
    // With no selection and no context-menu policy, clicks only reach the event filter below,
    // which alone opens the menu.
    _lista->setSelectionMode(QAbstractItemView::NoSelection);
    _lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _lista->setMouseTracking(true);
    _lista->setContextMenuPolicy(Qt::NoContextMenu);
    _modelo = new ModeloDeElementos(estado.baseDeDatosActual(), this);
    _lista->setModel(_modelo);
    _lista->setItemDelegate(new DelegadoDeElementos(*_modelo, _lista));
    // Mouse events go to the viewport rather than the list itself, so the filter is installed
    // there.
    _lista->viewport()->installEventFilter(this);

    _pulsacionLarga = new QTimer(this);
    _pulsacionLarga->setSingleShot(true);
    _pulsacionLarga->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    // The menu opens for the row recorded at press time, not for whatever row is under the pointer
    // when the timer fires.
    connect(_pulsacionLarga, &QTimer::timeout, this, [this] { mostrarMenuDeEntrada(_filaPulsada); });

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 8, 0, 8);
    capa->addWidget(_lista);
}

void PaginaInicialConElementos::construir() { _modelo->construir(); }

bool PaginaInicialConElementos::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto != _lista->viewport())
        return QWidget::eventFilter(objeto, evento);
    switch (evento->type()) {
    case QEvent::MouseButtonPress: {
        auto* raton = static_cast<QMouseEvent*>(evento);
        // indexAt gives row -1 for empty space below the last element.
        const int fila = _lista->indexAt(raton->position().toPoint()).row();
        // The pointer is mapped into window() coordinates because mostrarMenuDeEntrada places the
        // menu within window().
        const QPointF enVentana = _lista->viewport()->mapTo(window(), raton->position());
        _filaPulsada = fila;
        if (raton->button() == Qt::RightButton) {
            registrarPosicionDeCursorS(enVentana);
        } else if (raton->button() == Qt::LeftButton) {
            registrarPosicionDeCursorL(enVentana);
            _inicioPulsacion = raton->position().toPoint();
            if (fila >= 0)
                _pulsacionLarga->start();
        }
        // Returning false lets the list still handle the press, for example to scroll.
        return false;
    }
    case QEvent::MouseMove: {
        auto* raton = static_cast<QMouseEvent*>(evento);
        // Moving farther than the platform's drag distance cancels the long press, so dragging to
        // scroll does not open the menu.
        if (_pulsacionLarga->isActive() && (raton->position().toPoint() - _inicioPulsacion).manhattanLength() >
                                               QGuiApplication::styleHints()->startDragDistance())
            _pulsacionLarga->stop();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* raton = static_cast<QMouseEvent*>(evento);
        // Stopping the timer on release means a quick left click never opens the menu.
        _pulsacionLarga->stop();
        const int fila = _lista->indexAt(raton->position().toPoint()).row();
        // A right press on one row and release on another opens nothing.
        if (raton->button() == Qt::RightButton && fila >= 0 && fila == _filaPulsada)
            mostrarMenuDeEntrada(fila);
        return false;
    }
    default:
        return false;
    }
}

void PaginaInicialConElementos::registrarPosicionDeCursorS(const QPointF& posicionEnVentana) {
    _posicion = posicionEnVentana;
    update();
}

void PaginaInicialConElementos::registrarPosicionDeCursorL(const QPointF& posicionEnVentana) {
    _posicion = posicionEnVentana;
    update();
}

void PaginaInicialConElementos::mostrarMenuDeEntrada(int indice) {
    const auto& elementos = _estado->baseDeDatosActual().elementos();
    // The index is checked against the database's current elements before it is used.
    if (indice < 0 || static_cast<std::size_t>(indice) >= elementos.size())
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menuContextual"));
    // Each menu deletes itself when it closes, so opening menus repeatedly does not pile them up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(estiloDeMenu());
    for (const OpcionDeMenuContextual& opcion : elementos[static_cast<std::size_t>(indice)]->opcionesDeMenuContextual()) {
        QAction* accion = menu->addAction(opcion.icono(), QStringLiteral(" ") + opcion.etiqueta());
        // Each action carries its option value as an int; the triggered handler casts it back.
        accion->setData(static_cast<int>(opcion.valor()));
    }
    connect(menu, &QMenu::triggered, this, [this, indice](QAction* accion) {
        _actuar(indice, static_cast<OpcionDeMenuContextualValor>(accion->data().toInt()));
    });
    QWidget* capa = window();
    const Anclaje anclaje = anclajeDesde(_posicion, capa->size());
    // popup() takes global coordinates, so the position within the window is mapped to the screen.
    menu->popup(capa->mapToGlobal(posicionDeMenu(anclaje, capa->size(), menu->sizeHint())));
}

void PaginaInicialConElementos::_actuar(int indice, OpcionDeMenuContextualValor valor) {
    switch (valor) {
    case OpcionDeMenuContextualValor::copiarUsuario:
    case OpcionDeMenuContextualValor::copiarClave:
    case OpcionDeMenuContextualValor::copiarCorreo:
    case OpcionDeMenuContextualValor::copiarURL:
    case OpcionDeMenuContextualValor::copiarNotas: {
        const auto& elementos = _estado->baseDeDatosActual().elementos();
        // The element list is checked again, since it may change between opening the menu and
        // choosing. A negative index converts to a huge size_t and is rejected here as well.
        if (static_cast<std::size_t>(indice) >= elementos.size())
            return;
        // The copied text depends on which copy option was chosen.
        portapapeles::copiarSecreto(elementos[static_cast<std::size_t>(indice)]->textoParaCopiar(valor));
        // The home screen fills the window; its floating button moves up above the bar.
        if (isVisible())
            BarraDeMensajes::mostrar(parentWidget(), QStringLiteral("¡Copiado al portapapeles!"),
                                     BarraDeMensajes::Tipo::informacion);
        return;
    }
    case OpcionDeMenuContextualValor::editarEntrada:
        _editarEntrada(indice);
        return;
    case OpcionDeMenuContextualValor::editarGrupoDeEntradas:
        return;
    }
    // Reached only for a value matched by no case above, because every case returns.
    REGISTRO(QStringLiteral("[673489673] Caso inesperado. Resultado: ") + textoDe(valor));
}
