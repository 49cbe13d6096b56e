#include "ui/dibujo_icono.h"

#include "servicios/icono_entrada.h"
#include "ui/iconos.h"
#include "ui/tema.h"

#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int anchoDeImagen = 18;
constexpr int ladoDeLlave = 20;

// The widest picture in the file: an ICO holds one per size. Null when the file is not an image.
QImage decodificar(const QString& ruta) {
    QImageReader lector(ruta);
    lector.setDecideFormatFromContent(true);
    if (!lector.supportsAnimation()) {
        int mejor = 0;
        int anchoMejor = -1;
        for (int i = 0; i < lector.imageCount() && lector.jumpToImage(i); ++i) {
            if (lector.size().width() > anchoMejor) {
                anchoMejor = lector.size().width();
                mejor = i;
            }
        }
        lector.jumpToImage(mejor);
    }
    return lector.read();
}

// The image of "ruta" scaled to the drawn width at "escala" device pixels per pixel. Null when the
// file is not an image.
QPixmap imagenEscalada(const QString& ruta, qreal escala) {
    static QHash<std::pair<QString, qreal>, QPixmap> decodificadas;
    const std::pair<QString, qreal> clave{ruta, escala};
    const auto encontrada = decodificadas.constFind(clave);
    if (encontrada != decodificadas.constEnd())
        return *encontrada;

    QPixmap escalada;
    const QImage imagen = decodificar(ruta);
    if (!imagen.isNull()) {
        escalada = QPixmap::fromImage(imagen.scaledToWidth(qRound(anchoDeImagen * escala), Qt::SmoothTransformation));
        escalada.setDevicePixelRatio(escala);
    }
    decodificadas.insert(clave, escalada);
    return escalada;
}

void dibujarCentrado(QPainter& pintor, const QRect& celda, const QPixmap& pixmap) {
    const QSize tamano = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
    const QPoint esquina(celda.x() + (celda.width() - tamano.width()) / 2,
                         celda.y() + (celda.height() - tamano.height()) / 2);
    pintor.save();
    pintor.setClipRect(celda, Qt::IntersectClip);
    pintor.drawPixmap(QRect(esquina, tamano), pixmap);
    pintor.restore();
}

} // namespace

void dibujarIcono(QPainter& pintor, const QRect& celda, const IconoEntrada& icono) {
    const qreal escala = pintor.device()->devicePixelRatioF();
    switch (icono.estado()) {
    case IconoEntrada::Estado::pendiente:
        return;
    case IconoEntrada::Estado::imagen: {
        const QPixmap imagen = imagenEscalada(icono.rutaDeImagen(), escala);
        if (!imagen.isNull())
            dibujarCentrado(pintor, celda, imagen);
        return;
    }
    case IconoEntrada::Estado::llave:
        dibujarCentrado(pintor, celda,
                        iconos::pixmap(iconos::Icono::llave, tema::esquema().azulGris, ladoDeLlave, escala));
        return;
    }
}
