/*
 * Builds the browser protocol's error replies. de copies a request's action and requestID into a
 * reply that carries the code and its English message. textoQueCabe serializes any reply and, when
 * the text is over the frame limit, puts error 7 in its place, built from that same reply. If
 * error 7 is still too long, it drops the requestID and then empties the action. Both respuesta
 * overloads build the request object, pass it to de and end in textoQueCabe.
 */
#include "navegador/compartido/errores.h"

#include "base/fallo.h"
#include "base/json.h"
#include "base/registro.h"
#include "navegador/compartido/marco.h"

#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

namespace errores {
namespace {

// Any code without a case, including a number outside Codigo, reads "Unknown error".
QString textoDelCodigo(int codigo) {
    switch (codigo) {
    case baseDeDatosCerrada:
        return QStringLiteral("Database not opened");
    case sinHash:
        return QStringLiteral("Database hash not available");
    case sinClaveDelCliente:
        return QStringLiteral("Client public key not received");
    case noSeDescifra:
        return QStringLiteral("Cannot decrypt message");
    case canceladoODenegado:
        return QStringLiteral("Action cancelled or denied");
    case mensajeDemasiadoLargo:
        return QStringLiteral("Message over 1 MiB");
    case asociacionFallida:
        return QStringLiteral("Association failed");
    case claveNoReconocida:
        return QStringLiteral("Encryption key is not recognized");
    case accionIncorrecta:
        return QStringLiteral("Incorrect action");
    case mensajeVacio:
        return QStringLiteral("Empty message received");
    case sinUrl:
        return QStringLiteral("No URL provided");
    case sinEntradas:
        return QStringLiteral("No logins found");
    case uuidNoValido:
        return QStringLiteral("No valid UUID provided");
    default:
        return QStringLiteral("Unknown error");
    }
}

} // namespace

void repetirIdentificador(const boost::json::object& pedido, boost::json::object& respuesta) {
    // The value is repeated whatever its JSON type, so a numeric requestID comes back as a number.
    if (const boost::json::value* identificador = pedido.if_contains("requestID"))
        respuesta["requestID"] = *identificador;
}

boost::json::string accionDe(const boost::json::object& pedido) {
    const boost::json::value* accion = pedido.if_contains("action");
    // An action that is not a string, such as 5, gives "" instead of a failure.
    return accion && accion->is_string() ? accion->get_string() : boost::json::string();
}

boost::json::object de(const boost::json::object& pedido, int codigo) {
    boost::json::object respuesta;
    respuesta["action"] = accionDe(pedido);
    // The code is sent as a string: 7 gives "7".
    respuesta["errorCode"] = json::valorDeTexto(QString::number(codigo));
    respuesta["error"] = json::valorDeTexto(textoDelCodigo(codigo));
    repetirIdentificador(pedido, respuesta);
    return respuesta;
}

QByteArray textoQueCabe(const boost::json::object& respuesta) {
    QByteArray texto = json::serializar(respuesta);
    if (texto.size() <= marco::tamanoMaximo)
        return texto;
    REGISTRO(
        QStringLiteral("[6617042958] Navegador: una respuesta de %1 bytes pasa de 1 MiB; va el error 7 en su lugar")
            .arg(texto.size()));
    // de reads the action and requestID from the oversized reply just as it reads them from a
    // request.
    boost::json::object error = de(respuesta, mensajeDemasiadoLargo);
    texto = json::serializar(error);
    // A very long requestID or action can keep even error 7 over the limit, so each one is taken
    // out in turn.
    if (texto.size() > marco::tamanoMaximo) {
        error.erase("requestID");
        texto = json::serializar(error);
    }
    if (texto.size() > marco::tamanoMaximo) {
        // With the action emptied, what is left is the code and its fixed message.
        error["action"] = "";
        texto = json::serializar(error);
    }
    return texto;
}

QByteArray respuesta(const QByteArray& pedido, int codigo) {
    try {
        // Documento throws Fallo on text that is not JSON; JSON whose root is not an object also
        // falls through to the reply below.
        const json::Documento documento(pedido);
        if (const boost::json::object* objeto = documento.raiz().if_object())
            return textoQueCabe(de(*objeto, codigo));
    } catch (const Fallo&) {
        // Not JSON: the reply names no action.
    }
    // The reply to text that is not JSON, or to a non-object root, has action "" and no requestID.
    return textoQueCabe(de(boost::json::object(), codigo));
}

QByteArray respuesta(const QString& accion, const std::optional<QString>& identificador, int codigo) {
    boost::json::object pedido;
    pedido["action"] = json::valorDeTexto(accion);
    // Without an identifier the reply leaves requestID out altogether rather than sending an empty
    // one.
    if (identificador)
        pedido["requestID"] = json::valorDeTexto(*identificador);
    return textoQueCabe(de(pedido, codigo));
}

} // namespace errores
