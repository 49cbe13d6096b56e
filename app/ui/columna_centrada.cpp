#include "ui/columna_centrada.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int margen = 24; // between the column and the window's edges

} // namespace

ColumnaCentrada::ColumnaCentrada(int ancho, QWidget* parent) : QWidget(parent) {
    auto* columna = new QWidget;
    columna->setObjectName(QStringLiteral("columna"));
    columna->setMaximumWidth(ancho);
    // Expanding up to the maximum width. Vertically never below its size hint, so a low window scrolls instead
    // of squeezing the column; not Fixed, which would cap it at the hint and clip text that wraps to more lines.
    columna->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    _disposicion = new QVBoxLayout(columna);
    _disposicion->setContentsMargins(0, 0, 0, 0);
    _disposicion->setSpacing(0);

    auto* lienzo = new QWidget;
    lienzo->setObjectName(QStringLiteral("lienzo"));
    // Centred between two stretches whose share the column's dwarfs: it takes the width up to its maximum and
    // they split the rest. An alignment would instead cap the column at its size hint.
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    fila->addWidget(columna, 1000);
    fila->addStretch(1);
    auto* centrado = new QVBoxLayout(lienzo);
    centrado->setContentsMargins(margen, margen, margen, margen);
    centrado->addStretch(1);
    centrado->addLayout(fila);
    centrado->addStretch(1);

    auto* desplazamiento = new QScrollArea(this);
    desplazamiento->setObjectName(QStringLiteral("desplazamiento"));
    desplazamiento->setFrameShape(QFrame::NoFrame);
    desplazamiento->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazamiento->setWidgetResizable(true);
    desplazamiento->setWidget(lienzo);
    // The area and its contents let the window's background show through.
    desplazamiento->viewport()->setAutoFillBackground(false);
    lienzo->setAutoFillBackground(false);

    auto* exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(0, 0, 0, 0);
    exterior->addWidget(desplazamiento);
}

// The space before is a margin of the widget's own layout, so a hidden widget takes its space with it.
void ColumnaCentrada::agregar(QWidget* widget, int espacioAntes, Qt::Alignment alineacion) {
    auto* envoltura = new QVBoxLayout;
    envoltura->setContentsMargins(0, espacioAntes, 0, 0);
    envoltura->addWidget(widget, 0, alineacion);
    _disposicion->addLayout(envoltura);
}
