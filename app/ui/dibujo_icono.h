// Drawing an entry's icon display into a list row. UI thread.
#pragma once

#include <QSize>
#include <QVariant>

class IconoEntrada;
class QPainter;
class QRect;

// The place of the icon at the start of a list row: the size of a standard icon.
inline constexpr QSize tamanoDeCeldaDeIcono{24, 24};

// What "icono" draws at "escala" device pixels per pixel: the cached image 18 pixels wide with its
// height in proportion (a QImage; a null one for a file that is refused or does not decode, which
// leaves the place empty), or the key icon, 20 pixels, blue-grey (a QPixmap). No value while the
// display is still pending at that scale: its lookup runs, or its image is being decoded (the
// decoding starts here if it has not yet).
QVariant dibujoDeIcono(const IconoEntrada& icono, qreal escala);

// Draws "dibujo", a QImage or a QPixmap, centred in "celda" at its own size, clipped to the cell.
// Anything else draws nothing.
void dibujarCentrado(QPainter& pintor, const QRect& celda, const QVariant& dibujo);

// Draws "icono" centred in "celda" at the painter's pixel ratio. Returns false, having drawn
// nothing, while the display is pending (see dibujoDeIcono).
bool dibujarIcono(QPainter& pintor, const QRect& celda, const IconoEntrada& icono);
