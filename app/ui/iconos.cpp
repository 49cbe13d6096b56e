/*
 * Loads the embedded icon font once and draws its glyphs, by code point, into single-colour
 * pixmaps and icons. familia() registers the font on first use, fuente() builds a font of that
 * family that draws no glyph from any other font, pixmap() paints one glyph centred in a square,
 * and icono() bundles that square at two device-pixel ratios.
 */
#include "ui/iconos.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

namespace iconos {

QString familia() {
    // The lambda runs once, on the first call, so the resource is registered a single time; if the
    // font cannot be loaded the family stays empty for the rest of the run and QFont falls back to
    // its default family.
    static const QString nombre = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fuentes/MaterialIcons-Regular.ttf"));
        const QStringList familias = QFontDatabase::applicationFontFamilies(id);
        return familias.isEmpty() ? QString() : familias.first();
    }();
    return nombre;
}

QFont fuente(int pixeles) {
    QFont f(familia());
    f.setPixelSize(pixeles);
    // Without merging, a code point the icon font lacks is not filled in from another font's
    // glyph.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap pixmap(Icono icono, const QColor& color, int pixeles, qreal escala) {
    // The buffer has escala times the logical size in device pixels, and the ratio set next lets
    // the painter keep drawing in logical pixels: pixeles 24 at escala 2.0 gives a 48×48 buffer
    // painted as 24×24.
    QPixmap p(QSize(pixeles, pixeles) * escala);
    p.setDevicePixelRatio(escala);
    p.fill(Qt::transparent);
    QPainter pintor(&p);
    pintor.setRenderHint(QPainter::TextAntialiasing);
    pintor.setPen(color);
    pintor.setFont(fuente(pixeles));
    pintor.drawText(QRect(0, 0, pixeles, pixeles), Qt::AlignCenter, QString(QChar(static_cast<char16_t>(icono))));
    return p;
}

QIcon icono(Icono glifo, const QColor& color, int pixeles) {
    QIcon resultado;
    // One pixmap at ratio 1 and one at ratio 2, so QIcon can pick the sharper one for the screen
    // it is shown on.
    for (const qreal escala : {1.0, 2.0})
        resultado.addPixmap(pixmap(glifo, color, pixeles, escala));
    return resultado;
}

} // namespace iconos
