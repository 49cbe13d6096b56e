#include "vista_inicial_sin_elementos.h"

#include <QGridLayout>
#include <QLabel>

PaginaInicialSinElementos::PaginaInicialSinElementos(QWidget* parent) : QWidget(parent) {
    auto* texto = new QLabel(QStringLiteral("Agregue una entrada pulsando el botón de abajo a la derecha"), this);
    texto->setObjectName(QStringLiteral("sugerencia"));
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignCenter);
    texto->setFixedWidth(600);
    texto->setContentsMargins(20, 20, 20, 20);
    QFont fuente = texto->font();
    fuente.setPointSize(18);
    texto->setFont(fuente);

    auto* capa = new QGridLayout(this);
    capa->addWidget(texto, 0, 0, Qt::AlignCenter);
}
