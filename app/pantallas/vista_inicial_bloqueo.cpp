/*
 * Locks the session in two ways: a Ctrl+L shortcut for the whole window, and an application-wide
 * event filter. The filter stamps each keyboard, pointer or touch input on a monotonic clock, and
 * a one-shot timer wakes revisar to compare the idle time. The idle time is read from the
 * preferences, and the count restarts whenever they change. Both paths end in _cerrarYBloquear
 * unless the watched form has unsaved changes: Ctrl+L then refuses, and the idle path waits for
 * the form's sheet to close before counting again.
 */
#include "pantallas/vista_inicial_bloqueo.h"

#include "estado.h"
#include "hojas/entrada_formulario.h"
#include "preferencias.h"
#include "ui/barra_mensajes.h"
#include "ui/hoja_inferior.h"
#include "ui/portapapeles.h"

#include <QApplication>
#include <QEvent>
#include <QShortcut>
#include <QToolTip>
#include <QWidget>

#include <utility>

BloqueoDeSesion::BloqueoDeSesion(EstadoGeneral& estado, QWidget* pantalla)
    : QObject(pantalla), _estado(estado), _pantalla(pantalla) {
    // Qt maps Ctrl to Cmd on macOS.
    auto* atajo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), pantalla);
    // WindowShortcut: the key fires wherever the focus is inside the home screen's window.
    atajo->setContext(Qt::WindowShortcut);
    connect(atajo, &QShortcut::activated, this, [this] { bloquear(); });
    _temporizador.setSingleShot(true);
    connect(&_temporizador, &QTimer::timeout, this, &BloqueoDeSesion::revisar);
    // Sees every object's events in the application. Locking removes the filter again, so no input
    // is counted once the vault is locked.
    qApp->installEventFilter(this);
    const Preferencias& preferencias = estado.preferencias();
    // Runs now and on every change of the preferences: the new idle time applies at once and the
    // count starts again from that moment.
    const auto leer = [this, &preferencias] {
        _inactividadMaxima = preferencias.valores().bloqueoPorInactividad;
        _reiniciarCuenta();
    };
    connect(&preferencias, &Preferencias::cambiadas, this, leer);
    leer();
    portapapeles::seguir(preferencias);
}

bool BloqueoDeSesion::bloquear() {
    // Only a form whose sheet is visible and that has unsaved changes blocks the lock; a closed or
    // unchanged form does not.
    if (EntradaFormulario* formulario = _formularioAbierto(); formulario && formulario->hayCambiosSinGuardar()) {
        BarraDeMensajes::mostrar(HojaInferior::de(formulario)->areaDeMensajes(),
                                 QStringLiteral("Guarde o cancele la entrada antes de bloquear."),
                                 BarraDeMensajes::Tipo::alerta);
        return false;
    }
    _cerrarYBloquear();
    return true;
}

void BloqueoDeSesion::revisar() {
    if (!_inactividadMaxima)
        return;
    // The time left until the idle limit, on the monotonic clock. Example: last input at 10 000
    // ms, limit 300 000 ms, now 250 000 ms leaves 60 000 ms, and the timer is armed again for the
    // step that pasoDeEspera derives from that.
    const qint64 faltan = _ultimaEntrada + _inactividadMaxima->count() - _reloj();
    if (faltan > 0) {
        // Input moves _ultimaEntrada forward without restarting a running timer, so a firing can
        // find time still left and simply waits again.
        _temporizador.start(pasoDeEspera(faltan));
        return;
    }
    EntradaFormulario* formulario = _formularioAbierto();
    if (!formulario || !formulario->hayCambiosSinGuardar()) {
        _cerrarYBloquear();
        return;
    }
    // std::exchange makes only the first call connect to the sheet's close. When the sheet closes,
    // the count starts again from that moment, not from the last input.
    if (!std::exchange(_esperandoAlFormulario, true))
        connect(
            HojaInferior::de(formulario), &HojaInferior::cerrada, this,
            [this] {
                _esperandoAlFormulario = false;
                _reiniciarCuenta();
            },
            Qt::SingleShotConnection);
}

void BloqueoDeSesion::ajustar(std::optional<std::chrono::milliseconds> inactividadMaxima, RelojMonotono reloj) {
    _inactividadMaxima = inactividadMaxima;
    _reloj = std::move(reloj);
    _reiniciarCuenta();
}

bool BloqueoDeSesion::eventFilter(QObject* objeto, QEvent* evento) {
    switch (evento->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        // One window and its pop-ups: input anywhere in the application is the user's.
        if (_inactividadMaxima && (objeto->isWidgetType() || objeto->isWindowType())) {
            // Back from sleep the timer may not have fired yet: the first input locks instead of counting
            // as activity, and never reaches the vault.
            if (!_esperandoAlFormulario && _reloj() - _ultimaEntrada >= _inactividadMaxima->count()) {
                // The lock runs from a zero-delay timer, after the filter has returned. Swallowing
                // the event keeps that input from acting on the vault. While the lock waits for
                // the form, input only stamps the time.
                _temporizador.start(0);
                return true;
            }
            _ultimaEntrada = _reloj();
            // A stopped timer, either after waiting for the form or with a count that was never
            // armed, is armed again from this input.
            if (!_temporizador.isActive() && !_esperandoAlFormulario)
                _temporizador.start(pasoDeEspera(_inactividadMaxima->count()));
        }
        return false;
    default:
        return false;
    }
}

void BloqueoDeSesion::vigilar(EntradaFormulario* formulario) {
    _formulario = formulario;
}

EntradaFormulario* BloqueoDeSesion::_formularioAbierto() const {
    if (!_formulario)
        return nullptr;
    const HojaInferior* hoja = HojaInferior::de(_formulario);
    // The QPointer becomes null once the form is deleted, and a form whose sheet is hidden counts
    // as closed.
    return hoja && hoja->isVisible() ? _formulario.data() : nullptr;
}

void BloqueoDeSesion::_reiniciarCuenta() {
    _ultimaEntrada = _reloj();
    // With no idle time the timer stops, and both revisar and the filter do nothing.
    if (_inactividadMaxima)
        _temporizador.start(pasoDeEspera(_inactividadMaxima->count()));
    else
        _temporizador.stop();
}

void BloqueoDeSesion::_cerrarYBloquear() {
    _temporizador.stop();
    qApp->removeEventFilter(this);
    QToolTip::hideText();
    // Closes the pop-ups from the topmost one down; a pop-up that refuses to close ends the loop,
    // so the loop cannot spin.
    while (QWidget* emergente = QApplication::activePopupWidget())
        if (!emergente->close())
            break;
    // At once, not sliding out: nothing of the vault stays on screen. Deleted before the entries are
    // wiped, the form's fields no longer share the entry's texts, which are then wiped in place.
    QWidget* ventana = _pantalla->window();
    for (HojaInferior* hoja : ventana->findChildren<HojaInferior*>())
        delete hoja;
    for (BarraDeMensajes* barra : ventana->findChildren<BarraDeMensajes*>()) {
        // Each bar is hidden at once so that none stays on screen; its deletion waits for the
        // event loop.
        barra->hide();
        barra->deleteLater();
    }
    portapapeles::retirarSecreto();
    // Comes last: the state's lock is what makes the page selector change screens, and by then the
    // sheets, bars, pop-ups and copied secret are already gone.
    _estado.bloquear();
}
