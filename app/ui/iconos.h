// Icons drawn from the Material Design icon font, which is embedded as a Qt resource. UI thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>

namespace iconos {

// Code points of the glyphs the application uses.
enum class Icono : char16_t {
    persona = 0xe853,    // account_circle: a person in a circle
    llave = 0xe73c,      // key
    arroba = 0xe0e6,     // alternate_email
    enlace = 0xe157,     // link
    notas = 0xe26c,      // notes
    lapiz = 0xe3c9,      // edit
    candado = 0xe897,    // lock
    mas = 0xe145,        // add
    arbol = 0xe97a,      // account_tree
    cerrar = 0xe5cd,     // close
    circulo = 0xef4a,    // circle (filled)
    buscar = 0xe8b6,     // search
    ojo = 0xe8f4,        // visibility
    ojoTachado = 0xe8f5, // visibility_off
    dado = 0xeb40,       // casino: a die
    papelera = 0xe872,   // delete
    masOpciones = 0xe5d4, // more_vert: three dots, one above the other
    abrirFuera = 0xe89e,  // open_in_new: a box with an arrow leaving it
    temporizador = 0xe425, // timer: a stopwatch
    ajustes = 0xe429,     // tune: three sliders
    reloj = 0xe8b5,       // schedule: a clock face
    copiar = 0xe14d,      // content_copy: two sheets, one over the other
};

// The icon font's family, loaded from the resource on first use.
QString familia();

// The icon font at "pixeles" pixels.
QFont fuente(int pixeles);

// The glyph drawn in "color" on a transparent square of "pixeles" logical pixels, at "escala" device pixels each.
QPixmap pixmap(Icono icono, const QColor& color, int pixeles, qreal escala = 1.0);

QIcon icono(Icono icono, const QColor& color, int pixeles);

} // namespace iconos
