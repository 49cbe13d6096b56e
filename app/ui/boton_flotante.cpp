/*
 * Keeps a floating button over its parent's bottom-right corner and lifts it above any visible
 * message bar in its column. The button filters its parent's events: a resize or a removed child
 * moves it, an added child raises it back over its siblings, and a polished child that is a
 * message bar gets filtered too. After that, the bar's moves, resizes, shows and hides also move
 * the button. Painting blends a state layer into the container colour, and hovering changes the
 * shadow.
 */
#include "ui/boton_flotante.h"

#include "ui/barra_mensajes.h"
#include "ui/tema.h"

#include <QChildEvent>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int lado = BotonFlotante::lado;
constexpr int radio = 16;
constexpr int margen = BotonFlotante::margen;
constexpr int tamanoIcono = 24;

// Opacity of the state layer drawn over the container.
constexpr qreal capaSobrevolado = 0.08;
constexpr qreal capaPulsado = 0.12;

// Blends each channel in a straight line from base toward capa; e.g. red 0.2 toward 1.0 at opacity
// 0.12 gives 0.296. Both alphas are dropped, so the result is opaque.
QColor mezclar(const QColor& base, const QColor& capa, qreal opacidad) {
    return QColor::fromRgbF(static_cast<float>(base.redF() + (capa.redF() - base.redF()) * opacidad),
                            static_cast<float>(base.greenF() + (capa.greenF() - base.greenF()) * opacidad),
                            static_cast<float>(base.blueF() + (capa.blueF() - base.blueF()) * opacidad));
}

} // namespace

BotonFlotante::BotonFlotante(iconos::Icono icono, const QString& consejo, QWidget* padre)
    : QAbstractButton(padre), _icono(icono), _sombra(new QGraphicsDropShadowEffect(this)) {
    setObjectName(QStringLiteral("botonFlotante"));
    setFixedSize(lado, lado);
    setToolTip(consejo);
    setAccessibleName(consejo);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Reachable with Tab; a click does not leave it focused (and drawn as focused).
    setFocusPolicy(Qt::TabFocus);
    _sombra->setColor(QColor(0, 0, 0, 80));
    setGraphicsEffect(_sombra);
    actualizarElevacion(false);

    // The parent is dereferenced here and in colocar(), so it must not be null.
    padre->installEventFilter(this);
    colocar();
    // Raised now, so the button stands above siblings that were added before it.
    raise();
}

QSize BotonFlotante::sizeHint() const {
    return {lado, lado};
}

bool BotonFlotante::event(QEvent* evento) {
    switch (evento->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        // HoverEnter lifts the shadow one step and HoverLeave drops it back, so the state layer
        // and the shadow change together.
        actualizarElevacion(evento->type() == QEvent::HoverEnter);
        update();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(evento);
}

bool BotonFlotante::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == parentWidget()) {
        switch (evento->type()) {
        case QEvent::Resize:
        case QEvent::ChildRemoved:
            colocar();
            break;
        case QEvent::ChildAdded:
            // A sibling added later would otherwise be stacked above the button and cover it.
            raise();
            break;
        case QEvent::ChildPolished:
            // Only now is a new child fully built, so only now can it be recognised as a message bar.
            if (auto* barra = qobject_cast<BarraDeMensajes*>(static_cast<QChildEvent*>(evento)->child())) {
                barra->installEventFilter(this);
                colocar();
            }
            break;
        default:
            break;
        }
    } else if (qobject_cast<BarraDeMensajes*>(objeto)) {
        switch (evento->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            colocar();
            break;
        default:
            break;
        }
    }
    return QAbstractButton::eventFilter(objeto, evento);
}

void BotonFlotante::paintEvent(QPaintEvent*) {
    const tema::Esquema& colores = tema::esquema();
    qreal capa = 0.0;
    // Focus shares the pressed layer, so a button reached with Tab stays marked while it holds the
    // focus.
    if (isDown() || hasFocus())
        capa = capaPulsado;
    else if (underMouse())
        capa = capaSobrevolado;

    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(mezclar(colores.contenedorPrimario, colores.sobreContenedorPrimario, capa));
    pintor.drawRoundedRect(rect(), radio, radio);

    const QPixmap glifo = iconos::pixmap(_icono, colores.sobreContenedorPrimario, tamanoIcono, devicePixelRatioF());
    // With the 56 px side, (56 - 24) / 2 puts the icon 16 px in from each edge.
    pintor.drawPixmap((width() - tamanoIcono) / 2, (height() - tamanoIcono) / 2, glifo);
}

void BotonFlotante::colocar() {
    const QWidget* padre = parentWidget();
    const int x = padre->width() - lado - margen;
    int abajo = padre->height() - margen;
    // A bar counts only if it is visible and overlaps the button's columns x to x + lado - 1. E.g.
    // in a 400×300 parent, x = 328 and the button sits at y 228. A visible bar at y 240 that
    // covers those columns lowers abajo to 224, which moves the button to y 168.
    for (const QObject* hijo : padre->children()) {
        const auto* barra = qobject_cast<const BarraDeMensajes*>(hijo);
        if (barra && barra->isVisible() && barra->x() < x + lado && barra->geometry().right() >= x)
            abajo = std::min(abajo, barra->y() - margen);
    }
    move(x, abajo - lado);
}

void BotonFlotante::actualizarElevacion(bool elevado) {
    // Hovered means blur 18 and offset 4; otherwise blur 12 and offset 3.
    _sombra->setBlurRadius(elevado ? 18 : 12);
    _sombra->setOffset(0, elevado ? 4 : 3);
}
