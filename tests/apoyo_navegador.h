// Test support for the browser link. The browser extension's side of the protocol: its own crypto_box key pair and
// nonces, the framing, and a local socket to the application's link (or any byte stream given to it); and a
// fixture with the application's side of it over a window. UI thread.
#pragma once

#include "apoyo.h"
#include "apoyo_ventanas.h"
#include "navegador/compartido/marco.h"

#include <QApplication>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

class EnlaceConElNavegador;
class Entrada;
class EstadoGeneral;
class NavegadoresConectados;

class ClienteDeExtension {
public:
    ClienteDeExtension();
    ~ClienteDeExtension();

    // Connects to the socket at "ruta"; false when it does not connect.
    bool conectar(const QString& ruta);
    QLocalSocket& socket() { return _socket; }

    // Sends "mensaje" framed, or bytes as they are.
    void enviar(const QJsonObject& mensaje);
    void enviarBytes(const QByteArray& bytes);
    // The next reply, waited for; nothing when none comes or the connection closes first.
    std::optional<QJsonObject> recibir();

    // change-public-keys under "nonce" (a fresh one when empty): true when the application answered with its
    // key under the incremented nonce.
    bool cambiarClaves(QString nonce = {});

    // A fresh random nonce, base64.
    static QString nonceNuevo();

    // The request "accion" with "contenido" encrypted under "nonce" (a fresh one when empty).
    QJsonObject pedido(const QString& accion, const QJsonObject& contenido, QString nonce = {}) const;
    // Sends it and gives the reply: the decrypted content for an encrypted reply whose nonces are the
    // request's plus one, else the reply as it came (an error). Nothing when no reply comes.
    std::optional<QJsonObject> pedir(const QString& accion, const QJsonObject& contenido = {});
    // The same after sending "pedido" as built.
    std::optional<QJsonObject> respuestaA(const QJsonObject& pedido);
    // The reply to "pedido", already sent, as pedir gives it.
    std::optional<QJsonObject> leerRespuesta(const QJsonObject& pedido);

    // This session's public key, base64; and a second key pair, the identification key.
    QString clavePublica() const;
    QString claveDeIdentificacion() const;

private:
    QLocalSocket _socket;
    marco::Lector _lector;
    unsigned char _publica[32];
    unsigned char _secreta[32];
    unsigned char _publicaDeIdentificacion[32];
    QByteArray _delServidor;
};

// The reply's error code, or "sin respuesta".
QString codigo(const std::optional<QJsonObject>& respuesta);
// The names of the entries a get-logins reply gives, sorted.
QStringList titulos(const std::optional<QJsonObject>& respuesta);

// An open vault served by the link over an active window, with the runtime folder in a temporary folder,
// and one extension client connected to it.
class NavegadorPrueba : public ::testing::Test {
protected:
    static const QString claveMaestra;

    NavegadorPrueba();
    ~NavegadorPrueba() override;
    void SetUp() override;
    void TearDown() override;

    // Saves a new entry with a user name and a password made from "titulo".
    std::shared_ptr<Entrada> agregar(const QString& titulo, const QString& url);

    QString rutaDeConectados() const;
    // The link's record of the browsers.
    NavegadoresConectados& conectados() const;

    // The sheet content of type T once it is shown and has the focus.
    template <typename T> T* hoja() {
        T* encontrada = nullptr;
        const bool vista = QTest::qWaitFor([&] {
            encontrada = _ventana.findChild<T*>();
            return encontrada && encontrada->isVisible() && QApplication::focusWidget() &&
                   encontrada->isAncestorOf(QApplication::focusWidget());
        });
        return vista ? encontrada : nullptr;
    }

    void pulsarEnter();

    // Sends "pedido" and, once the sheet of type T has the focus, lets "responder" act on it; gives the reply.
    // A sheet of type T still closing is let go first: it is no longer the user's.
    template <typename T>
    std::optional<QJsonObject> conHoja(ClienteDeExtension& cliente, const QJsonObject& pedido,
                                       const std::function<void(T*)>& responder) {
        if (!QTest::qWaitFor([this] { return !_ventana.findChild<T*>(); }))
            return std::nullopt;
        cliente.enviar(pedido);
        T* abierta = hoja<T>();
        if (!abierta)
            return std::nullopt;
        responder(abierta);
        return cliente.leerRespuesta(pedido);
    }

    static QJsonObject asociacion(const ClienteDeExtension& cliente);

    // Exchanges keys and connects "cliente" as a user who presses Enter on the sheet; gives the "keys" that
    // its get-logins requests carry.
    QJsonArray conectar(ClienteDeExtension& cliente);

    // A get-logins request of "cliente" (the fixture's own when none) for "url".
    QJsonObject buscarEntradas(const QString& url, const QJsonArray& claves) const;
    static QJsonObject buscarEntradas(const ClienteDeExtension& cliente, const QString& url, const QJsonArray& claves);

    QTemporaryDir _tiempoDeEjecucion;
    std::optional<VariableDeEntorno> _xdg;
    DirectorioDeTrabajo _directorio;
    std::unique_ptr<EstadoGeneral> _estado;
    QWidget _ventana;
    EnlaceConElNavegador* _enlace = nullptr;
    ClienteDeExtension _cliente;
};
