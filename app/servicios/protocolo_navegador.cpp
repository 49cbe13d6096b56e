/*
 * Handles the browser extension's JSON requests. atender parses each message and answers
 * change-public-keys at once. Other actions need an open vault and the client's key; their payload
 * is decrypted and dispatched on "action" to one handler. Replies leave as compact JSON through
 * the respuesta signal: successes go through _exito, which encrypts them, and errors go out in
 * clear through error. A generation counter, raised on each key change, drops late answers from
 * user prompts for a session that has since changed, while _asociacion holds the id and key of the
 * browser that later requests rely on.
 */
#include "servicios/protocolo_navegador.h"

#include "entrada.h"
#include "fallo.h"
#include "navegador_coincidencia.h"
#include "navegadores_conectados.h"
#include "registro.h"
#include "servicios/totp.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString verdadero = QStringLiteral("true");

// Maps a protocol code to the English text sent beside it; any code not listed gives "Unknown
// error".
QString textoDeError(int codigo) {
    switch (codigo) {
    case ProtocoloDelNavegador::baseDeDatosCerrada:
        return QStringLiteral("Database not opened");
    case ProtocoloDelNavegador::sinHash:
        return QStringLiteral("Database hash not available");
    case ProtocoloDelNavegador::sinClaveDelCliente:
        return QStringLiteral("Client public key not received");
    case ProtocoloDelNavegador::noSeDescifra:
        return QStringLiteral("Cannot decrypt message");
    case ProtocoloDelNavegador::canceladoODenegado:
        return QStringLiteral("Action cancelled or denied");
    case ProtocoloDelNavegador::asociacionFallida:
        return QStringLiteral("Association failed");
    case ProtocoloDelNavegador::claveNoReconocida:
        return QStringLiteral("Encryption key is not recognized");
    case ProtocoloDelNavegador::accionIncorrecta:
        return QStringLiteral("Incorrect action");
    case ProtocoloDelNavegador::mensajeVacio:
        return QStringLiteral("Empty message received");
    case ProtocoloDelNavegador::sinUrl:
        return QStringLiteral("No URL provided");
    case ProtocoloDelNavegador::sinEntradas:
        return QStringLiteral("No logins found");
    case ProtocoloDelNavegador::uuidNoValido:
        return QStringLiteral("No valid UUID provided");
    default:
        return QStringLiteral("Unknown error");
    }
}

// Linear search by identifier; nullptr when no entry matches, so callers must check the result.
std::shared_ptr<Entrada> buscar(const std::vector<std::shared_ptr<Entrada>>& entradas, const QString& identificador) {
    for (const auto& entrada : entradas)
        if (entrada->identificador == identificador)
            return entrada;
    return nullptr;
}

} // namespace

AplicacionParaElNavegador::~AplicacionParaElNavegador() = default;

// One request once read: the message as it came, its decrypted content and the reply's nonce.
struct ProtocoloDelNavegador::Pedido {
    // The message as received; its action and requestID are echoed in the reply.
    QJsonObject externo;
    // The decrypted JSON; stays empty for a generate-password request that came without a message.
    QJsonObject contenido;
    // The request's nonce as incremented by SesionDelNavegador::incrementar; the reply is
    // encrypted with it and carries it.
    QString nonceDeRespuesta;
    // The session generation when the request was read; _exito and the prompt callbacks compare it
    // with _generacion and drop the reply when keys changed meanwhile.
    int generacion = 0;
};

ProtocoloDelNavegador::ProtocoloDelNavegador(AplicacionParaElNavegador& aplicacion, QObject* parent)
    : QObject(parent), _aplicacion(aplicacion) {}

// Builds an unencrypted error reply: it echoes the request's action (empty when absent) and gives
// the code as a decimal string beside its text. requestID is copied only when the request had one.
QJsonObject ProtocoloDelNavegador::error(const QJsonObject& pedido, int codigo) {
    QJsonObject respuesta{{QStringLiteral("action"), pedido.value(QStringLiteral("action")).toString()},
                          {QStringLiteral("errorCode"), QString::number(codigo)},
                          {QStringLiteral("error"), textoDeError(codigo)}};
    if (pedido.contains(QStringLiteral("requestID")))
        respuesta.insert(QStringLiteral("requestID"), pedido.value(QStringLiteral("requestID")));
    return respuesta;
}

// Every reply, success or error, leaves through the respuesta signal as compact JSON.
void ProtocoloDelNavegador::_responder(const QJsonObject& respuesta) {
    emit this->respuesta(QJsonDocument(respuesta).toJson(QJsonDocument::Compact));
}

void ProtocoloDelNavegador::atender(const QByteArray& texto) {
    const QJsonDocument documento = QJsonDocument::fromJson(texto);
    const QJsonObject externo = documento.object();
    // Text that is not valid JSON, or that is not an object, yields an empty object, so it gets
    // mensajeVacio with no action echoed.
    if (externo.isEmpty()) {
        _responder(error({}, mensajeVacio));
        return;
    }
    const QString accion = externo.value(QStringLiteral("action")).toString();
    if (accion.isEmpty()) {
        _responder(error(externo, accionIncorrecta));
        return;
    }
    // The key exchange is handled before the vault check, so a browser can set up its session
    // while the vault is locked.
    if (accion == QLatin1String("change-public-keys")) {
        _cambiarClaves(externo);
        return;
    }
    // With the vault locked no other action goes on; "triggerUnlock" given as the string "true"
    // also makes the application show its unlock screen.
    if (!_aplicacion.bovedaAbierta()) {
        if (externo.value(QStringLiteral("triggerUnlock")).toString() == verdadero)
            _aplicacion.mostrarDesbloqueo();
        _responder(error(externo, baseDeDatosCerrada));
        return;
    }
    using Manejador = void (ProtocoloDelNavegador::*)(const Pedido&);
    // Built once, on the first call that gets this far; an action not in the table maps to a null
    // member pointer.
    static const QHash<QString, Manejador> manejadores{
        {QStringLiteral("get-databasehash"), &ProtocoloDelNavegador::_hash},
        {QStringLiteral("associate"), &ProtocoloDelNavegador::_asociar},
        {QStringLiteral("test-associate"), &ProtocoloDelNavegador::_probarAsociacion},
        {QStringLiteral("get-logins"), &ProtocoloDelNavegador::_entradas},
        {QStringLiteral("get-totp"), &ProtocoloDelNavegador::_codigo},
        {QStringLiteral("lock-database"), &ProtocoloDelNavegador::_bloquear},
        {QStringLiteral("generate-password"), &ProtocoloDelNavegador::_generar},
    };
    const Manejador manejador = manejadores.value(accion);
    if (!manejador) {
        _responder(error(externo, accionIncorrecta));
        return;
    }
    // Every dispatched action needs the client's public key from an earlier change-public-keys.
    if (!_sesion.iniciada()) {
        _responder(error(externo, sinClaveDelCliente));
        return;
    }

    // The reply nonce is derived from the request's nonce before anything is decrypted, and the
    // current generation is captured with it.
    Pedido pedido{
        externo, {}, SesionDelNavegador::incrementar(externo.value(QStringLiteral("nonce")).toString()), _generacion};
    const QString mensaje = externo.value(QStringLiteral("message")).toString();
    const QString nonce = externo.value(QStringLiteral("nonce")).toString();
    // The older extension asks for a password without a message.
    if (mensaje.isEmpty() && accion == QLatin1String("generate-password")) {
        // With nothing to decrypt, the nonce still goes to the session; when anotarNonce refuses
        // it, the request is answered as undecryptable.
        if (!_sesion.anotarNonce(nonce)) {
            _responder(error(externo, noSeDescifra));
            return;
        }
    } else {
        QByteArray claro;
        SesionDelNavegador::Rechazo rechazo{};
        // Every failed decryption gets noSeDescifra; only a repeated nonce is also logged.
        if (!_sesion.descifrar(mensaje, nonce, claro, rechazo)) {
            if (rechazo == SesionDelNavegador::Rechazo::nonceRepetido)
                REGISTRO(QStringLiteral("[4471920385] Navegador: nonce repetido, mensaje rechazado"));
            _responder(error(externo, noSeDescifra));
            return;
        }
        pedido.contenido = QJsonDocument::fromJson(claro).object();
        // Decrypted text that is not a non-empty JSON object is treated as a decryption failure.
        if (pedido.contenido.isEmpty()) {
            _responder(error(externo, noSeDescifra));
            return;
        }
    }
    // A Fallo thrown by a handler is logged and answered as cancelled or denied; other exceptions
    // pass on to the caller.
    try {
        (this->*manejador)(pedido);
    } catch (const Fallo& fallo) {
        REGISTRO(QStringLiteral("[3905718264] Navegador: ") + fallo.texto());
        _responder(error(externo, canceladoODenegado));
    }
}

// Pushes an unsolicited, unencrypted lock-state notice, but only once a session has keys.
void ProtocoloDelNavegador::avisarBloqueo(bool bloqueada) {
    if (_sesion.iniciada())
        _responder({{QStringLiteral("action"),
                     bloqueada ? QStringLiteral("database-locked") : QStringLiteral("database-unlocked")}});
}

// New keys start a new session. The association is forgotten and the generation rises before the
// exchange, so answers still pending for the old session are dropped even if the exchange fails.
void ProtocoloDelNavegador::_cambiarClaves(const QJsonObject& pedido) {
    const QString recibido = pedido.value(QStringLiteral("nonce")).toString();
    _asociacion.reset();
    ++_generacion;
    const std::optional<QString> nuestra =
        _sesion.cambiarClaves(pedido.value(QStringLiteral("publicKey")).toString(), recibido);
    if (!nuestra) {
        _responder(error(pedido, sinClaveDelCliente));
        return;
    }
    // The reply nonce is the received one incremented, the same rule as for encrypted replies.
    const QString nonce = SesionDelNavegador::incrementar(recibido);
    QJsonObject respuesta{{QStringLiteral("action"), QStringLiteral("change-public-keys")},
                          {QStringLiteral("version"), version},
                          {QStringLiteral("publicKey"), *nuestra},
                          {QStringLiteral("nonce"), nonce},
                          {QStringLiteral("success"), verdadero}};
    if (pedido.contains(QStringLiteral("requestID")))
        respuesta.insert(QStringLiteral("requestID"), pedido.value(QStringLiteral("requestID")));
    _responder(respuesta);
}

// Finishes a successful request, unless the generation changed since it was read. Version,
// success, the reply nonce and the connected-browsers hash are added to the fields. These are
// encrypted with the reply nonce and wrapped with action, nonce and requestID.
void ProtocoloDelNavegador::_exito(const Pedido& pedido, QJsonObject campos) {
    if (pedido.generacion != _generacion)
        return;
    campos.insert(QStringLiteral("version"), version);
    campos.insert(QStringLiteral("success"), verdadero);
    campos.insert(QStringLiteral("nonce"), pedido.nonceDeRespuesta);
    campos.insert(QStringLiteral("hash"), _aplicacion.conectados().hash());
    const QString accion = pedido.externo.value(QStringLiteral("action")).toString();
    QJsonObject respuesta{
        {QStringLiteral("action"), accion},
        {QStringLiteral("message"),
         _sesion.cifrar(QJsonDocument(campos).toJson(QJsonDocument::Compact), pedido.nonceDeRespuesta)},
        {QStringLiteral("nonce"), pedido.nonceDeRespuesta}};
    if (pedido.externo.contains(QStringLiteral("requestID")))
        respuesta.insert(QStringLiteral("requestID"), pedido.externo.value(QStringLiteral("requestID")));
    _responder(respuesta);
}

// True only when this session remembers a browser and the store of connected browsers still knows
// its id and key.
bool ProtocoloDelNavegador::_asociada() {
    return _asociacion && _aplicacion.conectados().conectado(_asociacion->first, _asociacion->second);
}

// get-databasehash needs no fields of its own: _exito adds the hash.
void ProtocoloDelNavegador::_hash(const Pedido& pedido) {
    _exito(pedido, {});
}

// The key to associate must be the session's client key; idKey, when given, is stored as the
// identification instead. The user is asked through pedirConexion, and the answer may come after
// this object is gone or the keys changed, which the QPointer and generation checks cover.
void ProtocoloDelNavegador::_asociar(const Pedido& pedido) {
    const QString clave = pedido.contenido.value(QStringLiteral("key")).toString();
    if (!_sesion.esLaClaveDelCliente(clave)) {
        _responder(error(pedido.externo, asociacionFallida));
        return;
    }
    const QString idKey = pedido.contenido.value(QStringLiteral("idKey")).toString();
    const QString identificacion = idKey.isEmpty() ? clave : idKey;
    QPointer<ProtocoloDelNavegador> vivo(this);
    const auto alResponder = [vivo, pedido, identificacion](std::optional<QString> nombre) {
        if (!vivo || pedido.generacion != vivo->_generacion)
            return;
        // No name means the user refused; a name given after the vault was locked meanwhile gives
        // baseDeDatosCerrada.
        if (!nombre || !vivo->_aplicacion.bovedaAbierta()) {
            vivo->_responder(error(pedido.externo, nombre ? baseDeDatosCerrada : canceladoODenegado));
            return;
        }
        try {
            // conectar returns the id the browser will use; that id and the identification become
            // this session's association.
            const QString dado = vivo->_aplicacion.conectados().conectar(*nombre, identificacion);
            vivo->_asociacion.emplace(dado, identificacion);
            vivo->_exito(pedido, {{QStringLiteral("id"), dado}});
        } catch (const Fallo& fallo) {
            REGISTRO(QStringLiteral("[3905718265] Navegador: ") + fallo.texto());
            vivo->_responder(error(pedido.externo, canceladoODenegado));
        }
    };
    // A false result means no prompt was shown, so the request is refused at once.
    if (!_aplicacion.pedirConexion(this, alResponder))
        _responder(error(pedido.externo, canceladoODenegado));
}

// Checks an id and key the browser kept from an earlier association. Both must be non-empty and
// known to the store, and they then become this session's association.
void ProtocoloDelNavegador::_probarAsociacion(const Pedido& pedido) {
    const QString id = pedido.contenido.value(QStringLiteral("id")).toString();
    const QString clave = pedido.contenido.value(QStringLiteral("key")).toString();
    if (id.isEmpty() || clave.isEmpty() || !_aplicacion.conectados().conectado(id, clave)) {
        _responder(error(pedido.externo, asociacionFallida));
        return;
    }
    _asociacion.emplace(id, clave);
    _exito(pedido, {{QStringLiteral("id"), id}});
}

// A "url" that coincidencia::paginaDe cannot turn into a page is answered with sinUrl.
void ProtocoloDelNavegador::_entradas(const Pedido& pedido) {
    const std::optional<coincidencia::Pagina> pagina =
        coincidencia::paginaDe(pedido.contenido.value(QStringLiteral("url")).toString());
    if (!pagina) {
        _responder(error(pedido.externo, sinUrl));
        return;
    }
    // The current association counts; otherwise the first pair in "keys" that the store knows
    // becomes it, and later pairs are ignored.
    bool reconocida = _asociada();
    for (const QJsonValue& valor : pedido.contenido.value(QStringLiteral("keys")).toArray()) {
        const QJsonObject par = valor.toObject();
        const QString id = par.value(QStringLiteral("id")).toString();
        const QString clave = par.value(QStringLiteral("key")).toString();
        if (!reconocida && _aplicacion.conectados().conectado(id, clave)) {
            _asociacion.emplace(id, clave);
            reconocida = true;
        }
    }
    if (!reconocida) {
        _responder(error(pedido.externo, asociacionFallida));
        return;
    }
    const QString sitio = coincidencia::sitio(*pagina);
    std::vector<std::shared_ptr<Entrada>> pendientes;
    std::vector<std::shared_ptr<Entrada>> permitidas;
    // Each entry that coincidencia::ofrecer matches is sorted by its remembered permission for
    // this browser and site: absent means ask, true means send, false means leave out.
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
    // The request is shared so the chain of prompts can keep it, and the browser pair is copied so
    // each answer is checked against the browser asked about.
    _preguntar(std::make_shared<Pedido>(pedido), *_asociacion, sitio, std::move(pendientes), std::move(permitidas));
}

// Asks the user about the pending entries one at a time; each answer's callback calls _preguntar
// again with the rest, and once none is left the allowed entries go out. E.g. two pending entries:
// the first is asked about, its answer keeps it or not and the second is asked about, and that
// answer leads to _enviarEntradas.
void ProtocoloDelNavegador::_preguntar(std::shared_ptr<Pedido> pedido, std::pair<QString, QString> navegador,
                                       QString sitio, std::vector<std::shared_ptr<Entrada>> pendientes,
                                       std::vector<std::shared_ptr<Entrada>> permitidas) {
    if (pendientes.empty()) {
        _enviarEntradas(*pedido, permitidas);
        return;
    }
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
                if (!conectados.conectado(navegador.first, navegador.second)) {
                    vivo->_responder(error(pedido->externo, asociacionFallida));
                    return;
                }
                // An answer is remembered for this browser, entry and site only while the vault is
                // open; no answer is not remembered and counts as a refusal.
                if (respuesta && vivo->_aplicacion.bovedaAbierta())
                    conectados.recordar(navegador.first, entrada->identificador, sitio, *respuesta);
                if (respuesta.value_or(false))
                    permitidas.push_back(entrada);
                vivo->_preguntar(pedido, std::move(navegador), sitio, std::move(pendientes), std::move(permitidas));
            } catch (const Fallo& fallo) {
                REGISTRO(QStringLiteral("[3905718266] Navegador: ") + fallo.texto());
                vivo->_responder(error(pedido->externo, canceladoODenegado));
            }
        });
    // When no prompt could be shown the request ends here, as a closed vault or a cancellation
    // depending on the vault's state.
    if (!preguntada)
        _responder(error(pedido->externo, _aplicacion.bovedaAbierta() ? canceladoODenegado : baseDeDatosCerrada));
}

// Chosen entries are looked up again in the current list by identifier, so one removed while the
// user answered is skipped and current values are sent.
void ProtocoloDelNavegador::_enviarEntradas(const Pedido& pedido,
                                            const std::vector<std::shared_ptr<Entrada>>& entradas) {
    // The vault may have been locked while the user answered: nothing goes out then.
    if (!_aplicacion.bovedaAbierta()) {
        _responder(error(pedido.externo, baseDeDatosCerrada));
        return;
    }
    const std::vector<std::shared_ptr<Entrada>> actuales = _aplicacion.entradas();
    QJsonArray lista;
    const qint64 ahora = QDateTime::currentSecsSinceEpoch();
    for (const auto& elegida : entradas) {
        const std::shared_ptr<Entrada> entrada = buscar(actuales, elegida->identificador);
        if (!entrada)
            continue;
        // The login is the user name, or the e-mail address when the name is empty; stringFields
        // is always an empty array.
        QJsonObject objeto{{QStringLiteral("login"),
                            entrada->nombreDeUsuario.isEmpty() ? entrada->correoElectronico : entrada->nombreDeUsuario},
                           {QStringLiteral("name"), entrada->titulo},
                           {QStringLiteral("password"), entrada->clave},
                           {QStringLiteral("uuid"), entrada->identificador},
                           {QStringLiteral("group"), entrada->grupo},
                           {QStringLiteral("stringFields"), QJsonArray()}};
        // A TOTP code is added only when the entry's notes yield one at the current time.
        if (const std::optional<totp::Codigo> codigo = totp::codigoDeNotas(entrada->notas, ahora))
            objeto.insert(QStringLiteral("totp"), codigo->texto);
        lista.append(objeto);
    }
    // When every chosen entry was refused or removed, the browser gets sinEntradas rather than an
    // empty list.
    if (lista.isEmpty()) {
        _responder(error(pedido.externo, sinEntradas));
        return;
    }
    _exito(pedido, {{QStringLiteral("count"), lista.size()},
                    {QStringLiteral("entries"), lista},
                    {QStringLiteral("id"), _asociacion ? _asociacion->first : QString()}});
}

// Gives one entry's current TOTP code; an entry with no code gives an empty "totp" string.
void ProtocoloDelNavegador::_codigo(const Pedido& pedido) {
    const QString uuid = pedido.contenido.value(QStringLiteral("uuid")).toString();
    if (!_asociada()) {
        _responder(error(pedido.externo, asociacionFallida));
        return;
    }
    const std::shared_ptr<Entrada> entrada = buscar(_aplicacion.entradas(), uuid);
    if (!entrada) {
        _responder(error(pedido.externo, uuidNoValido));
        return;
    }
    // Only an entry the user let a browser use.
    if (!_aplicacion.conectados().permitidaEnAlgunSitio(_asociacion->first, uuid)) {
        _responder(error(pedido.externo, canceladoODenegado));
        return;
    }
    const std::optional<totp::Codigo> codigo = totp::codigoDeNotas(entrada->notas, QDateTime::currentSecsSinceEpoch());
    _exito(pedido, {{QStringLiteral("totp"), codigo ? codigo->texto : QString()}});
}

void ProtocoloDelNavegador::_bloquear(const Pedido& pedido) {
    // A false result from bloquear is answered as cancelled or denied.
    if (!_aplicacion.bloquear()) {
        _responder(error(pedido.externo, canceladoODenegado));
        return;
    }
    _exito(pedido, {});
}

void ProtocoloDelNavegador::_generar(const Pedido& pedido) {
    _exito(pedido, {{QStringLiteral("password"), _aplicacion.generarClave()}});
}
