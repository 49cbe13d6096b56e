#include "vista_inicial_sin_elementos.h"

#include "ui/textos.h"

#include <QLabel>

PaginaInicialSinElementos::PaginaInicialSinElementos(QWidget* parent) : QWidget(parent) {
    auto* texto = new QLabel(QStringLiteral("Agregue una entrada pulsando el botón de abajo a la derecha"), this);
    texto->setObjectName(QStringLiteral("sugerencia"));
    texto->setContentsMargins(20, 20, 20, 20);
    QFont fuente = texto->font();
    fuente.setPointSize(18);
    texto->setFont(fuente);
    textos::centrarEnBloque(this, texto, 600);
}
