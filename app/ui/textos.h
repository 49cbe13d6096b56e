// Text labels in the application's type scale. UI thread.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace textos {

// The screen title: 30 points, bold.
QLabel* titulo(const QString& texto, QWidget* parent);
// A heading: 18 points, bold, wrapped.
QLabel* encabezado(const QString& texto, QWidget* parent);
// Body text, wrapped.
QLabel* parrafo(const QString& texto, QWidget* parent);
// Secondary text: smaller, wrapped, in the scheme's muted colour for text on surfaces.
QLabel* secundario(const QString& texto, QWidget* parent);
// The data folder "ruta" in use, in the secondary style on one line, with "~" for the home folder.
QLabel* carpetaDeDatos(const QString& ruta, QWidget* parent);

// "ruta" with its leading "inicio" (the home folder) written "~".
QString rutaAbreviada(const QString& ruta, const QString& inicio);

// Lays "texto" out in "contenedor", centred both ways, as wide as the space allows up to
// "anchoMaximo", its lines wrapped and centred.
void centrarEnBloque(QWidget* contenedor, QLabel* texto, int anchoMaximo);

} // namespace textos
