/*
 * Derives an AES-256 key and counter block from a trimmed password and runs OpenSSL's AES-256-CTR
 * over byte buffers. cifrarBytes adds PKCS#7 padding before encrypting, and descifrarBytes and
 * descifrarPorTrozos check and strip it after decrypting. Every path goes through claveYVector,
 * then cifradorYVector, then a Cifrador, whose counter keeps advancing across calls to aplicar.
 * Buffers that held the key, the counter block or plaintext are wiped with memoria::borrar.
 */
#include "servicios/cifrado.h"

#include "base/fallo.h"
#include "base/memoria.h"

#include <QScopeGuard>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>

namespace cifrado {

using memoria::borrar;
namespace {

bool esEspacio(char16_t c) {
    // The check works on UTF-16 code units. Every character listed is a single unit, so surrogate
    // pairs never need handling.
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF;
}

// The password without its leading and trailing white space, as a view into it: no copy to wipe.
QStringView recortar(const QString& texto) {
    qsizetype inicio = 0;
    qsizetype fin = texto.size();
    while (inicio < fin && esEspacio(texto[inicio].unicode()))
        ++inicio;
    while (fin > inicio && esEspacio(texto[fin - 1].unicode()))
        --fin;
    // The view points into the caller's string, so trimming creates no extra plaintext copy.
    return QStringView(texto).mid(inicio, fin - inicio);
}

// A copy of "datos" in a buffer of its own (QByteArray copies share theirs).
QByteArray copiaPropia(const QByteArray& datos) {
    return QByteArray(datos.constData(), datos.size());
}

} // namespace

ClaveYVector::~ClaveYVector() {
    borrar(clave);
    borrar(vector);
}

CifradorYVector::~CifradorYVector() {
    borrar(vector);
}

QByteArray bytesDeClave(const QString& clave) {
    return recortar(clave).toUtf8();
}

ClaveYVector claveYVector(const QString& clave) {
    QByteArray bytes = bytesDeClave(clave);
    ClaveYVector resultado;
    // Both buffers start full of the fill byte, and the password's bytes overwrite their front.
    // For "abc", the key is 'a','b','c' plus 29 zero bytes, and the counter block is all zero. A
    // 40-byte password gives the key its first 32 bytes and the counter block its next 8.
    resultado.clave = QByteArray(tamanoDeClave, byteDeRelleno);
    resultado.vector = QByteArray(tamanoDeVector, byteDeRelleno);
    for (qsizetype i = 0; i < bytes.size() && i < tamanoDeClave + tamanoDeVector; ++i) {
        if (i < tamanoDeClave)
            resultado.clave[i] = bytes[i];
        else
            resultado.vector[i - tamanoDeClave] = bytes[i];
    }
    // This UTF-8 copy of the password is not returned, so it is wiped here.
    borrar(bytes);
    return resultado;
}

bool mismaClave(const QString& una, const QString& otra) {
    const ClaveYVector a = claveYVector(una);
    const ClaveYVector b = claveYVector(otra);
    // Both sides are always exactly 32 and 16 bytes, so fixed-length comparisons cover them fully.
    return CRYPTO_memcmp(a.clave.constData(), b.clave.constData(), tamanoDeClave) == 0 &&
           CRYPTO_memcmp(a.vector.constData(), b.vector.constData(), tamanoDeVector) == 0;
}

struct Cifrador::Contexto {
    struct Liberar {
        void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    };
    // The custom deleter frees the OpenSSL context with EVP_CIPHER_CTX_free when the Cifrador goes
    // away.
    std::unique_ptr<EVP_CIPHER_CTX, Liberar> ctx{EVP_CIPHER_CTX_new()};
};

// The context is checked for null before use, since EVP_CIPHER_CTX_new can fail to allocate.
Cifrador::Cifrador(const QByteArray& clave, const QByteArray& vector) : _contexto(std::make_unique<Contexto>()) {
    // OpenSSL's CTR mode increments the whole 16-byte block as one big-endian counter.
    if (!_contexto->ctx || EVP_EncryptInit_ex(_contexto->ctx.get(), EVP_aes_256_ctr(), nullptr,
                                              reinterpret_cast<const unsigned char*>(clave.constData()),
                                              reinterpret_cast<const unsigned char*>(vector.constData())) != 1)
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[5093728164] AES-256-CTR no disponible"));
}

// These are defaulted here because the unique_ptr member needs Contexto complete to move or
// destroy it.
Cifrador::Cifrador(Cifrador&&) noexcept = default;
Cifrador& Cifrador::operator=(Cifrador&&) noexcept = default;
Cifrador::~Cifrador() = default;

void Cifrador::aplicar(char* datos, qsizetype longitud) {
    aplicar(datos, datos, longitud);
}

void Cifrador::aplicar(const char* entrada, char* salida, qsizetype longitud) {
    auto* de = reinterpret_cast<const unsigned char*>(entrada);
    auto* a = reinterpret_cast<unsigned char*>(salida);
    while (longitud > 0) {
        // EVP_EncryptUpdate takes an int length, so at most 2^30 bytes are handled per call. A 3
        // GiB buffer takes three calls. The counter carries on between calls, as if in one pass.
        const int trozo = static_cast<int>(std::min<qsizetype>(longitud, 1 << 30));
        int escritos = 0;
        // CTR is a stream mode, so each call must write exactly as many bytes as it reads.
        if (EVP_EncryptUpdate(_contexto->ctx.get(), a, &escritos, de, trozo) != 1 || escritos != trozo)
            throw Fallo(Fallo::Tipo::general, QStringLiteral("[5093728165] Fallo de AES-256-CTR"));
        de += trozo;
        a += trozo;
        longitud -= trozo;
    }
}

CifradorYVector cifradorYVector(const QString& clave) {
    const ClaveYVector kv = claveYVector(clave);
    // The counter block is copied into a buffer of its own, separate from kv's, which is wiped
    // when kv is destroyed on return.
    return CifradorYVector{Cifrador(kv.clave, kv.vector), copiaPropia(kv.vector)};
}

QByteArray cifrar(const QString& clave, const QString& texto) {
    QByteArray utf8 = texto.toUtf8();
    QByteArray datos = cifrarBytes(clave, utf8);
    borrar(utf8);
    return datos;
}

QByteArray cifrarBytes(const QString& clave, const QByteArray& utf8) {
    // Encrypted straight into the result, then the padding after it: the caller keeps its
    // plaintext, so padding a copy in place would cost one more pass over the whole document.
    const qsizetype n = utf8.size();
    // The padding is always 1 to 16 bytes. With n = 20 it is 12. With n = 32 it is a whole extra
    // block of 16 bytes, each with value 16.
    const int relleno = tamanoDeBloque - static_cast<int>(n % tamanoDeBloque);
    QByteArray datos(n + relleno, Qt::Uninitialized);
    std::fill_n(datos.data() + n, relleno, static_cast<char>(relleno));
    // The returned struct is a temporary, so its cipher is moved out. The struct then wipes its
    // copy of the counter block.
    Cifrador cifrador = cifradorYVector(clave).cifrador;
    cifrador.aplicar(utf8.constData(), datos.data(), n);
    // The padding is encrypted after the text with the same cipher, so it takes the next keystream
    // bytes, just as a single pass over text and padding would.
    cifrador.aplicar(datos.data() + n, relleno);
    return datos;
}

QByteArray descifrarBytes(const QString& clave, const QByteArray& datos) {
    // Valid ciphertext is always at least one full block, because padding is never empty.
    if (datos.isEmpty() || datos.size() % tamanoDeBloque != 0)
        throw Fallo(Fallo::Tipo::longitud,
                    QStringLiteral("Longitud de datos cifrados incorrecta: %1 bytes").arg(datos.size()));
    // Decrypted straight into a new buffer: a copy of "datos" decrypted in place would cost one
    // more pass over the whole file.
    QByteArray claro(datos.size(), Qt::Uninitialized);
    cifradorYVector(clave).cifrador.aplicar(datos.constData(), claro.data(), datos.size());
    // The last plaintext byte gives the padding length. For a plaintext ending in 04 04 04 04, p
    // is 4 and four bytes are cut.
    const int p = static_cast<unsigned char>(claro.back());
    bool correcto = p >= 1 && p <= tamanoDeBloque;
    // The range check on p runs first. The loop starts at size - p, which is never negative here
    // because the size is at least 16.
    for (qsizetype i = claro.size() - p; correcto && i < claro.size(); ++i)
        correcto = static_cast<unsigned char>(claro[i]) == p;
    if (!correcto) {
        // A failed check still leaves plaintext in the buffer, so it is wiped before the throw.
        borrar(claro);
        throw Fallo(Fallo::Tipo::relleno, QStringLiteral("Relleno PKCS#7 incorrecto"));
    }
    claro.truncate(claro.size() - p);
    return claro;
}

bool descifrarPorTrozos(const QString& clave, qint64 longitud, const LectorDeCifrado& leer,
                        const std::function<bool(std::string_view)>& consumidor, qsizetype trozo) {
    // This reports the failure by returning false instead of throwing, as the header requires.
    if (longitud == 0 || longitud % tamanoDeBloque != 0)
        return false;
    Cifrador cifrador = cifradorYVector(clave).cifrador;
    // The buffer is no larger than the ciphertext, so a small file does not get a full 64 KiB.
    const auto capacidad = static_cast<qsizetype>(std::min<qint64>(trozo, longitud));
    QByteArray claro(capacidad, Qt::Uninitialized);
    // The whole buffer, also past a shorter last piece, held plaintext.
    const auto borrarClaro = qScopeGuard([&] {
        claro.resize(capacidad);
        borrar(claro);
    });
    bool seguir = true;
    for (qint64 inicio = 0; seguir && inicio < longitud; inicio += trozo) {
        qsizetype n = static_cast<qsizetype>(std::min<qint64>(trozo, longitud - inicio));
        // The reader fills the same buffer each time, so no second plaintext buffer is ever made.
        leer(inicio, n, claro);
        cifrador.aplicar(claro.data(), n);
        // Because trozo and longitud are both multiples of 16, the last piece is at least 16
        // bytes. So n - p is never negative.
        if (inicio + n == longitud) {
            const int p = static_cast<unsigned char>(claro[n - 1]);
            seguir = p >= 1 && p <= tamanoDeBloque;
            for (qsizetype i = n - p; seguir && i < n; ++i)
                seguir = static_cast<unsigned char>(claro[i]) == p;
            n -= p;
        }
        // Once the consumer returns false, or the padding check fails, the loop ends without
        // reading further pieces.
        seguir = seguir && consumidor({claro.constData(), static_cast<std::size_t>(n)});
    }
    return seguir;
}

QString descifrar(const QString& clave, const QByteArray& datos) {
    QByteArray utf8 = descifrarBytes(clave, datos);
    QString texto = QString::fromUtf8(utf8);
    // The UTF-8 plaintext is wiped once QString::fromUtf8 has made its own copy.
    borrar(utf8);
    return texto;
}

} // namespace cifrado
