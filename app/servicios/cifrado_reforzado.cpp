/*
 * Writes and reads the reinforced file. Clave runs Argon2id into libsodium guarded memory that
 * becomes read-only once written, and derivacionNueva supplies its salt. cifrar lays out the
 * 59-byte header with a fresh nonce and seals the document with that header as associated data.
 * descifrar checks the header through leerCabecera, then opens the ciphertext with the same
 * associated data, so any changed header byte, nonce included, fails the tag check.
 */
#include "servicios/cifrado_reforzado.h"

#include "base/fallo.h"

#include <sodium.h>

#include <utility>

namespace reforzado {
namespace {

constexpr char magia[] = {'\x89', 'N', 'R', 'V', '2', '\r', '\n', '\x1a'};
constexpr int tamanoDeMagia = sizeof magia;
constexpr unsigned char argon2id13 = 1;
constexpr unsigned char xchacha20poly1305 = 1;
constexpr unsigned char paralelismo = 1;

// Offsets of the header's fields.
constexpr int enDerivacion = 8;
constexpr int enPasadas = 9;
constexpr int enMemoria = 13;
constexpr int enParalelismo = 17;
constexpr int enSal = 18;
constexpr int enCifrado = 34;
constexpr int enNonce = 35;

// The nonce is the last header field (35 + 24 = 59), and the libsodium sizes must match the ones
// the header declares, or the layout and the calls below would disagree.
static_assert(enNonce + tamanoDeNonce == tamanoDeCabecera);
static_assert(tamanoDeClave == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(tamanoDeNonce == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(tamanoDeEtiqueta == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(tamanoDeSal == crypto_pwhash_argon2id_SALTBYTES);

const QString formatoNoAdmitido =
    QStringLiteral("[7310582946] La base de datos usa un cifrado que esta versión de Norvalia no admite.");

// A negative result means libsodium could not start; a repeated call after success is not an
// error.
void iniciar() {
    if (sodium_init() < 0)
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[7310582947] libsodium no disponible"));
}

const unsigned char* bytes(const QByteArray& datos, int desde = 0) {
    return reinterpret_cast<const unsigned char*>(datos.constData()) + desde;
}

// Little-endian: the bytes 00 00 01 00 read as 65536, and escribir32 writes the same order, so the
// two round-trip.
std::uint32_t leer32(const QByteArray& datos, int desde) {
    const unsigned char* b = bytes(datos, desde);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

void escribir32(char* destino, std::uint32_t valor) {
    for (int i = 0; i < 4; ++i)
        destino[i] = static_cast<char>((valor >> (8 * i)) & 0xFF);
}

// Every one of the 59 bytes is written, so nothing of the uninitialised buffer remains; each call
// draws its own random 24-byte nonce.
QByteArray cabecera(const Derivacion& derivacion) {
    QByteArray c(tamanoDeCabecera, Qt::Uninitialized);
    char* d = c.data();
    std::copy_n(magia, tamanoDeMagia, d);
    d[enDerivacion] = static_cast<char>(argon2id13);
    escribir32(d + enPasadas, derivacion.parametros.pasadas);
    escribir32(d + enMemoria, derivacion.parametros.memoriaKiB);
    d[enParalelismo] = static_cast<char>(paralelismo);
    std::copy_n(derivacion.sal.constData(), tamanoDeSal, d + enSal);
    d[enCifrado] = static_cast<char>(xchacha20poly1305);
    randombytes_buf(d + enNonce, tamanoDeNonce);
    return c;
}

// Guarded memory for one key, writable until protegerClave.
unsigned char* reservarClave() {
    // deBytes reaches sodium_malloc through here without any other call having started libsodium.
    iniciar();
    auto* memoria = static_cast<unsigned char*>(sodium_malloc(tamanoDeClave));
    if (!memoria)
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[7310582948] Sin memoria protegida para la clave"));
    return memoria;
}

void protegerClave(unsigned char* memoria) {
    sodium_mprotect_readonly(memoria);
}

} // namespace

Derivacion derivacionNueva(Parametros parametros) {
    iniciar();
    Derivacion derivacion{parametros, QByteArray(tamanoDeSal, Qt::Uninitialized)};
    randombytes_buf(derivacion.sal.data(), tamanoDeSal);
    return derivacion;
}

bool esReforzado(const QByteArray& archivo) {
    return archivo.startsWith(QByteArrayView(magia, tamanoDeMagia));
}

Derivacion leerCabecera(const QByteArray& archivo) {
    // The minimum is 59 + 16 = 75 bytes, which keeps every offset read below inside the array and
    // keeps descifrar's plaintext length from going negative.
    if (archivo.size() < tamanoDeCabecera + tamanoDeEtiqueta)
        throw Fallo(Fallo::Tipo::claveIncorrecta, QStringLiteral("Contraseña no válida"), Fallo::Texto::paraElUsuario);
    const Parametros parametros{leer32(archivo, enPasadas), leer32(archivo, enMemoria)};
    // Parameters outside the limits are refused before any derivation, so a file cannot demand
    // more than 1048576 KiB of memory.
    if (*bytes(archivo, enDerivacion) != argon2id13 || *bytes(archivo, enCifrado) != xchacha20poly1305 ||
        *bytes(archivo, enParalelismo) != paralelismo || parametros.pasadas < pasadasMinimas ||
        parametros.pasadas > pasadasMaximas || parametros.memoriaKiB < memoriaMinimaKiB ||
        parametros.memoriaKiB > memoriaMaximaKiB)
        throw Fallo(Fallo::Tipo::formato, formatoNoAdmitido, Fallo::Texto::paraElUsuario);
    return {parametros, archivo.mid(enSal, tamanoDeSal)};
}

Clave::Clave(const QByteArray& utf8, Derivacion derivacion) : _derivacion(std::move(derivacion)) {
    _bytes = reservarClave();
    const Parametros& p = _derivacion.parametros;
    // The memory cost goes to libsodium in bytes, so 65536 KiB becomes 67108864.
    if (crypto_pwhash(_bytes, tamanoDeClave, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                      bytes(_derivacion.sal), p.pasadas, std::size_t{p.memoriaKiB} * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        // A constructor that throws runs no destructor, so the guarded block is freed here by
        // hand.
        sodium_free(_bytes);
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[7310582949] Sin memoria para derivar la clave"));
    }
    protegerClave(_bytes);
}

Clave Clave::deBytes(const QByteArray& clave, Derivacion derivacion) {
    Clave resultado;
    resultado._derivacion = std::move(derivacion);
    resultado._bytes = reservarClave();
    std::copy_n(bytes(clave), tamanoDeClave, resultado._bytes);
    protegerClave(resultado._bytes);
    return resultado;
}

Clave::Clave(Clave&& otra) noexcept
    : _bytes(std::exchange(otra._bytes, nullptr)), _derivacion(std::move(otra._derivacion)) {}

// Frees this key first, then takes the other's pointer; the moved-from key holds null, which its
// destructor and igual accept.
Clave& Clave::operator=(Clave&& otra) noexcept {
    if (this != &otra) {
        sodium_free(_bytes);
        _bytes = std::exchange(otra._bytes, nullptr);
        _derivacion = std::move(otra._derivacion);
    }
    return *this;
}

Clave::~Clave() {
    // Wipes the key before it unmaps it; null is no error.
    sodium_free(_bytes);
}

bool Clave::igual(const Clave& otra) const {
    // A moved-from key, whose pointer is null, equals no key, not even another moved-from one.
    return _bytes && otra._bytes && sodium_memcmp(_bytes, otra._bytes, tamanoDeClave) == 0;
}

QByteArray cifrar(const Clave& clave, const QByteArray& claro) {
    // The header comes from the key's own derivation, so the stored salt and parameters are the
    // ones the key was derived with.
    QByteArray archivo = cabecera(clave._derivacion);
    archivo.resize(tamanoDeCabecera + claro.size() + tamanoDeEtiqueta);
    auto* salida = reinterpret_cast<unsigned char*>(archivo.data());
    unsigned long long escritos = 0;
    // The ciphertext starts right after the header and is claro.size() + 16 bytes long; the nonce
    // is read back from inside the header.
    crypto_aead_xchacha20poly1305_ietf_encrypt(salida + tamanoDeCabecera, &escritos, bytes(claro),
                                               static_cast<unsigned long long>(claro.size()), salida, tamanoDeCabecera,
                                               nullptr, salida + enNonce, clave._bytes);
    return archivo;
}

QByteArray descifrar(const Clave& clave, const QByteArray& archivo) {
    // Called only for its checks; a key derived under another salt or other parameters still fails
    // the tag.
    leerCabecera(archivo);
    const qsizetype cifrados = archivo.size() - tamanoDeCabecera;
    QByteArray claro(cifrados - tamanoDeEtiqueta, Qt::Uninitialized);
    unsigned long long leidos = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(claro.data()), &leidos, nullptr,
                                                   bytes(archivo, tamanoDeCabecera),
                                                   static_cast<unsigned long long>(cifrados), bytes(archivo),
                                                   tamanoDeCabecera, bytes(archivo, enNonce), clave._bytes) != 0)
        throw Fallo(Fallo::Tipo::claveIncorrecta, QStringLiteral("Contraseña no válida"), Fallo::Texto::paraElUsuario);
    return claro;
}

} // namespace reforzado
