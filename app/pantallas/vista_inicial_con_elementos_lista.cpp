#include "pantallas/vista_inicial_con_elementos_lista.h"

#include <QFocusEvent>
#include <QResizeEvent>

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
    opcion->state.setFlag(QStyle::State_KeyboardFocusChange, _anilloDeFoco);
}

void ListaDeElementos::focusInEvent(QFocusEvent* evento) {
    QListView::focusInEvent(evento);
    const Qt::FocusReason razon = evento->reason();
    if (razon == Qt::TabFocusReason || razon == Qt::BacktabFocusReason || razon == Qt::ShortcutFocusReason)
        mostrarAnilloDeFoco(true);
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
