/*
 * A word-wrapped plain-text label that is shown only while its text is non-empty.
 */
#include "ui/linea_error.h"

LineaDeError::LineaDeError(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    hide();
}

void LineaDeError::establecerTexto(const QString& texto) {
    setText(texto);
    setVisible(!texto.isEmpty());
}
