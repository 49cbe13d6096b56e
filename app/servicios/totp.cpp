/*
 * Reads the parameters of a time-based code from an entry's notes and turns them into codes.
 * leerNotas hands each line to leerLinea, which sends URIs to leerURI and bare secrets to
 * decodificarBase32. calcular then makes the code through liboath, or through its own HMAC and
 * valorTruncado for nine or ten digits and Steam codes. Scope guards wipe every buffer that held
 * the secret, as text or as bytes, on every way out, early returns included.
 */
#include "servicios/totp.h"

#include "base/memoria.h"
#include "base/registro.h"

#include <QScopeGuard>
#include <QUrl>
#include <QUrlQuery>

#include <liboath/oath.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

namespace totp {
namespace {

constexpr int digitosMinimos = 6;
constexpr int digitosMaximos = 10;
// liboath makes decimal codes of up to this many digits.
constexpr int digitosDeLiboath = 8;
constexpr int periodoMaximo = 86400;
constexpr char alfabetoSteam[] = "23456789BCDFGHJKMNPQRTVWXY";
constexpr int caracteresSteam = 5;

// call_once runs oath_init a single time, even when several threads reach a liboath call at once;
// decodificarBase32 and codigoDeLiboath both come here first.
void iniciarLiboath() {
    static std::once_flag iniciada;
    std::call_once(iniciada, [] { oath_init(); });
}

// The bytes of a Base32 text, or nothing when it does not decode or decodes to no byte.
std::optional<QByteArray> decodificarBase32(QStringView texto) {
    // Whitespace is dropped, so a secret written in groups like "ABCD EFGH" still decodes. Any
    // character above ASCII rejects the whole text.
    QByteArray ascii;
    const auto borrarAscii = qScopeGuard([&] { memoria::borrar(ascii); });
    ascii.reserve(texto.size());
    for (const QChar c : texto) {
        if (c.isSpace())
            continue;
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii.append(static_cast<char>(c.unicode()));
    }
    // A text made only of spaces is rejected before liboath sees it.
    if (ascii.isEmpty())
        return std::nullopt;
    iniciarLiboath();
    char* salida = nullptr;
    std::size_t longitud = 0;
    const int resultado =
        oath_base32_decode(ascii.constData(), static_cast<std::size_t>(ascii.size()), &salida, &longitud);
    // The output is wiped and freed even when the decode failed. On success this runs only after
    // the QByteArray returned below has made its own copy.
    const auto liberar = qScopeGuard([&] {
        if (salida) {
            memoria::borrar(salida, longitud);
            std::free(salida);
        }
    });
    // A decode that succeeds with zero bytes also counts as no secret.
    if (resultado != OATH_OK || longitud == 0)
        return std::nullopt;
    return QByteArray(salida, static_cast<qsizetype>(longitud));
}

// Six characters at most keeps toInt far from int overflow and still covers periodoMaximo. Leading
// zeros pass, so "030" reads as 30.
std::optional<int> entero(const QString& texto, int minimo, int maximo) {
    // Plain decimal digits only: no sign, no spaces.
    if (texto.isEmpty() || texto.size() > 6 ||
        !std::all_of(texto.cbegin(), texto.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int valor = texto.toInt();
    if (valor < minimo || valor > maximo)
        return std::nullopt;
    return valor;
}

std::optional<Parametros> leerURI(QStringView texto) {
    const QUrl url(texto.toString());
    if (!url.isValid() || url.scheme() != QLatin1String("otpauth") || url.host() != QLatin1String("totp"))
        return std::nullopt;
    Parametros p;
    bool haySecreto = false;
    // Names match in any case. A parameter given twice keeps its last value, and a repeated secret
    // wipes the earlier one before replacing it. Unknown names such as issuer are skipped.
    for (auto& parametro : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        QString& valor = parametro.second;
        // Wipes the decoded value in the temporary list at the end of each pass, also when a bad
        // value returns early.
        const auto borrarValor = qScopeGuard([&] { memoria::borrar(valor); });
        const QString nombre = parametro.first.toLower();
        if (nombre == QLatin1String("secret")) {
            std::optional<QByteArray> secreto = decodificarBase32(valor);
            if (!secreto)
                return std::nullopt;
            memoria::borrar(p.secreto);
            p.secreto = std::move(*secreto);
            haySecreto = true;
        } else if (nombre == QLatin1String("algorithm")) {
            const QString algoritmo = valor.toUpper();
            if (algoritmo == QLatin1String("SHA1"))
                p.algoritmo = Algoritmo::sha1;
            else if (algoritmo == QLatin1String("SHA256"))
                p.algoritmo = Algoritmo::sha256;
            else if (algoritmo == QLatin1String("SHA512"))
                p.algoritmo = Algoritmo::sha512;
            else
                return std::nullopt;
        } else if (nombre == QLatin1String("digits")) {
            const std::optional<int> digitos = entero(valor, digitosMinimos, digitosMaximos);
            if (!digitos)
                return std::nullopt;
            p.digitos = *digitos;
        } else if (nombre == QLatin1String("period")) {
            const std::optional<int> periodo = entero(valor, 1, periodoMaximo);
            if (!periodo)
                return std::nullopt;
            p.periodo = *periodo;
        } else if (nombre == QLatin1String("encoder")) {
            if (valor.compare(QLatin1String("steam"), Qt::CaseInsensitive) != 0)
                return std::nullopt;
            p.steam = true;
        }
    }
    // A URI without a secret carries no code, however valid its other parameters are.
    if (!haySecreto)
        return std::nullopt;
    return p;
}

// Any value other than sha256 or sha512 ends at SHA-1.
const EVP_MD* resumen(Algoritmo algoritmo) {
    switch (algoritmo) {
    case Algoritmo::sha256:
        return EVP_sha256();
    case Algoritmo::sha512:
        return EVP_sha512();
    case Algoritmo::sha1:
        break;
    }
    return EVP_sha1();
}

// The 31-bit value of RFC 4226's dynamic truncation of the HMAC of "contador".
quint32 valorTruncado(const Parametros& p, quint64 contador) {
    // The counter goes in as eight bytes, most significant first: counter 3 gives 00 00 00 00 00
    // 00 00 03.
    std::array<unsigned char, 8> mensaje{};
    for (int i = 7; i >= 0; --i) {
        mensaje[static_cast<std::size_t>(i)] = static_cast<unsigned char>(contador & 0xFF);
        contador >>= 8;
    }
    // Sized for the largest digest, though only the first longitud bytes are written. The whole
    // array is wiped on return.
    std::array<unsigned char, EVP_MAX_MD_SIZE> hmac{};
    unsigned int longitud = 0;
    const auto borrarHmac = qScopeGuard([&] { memoria::borrar(hmac.data(), hmac.size()); });
    HMAC(resumen(p.algoritmo), p.secreto.constData(), static_cast<int>(p.secreto.size()), mensaje.data(),
         mensaje.size(), hmac.data(), &longitud);
    // The low four bits of the last digest byte pick an offset from 0 to 15. The four bytes
    // starting there, with the top bit cleared, form the value. For SHA-1's 20 bytes, the furthest
    // byte read is index 18.
    const unsigned desplazamiento = hmac[longitud - 1] & 0x0F;
    return (static_cast<quint32>(hmac[desplazamiento] & 0x7F) << 24) |
           (static_cast<quint32>(hmac[desplazamiento + 1]) << 16) |
           (static_cast<quint32>(hmac[desplazamiento + 2]) << 8) | static_cast<quint32>(hmac[desplazamiento + 3]);
}

std::optional<QString> codigoDeLiboath(const Parametros& p, qint64 segundosUnix) {
    iniciarLiboath();
    // Room for liboath's longest code plus the terminating NUL; calcular comes here only with at
    // most eight digits.
    std::array<char, digitosDeLiboath + 1> salida{};
    // Flags 0 leave liboath on its default HMAC-SHA1.
    const int banderas = p.algoritmo == Algoritmo::sha256   ? OATH_TOTP_HMAC_SHA256
                         : p.algoritmo == Algoritmo::sha512 ? OATH_TOTP_HMAC_SHA512
                                                            : 0;
    const int resultado =
        oath_totp_generate2(p.secreto.constData(), static_cast<std::size_t>(p.secreto.size()),
                            static_cast<time_t>(segundosUnix), static_cast<unsigned>(p.periodo),
                            OATH_TOTP_DEFAULT_START_TIME, static_cast<unsigned>(p.digitos), banderas, salida.data());
    if (resultado != OATH_OK) {
        REGISTRO(QStringLiteral("[5203967114] liboath: ") + QString::fromLatin1(oath_strerror_name(resultado)));
        return std::nullopt;
    }
    return QString::fromLatin1(salida.data());
}

} // namespace

Parametros::~Parametros() {
    memoria::borrar(secreto);
}

std::optional<Parametros> leerLinea(QStringView linea) {
    // Trimming also drops the "\r" left by "\r\n" line ends, so such notes read the same.
    const QStringView texto = linea.trimmed();
    if (texto.startsWith(QLatin1String("otpauth:"), Qt::CaseInsensitive))
        return leerURI(texto);
    // Both prefixes match in any case, so "totp:" is accepted too.
    if (!texto.startsWith(QLatin1String("TOTP:"), Qt::CaseInsensitive))
        return std::nullopt;
    // Five is the length of "TOTP:". The rest is trimmed again, so spaces after the colon are
    // allowed.
    const QStringView resto = texto.mid(5).trimmed();
    if (resto.startsWith(QLatin1String("otpauth:"), Qt::CaseInsensitive))
        return leerURI(resto);
    std::optional<QByteArray> secreto = decodificarBase32(resto);
    if (!secreto)
        return std::nullopt;
    // A bare secret takes every default: SHA-1, six digits, 30 seconds, decimal.
    Parametros p;
    p.secreto = std::move(*secreto);
    return p;
}

std::optional<Parametros> leerNotas(const QString& notas) {
    // Lines are tried in order and the first that parses wins. A line that fails is skipped rather
    // than ending the search.
    for (const QStringView linea : QStringView(notas).tokenize(u'\n')) {
        if (std::optional<Parametros> p = leerLinea(linea))
            return p;
    }
    return std::nullopt;
}

std::optional<Codigo> calcular(const Parametros& p, qint64 segundosUnix) {
    Codigo codigo;
    // Example: with period 30 at 95 seconds, 95 % 30 = 5, so 25 seconds remain. At exactly 90 the
    // result is 30, never 0.
    codigo.segundosRestantes = p.periodo - static_cast<int>(segundosUnix % p.periodo);
    // Decimal codes of six to eight digits go to liboath; the rest need the full truncated value.
    if (!p.steam && p.digitos <= digitosDeLiboath) {
        std::optional<QString> texto = codigoDeLiboath(p, segundosUnix);
        if (!texto)
            return std::nullopt;
        codigo.texto = std::move(*texto);
        return codigo;
    }
    // The counter is the count of whole periods since the epoch: 95 / 30 = 3.
    quint32 valor = valorTruncado(p, static_cast<quint64>(segundosUnix / p.periodo));
    if (p.steam) {
        // Each character is the value's lowest base-26 digit, least significant first.
        // alfabetoSteam holds exactly 26 characters, so every remainder indexes it.
        for (int i = 0; i < caracteresSteam; ++i) {
            codigo.texto += QLatin1Char(alfabetoSteam[valor % 26]);
            valor /= 26;
        }
        return codigo;
    }
    // Below 2^31, so ten digits hold it whole; nine keep its last nine.
    const quint64 modulo = p.digitos == digitosMaximos ? 10'000'000'000ULL : 1'000'000'000ULL;
    // Zero-padded to the width: with ten digits, a value of 123456789 becomes "0123456789".
    codigo.texto = QStringLiteral("%1").arg(valor % modulo, p.digitos, 10, QLatin1Char('0'));
    return codigo;
}

std::optional<Codigo> codigoDeNotas(const QString& notas, qint64 segundosUnix) {
    const std::optional<Parametros> p = leerNotas(notas);
    if (!p)
        return std::nullopt;
    return calcular(*p, segundosUnix);
}

std::optional<CodigoParaCopiar> codigoParaCopiar(const QString& notas, qint64 segundosUnix) {
    const std::optional<Parametros> p = leerNotas(notas);
    if (!p)
        return std::nullopt;
    std::optional<Codigo> codigo = calcular(*p, segundosUnix);
    // With five or more seconds left, the current code is returned as it is. A failed calculation
    // gives nothing.
    if (!codigo || codigo->segundosRestantes >= segundosParaElSiguiente)
        return codigo ? std::optional(CodigoParaCopiar{std::move(*codigo), false}) : std::nullopt;
    const int restantes = codigo->segundosRestantes;
    // segundosUnix + restantes is the first second of the next period, and adding restantes back
    // counts from now. Example: with period 30 at 87 seconds, 3 remain; the code at 90 has 30,
    // reported as 33.
    std::optional<Codigo> siguiente = calcular(*p, segundosUnix + restantes);
    if (!siguiente)
        return std::nullopt;
    siguiente->segundosRestantes += restantes;
    return CodigoParaCopiar{std::move(*siguiente), true};
}

bool tieneCodigo(const QString& notas) {
    // leerLinea turns a line away by its start alone, without allocating.
    return leerNotas(notas).has_value();
}

QString notasSinCodigo(const QString& notas) {
    // Walks the lines in the same order leerNotas does, so the line removed is the one it takes
    // the code from. The bound lets the last line, even an empty one after a final break, be
    // checked.
    qsizetype inicio = 0;
    while (inicio <= notas.size()) {
        qsizetype fin = notas.indexOf(QLatin1Char('\n'), inicio);
        if (fin < 0)
            fin = notas.size();
        if (leerLinea(QStringView(notas).sliced(inicio, fin - inicio))) {
            // The line goes with one of the line breaks around it.
            if (fin < notas.size())
                return notas.first(inicio) + notas.sliced(fin + 1);
            // A code line at the end takes the break before it: "a\n" plus a code line gives "a".
            // A note that is only a code line gives "".
            return notas.first(inicio > 0 ? inicio - 1 : 0);
        }
        inicio = fin + 1;
    }
    return notas;
}

// "1234567" gives "123 456 7"; a Steam code "23BCD" gives "23B CD".
QString agrupado(const QString& texto) {
    QString resultado;
    for (qsizetype i = 0; i < texto.size(); i += 3) {
        if (i > 0)
            resultado += QLatin1Char(' ');
        resultado += texto.mid(i, 3);
    }
    return resultado;
}

} // namespace totp
