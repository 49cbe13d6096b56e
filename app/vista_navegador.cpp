/*
 * Answers the browser server: whether the vault is open, its entries, new passwords, locking, and
 * questions put to the user as sheets. Questions wait in _preguntas as functions that build a
 * sheet. _siguiente opens one at a time, and each sheet's closing opens the next. On each state
 * notification the vault's state is compared with _abierta, so the server hears only when the
 * vault's open state flips.
 */
#include "vista_navegador.h"

#include "estado.h"
#include "navegador_enlace.h"
#include "navegadores_conectados.h"
#include "ui/hoja_inferior.h"
#include "vista_inicial_bloqueo.h"
#include "vista_navegador_hojas.h"

#include <QWidget>

#include <memory>
#include <utility>

namespace {

// Calls "respuesta" once: with the value of the sheet's answer "senal", or with nothing when the sheet
// goes without one (closed, or the vault locked).
template <class Hoja, class Valor, class Respuesta>
void responderUnaVez(Hoja* hoja, void (Hoja::*senal)(Valor), QObject* contexto, Respuesta respuesta) {
    // Both connections share this flag, so respuesta runs once: a value followed by the sheet's
    // destruction, or a repeated signal, calls it no second time.
    auto respondida = std::make_shared<bool>(false);
    QObject::connect(hoja, senal, contexto, [respuesta, respondida](Valor valor) {
        if (!std::exchange(*respondida, true))
            respuesta(valor);
    });
    // A sheet destroyed without an answer gives nullopt, so the caller still gets exactly one
    // reply.
    QObject::connect(hoja, &QObject::destroyed, contexto, [respuesta, respondida] {
        if (!*respondida)
            respuesta(std::nullopt);
    });
}

} // namespace

EnlaceConElNavegador::EnlaceConElNavegador(EstadoGeneral& estado, QWidget* ventana)
    : QObject(ventana), _estado(estado), _ventana(ventana),
      _conectados(std::make_unique<NavegadoresConectados>(SistemaDeArchivos::real(),
                                                          estado.carpetaDeDatos() + QStringLiteral("/navegador.json"))),
      _servidor(new ServidorDelNavegador(*this, this)), _abierta(bovedaAbierta()) {
    // With an error in the state, the server is created but not started.
    if (!estado.mensajeDeError())
        _servidor->escuchar(*SistemaDeArchivos::real());
    connect(&estado, &EstadoGeneral::notificacion, this, [this] {
        // _abierta holds the state at construction, so only later changes are told; a notification
        // that leaves the vault as it was sends nothing.
        if (bovedaAbierta() != _abierta) {
            _abierta = !_abierta;
            _servidor->avisarBloqueo(!_abierta);
        }
    });
}

EnlaceConElNavegador::~EnlaceConElNavegador() = default;

bool EnlaceConElNavegador::bovedaAbierta() const {
    return !_estado.mensajeDeError() && _estado.baseDeDatosActual().cargada();
}

void EnlaceConElNavegador::_traerVentana() {
    // _ventana is a QPointer, null once its widget has been destroyed.
    if (!_ventana)
        return;
    QWidget* ventana = _ventana->window();
    // The minimized bit is cleared while the other window state bits are kept.
    if (ventana->isMinimized())
        ventana->setWindowState(ventana->windowState() & ~Qt::WindowMinimized);
    ventana->raise();
    ventana->activateWindow();
}

void EnlaceConElNavegador::mostrarDesbloqueo() {
    // A locked vault already shows the unlock screen: the window only comes up.
    _traerVentana();
}

bool EnlaceConElNavegador::bloquear() {
    // The home screen's own lock closes its sheets and clears the clipboard; it keeps a form with
    // unsaved changes open, and then the vault stays open.
    if (BloqueoDeSesion* bloqueo = _ventana ? _ventana->window()->findChild<BloqueoDeSesion*>() : nullptr)
        return bloqueo->bloquear();
    // With no lock widget in the window, the state locks directly and this always reports success.
    _estado.bloquear();
    return true;
}

std::vector<std::shared_ptr<Entrada>> EnlaceConElNavegador::entradas() const {
    std::vector<std::shared_ptr<Entrada>> lista;
    // While locked the list is empty.
    if (!bovedaAbierta())
        return lista;
    for (const auto& elemento : _estado.baseDeDatosActual().elementos())
        if (elemento->entrada)
            lista.push_back(elemento->entrada);
    return lista;
}

QString EnlaceConElNavegador::generarClave() {
    const OpcionesDeClave& opciones = _estado.opcionesDeClave();
    if (opciones.modo == OpcionesDeClave::Modo::palabras) {
        // Word mode uses the character generator when no word list is loaded; ::generarClave is
        // the free function, not this method.
        if (const std::optional<QStringList>& palabras = _estado.listaDePalabras())
            return generarFrase(*palabras, opciones.palabras);
    }
    return ::generarClave(opciones);
}

NavegadoresConectados& EnlaceConElNavegador::conectados() {
    return *_conectados;
}

void EnlaceConElNavegador::pedirConexion(std::function<void(std::optional<QString>)> respuesta) {
    // The sheet is built only when its turn comes, so each question waiting in the queue has no
    // widget yet.
    _preguntas.push_back([this, respuesta]() -> QWidget* {
        auto* hoja = new ConexionDeNavegador;
        responderUnaVez(hoja, &ConexionDeNavegador::conectar, this, respuesta);
        return hoja;
    });
    _siguiente();
}

void EnlaceConElNavegador::pedirPermiso(const QString& titulo, const QString& sitio,
                                        std::function<void(std::optional<bool>)> respuesta) {
    _preguntas.push_back([this, titulo, sitio, respuesta]() -> QWidget* {
        auto* hoja = new PermisoDeNavegador(titulo, sitio);
        responderUnaVez(hoja, &PermisoDeNavegador::respondida, this, respuesta);
        return hoja;
    });
    _siguiente();
}

void EnlaceConElNavegador::_siguiente() {
    // While a sheet is open, new questions stay queued.
    if (_preguntando || _preguntas.empty())
        return;
    // Taken off the queue before opening, so the recursive call below sees only the rest.
    const std::function<QWidget*()> abrir = std::move(_preguntas.front());
    _preguntas.pop_front();
    QWidget* contenido = abrir();
    // No window, or a locked vault: the sheet is deleted unopened, its destroyed signal answers
    // nullopt, and the next question is checked the same way, so a locked vault answers every
    // queued question with nothing.
    if (!_ventana || !bovedaAbierta()) {
        delete contenido;
        _siguiente();
        return;
    }
    _preguntando = true;
    _traerVentana();
    HojaInferior* hoja = HojaInferior::abrir(_ventana, contenido);
    // Closing clears the flag before opening the next, which _siguiente requires.
    connect(hoja, &HojaInferior::cerrada, this, [this] {
        _preguntando = false;
        _siguiente();
    });
}
