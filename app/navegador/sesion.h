// The encryption of one browser connection: crypto_box (X25519, XSalsa20-Poly1305) between the
// extension's key pair of the moment and a fresh one of ours. Keys and nonces travel in base64. The
// secret key lives in locked memory and is wiped, with the client's key, when the session changes keys
// or ends. One thread at a time.
//
// Both directions seal under the one shared key, and a reply's nonce is its request's plus one. So a
// request's nonce n is taken only when neither n nor n + 1 has been used in the session, by a request or
// by a reply, and both are used from then on: no nonce ever seals two messages, and a reply sent back as
// a request is refused.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

class SesionDelNavegador {
public:
    SesionDelNavegador();
    ~SesionDelNavegador();
    SesionDelNavegador(const SesionDelNavegador&) = delete;
    SesionDelNavegador& operator=(const SesionDelNavegador&) = delete;

    // Starts a session with the client's public key: a new key pair of ours, the nonces used so far
    // forgotten but "nonce", the request's own, and the next, its reply's. Returns our public key, or
    // nothing (and no session) when "claveDelCliente" is not a key or "nonce" not a nonce.
    std::optional<QString> cambiarClaves(const QString& claveDelCliente, const QString& nonce);
    bool iniciada() const { return _iniciada; }
    // Whether "clave" (base64) is the client's public key of this session, compared in constant time.
    bool esLaClaveDelCliente(const QString& clave) const;

    // Why a request's message was not read: no session, a nonce that cannot be taken (see above), or a
    // malformed nonce or a message that does not open.
    enum class Rechazo { sinSesion, nonceRepetido, ilegible };
    // Opens the client's "mensaje" under "nonce" into "texto", which the caller wipes. The nonce is taken
    // (see above) whether or not the message opens; one that cannot be taken is refused without trying.
    [[nodiscard]] bool descifrar(const QString& mensaje, const QString& nonce, QByteArray& texto, Rechazo& rechazo);
    // Takes "nonce" for a request that carries no message; false when it cannot be taken.
    [[nodiscard]] bool anotarNonce(const QString& nonce);
    // "texto" sealed for the client under "nonce"; empty without a session or with a malformed nonce.
    QString cifrar(const QByteArray& texto, const QString& nonce) const;

    // "nonce" plus one, as a little-endian number (sodium_increment); empty when it is not 24 bytes.
    static QString incrementar(const QString& nonce);

    // Ends the session: keys wiped, nonces forgotten.
    void terminar();

private:
    // Takes the raw nonce "crudo" and the next; false, taking neither, when one of them was used.
    bool _tomar(const QByteArray& crudo);

    unsigned char* _secreta; // crypto_box_SECRETKEYBYTES in sodium_malloc memory
    QByteArray _publica;
    QByteArray _delCliente;
    QSet<QByteArray> _noncesUsados;
    bool _iniciada = false;
};
