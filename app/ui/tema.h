// The one light theme, every colour generated from the seed colour. UI thread.
#pragma once

#include <QColor>
#include <QString>

class QApplication;

namespace tema {

inline constexpr QRgb semilla = 0xFF448AFF;

// Colour roles of the scheme (tonal palettes of the seed's hue).
struct Esquema {
    QColor primario;
    QColor sobrePrimario;
    QColor contenedorPrimario;
    QColor sobreContenedorPrimario;
    QColor secundario;
    QColor contenedorSecundario;
    QColor sobreContenedorSecundario;
    QColor superficie;
    QColor sobreSuperficie;
    QColor contenedorSuperficie;
    QColor varianteSuperficie;
    QColor sobreVarianteSuperficie;
    QColor contorno;
    QColor varianteContorno;
    QColor error;
    QColor sobreError;
    QColor contenedorError;
    QColor sobreContenedorError;
    QColor superficieInversa;
    QColor sobreSuperficieInversa;
    QColor velo;     // scrim behind modal sheets (translucent)
    QColor azulGris; // icons and the confirmation message bar
};

// The scheme generated from "semilla".
const Esquema& esquema();

// Applies the palette, the application font and the one style sheet to the whole application.
void aplicar(QApplication& aplicacion);

// The style sheet of the application's pop-up menus: rows 48 pixels high, whatever the style.
QString estiloDeMenu();

} // namespace tema
