// Drawing an entry's icon display into a list row. UI thread.
#pragma once

#include <QSize>

class IconoEntrada;
class QPainter;
class QRect;

// The place of the icon at the start of a list row: the size of a standard icon.
inline constexpr QSize tamanoDeCeldaDeIcono{24, 24};

// Draws "icono" centred in "celda": the cached image 18 pixels wide with its height in proportion
// (clipped to the cell), or the key icon, 20 pixels, blue-grey. A file that is refused or does not
// decode as an image leaves the place empty. Returns false, having drawn nothing, while the display
// is still pending for the painter: its lookup runs, or its image is being decoded at the painter's
// pixel ratio (the decoding starts here if it has not yet).
bool dibujarIcono(QPainter& pintor, const QRect& celda, const IconoEntrada& icono);
