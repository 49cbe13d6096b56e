/*
 * Carries out the session's key exchange and sealing with libsodium. The constructor initialises
 * the library and allocates the secret key in guarded memory, which is kept for the object's whole
 * life and reused by each new session. cambiarClaves ends any current session and makes a new key
 * pair. descifrar and anotarNonce decode base64 and record request nonces through _tomar before
 * anything else, while cifrar seals under a nonce the caller gives it. terminar is the single
 * place where keys are wiped and state is reset; cambiarClaves and the destructor both call it.
 */
#include "navegador/sesion.h"

#include "base/fallo.h"

#include <sodium.h>

#include <new>

namespace {

void iniciarSodium() {
    // sodium_init returns 1 when the library is already initialised, so only a negative result
    // fails and later constructions go ahead.
    if (sodium_init() < 0)
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[5820193746] libsodium no disponible"));
}

const unsigned char* bytes(const QByteArray& datos) {
    return reinterpret_cast<const unsigned char*>(datos.constData());
}

QByteArray desdeBase64(const QString& texto) {
    // Input that is not valid base64 decodes to an empty array, which then fails every size check
    // made by the callers.
    auto resultado = QByteArray::fromBase64Encoding(texto.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return resultado ? *resultado : QByteArray();
}

QByteArray siguiente(QByteArray crudo) {
    // Works on the copy taken by value. The increment is little-endian with carry: a first byte of
    // 0xff followed by 0x00 becomes 0x00 followed by 0x01.
    sodium_increment(reinterpret_cast<unsigned char*>(crudo.data()), std::size_t(crudo.size()));
    return crudo;
}

} // namespace

SesionDelNavegador::SesionDelNavegador() {
    iniciarSodium();
    _secreta = static_cast<unsigned char*>(sodium_malloc(crypto_box_SECRETKEYBYTES));
    // sodium_malloc returns null on failure.
    if (!_secreta)
        throw std::bad_alloc();
}

SesionDelNavegador::~SesionDelNavegador() {
    terminar();
    sodium_free(_secreta);
}

std::optional<QString> SesionDelNavegador::cambiarClaves(const QString& claveDelCliente, const QString& nonce) {
    // Called first, so a call that is refused below leaves no session behind.
    terminar();
    const QByteArray cliente = desdeBase64(claveDelCliente);
    const QByteArray crudo = desdeBase64(nonce);
    if (cliente.size() != crypto_box_PUBLICKEYBYTES || crudo.size() != crypto_box_NONCEBYTES)
        return std::nullopt;
    // The set was just cleared, so this always records the request's nonce and its reply's.
    _tomar(crudo);
    _publica = QByteArray(crypto_box_PUBLICKEYBYTES, Qt::Uninitialized);
    crypto_box_keypair(reinterpret_cast<unsigned char*>(_publica.data()), _secreta);
    _delCliente = cliente;
    _iniciada = true;
    return QString::fromLatin1(_publica.toBase64());
}

bool SesionDelNavegador::esLaClaveDelCliente(const QString& clave) const {
    const QByteArray otra = desdeBase64(clave);
    // The length is checked before sodium_memcmp, which compares a fixed count of bytes. _iniciada
    // keeps an ended session, whose client key is cleared, from matching anything.
    return _iniciada && otra.size() == _delCliente.size() &&
           sodium_memcmp(otra.constData(), _delCliente.constData(), std::size_t(otra.size())) == 0;
}

bool SesionDelNavegador::_tomar(const QByteArray& crudo) {
    const QByteArray respuesta = siguiente(crudo);
    // Both nonces are checked before either is inserted, so a refusal records neither.
    if (_noncesUsados.contains(crudo) || _noncesUsados.contains(respuesta))
        return false;
    _noncesUsados.insert(crudo);
    _noncesUsados.insert(respuesta);
    return true;
}

bool SesionDelNavegador::anotarNonce(const QString& nonce) {
    const QByteArray crudo = desdeBase64(nonce);
    return crudo.size() == crypto_box_NONCEBYTES && _tomar(crudo);
}

bool SesionDelNavegador::descifrar(const QString& mensaje, const QString& nonce, QByteArray& texto, Rechazo& rechazo) {
    if (!_iniciada) {
        rechazo = Rechazo::sinSesion;
        return false;
    }
    const QByteArray crudo = desdeBase64(nonce);
    if (crudo.size() != crypto_box_NONCEBYTES) {
        rechazo = Rechazo::ilegible;
        return false;
    }
    // The nonce is recorded before the message is decoded or opened, so a message that fails still
    // uses it up.
    if (!_tomar(crudo)) {
        rechazo = Rechazo::nonceRepetido;
        return false;
    }
    const QByteArray cifrado = desdeBase64(mensaje);
    // A ciphertext shorter than the MAC cannot open, and this check also keeps the plaintext size
    // below from going negative.
    if (cifrado.size() < qsizetype(crypto_box_MACBYTES)) {
        rechazo = Rechazo::ilegible;
        return false;
    }
    texto = QByteArray(cifrado.size() - crypto_box_MACBYTES, Qt::Uninitialized);
    if (crypto_box_open_easy(reinterpret_cast<unsigned char*>(texto.data()), bytes(cifrado),
                             std::size_t(cifrado.size()), bytes(crudo), bytes(_delCliente), _secreta) != 0) {
        // The buffer may hold partial output, so it is wiped before it is cleared.
        sodium_memzero(texto.data(), std::size_t(texto.size()));
        texto.clear();
        rechazo = Rechazo::ilegible;
        return false;
    }
    return true;
}

QString SesionDelNavegador::cifrar(const QByteArray& texto, const QString& nonce) const {
    const QByteArray crudo = desdeBase64(nonce);
    // No _tomar here: the nonce given is a reply's, which was recorded when its request's nonce
    // was taken.
    if (!_iniciada || crudo.size() != crypto_box_NONCEBYTES)
        return {};
    QByteArray sellado(texto.size() + crypto_box_MACBYTES, Qt::Uninitialized);
    if (crypto_box_easy(reinterpret_cast<unsigned char*>(sellado.data()), bytes(texto), std::size_t(texto.size()),
                        bytes(crudo), bytes(_delCliente), _secreta) != 0)
        return {};
    return QString::fromLatin1(sellado.toBase64());
}

QString SesionDelNavegador::incrementar(const QString& nonce) {
    const QByteArray crudo = desdeBase64(nonce);
    if (crudo.size() != crypto_box_NONCEBYTES)
        return {};
    return QString::fromLatin1(siguiente(crudo).toBase64());
}

void SesionDelNavegador::terminar() {
    // The key is wiped in place; the guarded memory stays allocated for the next cambiarClaves and
    // is freed only in the destructor.
    sodium_memzero(_secreta, crypto_box_SECRETKEYBYTES);
    if (!_delCliente.isEmpty())
        sodium_memzero(_delCliente.data(), std::size_t(_delCliente.size()));
    _delCliente.clear();
    _publica.clear();
    _noncesUsados.clear();
    _iniciada = false;
}
