/*
 * Shows one hint label at 18 points with 20 px margins, centred by textos::centrarEnBloque at 600
 * px. The one-argument constructor passes the empty-database text to the two-argument one.
 */
#include "pantallas/vista_inicial_sin_elementos.h"

#include "ui/textos.h"

#include <QLabel>

PaginaInicialSinElementos::PaginaInicialSinElementos(QWidget* parent)
    : PaginaInicialSinElementos(QStringLiteral("Agregue una entrada pulsando el botón de abajo a la derecha"), parent) {
}

PaginaInicialSinElementos::PaginaInicialSinElementos(const QString& texto, QWidget* parent) : QWidget(parent) {
    auto* etiqueta = new QLabel(texto, this);
    etiqueta->setObjectName(QStringLiteral("sugerencia"));
    etiqueta->setContentsMargins(20, 20, 20, 20);
    QFont fuente = etiqueta->font();
    fuente.setPointSize(18);
    etiqueta->setFont(fuente);
    // The label keeps the widget's font family and changes only its size.
    textos::centrarEnBloque(this, etiqueta, 600);
}
