#include "ui/boton.h"

#include <QKeyEvent>
#include <QStyle>

namespace {

constexpr int alto = 40;

} // namespace

BotonRelleno::BotonRelleno(const QString& texto, Variante variante, QWidget* parent)
    : QPushButton(texto, parent), _variante(variante) {
    setProperty("variante", variante == Variante::claro ? QStringLiteral("claro") : QStringLiteral("relleno"));
    setProperty("anillo", false);
    setFixedHeight(alto);
    setCursor(Qt::PointingHandCursor);
    // Some styles give buttons no Tab focus; keyboard users must reach every button.
    setFocusPolicy(Qt::StrongFocus);
}

void BotonRelleno::keyPressEvent(QKeyEvent* evento) {
    const bool intro = evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter;
    const bool sinModificadores = (evento->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (intro && sinModificadores) {
        if (!evento->isAutoRepeat())
            click();
        evento->accept();
        return;
    }
    QPushButton::keyPressEvent(evento);
}

// The ring shows only when the focus came from the keyboard, so a mouse click does not leave it behind.
void BotonRelleno::focusInEvent(QFocusEvent* evento) {
    const Qt::FocusReason razon = evento->reason();
    mostrarAnillo(razon == Qt::TabFocusReason || razon == Qt::BacktabFocusReason || razon == Qt::ShortcutFocusReason);
    QPushButton::focusInEvent(evento);
}

void BotonRelleno::focusOutEvent(QFocusEvent* evento) {
    mostrarAnillo(false);
    QPushButton::focusOutEvent(evento);
}

void BotonRelleno::mostrarAnillo(bool mostrar) {
    if (property("anillo").toBool() == mostrar)
        return;
    setProperty("anillo", mostrar);
    style()->unpolish(this);
    style()->polish(this);
    update();
}
