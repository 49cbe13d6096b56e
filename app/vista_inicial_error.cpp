/*
 * Shows the state's error message, or a fixed one when it has none, as a centred, wrapped label at
 * most 600 px wide.
 */
#include "vista_inicial_error.h"

#include "estado.h"

#include <QGridLayout>
#include <QLabel>

PaginaInicialError::PaginaInicialError(const EstadoGeneral& estado, QWidget* parent) : QWidget(parent) {
    auto* texto = new QLabel(estado.mensajeDeError().value_or(QStringLiteral("[114730] Ocurrió un error inesperado.")),
                             this);
    texto->setObjectName(QStringLiteral("mensajeDeError"));
    // As plain text, a message is never read as markup.
    texto->setTextFormat(Qt::PlainText);
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignCenter);
    texto->setMaximumWidth(600);
    QFont fuente = texto->font();
    fuente.setPointSize(18);
    texto->setFont(fuente);

    auto* capa = new QGridLayout(this);
    capa->addWidget(texto, 0, 0, Qt::AlignCenter);
}
