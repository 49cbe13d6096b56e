/*
 * Implements AplicacionParaElNavegador for one window: the server calls into it for the vault's
 * state, its entries and passwords, and it turns connection and permission requests into questions
 * shown as sheets. pedirConexion and pedirPermiso build a Pregunta and _encolar queues it. Any
 * change that could alter what is on screen calls _pedirRevision, which merges into one queued
 * _revisar per event pass. _revisar opens at most one question sheet at a time, and that sheet's
 * destroyed signal hands control back. Each Pregunta's terminada flag is reached by the sheet's
 * answer, the sheet's end, withdrawal and locking, so its asker hears from it at most once.
 */
#include "navegador/ventana/enlace_con_el_navegador.h"

#include "estado.h"
#include "navegador/conectados.h"
#include "navegador/servidor.h"
#include "navegador/ventana/preguntas.h"
#include "ui/hoja_inferior.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Makes the sheet's answer "senal" reach "respuesta", once, while the question "pregunta" is not over; gives
// "hoja".
template <class Pregunta, class Hoja, class Valor, class Respuesta>
Hoja* responderUnaVez(std::weak_ptr<Pregunta> pregunta, Hoja* hoja, void (Hoja::*senal)(Valor), QObject* contexto,
                      Respuesta respuesta) {
    // The pregunta is held weakly, so an open sheet never keeps it alive. std::exchange sets
    // terminada as it tests it, so a second emission, or one after the question was withdrawn or
    // abandoned, is ignored.
    QObject::connect(hoja, senal, contexto, [pregunta, respuesta](Valor valor) {
        if (const auto viva = pregunta.lock(); viva && !std::exchange(viva->terminada, true))
            respuesta(valor);
    });
    return hoja;
}

} // namespace

// One question for the user: the sheet it opens and where its answer goes.
struct EnlaceConElNavegador::Pregunta {
    explicit Pregunta(const QObject* quien) : dueno(quien) {}

    const QObject* dueno;
    // Makes the sheet's content, whose answer ends the question and reaches the asker.
    std::function<QWidget*()> crear;
    // Tells the asker that the question went without an answer.
    std::function<void()> abandonar;
    // Answered, abandoned or withdrawn: nothing more reaches the asker.
    bool terminada = false;
};

EnlaceConElNavegador::EnlaceConElNavegador(EstadoGeneral& estado, QWidget* ventana, std::function<bool()> bloquear)
    : QObject(ventana), _estado(estado), _ventana(ventana), _bloquear(std::move(bloquear)),
      _conectados(std::make_shared<NavegadoresConectados>(SistemaDeArchivos::real(), estado.rutaDeNavegadores())),
      _servidor(new ServidorDelNavegador(*this, this)), _abierta(bovedaAbierta()) {
    // The server listens only when the state carries no error message.
    if (!estado.mensajeDeError())
        _servidor->escuchar(*SistemaDeArchivos::real());
    connect(&estado, &EstadoGeneral::notificacion, this, [this] {
        // notificacion may fire without a lock change, so only a change of bovedaAbierta is passed
        // on. For example, with _abierta true and the vault now locked, _abierta becomes false,
        // the server hears avisarBloqueo(true), and a revision ends the questions.
        if (bovedaAbierta() != _abierta) {
            _abierta = !_abierta;
            _servidor->avisarBloqueo(!_abierta);
            if (!_abierta)
                _pedirRevision();
        }
    });
    // Sheets come and go as children of the window.
    ventana->window()->installEventFilter(this);
}

EnlaceConElNavegador::~EnlaceConElNavegador() {
    // The askers end with the server, a child of this object: none is told.
    _preguntas.clear();
    if (_hoja) {
        // Disconnected first, so the sheet's destroyed handler does not run against this
        // half-destroyed object.
        disconnect(_hoja, nullptr, this, nullptr);
        delete _hoja;
    }
}

bool EnlaceConElNavegador::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::ChildAdded || evento->type() == QEvent::ChildRemoved)
        _pedirRevision();
    return QObject::eventFilter(objeto, evento);
}

bool EnlaceConElNavegador::bovedaAbierta() const {
    return !_estado.mensajeDeError() && _estado.baseDeDatosActual().cargada();
}

void EnlaceConElNavegador::_traerVentana() {
    if (!_ventana)
        return;
    QWidget* ventana = _ventana->window();
    // Only the minimized bit is cleared; other state flags such as maximized are kept.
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
    return _bloquear();
}

std::vector<std::shared_ptr<Entrada>> EnlaceConElNavegador::entradas() const {
    std::vector<std::shared_ptr<Entrada>> lista;
    // While the vault is locked the server gets an empty list.
    if (!bovedaAbierta())
        return lista;
    for (const auto& elemento : _estado.baseDeDatosActual().elementos())
        if (elemento->entrada)
            lista.push_back(elemento->entrada);
    return lista;
}

QString EnlaceConElNavegador::generarClave() {
    const OpcionesDeClave& opciones = _estado.opcionesDeClave();
    // In words mode, a missing word list falls back to the ordinary generator with the same
    // options.
    if (opciones.modo == OpcionesDeClave::Modo::palabras) {
        if (const std::optional<QStringList>& palabras = _estado.listaDePalabras())
            return generarFrase(*palabras, opciones.palabras);
    }
    return ::generarClave(opciones);
}

NavegadoresConectados& EnlaceConElNavegador::conectados() {
    return *_conectados;
}

bool EnlaceConElNavegador::pedirConexion(const QObject* dueno, std::function<void(std::optional<QString>)> respuesta) {
    auto pregunta = std::make_shared<Pregunta>(dueno);
    // crear holds only a weak pointer: the question owns crear, so a strong capture would keep the
    // question alive forever.
    pregunta->crear = [this, debil = std::weak_ptr<Pregunta>(pregunta), respuesta]() -> QWidget* {
        return responderUnaVez(debil, new ConexionDeNavegador, &ConexionDeNavegador::conectar, this, respuesta);
    };
    pregunta->abandonar = [respuesta] { respuesta(std::nullopt); };
    return _encolar(pregunta);
}

bool EnlaceConElNavegador::pedirPermiso(const QObject* dueno, const QString& titulo, const QString& sitio,
                                        std::function<void(std::optional<bool>)> respuesta) {
    auto pregunta = std::make_shared<Pregunta>(dueno);
    pregunta->crear = [this, debil = std::weak_ptr<Pregunta>(pregunta), titulo, sitio, respuesta]() -> QWidget* {
        return responderUnaVez(debil, new PermisoDeNavegador(titulo, sitio), &PermisoDeNavegador::respondida, this,
                               respuesta);
    };
    pregunta->abandonar = [respuesta] { respuesta(std::nullopt); };
    return _encolar(pregunta);
}

bool EnlaceConElNavegador::_encolar(const std::shared_ptr<Pregunta>& pregunta) {
    const QObject* dueno = pregunta->dueno;
    const auto suya = [dueno](const std::shared_ptr<Pregunta>& otra) { return otra->dueno == dueno; };
    // Refused while locked, while the asker's question is on screen and unfinished, or while it
    // has one queued. A finished _actual whose sheet has not gone yet does not block the asker.
    if (!bovedaAbierta() || (_actual && !_actual->terminada && suya(_actual)) ||
        std::any_of(_preguntas.begin(), _preguntas.end(), suya))
        return false;
    // Each asker gets one destroyed connection, however many of its questions come and go.
    if (!_vigilados.contains(dueno)) {
        _vigilados.insert(dueno);
        connect(dueno, &QObject::destroyed, this, [this, dueno] {
            _vigilados.remove(dueno);
            _retirar(dueno);
        });
    }
    _preguntas.push_back(pregunta);
    _pedirRevision();
    return true;
}

void EnlaceConElNavegador::_retirar(const QObject* dueno) {
    std::erase_if(_preguntas, [dueno](const std::shared_ptr<Pregunta>& pregunta) { return pregunta->dueno == dueno; });
    // terminada is set before the sheet closes, so its destroyed handler does not call abandonar
    // for an asker that no longer exists.
    if (_actual && _actual->dueno == dueno && _hoja) {
        _actual->terminada = true;
        _hoja->cerrar();
    }
}

void EnlaceConElNavegador::_pedirRevision() {
    // std::exchange returns the old flag, so only the first call before _revisar runs queues it.
    if (std::exchange(_revisionPedida, true))
        return;
    QMetaObject::invokeMethod(this, &EnlaceConElNavegador::_revisar, Qt::QueuedConnection);
}

bool EnlaceConElNavegador::_otraHojaAbierta() const {
    for (const QObject* hijo : _ventana->window()->children())
        if (const auto* hoja = qobject_cast<const HojaInferior*>(hijo); hoja && hoja != _hoja && !hoja->isHidden())
            return true;
    return false;
}

void EnlaceConElNavegador::_revisar() {
    // The flag is reset first, so a revision asked for while this one runs is queued again.
    _revisionPedida = false;
    if (!_ventana)
        return;
    if (!bovedaAbierta()) {
        // Nothing of the vault stays on screen, and nothing waits for it.
        delete _hoja;
        while (!_preguntas.empty()) {
            const std::shared_ptr<Pregunta> pregunta = std::move(_preguntas.front());
            _preguntas.pop_front();
            if (!std::exchange(pregunta->terminada, true))
                pregunta->abandonar();
        }
        return;
    }
    if (_hoja) {
        // Nothing is done while our sheet shows an unfinished question with no other sheet over
        // it, or while a finished question's sheet is still going away; that sheet's destruction
        // asks for the next revision.
        if (!_actual || _actual->terminada || !_otraHojaAbierta())
            return;
        // Another sheet came over the question: it comes again, first, once that one has gone.
        _preguntas.push_front(std::exchange(_actual, nullptr));
        delete _hoja;
    }
    if (_preguntas.empty() || _otraHojaAbierta())
        return;
    _actual = std::move(_preguntas.front());
    _preguntas.pop_front();
    QWidget* contenido = _actual->crear();
    _traerVentana();
    // HojaInferior::abrir is given the content that crear just wired to its answer.
    _hoja = HojaInferior::abrir(_ventana, contenido);
    // However it goes: answered, dismissed, deleted at a lock, or put aside above.
    connect(_hoja, &QObject::destroyed, this, [this, pregunta = _actual] {
        // A question put aside or replaced no longer matches _actual, so only the question still
        // on screen is abandoned here.
        if (_actual == pregunta) {
            _actual.reset();
            if (!std::exchange(pregunta->terminada, true))
                pregunta->abandonar();
        }
        // Any sheet's end may allow the next question to open.
        _pedirRevision();
    });
}
