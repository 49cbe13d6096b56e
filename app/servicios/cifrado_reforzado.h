// The reinforced database file: Argon2id derives the key from the master password, XChaCha20-Poly1305
// encrypts and authenticates the document under it. Stateless but for the key objects; any thread.
//
// A file is, all integers little-endian: the magic 89 4E 52 56 32 0D 0A 1A; the derivation byte (1:
// Argon2id 1.3); t, the passes (4 bytes); m, the memory in KiB (4 bytes); p, the parallelism (1 byte,
// always 1); the salt (16 bytes); the cipher byte (1: XChaCha20-Poly1305, IETF); the nonce (24 bytes);
// then the ciphertext of the document's UTF-8 JSON followed by the 16-byte tag. The 59 header bytes are
// the associated data. The key is Argon2id(trimmed UTF-8 password, salt, t, m, p) with 32 bytes of output.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace reforzado {

inline constexpr int tamanoDeCabecera = 59;
inline constexpr int tamanoDeSal = 16;
inline constexpr int tamanoDeNonce = 24;
inline constexpr int tamanoDeEtiqueta = 16;
inline constexpr int tamanoDeClave = 32;

// The limits a file's parameters must keep; any other file is refused before a derivation.
inline constexpr std::uint32_t pasadasMinimas = 1;
inline constexpr std::uint32_t pasadasMaximas = 16;
inline constexpr std::uint32_t memoriaMinimaKiB = 8192;
inline constexpr std::uint32_t memoriaMaximaKiB = 1048576;

struct Parametros {
    std::uint32_t pasadas = 3;        // t
    std::uint32_t memoriaKiB = 65536; // m
};

// The parameters of every new key.
inline constexpr Parametros parametrosNuevos{};

// How a file's key is derived: the parameters and the salt its header holds.
struct Derivacion {
    Parametros parametros;
    QByteArray sal;
};

// A new derivation with "parametros" and a fresh random salt.
Derivacion derivacionNueva(Parametros parametros = parametrosNuevos);

// Whether "archivo" begins with the magic, and so is to be read in this format.
bool esReforzado(const QByteArray& archivo);

// The derivation that the header of the reinforced "archivo" names. Throws Fallo::Tipo::claveIncorrecta
// for a file too short to hold a header and a tag (a changed file), and Fallo::Tipo::formato (with its
// tagged text) for an unknown derivation or cipher, p other than 1, or t or m out of their limits.
Derivacion leerCabecera(const QByteArray& archivo);

// A derived key, held in libsodium's guarded memory (locked, between guard pages, left out of core
// dumps, read-only once derived) and wiped and freed on destruction. Move-only.
class Clave {
public:
    // Argon2id of "utf8", the trimmed UTF-8 password (see cifrado::bytesDeClave), under "derivacion".
    // Slow by design: about a fifth of a second with parametrosNuevos. Throws Fallo::Tipo::general when
    // the memory cannot be had.
    Clave(const QByteArray& utf8, Derivacion derivacion);
    Clave(Clave&& otra) noexcept;
    Clave& operator=(Clave&& otra) noexcept;
    ~Clave();
    Clave(const Clave&) = delete;
    Clave& operator=(const Clave&) = delete;

    const Derivacion& derivacion() const { return _derivacion; }

    // Whether both hold the same key bytes, compared in constant time.
    bool igual(const Clave& otra) const;

    // A key given as its 32 bytes, for the fuzz target, which cannot afford a derivation per input.
    static Clave deBytes(const QByteArray& bytes, Derivacion derivacion);

private:
    Clave() = default;
    friend QByteArray cifrar(const Clave& clave, const QByteArray& claro);
    friend QByteArray descifrar(const Clave& clave, const QByteArray& archivo);

    unsigned char* _bytes = nullptr;
    Derivacion _derivacion;
};

// The whole file for the plaintext "claro" under "clave", with a fresh random nonce.
QByteArray cifrar(const Clave& clave, const QByteArray& claro);

// The plaintext of the reinforced "archivo" under "clave". Throws as leerCabecera for the header, and
// Fallo::Tipo::claveIncorrecta when the tag does not check: a wrong password or a changed file.
QByteArray descifrar(const Clave& clave, const QByteArray& archivo);

} // namespace reforzado
