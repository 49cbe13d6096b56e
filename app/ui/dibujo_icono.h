// Drawing an entry's icon display into a list row. UI thread.
#pragma once

#include <QSize>

class IconoEntrada;
class QPainter;
class QRect;

// The place of the icon at the start of a list row: the size of a standard icon.
inline constexpr QSize tamanoDeCeldaDeIcono{24, 24};

// Draws "icono" centred in "celda": nothing while it is pending; the cached image 18 pixels wide with
// its height in proportion (clipped to the cell); or the key icon, 20 pixels, blue-grey. A file that
// does not decode as an image leaves the place empty. Each file is decoded once per pixel ratio and
// kept for the rest of the run.
void dibujarIcono(QPainter& pintor, const QRect& celda, const IconoEntrada& icono);
