// The browser extension's protocol (KeePassXC-Browser's), for one connection: a JSON request in, a JSON
// reply out, encrypted under the connection's SesionDelNavegador after change-public-keys. QtCore only;
// UI thread.
//
// Served actions: change-public-keys, get-databasehash, associate, test-associate, get-logins, get-totp,
// lock-database and generate-password; any other gets error 12. Every action but change-public-keys
// gets error 1 at once while the vault is locked; with "triggerUnlock", the application shows its
// unlock screen, but only to a session that proved to be a connected browser, since any process of the
// user can reach the socket. get-logins, get-totp, lock-database and generate-password are served to
// such a session only (get-logins proves it with its keys, at most clavesMaximas of them); the others
// get error 8. A reply repeats the request's "requestID" when it has one. A reply that needs the user
// (connecting, allowing an entry) comes once the user has answered; the others come before atender()
// returns. A connection has one question for the user at a time: an associate, or a get-logins that
// needs an answer, gets error 6 at once while another of its questions waits.
//
// Every text is read and written with the wiping JSON of json.h: the decrypted request, and the reply
// before it is sealed, leave nothing behind in freed memory. No reply is over marco::tamanoMaximo: one
// that would be (get-logins with too many entries) is replaced by error 7.
#pragma once

#include "navegador/compartido/errores.h"
#include "navegador/sesion.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace boost::json {
class object;
}

class Entrada;
class NavegadoresConectados;

// What the protocol needs of the application. UI thread.
class AplicacionParaElNavegador {
public:
    virtual ~AplicacionParaElNavegador();

    virtual bool bovedaAbierta() const = 0;
    // Brings the application's window up on its unlock screen.
    virtual void mostrarDesbloqueo() = 0;
    // Locks the vault; false when it stays open (unsaved work in a form).
    virtual bool bloquear() = 0;
    // The entries of the open vault.
    virtual std::vector<std::shared_ptr<Entrada>> entradas() const = 0;
    // A new password with the generator's choices.
    virtual QString generarClave() = 0;
    virtual NavegadoresConectados& conectados() = 0;
    // The questions below are asked for "dueno", the connection that needs the answer. Each returns false,
    // and asks nothing, while "dueno" has a question of its own still unanswered, or when it cannot be
    // asked now (the vault is locked). Else "respuesta" is called once, later, on this thread, unless
    // "dueno" is destroyed before: then its questions are withdrawn, their sheets closed, and it is never
    // called.
    // Asks the user to connect a browser: "respuesta" receives the name chosen, or nothing when refused.
    virtual bool pedirConexion(const QObject* dueno, std::function<void(std::optional<QString>)> respuesta) = 0;
    // Asks whether a browser may use the entry "titulo" on "sitio": "respuesta" receives the answer;
    // nothing when the user gave none (the question was dismissed), which refuses this once and is not
    // kept.
    virtual bool pedirPermiso(const QObject* dueno, const QString& titulo, const QString& sitio,
                              std::function<void(std::optional<bool>)> respuesta) = 0;
};

class ProtocoloDelNavegador : public QObject {
    Q_OBJECT

public:
    // The protocol's error codes, as ProtocoloDelNavegador::sinUrl and so on.
    using enum errores::Codigo;

    // The version this host reports; the extension enables its features by it.
    static inline const QString version = QStringLiteral("2.7.4");

    // The most keys that a get-logins request may carry; one with more gets error 8 at once.
    static constexpr int clavesMaximas = 64;

    explicit ProtocoloDelNavegador(AplicacionParaElNavegador& aplicacion, QObject* parent = nullptr);

    // Handles one message as it came: JSON text of an object. Malformed text gets error 13.
    void atender(const QByteArray& texto);

    // Tells a client that has exchanged keys that the vault was locked ("database-locked") or unlocked
    // ("database-unlocked"), unencrypted, as the extension expects.
    void avisarBloqueo(bool bloqueada);

signals:
    // A reply to send, as JSON text.
    void respuesta(const QByteArray& texto);

private:
    struct Pedido;

    // Sends "respuesta", or error 7 in its stead when it is over marco::tamanoMaximo.
    void _responder(const boost::json::object& respuesta);
    // Handles the request "externo" once it is known to be a JSON object. Throws Fallo.
    void _atender(const boost::json::object& externo);
    void _cambiarClaves(const boost::json::object& pedido);
    void _hash(const Pedido& pedido);
    void _asociar(const Pedido& pedido);
    void _probarAsociacion(const Pedido& pedido);
    void _entradas(const Pedido& pedido);
    void _codigo(const Pedido& pedido);
    void _bloquear(const Pedido& pedido);
    void _generar(const Pedido& pedido);
    // Asks about each of "pendientes" in turn, keeping the answers for the browser "navegador" (name and
    // key), then sends the allowed entries.
    void _preguntar(std::shared_ptr<Pedido> pedido, std::pair<QString, QString> navegador, QString sitio,
                    std::vector<std::shared_ptr<Entrada>> pendientes, std::vector<std::shared_ptr<Entrada>> permitidas);
    void _enviarEntradas(const Pedido& pedido, const std::vector<std::shared_ptr<Entrada>>& entradas);
    // The encrypted reply to "pedido" with "campos" (made in json::memoriaQueSeBorra) besides version,
    // success, nonce and hash.
    void _exito(const Pedido& pedido, boost::json::object campos);
    // Whether this session proved to be a browser that is still connected.
    bool _asociada();

    AplicacionParaElNavegador& _aplicacion;
    SesionDelNavegador _sesion;
    // The connection this session proved (associate or test-associate), as name and key.
    std::optional<std::pair<QString, QString>> _asociacion;
    // Counts key changes: a reply that waited for the user is dropped once the keys it was for are gone.
    int _generacion = 0;
};
