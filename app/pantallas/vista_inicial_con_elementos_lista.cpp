/*
 * A list view that draws the keyboard focus ring only after keyboard use, keeps a current row once
 * focused, and keeps it in view on resize; also draws a clock mark beside code-bearing items.
 */
#include "pantallas/vista_inicial_con_elementos_lista.h"

#include "ui/iconos.h"

#include <QFocusEvent>
#include <QPainter>
#include <QResizeEvent>

namespace marca_de_codigo {

// Draws the clock glyph in a square of side ancho minus 6, set 6 pixels from the left of "espacio"
// and centred vertically; save and restore leave the painter's font and pen as they were.
void dibujar(QPainter& pintor, const QRect& espacio, const QColor& color) {
    constexpr int hueco = 6;
    constexpr int lado = ancho - hueco;
    static const QFont fuente = iconos::fuente(lado);
    pintor.save();
    pintor.setFont(fuente);
    pintor.setPen(color);
    pintor.drawText(QRect(espacio.left() + hueco, espacio.center().y() - lado / 2, lado, lado), Qt::AlignCenter,
                    QString(QChar(static_cast<char16_t>(iconos::Icono::reloj))));
    pintor.restore();
}

} // namespace marca_de_codigo

ListaDeElementos::ListaDeElementos(QWidget* parent) : QListView(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ListaDeElementos::mostrarAnilloDeFoco(bool mostrar) {
    if (mostrar == _anilloDeFoco)
        return;
    _anilloDeFoco = mostrar;
    viewport()->update();
}

void ListaDeElementos::initViewItemOption(QStyleOptionViewItem* opcion) const {
    QListView::initViewItemOption(opcion);
    // Styles draw the focus ring from this flag, so the ring follows the last input kind.
    opcion->state.setFlag(QStyle::State_KeyboardFocusChange, _anilloDeFoco);
}

void ListaDeElementos::focusInEvent(QFocusEvent* evento) {
    QListView::focusInEvent(evento);
    const Qt::FocusReason razon = evento->reason();
    // Tab, Shift+Tab or a shortcut shows the ring; a click does not.
    if (razon == Qt::TabFocusReason || razon == Qt::BacktabFocusReason || razon == Qt::ShortcutFocusReason)
        mostrarAnilloDeFoco(true);
    // Gives the arrow keys a row to start from.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, 0));
}

void ListaDeElementos::keyPressEvent(QKeyEvent* evento) {
    mostrarAnilloDeFoco(true);
    QListView::keyPressEvent(evento);
}

void ListaDeElementos::mousePressEvent(QMouseEvent* evento) {
    mostrarAnilloDeFoco(false);
    QListView::mousePressEvent(evento);
}

void ListaDeElementos::resizeEvent(QResizeEvent* evento) {
    QListView::resizeEvent(evento);
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}
