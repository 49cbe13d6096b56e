/*
 * Turns each message from the browser socket into one or more JSON replies sent through the
 * respuesta signal. atender parses the text and maps any failure to an error reply, and _atender
 * checks the action, the vault state and the session before it decrypts the content into a Pedido
 * and calls a handler from its table. Handlers answer with an error from errores::de or with
 * _exito, which seals the reply under the session keys. Answers that wait for the user arrive in
 * callbacks guarded by a QPointer and by _generacion, which each key change bumps. _asociacion is
 * shared state: a browser that proves itself there keeps the session's rights.
 */
#include "navegador/protocolo.h"

#include "base/fallo.h"
#include "base/json.h"
#include "base/memoria.h"
#include "base/registro.h"
#include "entrada.h"
#include "navegador/coincidencia.h"
#include "navegador/compartido/errores.h"
#include "navegador/compartido/marco.h"
#include "navegador/conectados.h"
#include "servicios/totp.h"

#include <QDateTime>
#include <QHash>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

// Compared as a string: a "triggerUnlock" sent as a JSON boolean reads as "" through textoDe and
// does not match.
const QString verdadero = QStringLiteral("true");

// Linear search that returns the first entry with that identifier, or null when none has it.
std::shared_ptr<Entrada> buscar(const std::vector<std::shared_ptr<Entrada>>& entradas, const QString& identificador) {
    for (const auto& entrada : entradas)
        if (entrada->identificador == identificador)
            return entrada;
    return nullptr;
}

// The string member "clave" of "objeto", or "" when it is missing or not a string.
QString textoDe(const boost::json::object& objeto, std::string_view clave) {
    const boost::json::value* valor = objeto.if_contains(clave);
    const boost::json::string* texto = valor ? valor->if_string() : nullptr;
    // boost's size is unsigned, so it is cast to qsizetype for Qt; a missing or non-string member
    // gives a null QString.
    return texto ? QString::fromUtf8(texto->data(), qsizetype(texto->size())) : QString();
}

// Sets the member "clave" of "objeto" to the string "texto", in the object's memory.
void poner(boost::json::object& objeto, std::string_view clave, const QString& texto) {
    // Allocating in the object's own storage keeps text that is put into a wiping object in wiping
    // memory as well.
    objeto[clave] = json::valorDeTexto(texto, objeto.storage());
}

// A reply's fields: an object in wiping memory with the string members "miembros".
boost::json::object campos(std::initializer_list<std::pair<std::string_view, QString>> miembros = {}) {
    boost::json::object objeto(json::memoriaQueSeBorra());
    for (const auto& [clave, texto] : miembros)
        poner(objeto, clave, texto);
    return objeto;
}

// What every reply to the request "externo" repeats: its action and requestID.
boost::json::object cabecera(const boost::json::object& externo) {
    // A copy in default memory: the request's own document dies when atender returns, but a reply
    // that waits for the user still needs its action and requestID.
    boost::json::object resultado;
    resultado["action"] = errores::accionDe(externo);
    errores::repetirIdentificador(externo, resultado);
    return resultado;
}

} // namespace

// Defined here, out of line, so the class has a single place for its destructor.
AplicacionParaElNavegador::~AplicacionParaElNavegador() = default;

// One request once read: what its replies repeat (cabecera), its decrypted content and the reply's nonce.
struct ProtocoloDelNavegador::Pedido {
    boost::json::object externo;
    // The decrypted content, in memory that is wiped; none for a request without a message.
    std::shared_ptr<const json::Documento> documento;
    QString nonceDeRespuesta;
    // _generacion when the request was read; a reply is sent only while the two still match.
    int generacion = 0;

    // The decrypted content; an empty object when there is none.
    const boost::json::object& contenido() const {
        // Shared empty object for the old generate-password request, which carries no message.
        static const boost::json::object vacio;
        // get_object is safe here because _atender refuses any content that is not a non-empty
        // object before it calls a handler.
        return documento ? documento->raiz().get_object() : vacio;
    }
    // Its string member "clave", or "".
    QString texto(std::string_view clave) const { return textoDe(contenido(), clave); }
};

ProtocoloDelNavegador::ProtocoloDelNavegador(AplicacionParaElNavegador& aplicacion, QObject* parent)
    : QObject(parent), _aplicacion(aplicacion) {}

void ProtocoloDelNavegador::_responder(const boost::json::object& respuesta) {
    emit this->respuesta(errores::textoQueCabe(respuesta));
}

void ProtocoloDelNavegador::atender(const QByteArray& texto) {
    // Text that does not parse, that is not an object or that is an empty object all get the same
    // error; it is built from an empty object, so no action or requestID is repeated.
    std::unique_ptr<json::Documento> documento;
    try {
        documento = std::make_unique<json::Documento>(texto);
    } catch (const Fallo&) {
        // Answered below as an empty message.
    }
    const boost::json::object* externo = documento ? documento->raiz().if_object() : nullptr;
    if (!externo || externo->empty()) {
        _responder(errores::de(boost::json::object(), mensajeVacio));
        return;
    }
    try {
        _atender(*externo);
    } catch (const Fallo& fallo) {
        REGISTRO(QStringLiteral("[3905718264] Navegador: ") + fallo.texto());
        _responder(errores::de(*externo, canceladoODenegado));
    }
}

void ProtocoloDelNavegador::_atender(const boost::json::object& externo) {
    const QString accion = textoDe(externo, "action");
    if (accion.isEmpty()) {
        _responder(errores::de(externo, accionIncorrecta));
        return;
    }
    // Handled before the lock check so keys can be exchanged while the vault is locked.
    if (accion == QLatin1String("change-public-keys")) {
        _cambiarClaves(externo);
        return;
    }
    if (!_aplicacion.bovedaAbierta()) {
        // Any process of the user can reach the socket: only a browser that proved itself in this session
        // brings the window up.
        if (textoDe(externo, "triggerUnlock") == verdadero && _asociada())
            _aplicacion.mostrarDesbloqueo();
        _responder(errores::de(externo, baseDeDatosCerrada));
        return;
    }
    using Manejador = void (ProtocoloDelNavegador::*)(const Pedido&);
    struct Accion {
        Manejador manejador = nullptr;
        bool soloAsociada = false; // for a session that proved to be a connected browser only
    };
    // Built once. QHash::value gives a default Accion with a null handler for an unknown action,
    // which the next check turns into accionIncorrecta.
    static const QHash<QString, Accion> acciones{
        {QStringLiteral("get-databasehash"), {&ProtocoloDelNavegador::_hash, false}},
        {QStringLiteral("associate"), {&ProtocoloDelNavegador::_asociar, false}},
        {QStringLiteral("test-associate"), {&ProtocoloDelNavegador::_probarAsociacion, false}},
        // It may prove the association with the keys it carries: _entradas checks.
        {QStringLiteral("get-logins"), {&ProtocoloDelNavegador::_entradas, false}},
        {QStringLiteral("get-totp"), {&ProtocoloDelNavegador::_codigo, true}},
        {QStringLiteral("lock-database"), {&ProtocoloDelNavegador::_bloquear, true}},
        {QStringLiteral("generate-password"), {&ProtocoloDelNavegador::_generar, true}},
    };
    const Accion elegida = acciones.value(accion);
    if (!elegida.manejador) {
        _responder(errores::de(externo, accionIncorrecta));
        return;
    }
    // Comes after the action check: an unknown action gets accionIncorrecta even before any key
    // exchange.
    if (!_sesion.iniciada()) {
        _responder(errores::de(externo, sinClaveDelCliente));
        return;
    }

    const QString nonce = textoDe(externo, "nonce");
    // The Pedido is built before decryption so that it captures the current generation and the
    // reply nonce.
    Pedido pedido{cabecera(externo), nullptr, SesionDelNavegador::incrementar(nonce), _generacion};
    const QString mensaje = textoDe(externo, "message");
    // The older extension asks for a password without a message.
    if (mensaje.isEmpty() && accion == QLatin1String("generate-password")) {
        // Without a message there is nothing to decrypt, but the nonce is still recorded so that a
        // replayed request is refused.
        if (!_sesion.anotarNonce(nonce)) {
            REGISTRO(QStringLiteral("[4471920386] Navegador: nonce ya usado, pedido rechazado"));
            _responder(errores::de(externo, noSeDescifra));
            return;
        }
    } else {
        QByteArray claro;
        SesionDelNavegador::Rechazo rechazo{};
        // On failure only a repeated nonce is logged; any other rejection gets the same reply.
        if (!_sesion.descifrar(mensaje, nonce, claro, rechazo)) {
            if (rechazo == SesionDelNavegador::Rechazo::nonceRepetido)
                REGISTRO(QStringLiteral("[4471920385] Navegador: nonce ya usado, mensaje rechazado"));
            _responder(errores::de(externo, noSeDescifra));
            return;
        }
        try {
            pedido.documento = std::make_shared<const json::Documento>(claro);
        } catch (const Fallo&) {
            // Answered below as a message that does not read.
        }
        // The plaintext is wiped whether or not it parsed, since the catch above does not return.
        memoria::borrar(claro);
        if (!pedido.documento || !pedido.documento->raiz().is_object() ||
            pedido.documento->raiz().get_object().empty()) {
            _responder(errores::de(externo, noSeDescifra));
            return;
        }
    }
    // Checked after decryption, so a message that does not decrypt gets noSeDescifra before any
    // association is looked at.
    if (elegida.soloAsociada && !_asociada()) {
        _responder(errores::de(externo, asociacionFallida));
        return;
    }
    (this->*elegida.manejador)(pedido);
}

// Sent in plain text, outside _exito, and only to a session that has exchanged keys.
void ProtocoloDelNavegador::avisarBloqueo(bool bloqueada) {
    if (!_sesion.iniciada())
        return;
    boost::json::object aviso;
    aviso["action"] = bloqueada ? "database-locked" : "database-unlocked";
    _responder(aviso);
}

void ProtocoloDelNavegador::_cambiarClaves(const boost::json::object& pedido) {
    const QString recibido = textoDe(pedido, "nonce");
    // The association is dropped and the generation bumped before the new keys are tried, so
    // replies still waiting for the old keys are dropped even when the exchange fails.
    _asociacion.reset();
    ++_generacion;
    const std::optional<QString> nuestra = _sesion.cambiarClaves(textoDe(pedido, "publicKey"), recibido);
    if (!nuestra) {
        _responder(errores::de(pedido, sinClaveDelCliente));
        return;
    }
    boost::json::object respuesta;
    respuesta["action"] = "change-public-keys";
    poner(respuesta, "version", version);
    poner(respuesta, "publicKey", *nuestra);
    // The reply nonce is SesionDelNavegador::incrementar of the nonce received, as for every other
    // reply.
    poner(respuesta, "nonce", SesionDelNavegador::incrementar(recibido));
    poner(respuesta, "success", verdadero);
    errores::repetirIdentificador(pedido, respuesta);
    _responder(respuesta);
}

void ProtocoloDelNavegador::_exito(const Pedido& pedido, boost::json::object campos) {
    // A request read under earlier keys gets no reply at all.
    if (pedido.generacion != _generacion)
        return;
    poner(campos, "version", version);
    poner(campos, "success", verdadero);
    poner(campos, "nonce", pedido.nonceDeRespuesta);
    // hash() may throw Fallo, which reaches atender's catch, or the try block of the callback that
    // called this.
    poner(campos, "hash", _aplicacion.conectados().hash());
    // The plaintext is serialized, sealed with the reply nonce and then wiped; only the sealed
    // text leaves.
    QByteArray claro = json::serializar(campos);
    const QString sellado = _sesion.cifrar(claro, pedido.nonceDeRespuesta);
    memoria::borrar(claro);
    boost::json::object respuesta;
    // at() cannot throw: cabecera always sets "action".
    respuesta["action"] = pedido.externo.at("action");
    poner(respuesta, "message", sellado);
    poner(respuesta, "nonce", pedido.nonceDeRespuesta);
    errores::repetirIdentificador(pedido.externo, respuesta);
    _responder(respuesta);
}

bool ProtocoloDelNavegador::_asociada() {
    // Checks the file on each call, so a browser that is disconnected from the sheet loses its
    // rights at once.
    return _asociacion && _aplicacion.conectados().conectado(_asociacion->first, _asociacion->second);
}

void ProtocoloDelNavegador::_hash(const Pedido& pedido) {
    _exito(pedido, campos());
}

void ProtocoloDelNavegador::_asociar(const Pedido& pedido) {
    const QString clave = pedido.texto("key");
    // The "key" inside the message must be the client key this session exchanged.
    if (!_sesion.esLaClaveDelCliente(clave)) {
        _responder(errores::de(pedido.externo, asociacionFallida));
        return;
    }
    const QString idKey = pedido.texto("idKey");
    // The identification key is "idKey" when it is given, else the session key.
    const QString identificacion = idKey.isEmpty() ? clave : idKey;
    QPointer<ProtocoloDelNavegador> vivo(this);
    // The Pedido is copied into the callback, because the caller's copy is gone by the time the
    // user answers.
    const auto alResponder = [vivo, pedido, identificacion](std::optional<QString> nombre) {
        if (!vivo || pedido.generacion != vivo->_generacion)
            return;
        // No name means the user refused (canceladoODenegado); a name given while the vault is
        // locked gets baseDeDatosCerrada.
        if (!nombre || !vivo->_aplicacion.bovedaAbierta()) {
            vivo->_responder(errores::de(pedido.externo, nombre ? baseDeDatosCerrada : canceladoODenegado));
            return;
        }
        try {
            // conectar may give another name, such as "nombre 2" when the name is taken, so the
            // name returned is kept and sent back.
            const QString dado = vivo->_aplicacion.conectados().conectar(*nombre, identificacion);
            vivo->_asociacion.emplace(dado, identificacion);
            vivo->_exito(pedido, campos({{"id", dado}}));
        } catch (const Fallo& fallo) {
            REGISTRO(QStringLiteral("[3905718265] Navegador: ") + fallo.texto());
            vivo->_responder(errores::de(pedido.externo, canceladoODenegado));
        }
    };
    // False means nothing was asked, because another question is pending or the vault is locked.
    if (!_aplicacion.pedirConexion(this, alResponder))
        _responder(errores::de(pedido.externo, canceladoODenegado));
}

void ProtocoloDelNavegador::_probarAsociacion(const Pedido& pedido) {
    const QString id = pedido.texto("id");
    const QString clave = pedido.texto("key");
    // Empty id or key fail at once; otherwise the file decides.
    if (id.isEmpty() || clave.isEmpty() || !_aplicacion.conectados().conectado(id, clave)) {
        _responder(errores::de(pedido.externo, asociacionFallida));
        return;
    }
    _asociacion.emplace(id, clave);
    _exito(pedido, campos({{"id", id}}));
}

void ProtocoloDelNavegador::_entradas(const Pedido& pedido) {
    // Keys that are missing or not an array count as no keys, so only a session that is already
    // associated gets through.
    static const boost::json::array ninguna;
    const boost::json::value* valorDeClaves = pedido.contenido().if_contains("keys");
    const boost::json::array& claves =
        valorDeClaves && valorDeClaves->is_array() ? valorDeClaves->get_array() : ninguna;
    // Each key may be looked up: more than a browser ever sends are refused before any is.
    if (claves.size() > std::size_t(clavesMaximas)) {
        REGISTRO(QStringLiteral("[6617042959] Navegador: get-logins con %1 claves, más de %2: rechazado")
                     .arg(claves.size())
                     .arg(clavesMaximas));
        _responder(errores::de(pedido.externo, asociacionFallida));
        return;
    }
    // The first connected id and key pair wins. With pairs a:x and b:y both connected, the
    // association becomes "a". Items that are not objects are skipped, and a session that is
    // already associated checks none.
    bool reconocida = _asociada();
    for (const boost::json::value& valor : claves) {
        const boost::json::object* par = valor.if_object();
        if (reconocida || !par)
            continue;
        const QString id = textoDe(*par, "id");
        const QString clave = textoDe(*par, "key");
        if (_aplicacion.conectados().conectado(id, clave)) {
            _asociacion.emplace(id, clave);
            reconocida = true;
        }
    }
    if (!reconocida) {
        _responder(errores::de(pedido.externo, asociacionFallida));
        return;
    }
    // A url that gives no page gets sinUrl.
    const std::optional<coincidencia::Pagina> pagina = coincidencia::paginaDe(pedido.texto("url"));
    if (!pagina) {
        _responder(errores::de(pedido.externo, sinUrl));
        return;
    }
    const QString sitio = coincidencia::sitio(*pagina);
    std::vector<std::shared_ptr<Entrada>> pendientes;
    std::vector<std::shared_ptr<Entrada>> permitidas;
    // Each entry that matches the page is sorted by this browser's answer for this site: no answer
    // means pending, allowed means sent, refused means dropped.
    for (const auto& entrada : _aplicacion.entradas()) {
        if (!coincidencia::ofrecer(entrada->url, *pagina))
            continue;
        const std::optional<bool> permiso =
            _aplicacion.conectados().permiso(_asociacion->first, entrada->identificador, sitio);
        if (!permiso)
            pendientes.push_back(entrada);
        else if (*permiso)
            permitidas.push_back(entrada);
    }
    // The Pedido goes on the heap, shared by the whole chain of questions.
    _preguntar(std::make_shared<Pedido>(pedido), *_asociacion, sitio, std::move(pendientes), std::move(permitidas));
}

void ProtocoloDelNavegador::_preguntar(std::shared_ptr<Pedido> pedido, std::pair<QString, QString> navegador,
                                       QString sitio, std::vector<std::shared_ptr<Entrada>> pendientes,
                                       std::vector<std::shared_ptr<Entrada>> permitidas) {
    // Ends the chain: after the last answer, or when nothing was pending, the allowed entries are
    // sent.
    if (pendientes.empty()) {
        _enviarEntradas(*pedido, permitidas);
        return;
    }
    // Asks about the pending entries one at a time, in order; each callback calls this again with
    // the rest.
    const std::shared_ptr<Entrada> entrada = pendientes.front();
    pendientes.erase(pendientes.begin());
    QPointer<ProtocoloDelNavegador> vivo(this);
    const bool preguntada = _aplicacion.pedirPermiso(
        this, entrada->titulo, sitio,
        [vivo, pedido, navegador, sitio, entrada, pendientes, permitidas](std::optional<bool> respuesta) mutable {
            if (!vivo)
                return;
            try {
                // The answer is for the browser asked about: one disconnected meanwhile gets nothing.
                NavegadoresConectados& conectados = vivo->_aplicacion.conectados();
                // The browser is checked again by name and key, since the user may have
                // disconnected it while the question waited.
                if (!conectados.conectado(navegador.first, navegador.second)) {
                    vivo->_responder(errores::de(pedido->externo, asociacionFallida));
                    return;
                }
                // Only a real answer given while the vault is open is kept. A dismissed question
                // refuses this once and keeps nothing.
                if (respuesta && vivo->_aplicacion.bovedaAbierta())
                    conectados.recordar(navegador.first, entrada->identificador, sitio, *respuesta);
                if (respuesta.value_or(false))
                    permitidas.push_back(entrada);
                vivo->_preguntar(pedido, std::move(navegador), sitio, std::move(pendientes), std::move(permitidas));
            } catch (const Fallo& fallo) {
                REGISTRO(QStringLiteral("[3905718266] Navegador: ") + fallo.texto());
                vivo->_responder(errores::de(pedido->externo, canceladoODenegado));
            }
        });
    // Nothing was asked, so the request is answered now, according to the vault state.
    if (!preguntada)
        _responder(errores::de(pedido->externo, _aplicacion.bovedaAbierta() ? canceladoODenegado : baseDeDatosCerrada));
}

void ProtocoloDelNavegador::_enviarEntradas(const Pedido& pedido,
                                            const std::vector<std::shared_ptr<Entrada>>& entradas) {
    // The vault may have been locked while the user answered: nothing goes out then.
    if (!_aplicacion.bovedaAbierta()) {
        _responder(errores::de(pedido.externo, baseDeDatosCerrada));
        return;
    }
    // Entries are fetched again: one deleted while the user answered is skipped, and the current
    // values are sent.
    const std::vector<std::shared_ptr<Entrada>> actuales = _aplicacion.entradas();
    boost::json::array lista(json::memoriaQueSeBorra());
    const qint64 ahora = QDateTime::currentSecsSinceEpoch();
    for (const auto& elegida : entradas) {
        const std::shared_ptr<Entrada> entrada = buscar(actuales, elegida->identificador);
        if (!entrada)
            continue;
        boost::json::object& objeto = lista.emplace_back(boost::json::object_kind).get_object();
        // Falls back to the email address when there is no username.
        poner(objeto, "login",
              entrada->nombreDeUsuario.isEmpty() ? entrada->correoElectronico : entrada->nombreDeUsuario);
        poner(objeto, "name", entrada->titulo);
        poner(objeto, "password", entrada->clave);
        poner(objeto, "uuid", entrada->identificador);
        poner(objeto, "group", entrada->grupo);
        // Always present, always empty.
        objeto["stringFields"].emplace_array();
        // "totp" is added only when the notes yield a code; the local copy is wiped once it is in
        // the wiping JSON.
        if (std::optional<totp::Codigo> codigo = totp::codigoDeNotas(entrada->notas, ahora)) {
            poner(objeto, "totp", codigo->texto);
            memoria::borrar(codigo->texto);
        }
    }
    // With every chosen entry gone, or none allowed, the reply is sinEntradas.
    if (lista.empty()) {
        _responder(errores::de(pedido.externo, sinEntradas));
        return;
    }
    // The id is empty if the association was reset meanwhile; _exito then drops the reply, because
    // the generation has changed.
    boost::json::object respuesta = campos({{"id", _asociacion ? _asociacion->first : QString()}});
    respuesta["count"] = static_cast<std::int64_t>(lista.size());
    respuesta["entries"] = std::move(lista);
    _exito(pedido, std::move(respuesta));
}

void ProtocoloDelNavegador::_codigo(const Pedido& pedido) {
    // _asociacion is set here: get-totp is soloAsociada, so _atender has already checked
    // _asociada.
    const QString uuid = pedido.texto("uuid");
    const std::shared_ptr<Entrada> entrada = buscar(_aplicacion.entradas(), uuid);
    if (!entrada) {
        _responder(errores::de(pedido.externo, uuidNoValido));
        return;
    }
    // Only an entry the user let a browser use.
    if (!_aplicacion.conectados().permitidaEnAlgunSitio(_asociacion->first, uuid)) {
        _responder(errores::de(pedido.externo, canceladoODenegado));
        return;
    }
    // An entry whose notes give no code still succeeds, with an empty "totp".
    std::optional<totp::Codigo> codigo = totp::codigoDeNotas(entrada->notas, QDateTime::currentSecsSinceEpoch());
    boost::json::object respuesta = campos({{"totp", codigo ? codigo->texto : QString()}});
    if (codigo)
        memoria::borrar(codigo->texto);
    _exito(pedido, std::move(respuesta));
}

void ProtocoloDelNavegador::_bloquear(const Pedido& pedido) {
    // bloquear returns false when the vault stays open, for example with unsaved work in a form.
    if (!_aplicacion.bloquear()) {
        _responder(errores::de(pedido.externo, canceladoODenegado));
        return;
    }
    _exito(pedido, campos());
}

void ProtocoloDelNavegador::_generar(const Pedido& pedido) {
    // The local password copy is wiped once it has been copied into the wiping reply object.
    QString clave = _aplicacion.generarClave();
    boost::json::object respuesta = campos({{"password", clave}});
    memoria::borrar(clave);
    _exito(pedido, std::move(respuesta));
}
