// Two-factor codes read from notes: RFC 6238's published vectors, the forms a secret may take, the
// parameters that are refused, and Steam's codes. Expected values not in the RFC were computed apart,
// with Python's hmac module.
#include "apoyo.h"
#include "servicios/totp.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The RFC's seeds in Base32: 20, 32 and 64 bytes of "1234567890" repeated.
const QString semillaSha1 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// 32 bytes are 256 bits, 51.2 groups of five, so 52 Base32 characters with no '=' padding; the
// SHA1 seed's 20 bytes fill exactly 32.
const QString semillaSha256 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA");
// 64 bytes are 512 bits, so 103 characters, again unpadded.
const QString semillaSha512 = QStringLiteral(
    "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA");

// One Appendix B row: the hash name as the URI spells it, Unix seconds, and the 8-digit code.
struct Vector {
    const char* algoritmo;
    qint64 segundos;
    const char* codigo;
};

void PrintTo(const Vector& v, std::ostream* salida) {
    *salida << v.algoritmo << " " << v.segundos;
}

class VectoresRfc6238 : public ::testing::TestWithParam<Vector> {};

TEST_P(VectoresRfc6238, DaElCodigoPublicado) {
    const Vector& v = GetParam();
    const QString algoritmo = QLatin1String(v.algoritmo);
    // Any name other than SHA1 and SHA256 takes the 64-byte seed.
    const QString semilla = algoritmo == QLatin1String("SHA1")     ? semillaSha1
                            : algoritmo == QLatin1String("SHA256") ? semillaSha256
                                                                   : semillaSha512;
    // digits=8 because the RFC's codes have eight digits; the hash name goes into the URI exactly
    // as the row writes it.
    const QString notas = QStringLiteral("otpauth://totp/RFC?secret=%1&algorithm=%2&digits=8").arg(semilla, algoritmo);
    const std::optional<totp::Codigo> codigo = totp::codigoDeNotas(notas, v.segundos);
    ASSERT_TRUE(codigo);
    EXPECT_EQ(codigo->texto, QLatin1String(v.codigo));
    // With the default 30-second period, 59 leaves one second (30 - 29), 1111111111 leaves 29
    // (remainder 1), and 20000000000 leaves 10 (remainder 20).
    EXPECT_EQ(codigo->segundosRestantes, 30 - v.segundos % 30);
}

// Three hashes at six times each; 20000000000 does not fit in 32 bits, and segundos is a qint64.
INSTANTIATE_TEST_SUITE_P(
    ApendiceB, VectoresRfc6238,
    ::testing::Values(Vector{"SHA1", 59, "94287082"}, Vector{"SHA256", 59, "46119246"},
                      Vector{"SHA512", 59, "90693936"}, Vector{"SHA1", 1111111109, "07081804"},
                      Vector{"SHA256", 1111111109, "68084774"}, Vector{"SHA512", 1111111109, "25091201"},
                      Vector{"SHA1", 1111111111, "14050471"}, Vector{"SHA256", 1111111111, "67062674"},
                      Vector{"SHA512", 1111111111, "99943326"}, Vector{"SHA1", 1234567890, "89005924"},
                      Vector{"SHA256", 1234567890, "91819424"}, Vector{"SHA512", 1234567890, "93441116"},
                      Vector{"SHA1", 2000000000, "69279037"}, Vector{"SHA256", 2000000000, "90698825"},
                      Vector{"SHA512", 2000000000, "38618901"}, Vector{"SHA1", 20000000000, "65353130"},
                      Vector{"SHA256", 20000000000, "77737706"}, Vector{"SHA512", 20000000000, "47863826"}));

// One way of writing a secret in notes, with the code expected at that time; segundosRestantes
// defaults to 0, so refused rows leave it out.
struct Forma {
    const char* nombre;
    const char* notas;
    qint64 segundos;
    // Nothing: the notes carry no code.
    std::optional<const char*> codigo;
    int segundosRestantes = 0;
};

void PrintTo(const Forma& f, std::ostream* salida) {
    *salida << f.nombre;
}

class FormasDelSecreto : public ::testing::TestWithParam<Forma> {};

TEST_P(FormasDelSecreto, DanSuCodigoONinguno) {
    const Forma& f = GetParam();
    // '1' is outside the Base32 alphabet A–Z and 2–7, and three characters is not a length Base32
    // produces, so those rows must give nothing; so must 5 or 11 digits, a period of 0, -30 or
    // 86401, MD5, a base64 encoder, hotp, and a URI preceded by other words on its line.
    const std::optional<totp::Codigo> codigo = totp::codigoDeNotas(QString::fromUtf8(f.notas), f.segundos);
    // codigoDeNotas and tieneCodigo must both agree with the row on whether a code exists; the
    // ASSERT ends the case before *codigo is read when they differ.
    ASSERT_EQ(codigo.has_value(), f.codigo.has_value());
    EXPECT_EQ(totp::tieneCodigo(QString::fromUtf8(f.notas)), f.codigo.has_value());
    if (!f.codigo)
        return;
    EXPECT_EQ(codigo->texto, QLatin1String(*f.codigo));
    EXPECT_EQ(codigo->segundosRestantes, f.segundosRestantes);
}

// The default period is 30: 59 leaves 1 and 60 leaves 30, while period 60 at 1700000000 has
// remainder 20 and leaves 40. Base32 ignores case, spaces and '=' padding; URI keys and the hash
// name ignore case; the first valid line wins over an invalid one before it; a URI must begin its
// line, after spaces. At 59 the 10-digit value is 1094287082, and 9 digits keep the leading zero
// of 094287082.
INSTANTIATE_TEST_SUITE_P(
    Tabla, FormasDelSecreto,
    ::testing::Values(
        Forma{"base32TrasTotp", "TOTP: GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", 59, "287082", 1},
        Forma{"minusculas", "TOTP: gezdgnbvgy3tqojqgezdgnbvgy3tqojq", 59, "287082", 1},
        Forma{"conEspacios", "TOTP:  GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ ", 59, "287082", 1},
        Forma{"sinRelleno", "TOTP: JBSWY3DPEA", 59, "396889", 1},
        Forma{"conRelleno", "TOTP: JBSWY3DPEA======", 59, "396889", 1},
        Forma{"uriTrasTotp", "TOTP: otpauth://totp/Norvalia:ana?secret=JZXXE5TBNRUWCIJBEE&issuer=Norvalia", 59,
              "464489", 1},
        Forma{"uriEntreOtrasLineas", "PIN: 1234\n  otpauth://totp/x?secret=JZXXE5TBNRUWCIJBEE  \nfin", 60, "802031",
              30},
        Forma{"laPrimeraQueValeTrasUnaMala", "TOTP: JBSWY1DP\nTOTP: JZXXE5TBNRUWCIJBEE", 59, "464489", 1},
        Forma{"parametrosEnMayusculasYPeriodo",
              "otpauth://TOTP/x?SECRET=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&Algorithm=sha256&Digits=7&Period=60",
              1700000000, "4855935", 40},
        Forma{"sha512SeisCifras", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&algorithm=SHA512", 59,
              "342147", 1},
        Forma{"nueveCifras", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&digits=9", 59, "094287082", 1},
        Forma{"diezCifras", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&digits=10", 59, "1094287082", 1},
        Forma{"base32Invalido", "TOTP: JBSWY1DP", 59, std::nullopt},
        Forma{"base32DeLongitudImposible", "TOTP: ABC", 59, std::nullopt},
        Forma{"base32NoAscii", "TOTP: JBSWY3DPÑA", 59, std::nullopt}, Forma{"totpVacio", "TOTP:", 59, std::nullopt},
        Forma{"sinSecreto", "otpauth://totp/x?digits=6", 59, std::nullopt},
        Forma{"secretoInvalido", "otpauth://totp/x?secret=1111", 59, std::nullopt},
        Forma{"cincoCifras", "otpauth://totp/x?secret=JZXXE5TBNRUWCIJBEE&digits=5", 59, std::nullopt},
        Forma{"onceCifras", "otpauth://totp/x?secret=JZXXE5TBNRUWCIJBEE&digits=11", 59, std::nullopt},
        Forma{"cifrasNoNumericas", "otpauth://totp/x?secret=JZXXE5TBNRUWCIJBEE&digits=6a", 59, std::nullopt},
        Forma{"periodoCero", "otpauth://totp/x?secret=JZXXE5TBNRUWCIJBEE&period=0", 59, std::nullopt},
        Forma{"periodoExcesivo", "otpauth://totp/x?secret=JZXXE5TBNRUWCIJBEE&period=86401", 59, std::nullopt},
        Forma{"periodoNegativo", "otpauth://totp/x?secret=JZXXE5TBNRUWCIJBEE&period=-30", 59, std::nullopt},
        Forma{"algoritmoDesconocido", "otpauth://totp/x?secret=JZXXE5TBNRUWCIJBEE&algorithm=MD5", 59, std::nullopt},
        Forma{"codificadorDesconocido", "otpauth://totp/x?secret=JZXXE5TBNRUWCIJBEE&encoder=base64", 59, std::nullopt},
        Forma{"hotp", "otpauth://hotp/x?secret=JZXXE5TBNRUWCIJBEE&counter=1", 59, std::nullopt},
        Forma{"uriDentroDeUnTexto", "ver otpauth://totp/x?secret=JZXXE5TBNRUWCIJBEE", 59, std::nullopt},
        Forma{"sinLineaDeCodigo", "PIN: 1234\nJZXXE5TBNRUWCIJBEE", 59, std::nullopt}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A Steam row: Unix seconds and the five characters expected.
struct CodigoSteam {
    qint64 segundos;
    const char* codigo;
};

void PrintTo(const CodigoSteam& c, std::ostream* salida) {
    *salida << c.segundos;
}

class CodigosSteam : public ::testing::TestWithParam<CodigoSteam> {};

TEST_P(CodigosSteam, SonCincoCaracteresDeSuAlfabeto) {
    // digits=8 is in the URI, yet every expected code has five characters, so the steam encoder's
    // length wins over digits.
    const QString notas =
        QStringLiteral("otpauth://totp/Steam:ana?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&encoder=steam&digits=8");
    const std::optional<totp::Codigo> codigo = totp::codigoDeNotas(notas, GetParam().segundos);
    ASSERT_TRUE(codigo);
    EXPECT_EQ(codigo->texto, QLatin1String(GetParam().codigo));
}

INSTANTIATE_TEST_SUITE_P(Tabla, CodigosSteam,
                         ::testing::Values(CodigoSteam{59, "PV9M4"}, CodigoSteam{1111111109, "PY4YB"},
                                           CodigoSteam{1111111111, "5PP3V"}, CodigoSteam{1234567890, "VHHQY"},
                                           CodigoSteam{2000000000, "9N776"}, CodigoSteam{20000000000, "R5DMB"}));

// One row for codigoParaCopiar: time, whether the next window's code must be chosen, that code,
// and the seconds it has left.
struct Copia {
    qint64 segundos;
    bool siguiente;
    const char* codigo;
    int segundosRestantes;
};

void PrintTo(const Copia& c, std::ostream* salida) {
    *salida << c.segundos;
}

class CodigoParaCopiar : public ::testing::TestWithParam<Copia> {};

// RFC 6238's SHA1 vectors: 07081804 is valid from 1111111080 to 1111111109, 14050471 from 1111111110.
TEST_P(CodigoParaCopiar, ConMenosDeCincoSegundosEsElSiguiente) {
    const Copia& c = GetParam();
    const QString notas = QStringLiteral("otpauth://totp/RFC?secret=%1&digits=8").arg(semillaSha1);
    const std::optional<totp::CodigoParaCopiar> copia = totp::codigoParaCopiar(notas, c.segundos);
    ASSERT_TRUE(copia);
    EXPECT_EQ(copia->siguiente, c.siguiente);
    EXPECT_EQ(copia->codigo.texto, QLatin1String(c.codigo));
    EXPECT_EQ(copia->codigo.segundosRestantes, c.segundosRestantes);
}

// 1111111104 leaves 6 seconds and 1111111105 leaves 5, and both keep the current code; at
// 1111111106 only 4 remain, so the next code comes with 4 + 30 = 34; at 1111111109, 1 + 30 = 31;
// 1111111110 opens the next window itself with 30 and is not flagged.
INSTANTIATE_TEST_SUITE_P(Tabla, CodigoParaCopiar,
                         ::testing::Values(Copia{1111111104, false, "07081804", 6},
                                           Copia{1111111105, false, "07081804", 5},
                                           Copia{1111111106, true, "14050471", 34},
                                           Copia{1111111109, true, "14050471", 31},
                                           Copia{1111111110, false, "14050471", 30}));

TEST(CodigoParaCopiar, NadaSinLineaDeCodigo) {
    // The only code line is invalid Base32, so there is nothing to copy.
    EXPECT_FALSE(totp::codigoParaCopiar(QStringLiteral("PIN: 1234\nTOTP: JBSWY1DP"), 59));
}

// One row for notasSinCodigo: the notes and exactly what must remain of them.
struct SinCodigo {
    const char* nombre;
    const char* notas;
    const char* quedan;
};

void PrintTo(const SinCodigo& s, std::ostream* salida) {
    *salida << s.nombre;
}

class NotasSinCodigo : public ::testing::TestWithParam<SinCodigo> {};

TEST_P(NotasSinCodigo, QuitanSoloLaLineaDelCodigo) {
    EXPECT_EQ(totp::notasSinCodigo(QString::fromUtf8(GetParam().notas)), QString::fromUtf8(GetParam().quedan));
}

// The line that gives the code is removed together with its spaces and its line break, leaving no
// blank line; an invalid code line stays, as do lines after the first valid one; notes with no
// code come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Tabla, NotasSinCodigo,
    ::testing::Values(SinCodigo{"enMedio", "PIN: 1234\n  TOTP: JBSWY3DPEA \nfin", "PIN: 1234\nfin"},
                      SinCodigo{"alPrincipio", "otpauth://totp/x?secret=JBSWY3DPEA\nfin", "fin"},
                      SinCodigo{"alFinal", "PIN: 1234\nTOTP: JBSWY3DPEA", "PIN: 1234"},
                      SinCodigo{"sola", "TOTP: JBSWY3DPEA", ""},
                      SinCodigo{"laMalaQueda", "TOTP: JBSWY1DP\nTOTP: JBSWY3DPEA\nfin", "TOTP: JBSWY1DP\nfin"},
                      SinCodigo{"soloLaPrimera", "TOTP: JBSWY3DPEA\nTOTP: JZXXE5TBNRUWCIJBEE",
                                "TOTP: JZXXE5TBNRUWCIJBEE"},
                      SinCodigo{"sinCodigo", "PIN: 1234\nfin", "PIN: 1234\nfin"}, SinCodigo{"vacias", "", ""}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(Agrupado, VaDeTresEnTresDesdeLaIzquierda) {
    // Groups run from the left, so a short group falls at the end: "12345678" gives "123 456 78"
    // and the five Steam characters give "PV9 M4".
    EXPECT_EQ(totp::agrupado(QStringLiteral("123456")), QStringLiteral("123 456"));
    EXPECT_EQ(totp::agrupado(QStringLiteral("12345678")), QStringLiteral("123 456 78"));
    EXPECT_EQ(totp::agrupado(QStringLiteral("PV9M4")), QStringLiteral("PV9 M4"));
}

} // namespace
