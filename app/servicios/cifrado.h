// Password-derived AES-256-CTR encryption of texts with PKCS#7 padding. Stateless; any thread.
// Key and IV are the trimmed password's UTF-8 bytes, filled up with the byte 0x00.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace cifrado {

inline constexpr char byteDeRelleno = '\0';
inline constexpr int tamanoDeClave = 32;
inline constexpr int tamanoDeVector = 16;
inline constexpr int tamanoDeBloque = 16;

// The password without its leading and trailing white space, as UTF-8: what every derivation starts
// from. The caller wipes it.
QByteArray bytesDeClave(const QString& clave);

// Key (32 bytes) and initial counter block (16 bytes), each in a buffer of its own that is wiped on
// destruction.
struct ClaveYVector {
    QByteArray clave;
    QByteArray vector;
    ClaveYVector() = default;
    ClaveYVector(ClaveYVector&&) = default;
    ClaveYVector& operator=(ClaveYVector&&) = delete;
    ~ClaveYVector();
};

ClaveYVector claveYVector(const QString& clave);

// Whether the two passwords give the same key and IV, so open the same files; compared in constant time.
bool mismaClave(const QString& una, const QString& otra);

// AES-256 in counter mode, set up with a key and initial counter block. Applying it XORs the next
// bytes of the keystream into a buffer, so the same call encrypts and decrypts.
class Cifrador {
public:
    Cifrador(const QByteArray& clave, const QByteArray& vector);
    Cifrador(Cifrador&&) noexcept;
    Cifrador& operator=(Cifrador&&) noexcept;
    ~Cifrador();

    void aplicar(char* datos, qsizetype longitud);
    // The same from "entrada" into "salida", which is either "entrada" itself or does not overlap it.
    void aplicar(const char* entrada, char* salida, qsizetype longitud);

private:
    struct Contexto;
    std::unique_ptr<Contexto> _contexto;
};

// The cipher and a copy of the initial counter block in a buffer of its own, wiped on destruction.
struct CifradorYVector {
    Cifrador cifrador;
    QByteArray vector;
    ~CifradorYVector();
};

CifradorYVector cifradorYVector(const QString& clave);

// The ciphertext of the UTF-8 text with PKCS#7 padding: 16 * (n / 16 + 1) bytes.
QByteArray cifrar(const QString& clave, const QString& texto);

// The same for text that is already UTF-8.
QByteArray cifrarBytes(const QString& clave, const QByteArray& utf8);

// Throws Fallo::Tipo::longitud for empty input or a length that is not a multiple of 16, and
// Fallo::Tipo::relleno when the padding check fails. Malformed UTF-8 becomes U+FFFD.
QString descifrar(const QString& clave, const QByteArray& datos);

// The plaintext bytes with the padding removed, before UTF-8 decoding; same failures as descifrar.
QByteArray descifrarBytes(const QString& clave, const QByteArray& datos);

// Bytes decrypted at a time by descifrarPorTrozos unless told otherwise: a multiple of the block.
inline constexpr qsizetype trozoDeDescifrado = 64 * 1024;

// Writes the "cuantos" bytes of ciphertext at "desde" into "trozo", resized to them (it has the room:
// its buffer, which held plaintext, must not be replaced), or throws.
using LectorDeCifrado = std::function<void(qint64 desde, qsizetype cuantos, QByteArray& trozo)>;

// The plaintext of descifrarBytes on the "longitud" bytes that "leer" gives, handed to "consumidor"
// in order, "trozo" bytes at a time (the last piece shorter, its padding removed). Each piece is read
// into one buffer and decrypted there, and the buffer is wiped at the end: neither the whole
// ciphertext nor the whole plaintext is ever held. Returns false, having handed over nothing more,
// when the consumer returns false or where descifrarBytes would throw (the length, or the padding,
// checked before the last piece); the caller that wants the failure then calls descifrarBytes. What
// "leer" throws goes through. "trozo" is a positive multiple of tamanoDeBloque.
bool descifrarPorTrozos(const QString& clave, qint64 longitud, const LectorDeCifrado& leer,
                        const std::function<bool(std::string_view)>& consumidor, qsizetype trozo = trozoDeDescifrado);

} // namespace cifrado
