// The light theme: tonal palettes derived from the seed colour, the application palette and the one style sheet.
//
// A tone is CIE L* (0 black, 100 white), as in Material 3; hue and chroma are taken in OkLCH, which keeps
// blue hues from drifting towards purple as they get darker. A colour is the seed's hue and the palette's
// chroma at the luminance of the tone, with the chroma reduced until it fits in sRGB.
#include "ui/tema.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace tema {
namespace {

// Linear-light sRGB components, nominally 0 to 1; desdeOklab can give values outside that range,
// which dentroDeSrgb detects.
struct Lineal {
    double r, g, b;
};

// Undoes the sRGB transfer curve: channel 0 gives 0, 255 gives 1, with a linear segment near
// black.
double aLineal(int canal) {
    const double c = canal / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int aCanal(double lineal) {
    // Clamped first, so components outside the gamut saturate rather than wrap around.
    const double c = std::clamp(lineal, 0.0, 1.0);
    const double gamma = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    // Rounded to the nearest channel value: 0.5 linear gives 187.5, which becomes 188.
    return static_cast<int>(std::lround(gamma * 255));
}

double luminancia(const Lineal& c) {
    // The weights add up to 1, so linear white gives luminance 1.
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

// Oklab (L, a, b) to linear sRGB; the matrices are Björn Ottosson's.
Lineal desdeOklab(double l, double a, double b) {
    // Undoes lchDe's steps: a linear map to cube-root cone values, cubing, then a map to linear
    // RGB; the result is not clamped.
    const double l_ = l + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = l - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = l - 0.0894841775 * a - 1.2914855480 * b;
    const double l3 = l_ * l_ * l_, m3 = m_ * m_ * m_, s3 = s_ * s_ * s_;
    return {4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3,
            -1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3,
            -0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3};
}

// Holds no lightness, because each palette gets its lightness from the requested tone.
struct Lch {
    double croma, matiz; // matiz: the hue angle, in degrees
};

Lch lchDe(QRgb color) {
    const Lineal c{aLineal(qRed(color)), aLineal(qGreen(color)), aLineal(qBlue(color))};
    // Linear RGB to cone responses, each cube-rooted, which are then mapped to Oklab a and b;
    // Oklab L is not kept.
    const double l = std::cbrt(0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b);
    const double m = std::cbrt(0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b);
    const double s = std::cbrt(0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b);
    const double a = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double b = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    // atan2 gives −180° to 180°, and the next line shifts negative angles into 0° to 360°. For a
    // grey, a and b are near zero and the hue carries little meaning.
    const double angulo = std::atan2(b, a) * 180 / std::numbers::pi;
    return {std::hypot(a, b), angulo < 0 ? angulo + 360 : angulo};
}

// Relative luminance of CIE lightness L*.
double luminanciaDeTono(double tono) {
    // Tone 100 gives f = 1 and luminance 1. Tone 50 gives f ≈ 0.569 and luminance ≈ 0.184. Below
    // the cube threshold, roughly tone 8, the linear branch is used, so tone 0 gives 0.
    const double f = (tono + 16) / 116;
    return f * f * f > 216.0 / 24389 ? f * f * f : tono * 27 / 24389;
}

bool dentroDeSrgb(const Lineal& c) {
    // The tolerance lets colours that the bisections leave just past the gamut edge still count as
    // inside.
    constexpr double tolerancia = 1e-4;
    return std::min({c.r, c.g, c.b}) >= -tolerancia && std::max({c.r, c.g, c.b}) <= 1 + tolerancia;
}

// A tonal palette: one hue, one chroma, any tone.
class Paleta {
public:
    // The hue is stored in radians, ready for cos and sin.
    Paleta(double matiz, double croma) : _angulo(matiz * std::numbers::pi / 180), _croma(croma) {}

    QColor operator()(double tono) const {
        const double objetivo = luminanciaDeTono(tono);
        Lineal color = conCroma(_croma, objetivo);
        // Full chroma is tried first; only when it falls outside sRGB is the chroma searched for.
        if (!dentroDeSrgb(color)) {
            double dentro = 0, fuera = _croma;
            // Bisection on chroma between 0 and the palette's chroma keeps the largest value
            // tested that fits; 32 halvings narrow the interval to the palette's chroma divided by
            // 2^32.
            for (int i = 0; i < 32; ++i) {
                const double medio = (dentro + fuera) / 2;
                if (dentroDeSrgb(conCroma(medio, objetivo)))
                    dentro = medio;
                else
                    fuera = medio;
            }
            // If no tested chroma fits, "dentro" stays 0 and the colour is a grey of the target
            // luminance.
            color = conCroma(dentro, objetivo);
        }
        // Out-of-gamut leftovers within the tolerance are clamped by aCanal.
        return QColor(aCanal(color.r), aCanal(color.g), aCanal(color.b));
    }

private:
    // The colour of this hue and "croma" whose luminance is "objetivo", found by bisection on Oklab L.
    Lineal conCroma(double croma, double objetivo) const {
        // Chroma and hue turned into Oklab a and b, which stay fixed while the lightness is
        // searched.
        const double a = croma * std::cos(_angulo), b = croma * std::sin(_angulo);
        // Oklab L is searched between 0 and 1, and the bisection relies on luminance rising with L
        // for fixed a and b; after 40 halvings the interval is about 1e-12 wide.
        double bajo = 0, alto = 1;
        for (int i = 0; i < 40; ++i) {
            const double medio = (bajo + alto) / 2;
            if (luminancia(desdeOklab(medio, a, b)) < objetivo)
                bajo = medio;
            else
                alto = medio;
        }
        // The midpoint of the last interval is taken as the lightness.
        return desdeOklab((bajo + alto) / 2, a, b);
    }

    double _angulo;
    double _croma;
};

// Chromas in OkLCH units, close to Material's "tonal spot" (primary at least 48, secondary 16, neutrals 4 and 8
// in CAM16 chroma). Error is a red of its own hue.
Esquema generar(QRgb semillaArgb) {
    const Lch base = lchDe(semillaArgb);
    // The chroma is at least 0.14, so a dull seed still gives a coloured primary, while a more
    // saturated seed keeps its own chroma.
    const Paleta primaria(base.matiz, std::max(base.croma, 0.14));
    const Paleta secundaria(base.matiz, 0.035);
    // Both neutral palettes carry a little of the seed's hue, so surfaces and outlines are tinted
    // towards it.
    const Paleta neutra(base.matiz, 0.006);
    const Paleta neutraVariante(base.matiz, 0.016);
    // The error palette has a fixed hue of 27° and chroma 0.19, whatever the seed.
    const Paleta errores(27, 0.19);

    Esquema e;
    // Colour roles sit at tone 40, the content on them at 100, containers at 90 and their content
    // at 10, so each pair is far apart in lightness.
    e.primario = primaria(40);
    // At tone 100 the full chroma falls outside sRGB, so the chroma search brings it close to
    // white.
    e.sobrePrimario = primaria(100);
    e.contenedorPrimario = primaria(90);
    e.sobreContenedorPrimario = primaria(10);
    e.secundario = secundaria(40);
    e.contenedorSecundario = secundaria(90);
    e.sobreContenedorSecundario = secundaria(10);
    e.superficie = neutra(98);
    e.sobreSuperficie = neutra(10);
    e.contenedorSuperficie = neutra(94);
    e.varianteSuperficie = neutraVariante(90);
    e.sobreVarianteSuperficie = neutraVariante(30);
    e.contorno = neutraVariante(50);
    e.varianteContorno = neutraVariante(80);
    e.error = errores(40);
    e.sobreError = errores(100);
    e.contenedorError = errores(90);
    e.sobreContenedorError = errores(10);
    e.superficieInversa = neutra(20);
    e.sobreSuperficieInversa = neutra(95);
    // The dimming colour and azulGris are fixed values, not derived from the seed.
    e.velo = QColor(0, 0, 0, 82);
    e.azulGris = QColor(0xFF607D8B);
    return e;
}

// "capa" laid over "base" with the given opacity: Material's state layers (hover 8 %, pressed 12 %).
QColor mezcla(const QColor& base, const QColor& capa, double opacidad) {
    // Each channel moves from "base" towards "capa" by "opacidad", in the colours' stored sRGB
    // values: a channel of 0 under a layer of 1 at 0.08 gives 0.08. The result is always opaque.
    return QColor::fromRgbF(static_cast<float>(base.redF() + (capa.redF() - base.redF()) * opacidad),
                            static_cast<float>(base.greenF() + (capa.greenF() - base.greenF()) * opacidad),
                            static_cast<float>(base.blueF() + (capa.blueF() - base.blueF()) * opacidad));
}

QString css(const QColor& c) {
    // Opaque colours are written as #rrggbb; translucent ones as rgba() with the alpha as a 0 to
    // 255 integer.
    return c.alpha() == 255
               ? c.name()
               : QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Each {name} in the text below is replaced by the colour of that name.
constexpr auto plantilla = R"(
CampoDeTexto QLineEdit, CampoDeTexto QPlainTextEdit {
    background: transparent;
    border: none;
    padding: 0;
    color: {sobreSuperficie};
    selection-background-color: {contenedorPrimario};
    selection-color: {sobreContenedorPrimario};
}
CampoDeTexto QLineEdit {
    lineedit-password-character: 8226;
    lineedit-password-mask-delay: 0;
}
CampoDeTexto QLabel#mensaje {
    color: {error};
    font-size: 9pt;
    font-weight: bold;
}

LineaDeError {
    color: {error};
    font-weight: bold;
}

BotonRelleno {
    background: {primario};
    color: {sobrePrimario};
    border: none;
    border-radius: 20px;
    padding: 0 24px;
    font-weight: bold;
}
BotonRelleno:hover { background: {primarioEncima}; }
BotonRelleno:pressed { background: {primarioPulsado}; }
BotonRelleno[anillo="true"] {
    border: 2px solid {sobreContenedorPrimario};
    padding: 0 22px;
}
BotonRelleno[variante="claro"] {
    background: {contenedorSecundario};
    color: {sobreContenedorSecundario};
}
BotonRelleno[variante="claro"]:hover { background: {claroEncima}; }
BotonRelleno[variante="claro"]:pressed { background: {claroPulsado}; }
BotonRelleno[variante="claro"][anillo="true"] { border-color: {primario}; }

QToolTip {
    background: {superficieInversa};
    color: {sobreSuperficieInversa};
    border: none;
    border-radius: 4px;
    padding: 4px 8px;
}

QScrollBar:vertical {
    background: transparent;
    width: 12px;
    margin: 0;
}
QScrollBar::handle:vertical {
    background: {varianteContorno};
    border-radius: 4px;
    margin: 2px;
    min-height: 32px;
}
QScrollBar::handle:vertical:hover { background: {contorno}; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
)";

QString hojaDeEstilo(const Esquema& e) {
    // The 16 names the template uses, each paired with its colour. The hover and pressed shades
    // are mixed here, because the template only substitutes colours.
    const std::array<std::pair<const char*, QColor>, 16> colores{{
        {"primario", e.primario},
        {"sobrePrimario", e.sobrePrimario},
        {"primarioEncima", mezcla(e.primario, e.sobrePrimario, 0.08)},
        {"primarioPulsado", mezcla(e.primario, e.sobrePrimario, 0.12)},
        {"contenedorPrimario", e.contenedorPrimario},
        {"sobreContenedorPrimario", e.sobreContenedorPrimario},
        {"contenedorSecundario", e.contenedorSecundario},
        {"sobreContenedorSecundario", e.sobreContenedorSecundario},
        {"claroEncima", mezcla(e.contenedorSecundario, e.sobreContenedorSecundario, 0.08)},
        {"claroPulsado", mezcla(e.contenedorSecundario, e.sobreContenedorSecundario, 0.12)},
        {"sobreSuperficie", e.sobreSuperficie},
        {"superficieInversa", e.superficieInversa},
        {"sobreSuperficieInversa", e.sobreSuperficieInversa},
        {"contorno", e.contorno},
        {"varianteContorno", e.varianteContorno},
        {"error", e.error},
    }};
    QString hoja = QString::fromUtf8(plantilla);
    for (const auto& [nombre, color] : colores)
        hoja.replace(QLatin1Char('{') + QLatin1String(nombre) + QLatin1Char('}'), css(color));
    return hoja;
}

QPalette paleta(const Esquema& e) {
    // Roles set without a colour group apply to every group; the disabled group is overridden
    // after them.
    QPalette p;
    p.setColor(QPalette::Window, e.superficie);
    p.setColor(QPalette::WindowText, e.sobreSuperficie);
    p.setColor(QPalette::Base, e.superficie);
    p.setColor(QPalette::AlternateBase, e.contenedorSuperficie);
    p.setColor(QPalette::Text, e.sobreSuperficie);
    p.setColor(QPalette::PlaceholderText, e.sobreVarianteSuperficie);
    p.setColor(QPalette::Button, e.contenedorSuperficie);
    p.setColor(QPalette::ButtonText, e.sobreSuperficie);
    p.setColor(QPalette::BrightText, e.error);
    p.setColor(QPalette::Highlight, e.primario);
    p.setColor(QPalette::HighlightedText, e.sobrePrimario);
    p.setColor(QPalette::Link, e.primario);
    p.setColor(QPalette::LinkVisited, e.secundario);
    p.setColor(QPalette::ToolTipBase, e.superficieInversa);
    p.setColor(QPalette::ToolTipText, e.sobreSuperficieInversa);
    p.setColor(QPalette::Light, e.superficie);
    p.setColor(QPalette::Midlight, e.varianteSuperficie);
    p.setColor(QPalette::Mid, e.varianteContorno);
    p.setColor(QPalette::Dark, e.contorno);
    p.setColor(QPalette::Shadow, e.sobreSuperficie);

    // Material shows disabled content at 38 % of its colour.
    for (const auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor apagado = e.sobreSuperficie;
        apagado.setAlphaF(0.38f);
        p.setColor(QPalette::Disabled, rol, apagado);
    }
    return p;
}

QFont fuenteDeAplicacion() {
    const QString familia = QStringLiteral("DejaVu Sans");
    // When DejaVu Sans is not installed, the application's current font is used; either way the
    // size is set to 10.5 points.
    QFont fuente = QFontDatabase::hasFamily(familia) ? QFont(familia) : QApplication::font();
    fuente.setPointSizeF(10.5);
    return fuente;
}

} // namespace

const Esquema& esquema() {
    // Generated from the seed on the first call, with C++'s one-time initialisation of function
    // statics; every later call returns the same scheme.
    static const Esquema generado = generar(semilla);
    return generado;
}

void aplicar(QApplication& aplicacion) {
    aplicacion.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    aplicacion.setPalette(paleta(esquema()));
    aplicacion.setFont(fuenteDeAplicacion());
    // The style sheet is applied last, over the Fusion style, palette and font set just before it.
    aplicacion.setStyleSheet(hojaDeEstilo(esquema()));
}

QString estiloDeMenu() {
    const Esquema& c = esquema();
    QColor realce = c.primario;
    // Primary at 10 % opacity; it is written with QColor::HexArgb, because the default name()
    // would drop the alpha.
    realce.setAlphaF(0.10);
    return QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 6px; padding: 6px 0; }"
                          "QMenu::item { min-height: 48px; padding: 0 28px 0 12px; color: %3; }"
                          "QMenu::item:selected { background: %4; }"
                          "QMenu::icon { padding-left: 14px; }"
                          "QMenu::separator { height: 1px; background: %2; margin: 6px 0; }")
        .arg(c.contenedorSuperficie.name(), c.varianteContorno.name(), c.sobreSuperficie.name(),
             realce.name(QColor::HexArgb));
}

} // namespace tema
