// Test support for the browser link. The browser extension's side of the protocol: its own crypto_box key pair and
// nonces, the framing, and a local socket to the application's link (or any byte stream given to it). UI thread.
#pragma once

#include "navegador_marco.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QString>

#include <optional>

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
