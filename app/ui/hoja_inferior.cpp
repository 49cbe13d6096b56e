/*
 * Shows a content as a bottom sheet over a window. The sheet is a child that covers the whole
 * window, paints a dimming veil and slides a rounded surface up from the bottom edge. One value,
 * progreso, runs from 0 (hidden) to 1 (open) and drives both the veil's opacity and the surface's
 * position. Opening, closing, the return after a short drag and the drag itself all just change
 * it. Each way of closing goes through cerrarCon: the Cancelar or Cerrar button, Escape, a click
 * on the veil, or a long or fast drag. Escape, the veil click and the drag first ask the content
 * with a close event. cerrarCon then blocks input and animates to 0, and terminarCierre hides and
 * deletes the sheet. While the sheet is open, focus is kept inside it.
 */
#include "ui/hoja_inferior.h"

#include "ui/accesibilidad.h"
#include "ui/contenido_de_hoja.h"
#include "ui/tema.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Dimmed strip left above the sheet; a click there dismisses it.
constexpr int franjaSuperior = 24;
constexpr int radioEsquinas = 28;
// Band at the top of the sheet that holds the drag handle.
constexpr int alturaZonaAsa = 36;
constexpr QSize tamanoAsa(32, 4);
constexpr int margenAsa = 16;

constexpr int duracionApertura = 250;
constexpr int duracionCierre = 200;
constexpr int duracionRetorno = 200;
// The shortest closing animation, used when the sheet is barely open.
constexpr int duracionMinima = 100;

// A drag released beyond this share of the sheet's height, or faster than this speed, dismisses the sheet.
constexpr qreal fraccionDeCierre = 0.25;
constexpr qreal velocidadDeCierre = 700.0; // logical pixels per second
// Only the pointer positions of this last stretch of time count for the release speed.
constexpr quint64 ventanaDeVelocidad = 100; // milliseconds

// The sheet's surface: rounded top corners and the drag handle.
class Superficie : public QWidget {
public:
    explicit Superficie(QWidget* padre) : QWidget(padre) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const tema::Esquema& colores = tema::esquema();
        QPainter pintor(this);
        pintor.setRenderHint(QPainter::Antialiasing);
        pintor.setPen(Qt::NoPen);
        pintor.setBrush(colores.superficie);
        // Drawn one radius taller than the widget, so the bottom corners fall outside it and only
        // the top ones show round.
        pintor.drawRoundedRect(QRectF(0, 0, width(), height() + radioEsquinas), radioEsquinas, radioEsquinas);

        QColor asa = colores.sobreVarianteSuperficie;
        asa.setAlphaF(0.4f);
        pintor.setBrush(asa);
        // A 32 × 4 pill, centred across the surface and 16 pixels below its top, with a radius of
        // half its height.
        const QRectF zona(QPointF((width() - tamanoAsa.width()) / 2.0, margenAsa), QSizeF(tamanoAsa));
        pintor.drawRoundedRect(zona, tamanoAsa.height() / 2.0, tamanoAsa.height() / 2.0);
    }
};

// Installed on the application, drops the input meant for the widgets inside its parent.
class BloqueoDeEntrada : public QObject {
public:
    explicit BloqueoDeEntrada(QWidget* zona) : QObject(zona), _zona(zona) {}

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        switch (evento->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            // Only events for widgets strictly inside the sheet are dropped; the sheet itself and
            // the rest of the application still get theirs. As a child of the sheet, the filter is
            // destroyed with it.
            return objeto->isWidgetType() && _zona->isAncestorOf(static_cast<QWidget*>(objeto));
        default:
            return false;
        }
    }

private:
    QWidget* _zona;
};

QString nombreAccesible(const QWidget* contenido) {
    if (!contenido->windowTitle().isEmpty())
        return contenido->windowTitle();
    // Falls back to a QLabel that is a direct child of the content, taken as its heading. With no
    // such label the name is empty.
    const auto* encabezado = contenido->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    return encabezado ? encabezado->text() : QString();
}

} // namespace

HojaInferior* HojaInferior::abrir(QWidget* ventana, QWidget* contenido) {
    // Screen readers present the sheet as a dialog.
    accesibilidad::registrarRol("HojaInferior", QAccessible::Dialog);
    // Read before the content is reparented: reparenting clears its focus child.
    QWidget* elegido = contenido->focusWidget();
    // The sheet covers the top-level window, whichever of its widgets is passed.
    auto* hoja = new HojaInferior(ventana->window(), contenido);
    hoja->setAccessibleName(nombreAccesible(contenido));
    hoja->show();
    hoja->raise();
    // A widget the content had focused gets the focus back; otherwise the first tab stop inside
    // the sheet gets it.
    if (elegido)
        elegido->setFocus(Qt::OtherFocusReason);
    else
        hoja->enfocarInterior();
    hoja->animarHasta(1.0, duracionApertura, QEasingCurve::OutCubic);
    return hoja;
}

HojaInferior* HojaInferior::de(QWidget* descendiente) {
    for (QWidget* w = descendiente; w; w = w->parentWidget())
        if (auto* hoja = qobject_cast<HojaInferior*>(w))
            return hoja;
    return nullptr;
}

HojaInferior::HojaInferior(QWidget* ventana, QWidget* contenido)
    : QWidget(ventana), _contenido(contenido), _superficie(new Superficie(this)),
      _animacion(new QPropertyAnimation(this, "progreso", this)), _focoAnterior(ventana->focusWidget()) {
    // Counts the sheets opened during the run; subirHojas uses this number to restore their
    // stacking order.
    static quint64 abiertas = 0;
    _orden = ++abiertas;
    setObjectName(QStringLiteral("hojaInferior"));
    // Mouse events that the sheet ignores still do not reach the window behind it.
    setAttribute(Qt::WA_NoMousePropagation);
    _superficie->setObjectName(QStringLiteral("superficieHoja"));

    // A content that is not already a ContenidoDeHoja is wrapped in one, which gives it the
    // scrolling and the message area. _contenido keeps the content as given, for close requests.
    _columna = qobject_cast<ContenidoDeHoja*>(contenido);
    if (!_columna)
        _columna = ContenidoDeHoja::envolver(contenido);
    auto* disposicion = new QVBoxLayout(_superficie);
    // The top margin leaves the band where the handle is painted.
    disposicion->setContentsMargins(0, alturaZonaAsa, 0, 0);
    disposicion->addWidget(_columna);

    _superficie->installEventFilter(this);
    ventana->installEventFilter(this);
    // Sized to the window now; the resize filter keeps it matched afterwards.
    setGeometry(ventana->rect());

    connect(_animacion, &QPropertyAnimation::finished, this, [this] {
        if (_cerrando)
            terminarCierre();
    });
    // Any move of focus to another widget of this window, outside the sheet, is undone.
    _vigilanciaDeFoco = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ahora) {
        if (_cerrando || !ahora || ahora == this || isAncestorOf(ahora) || ahora->window() != window())
            return;
        // A sheet opened over this one keeps its own focus.
        for (QWidget* w = ahora->parentWidget(); w; w = w->parentWidget())
            if (qobject_cast<HojaInferior*>(w) && w->parentWidget() == parentWidget())
                return;
        // Queued so the refocus runs after the current focus change has finished. Closing may have
        // started by then, hence the second check.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!_cerrando)
                    enfocarInterior();
            },
            Qt::QueuedConnection);
    });
}

// Sibling sheets are raised oldest first, so the newest ends on top and all of them stay above
// anything added to the window.
void HojaInferior::subirHojas() {
    QList<HojaInferior*> hojas = parentWidget()->findChildren<HojaInferior*>(Qt::FindDirectChildrenOnly);
    std::sort(hojas.begin(), hojas.end(),
              [](const HojaInferior* a, const HojaInferior* b) { return a->_orden < b->_orden; });
    for (HojaInferior* hoja : hojas)
        hoja->raise();
}

void HojaInferior::cerrar() {
    cerrarCon(QEasingCurve::InCubic);
}

QWidget* HojaInferior::areaDeMensajes() const {
    return _columna->areaDeMensajes();
}

bool HojaInferior::event(QEvent* evento) {
    switch (evento->type()) {
    // Events that would otherwise travel on to the window behind.
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
        // Accepting the event and returning true stops it here.
        evento->accept();
        return true;
    default:
        return QWidget::event(evento);
    }
}

bool HojaInferior::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == parentWidget()) {
        if (evento->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (evento->type() == QEvent::ChildAdded)
            // A widget added to the window later would cover the sheet; let it settle, then go back on top.
            QTimer::singleShot(0, this, &HojaInferior::subirHojas);
        return false;
    }
    if (objeto == _superficie) {
        switch (evento->type()) {
        case QEvent::MouseButtonPress:
            // Only mouse events delivered to the surface itself arrive here, such as presses on
            // the handle band. The return value says whether the drag took them.
            return empezarArrastre(static_cast<QMouseEvent*>(evento));
        case QEvent::MouseMove:
            return seguirArrastre(static_cast<QMouseEvent*>(evento));
        case QEvent::MouseButtonRelease:
            return soltarArrastre(static_cast<QMouseEvent*>(evento));
        default:
            return false;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

bool HojaInferior::focusNextPrevChild(bool siguiente) {
    const QList<QWidget*> lista = cadenaDeFoco();
    // With nothing focusable inside, Tab does nothing instead of leaving the sheet.
    if (lista.isEmpty())
        return true;
    const qsizetype cuantos = lista.size();
    const qsizetype actual = lista.indexOf(QApplication::focusWidget());
    qsizetype destino = siguiente ? 0 : cuantos - 1;
    // Wraps around. With three stops and focus on the last, Tab goes to index (2 + 1) % 3 = 0;
    // Backtab from the first goes to (0 + 2) % 3 = 2. Focus outside the list goes to the first
    // stop or the last.
    if (actual >= 0)
        destino = (actual + (siguiente ? 1 : cuantos - 1)) % cuantos;
    lista.at(destino)->setFocus(siguiente ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void HojaInferior::keyPressEvent(QKeyEvent* evento) {
    if (evento->key() == Qt::Key_Escape && evento->modifiers() == Qt::NoModifier && !_cerrando && contenidoLoPermite())
        cerrar();
    // Every key press is accepted, so none reaches the window behind.
    evento->accept();
}

void HojaInferior::mousePressEvent(QMouseEvent* evento) {
    // A press counts only on the veil above the surface, and its release must land there too for
    // the sheet to close.
    _pulsadoFuera = evento->button() == Qt::LeftButton && evento->position().y() < _superficie->y();
    evento->accept();
}

void HojaInferior::mouseReleaseEvent(QMouseEvent* evento) {
    if (_pulsadoFuera && evento->button() == Qt::LeftButton && evento->position().y() < _superficie->y() &&
        !_cerrando && contenidoLoPermite())
        cerrar();
    _pulsadoFuera = false;
    evento->accept();
}

void HojaInferior::paintEvent(QPaintEvent*) {
    QColor velo = tema::esquema().velo;
    // The theme's veil alpha scales with progreso, so a half-open sheet is half as dark.
    velo.setAlphaF(velo.alphaF() * static_cast<float>(_progreso));
    QPainter(this).fillRect(rect(), velo);
}

void HojaInferior::resizeEvent(QResizeEvent*) {
    colocarSuperficie();
}

void HojaInferior::establecerProgreso(qreal progreso) {
    _progreso = progreso;
    colocarSuperficie();
}

void HojaInferior::animarHasta(qreal destino, int milisegundos, QEasingCurve::Type curva) {
    _animacion->stop();
    // Starting from the current progreso lets an animation take over midway, after a drag or an
    // interrupted opening, without a jump.
    _animacion->setStartValue(_progreso);
    _animacion->setEndValue(destino);
    _animacion->setDuration(milisegundos);
    _animacion->setEasingCurve(curva);
    _animacion->start();
}

void HojaInferior::cerrarCon(QEasingCurve::Type curva) {
    if (_cerrando)
        return;
    _cerrando = true;
    _arrastrando = false;
    // Input to the sheet's widgets is dropped from here on, so nothing inside can be used while
    // the sheet slides away.
    qApp->installEventFilter(new BloqueoDeEntrada(this));
    // The time is in proportion to how open the sheet is: fully open takes 200 ms, while 0.3 open
    // would give 60, which is raised to 100.
    animarHasta(0.0, std::max(duracionMinima, qRound(duracionCierre * _progreso)), curva);
}

void HojaInferior::colocarSuperficie() {
    const int alto = height() - franjaSuperior;
    // The surface keeps its height and moves down by the part not yet open. In a sheet 600 tall,
    // alto is 576, so progreso 1 puts its top at 24, 0.5 at 312 and 0 at 600, just below the edge.
    _superficie->setGeometry(0, franjaSuperior + qRound((1.0 - _progreso) * alto), width(), alto);
    update();
}

QList<QWidget*> HojaInferior::cadenaDeFoco() const {
    QList<QWidget*> lista;
    // Walks the focus chain once round from the sheet, keeping the visible, enabled descendants
    // without a focus proxy that take Tab focus.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && !w->focusProxy() &&
            (w->focusPolicy() & Qt::TabFocus))
            lista.append(w);
    return lista;
}

void HojaInferior::enfocarInterior() {
    const QList<QWidget*> lista = cadenaDeFoco();
    // With no such widget, the surface itself is focused.
    QWidget* destino = lista.isEmpty() ? _superficie : lista.first();
    destino->setFocus(Qt::OtherFocusReason);
}

bool HojaInferior::contenidoLoPermite() {
    QCloseEvent peticion;
    // The request goes to the content as given, not to its wrapper, and a content that ignores the
    // event refuses. A QCloseEvent starts out accepted, so without a content the answer is yes.
    if (_contenido)
        QCoreApplication::sendEvent(_contenido, &peticion);
    return peticion.isAccepted();
}

// Focus moves while QWidget's destructor removes the children; by then this object is no longer a
// HojaInferior, so the focus watch must end first.
HojaInferior::~HojaInferior() {
    disconnect(_vigilanciaDeFoco);
}

void HojaInferior::terminarCierre() {
    // The widget that had focus before the sheet opened gets it back, if that widget still exists.
    if (_focoAnterior)
        _focoAnterior->setFocus(Qt::OtherFocusReason);
    hide();
    emit cerrada();
    // Deleted from the event loop, after the handlers of cerrada have run.
    deleteLater();
}

bool HojaInferior::empezarArrastre(QMouseEvent* evento) {
    if (evento->button() != Qt::LeftButton)
        return false;
    evento->accept();
    if (_cerrando)
        return true;
    // Stopping the animation lets the drag take the surface from where it is, even midway through
    // opening.
    _animacion->stop();
    _arrastrando = true;
    const qreal alto = height() - franjaSuperior;
    // The pointer position that would mean fully open. With alto 576, progreso 0.9 and the pointer
    // at 500, it is 500 − 57.6 = 442.4, so the first move gives the same progreso and the surface
    // does not jump.
    _inicioArrastre = evento->globalPosition().y() - (1.0 - _progreso) * alto;
    _muestras = {{evento->timestamp(), evento->globalPosition().y()}};
    return true;
}

bool HojaInferior::seguirArrastre(QMouseEvent* evento) {
    if (!_arrastrando)
        return false;
    evento->accept();
    const qreal alto = height() - franjaSuperior;
    const qreal bajada = evento->globalPosition().y() - _inicioArrastre;
    // Dragging above the start point clamps at fully open, and dragging a full height below it
    // clamps at hidden.
    establecerProgreso(std::clamp(1.0 - bajada / alto, 0.0, 1.0));
    _muestras.append({evento->timestamp(), evento->globalPosition().y()});
    return true;
}

bool HojaInferior::soltarArrastre(QMouseEvent* evento) {
    if (!_arrastrando || evento->button() != Qt::LeftButton)
        return false;
    evento->accept();
    _arrastrando = false;
    const Muestra ultima{evento->timestamp(), evento->globalPosition().y()};
    // Finds the earliest sample within 100 ms of the release. With samples at 1000 ms (y 300) and
    // 1050 ms (y 320) and a release at 1100 ms (y 390), it is the first one. That gives (390 −
    // 300) × 1000 / 100 = 900 pixels per second downward, above 700, so the sheet closes.
    const auto primera = std::find_if(_muestras.cbegin(), _muestras.cend(), [&ultima](const Muestra& m) {
        return ultima.instante - m.instante <= ventanaDeVelocidad;
    });
    qreal velocidad = 0.0;
    if (primera != _muestras.cend() && ultima.instante > primera->instante)
        velocidad = (ultima.y - primera->y) * 1000.0 / static_cast<qreal>(ultima.instante - primera->instante);
    _muestras.clear();

    // A drag more than a quarter down (progreso below 0.75) or a fast downward fling closes the
    // sheet if the content agrees; otherwise the sheet springs back open.
    if ((1.0 - _progreso > fraccionDeCierre || velocidad > velocidadDeCierre) && contenidoLoPermite())
        cerrarCon(QEasingCurve::OutCubic);
    else
        animarHasta(1.0, duracionRetorno, QEasingCurve::OutCubic);
    return true;
}
