// The browser protocol's error replies, which the application and the host program both send: unencrypted,
// with the request's action and requestID, never over marco::tamanoMaximo. QtCore and Boost.JSON; any
// thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace boost::json {
class object;
class string;
} // namespace boost::json

namespace errores {

// The protocol's error codes that this side sends.
enum Codigo {
    baseDeDatosCerrada = 1,
    sinHash = 2,
    sinClaveDelCliente = 3,
    noSeDescifra = 4,
    canceladoODenegado = 6,
    mensajeDemasiadoLargo = 7,
    asociacionFallida = 8,
    claveNoReconocida = 10,
    accionIncorrecta = 12,
    mensajeVacio = 13,
    sinUrl = 14,
    sinEntradas = 15,
    uuidNoValido = 18,
};

// The action of "pedido" as its replies repeat it: "" when it is missing or not a string.
boost::json::string accionDe(const boost::json::object& pedido);
// Copies the requestID of "pedido", when it has one, to "respuesta".
void repetirIdentificador(const boost::json::object& pedido, boost::json::object& respuesta);

// The reply with error "codigo" to "pedido", a request or a reply to one: its action and requestID.
boost::json::object de(const boost::json::object& pedido, int codigo);

// The text of "respuesta", or, when that is over marco::tamanoMaximo, of error 7 in its stead: with the
// reply's action and requestID while they keep it within the limit.
QByteArray textoQueCabe(const boost::json::object& respuesta);

// The reply with error "codigo" to the request "pedido" as it came (JSON text): with its action and
// requestID when it has them. Never over marco::tamanoMaximo: the requestID, and then the action, are left
// out when they would make it so.
QByteArray respuesta(const QByteArray& pedido, int codigo);
// The same for a request known only by its action and requestID (nothing: it had none).
QByteArray respuesta(const QString& accion, const std::optional<QString>& identificador, int codigo);

} // namespace errores
