// Time-based one-time codes (RFC 6238) read from an entry's notes. Stateless; any thread.
//
// A line of the notes, once trimmed, carries a code when it is an "otpauth://totp/..." URI, or "TOTP:"
// followed by such a URI or by a bare Base32 secret. Base32 is read in any case, with spaces and
// without padding. URI parameters: secret, algorithm (SHA1, SHA256, SHA512), digits (6 to 10), period
// (1 to 86400 seconds, 30 when absent) and encoder=steam (five characters of
// 23456789BCDFGHJKMNPQRTVWXY). A secret that does not decode, or any parameter outside these, means
// that the line carries no code.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace totp {

enum class Algoritmo { sha1, sha256, sha512 };

// How one code is made. The decoded secret is wiped when the object dies.
struct Parametros {
    QByteArray secreto;
    Algoritmo algoritmo = Algoritmo::sha1;
    int digitos = 6;
    int periodo = 30;
    bool steam = false;

    Parametros() = default;
    Parametros(const Parametros&) = delete;
    Parametros(Parametros&&) = default;
    Parametros& operator=(const Parametros&) = delete;
    Parametros& operator=(Parametros&&) = delete;
    ~Parametros();
};

// The parameters that one line carries, or nothing.
std::optional<Parametros> leerLinea(QStringView linea);

// The parameters of the first line of "notas" that carries a code, or nothing.
std::optional<Parametros> leerNotas(const QString& notas);

struct Codigo {
    // The digits (or the five Steam characters) alone, without spaces.
    QString texto;
    // Seconds until the next code, 1 to the period.
    int segundosRestantes = 0;
};

// The code valid at "segundosUnix" (seconds since 1970-01-01 UTC, not negative). HMAC and truncation
// come from liboath for 6 to 8 decimal digits; 9 and 10 digits and Steam codes need the whole 31-bit
// truncated value, which liboath does not give, and take it from OpenSSL's HMAC. Nothing (and a log
// line) only when liboath fails, which its checked parameters leave to a broken crypto backend.
std::optional<Codigo> calcular(const Parametros& parametros, qint64 segundosUnix);

// The code of "notas" at "segundosUnix", or nothing when no line carries one.
std::optional<Codigo> codigoDeNotas(const QString& notas, qint64 segundosUnix);

// Below this many seconds left, a copied code would likely be gone before it is typed in.
inline constexpr int segundosParaElSiguiente = 5;

struct CodigoParaCopiar {
    // Its segundosRestantes count from "segundosUnix" to the end of the code's own period.
    Codigo codigo;
    // True when it is the next period's code.
    bool siguiente = false;
};

// The code of "notas" to copy at "segundosUnix": the current one or, with fewer than
// segundosParaElSiguiente seconds left, the next period's; nothing when no line carries one.
std::optional<CodigoParaCopiar> codigoParaCopiar(const QString& notas, qint64 segundosUnix);

// Whether a line of "notas" carries a code, as leerNotas finds it. Notes without any line that starts
// (spaces aside) with "otpauth:" or "TOTP:" are ruled out without allocating, so a list may ask on paint.
bool tieneCodigo(const QString& notas);

// "notas" without the line that leerNotas takes its code from; unchanged when no line carries one.
QString notasSinCodigo(const QString& notas);

// "texto" in groups of three characters from the left, separated by one space: "123 456".
QString agrupado(const QString& texto);

} // namespace totp
