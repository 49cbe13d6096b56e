#include "ui/dibujo_icono.h"

#include "servicios/icono_entrada.h"
#include "ui/decodificador_de_iconos.h"
#include "ui/iconos.h"
#include "ui/tema.h"

#include <QPainter>
#include <QPixmap>

#include <type_traits>

namespace {

constexpr int ladoDeLlave = 20;

// Draws a pixmap or an image centred in "celda" at its own size, clipped to the cell.
template <typename Dibujo> void dibujarCentrado(QPainter& pintor, const QRect& celda, const Dibujo& dibujo) {
    const QSize tamano = dibujo.deviceIndependentSize().toSize();
    const QPoint esquina(celda.x() + (celda.width() - tamano.width()) / 2,
                         celda.y() + (celda.height() - tamano.height()) / 2);
    pintor.save();
    pintor.setClipRect(celda, Qt::IntersectClip);
    if constexpr (std::is_same_v<Dibujo, QImage>)
        pintor.drawImage(QRect(esquina, tamano), dibujo);
    else
        pintor.drawPixmap(QRect(esquina, tamano), dibujo);
    pintor.restore();
}

} // namespace

bool dibujarIcono(QPainter& pintor, const QRect& celda, const IconoEntrada& icono) {
    const qreal escala = pintor.device()->devicePixelRatioF();
    switch (icono.estado()) {
    case IconoEntrada::Estado::pendiente:
        return false;
    case IconoEntrada::Estado::imagen: {
        DecodificadorDeIconos& decodificador = DecodificadorDeIconos::unico();
        const QImage* imagen = decodificador.imagen(icono.rutaDeImagen(), escala);
        if (!imagen) {
            decodificador.pedir(icono.rutaDeImagen(), escala);
            return false;
        }
        if (!imagen->isNull())
            dibujarCentrado(pintor, celda, *imagen);
        return true;
    }
    case IconoEntrada::Estado::llave:
        dibujarCentrado(pintor, celda,
                        iconos::pixmap(iconos::Icono::llave, tema::esquema().azulGris, ladoDeLlave, escala));
        return true;
    }
    return true;
}
