/*
 * Shows a message bar at the bottom of a host widget. It slides up as its visibility goes from 0
 * to 1 and closes when its timer runs out or a button is pressed. It then slides back down and
 * deletes itself. The bar filters the host's resizes, and colocar derives its geometry from the
 * host size and the current visibility. How long a bar stays is one value shared by the whole
 * program.
 */
#include "ui/barra_mensajes.h"

#include "ui/accesibilidad.h"
#include "ui/iconos.h"
#include "ui/tema.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int margen = 12;
constexpr int anchoMaximo = 600;
constexpr int altoMinimo = 48;
constexpr int radio = 4;
constexpr int tamanoBotonCerrar = 36;
constexpr int tamanoIconoCerrar = 20;
constexpr int duracionEntrada = 250;
constexpr int duracionSalida = 150;

// 4000 ms until establecerDuracion changes it. mostrar reads it when a bar appears, so a change
// affects only later bars.
std::chrono::milliseconds& duracionActual() {
    static std::chrono::milliseconds valor{4000};
    return valor;
}

// Relative luminance as WCAG defines it.
qreal luminancia(const QColor& color) {
    // Each sRGB channel is linearised before weighting; white gives 1 and black 0.
    const auto canal = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * canal(color.redF()) + 0.7152 * canal(color.greenF()) + 0.0722 * canal(color.blueF());
}

qreal contraste(const QColor& a, const QColor& b) {
    const qreal la = luminancia(a);
    const qreal lb = luminancia(b);
    // Ratio from 1 to 21: white against black gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// White on dark backgrounds, the scheme's text colour on light ones.
QColor colorDeTexto(const QColor& fondo) {
    const QColor claro(Qt::white);
    const QColor oscuro = tema::esquema().sobreSuperficie;
    // A tie goes to white.
    return contraste(fondo, claro) >= contraste(fondo, oscuro) ? claro : oscuro;
}

} // namespace

BarraDeMensajes* BarraDeMensajes::mostrar(QWidget* anfitrion, const QString& texto, const QColor& fondo) {
    // Screen readers present the bar as an alert.
    accesibilidad::registrarRol("BarraDeMensajes", QAccessible::AlertMessage);
    // Only bars directly under this host are removed, at once and without their exit animation.
    const QList<BarraDeMensajes*> anteriores = anfitrion->findChildren<BarraDeMensajes*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(anteriores);
    auto* barra = new BarraDeMensajes(anfitrion, texto, fondo);
    barra->show();
    barra->raise();
    QAccessibleEvent anuncio(barra, QAccessible::Alert);
    QAccessible::updateAccessibility(&anuncio);
    barra->_animacion->setStartValue(0.0);
    barra->_animacion->setEndValue(1.0);
    barra->_animacion->setDuration(duracionEntrada);
    barra->_animacion->setEasingCurve(QEasingCurve::OutCubic);
    // The exit animation fires the same finished signal, so the _cerrando check limits mostrada to
    // an entry that completes on a bar not closing.
    connect(barra->_animacion, &QPropertyAnimation::finished, barra, [barra] {
        if (!barra->_cerrando)
            emit barra->mostrada();
    });
    barra->_animacion->start();
    // The countdown runs alongside the entry animation, not after it.
    barra->establecerPermanencia(duracion());
    return barra;
}

BarraDeMensajes* BarraDeMensajes::mostrar(QWidget* anfitrion, const QString& texto, Tipo tipo) {
    const tema::Esquema& colores = tema::esquema();
    return mostrar(anfitrion, texto, tipo == Tipo::alerta ? colores.error : colores.azulGris);
}

std::chrono::milliseconds BarraDeMensajes::duracion() {
    return duracionActual();
}

void BarraDeMensajes::establecerDuracion(std::chrono::milliseconds duracion) {
    duracionActual() = duracion;
}

// The animation drives the "visibilidad" property, from 0, below the host, to 1, in place.
BarraDeMensajes::BarraDeMensajes(QWidget* anfitrion, const QString& texto, const QColor& fondo)
    : QWidget(anfitrion), _fondo(fondo), _texto(new QLabel(texto, this)), _temporizador(new QTimer(this)),
      _animacion(new QPropertyAnimation(this, "visibilidad", this)) {
    _temporizador->setSingleShot(true);
    connect(_temporizador, &QTimer::timeout, this, &BarraDeMensajes::cerrar);
    setObjectName(QStringLiteral("barraDeMensajes"));
    // Presses on the bar must not reach what lies under it (a sheet would start a drag).
    setAttribute(Qt::WA_NoMousePropagation);
    setAccessibleName(texto);
    const QColor tinta = colorDeTexto(fondo);

    _texto->setObjectName(QStringLiteral("textoMensaje"));
    _texto->setWordWrap(true);
    // Plain text, so markup-like characters in a message show as typed.
    _texto->setTextFormat(Qt::PlainText);
    _texto->setMinimumHeight(tamanoBotonCerrar);
    QPalette paleta = _texto->palette();
    paleta.setColor(QPalette::WindowText, tinta);
    _texto->setPalette(paleta);

    auto* botonCerrar = new QToolButton(this);
    botonCerrar->setObjectName(QStringLiteral("cerrarMensaje"));
    botonCerrar->setIcon(iconos::icono(iconos::Icono::cerrar, tinta, tamanoIconoCerrar));
    botonCerrar->setIconSize(QSize(tamanoIconoCerrar, tamanoIconoCerrar));
    botonCerrar->setFixedSize(tamanoBotonCerrar, tamanoBotonCerrar);
    botonCerrar->setAutoRaise(true);
    botonCerrar->setCursor(Qt::PointingHandCursor);
    botonCerrar->setToolTip(QStringLiteral("Cerrar"));
    botonCerrar->setAccessibleName(QStringLiteral("Cerrar"));
    // Hover and focus show the text colour at 12% opacity. A radius of half the button's side
    // makes it a circle.
    QColor capa = tinta;
    capa.setAlphaF(0.12f);
    botonCerrar->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: %1px; background: transparent; }"
                       "QToolButton:hover, QToolButton:focus { background: %2; }")
            .arg(tamanoBotonCerrar / 2)
            .arg(capa.name(QColor::HexArgb)));
    connect(botonCerrar, &QToolButton::clicked, this, &BarraDeMensajes::cerrar);

    auto* disposicion = new QHBoxLayout(this);
    disposicion->setContentsMargins(16, 6, 6, 6);
    disposicion->setSpacing(8);
    disposicion->addWidget(_texto, 1);
    disposicion->addWidget(botonCerrar, 0, Qt::AlignTop);

    auto* sombra = new QGraphicsDropShadowEffect(this);
    sombra->setBlurRadius(16);
    sombra->setOffset(0, 3);
    sombra->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(sombra);

    // Host resizes reach eventFilter, which keeps the bar centred at the bottom.
    anfitrion->installEventFilter(this);
    colocar();
}

QString BarraDeMensajes::texto() const {
    return _texto->text();
}

void BarraDeMensajes::agregarAccion(const QString& etiqueta, std::function<void()> accion) {
    const QColor tinta = colorDeTexto(_fondo);
    auto* boton = new QToolButton(this);
    boton->setObjectName(QStringLiteral("accionDeMensaje"));
    boton->setText(etiqueta);
    boton->setAccessibleName(etiqueta);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(tamanoBotonCerrar);
    QColor capa = tinta;
    capa.setAlphaF(0.12f);
    boton->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; padding: 0 8px; color: %1;"
                                        " font-weight: bold; background: transparent; }"
                                        "QToolButton:hover, QToolButton:focus { background: %2; }")
                             .arg(tinta.name(), capa.name(QColor::HexArgb)));
    // The first click closes the bar and runs its action. Later clicks on any action are ignored,
    // as are clicks while the timer's close is running, so at most one action ever runs.
    connect(boton, &QToolButton::clicked, this, [this, accion = std::move(accion)] {
        if (_cerrando)
            return;
        cerrar();
        accion();
    });
    auto* disposicion = static_cast<QHBoxLayout*>(layout());
    // Inserted right after the text, so a later action sits left of an earlier one and the close
    // button stays last.
    disposicion->insertWidget(1, boton, 0, Qt::AlignTop);
    // The narrower label may wrap onto more lines, so the height is recomputed.
    colocar();
}

void BarraDeMensajes::establecerPermanencia(std::chrono::milliseconds duracion) {
    _temporizador->start(duracion);
}

// A 48-pixel bar reserves 72.
int BarraDeMensajes::altoReservado() const {
    return margen + height() + margen;
}

void BarraDeMensajes::cerrar() {
    // The timer, the close button and the action buttons all come here; only the first call
    // counts.
    if (_cerrando)
        return;
    _cerrando = true;
    _animacion->stop();
    // Starting from the current visibility lets a bar closed mid-entry slide back from where it
    // is.
    _animacion->setStartValue(_visibilidad);
    _animacion->setEndValue(0.0);
    _animacion->setDuration(duracionSalida);
    _animacion->setEasingCurve(QEasingCurve::InCubic);
    connect(_animacion, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    _animacion->start();
}

bool BarraDeMensajes::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == parentWidget() && evento->type() == QEvent::Resize)
        colocar();
    return QWidget::eventFilter(objeto, evento);
}

void BarraDeMensajes::paintEvent(QPaintEvent*) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(_fondo);
    pintor.drawRoundedRect(rect(), radio, radio);
}

void BarraDeMensajes::establecerVisibilidad(qreal visibilidad) {
    _visibilidad = visibilidad;
    colocar();
}

void BarraDeMensajes::colocar() {
    const QWidget* anfitrion = parentWidget();
    // Width is the host's minus both margins, capped at 600 and never negative. Height follows the
    // wrapped text with 48 as the floor, which also wins when no height for the width is given
    // (-1).
    const int ancho = std::max(0, std::min(anfitrion->width() - 2 * margen, anchoMaximo));
    const int alto = std::max(altoMinimo, heightForWidth(ancho));
    const int enSuSitio = anfitrion->height() - margen - alto;
    const int oculta = anfitrion->height();
    // y moves linearly from the host's bottom edge, just out of view, to its resting place.
    // Example: a 600-pixel host and a 48-pixel bar rest at 540; at visibility 0.5, y = 600 +
    // round(-60 × 0.5) = 570.
    const int y = oculta + qRound((enSuSitio - oculta) * _visibilidad);
    setGeometry((anfitrion->width() - ancho) / 2, y, ancho, alto);
}
