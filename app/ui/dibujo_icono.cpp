/*
 * Turns an entry's icon state into something drawable and paints it centred in a list row's icon
 * cell. Images come from the shared decoder, keyed by path and pixel ratio. An image not yet in
 * the decoder is requested there and reported as not yet drawable. The key icon comes from the
 * icon set.
 */
#include "ui/dibujo_icono.h"

#include "servicios/icono_entrada.h"
#include "ui/decodificador_de_iconos.h"
#include "ui/iconos.h"
#include "ui/tema.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int ladoDeLlave = 20;

// Uses integer halves: an 18-wide image in a 24-wide cell at x 0 starts at 3, and an odd leftover
// pixel goes to the right or the bottom.
QPoint esquinaCentrada(const QRect& celda, QSize tamano) {
    return {celda.x() + (celda.width() - tamano.width()) / 2, celda.y() + (celda.height() - tamano.height()) / 2};
}

} // namespace

QVariant dibujoDeIcono(const IconoEntrada& icono, qreal escala) {
    switch (icono.estado()) {
    case IconoEntrada::Estado::pendiente:
        return {};
    case IconoEntrada::Estado::imagen: {
        DecodificadorDeIconos& decodificador = DecodificadorDeIconos::unico();
        const QImage* imagen = decodificador.imagen(icono.rutaDeImagen(), escala);
        if (!imagen) {
            decodificador.pedir(icono.rutaDeImagen(), escala);
            return {};
        }
        return *imagen;
    }
    case IconoEntrada::Estado::llave:
        return iconos::pixmap(iconos::Icono::llave, tema::esquema().azulGris, ladoDeLlave, escala);
    }
    // Reached only for an estado value that the switch does not list.
    return {};
}

void dibujarCentrado(QPainter& pintor, const QRect& celda, const QVariant& dibujo) {
    pintor.save();
    pintor.setClipRect(celda, Qt::IntersectClip);
    if (dibujo.typeId() == QMetaType::QImage) {
        const QImage imagen = dibujo.value<QImage>();
        if (!imagen.isNull()) {
            // Uses the logical size, so an image decoded at ratio 2 for 18 pixels, which is 36
            // device pixels wide, covers 18 pixels.
            const QSize tamano = imagen.deviceIndependentSize().toSize();
            pintor.drawImage(QRect(esquinaCentrada(celda, tamano), tamano), imagen);
        }
    } else if (dibujo.typeId() == QMetaType::QPixmap) {
        const QPixmap pixmap = dibujo.value<QPixmap>();
        const QSize tamano = pixmap.deviceIndependentSize().toSize();
        pintor.drawPixmap(QRect(esquinaCentrada(celda, tamano), tamano), pixmap);
    }
    pintor.restore();
}

bool dibujarIcono(QPainter& pintor, const QRect& celda, const IconoEntrada& icono) {
    // The painter's device ratio is the scale the decoder caches under, so a later repaint finds
    // the image requested here.
    const QVariant dibujo = dibujoDeIcono(icono, pintor.device()->devicePixelRatioF());
    if (!dibujo.isValid())
        return false;
    dibujarCentrado(pintor, celda, dibujo);
    return true;
}
