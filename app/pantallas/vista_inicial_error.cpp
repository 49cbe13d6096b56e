/*
 * Builds the screen's one label from the state's error message, or a fixed fallback when there is
 * none, in plain text so it is never read as markup, at 18 points.
 */
#include "pantallas/vista_inicial_error.h"

#include "estado.h"
#include "ui/textos.h"

#include <QLabel>

PaginaInicialError::PaginaInicialError(const EstadoGeneral& estado, QWidget* parent) : QWidget(parent) {
    auto* texto =
        new QLabel(estado.mensajeDeError().value_or(QStringLiteral("[114730] Ocurrió un error inesperado.")), this);
    texto->setObjectName(QStringLiteral("mensajeDeError"));
    texto->setTextFormat(Qt::PlainText);
    QFont fuente = texto->font();
    fuente.setPointSize(18);
    texto->setFont(fuente);
    textos::centrarEnBloque(this, texto, 600);
}
