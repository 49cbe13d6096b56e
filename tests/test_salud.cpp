// The password health report on plain values: the strength threshold, the estimate in words, groups
// of reused passwords, the "http://" rule, and the wiping of the copies it takes.
#include "apoyo.h"
#include "basededatos.h"
#include "servicios/salud.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One row of the threshold table: the password as typed and whether salud::debil must call the
// bits it scores weak.
struct Fuerza {
    const char* clave;
    bool debil;
};

// gtest finds this overload by argument-dependent lookup and prints the password, instead of the
// struct's raw bytes, when a case fails.
void PrintTo(const Fuerza& f, std::ostream* salida) {
    *salida << f.clave;
}

class Umbral : public ::testing::TestWithParam<Fuerza> {};

TEST_P(Umbral, SeparaLasDebilesDeLasFuertes) {
    const double bits = salud::bits(QString::fromUtf8(GetParam().clave));
    // The streamed message adds the estimate itself, so a case that lands on the wrong side shows
    // how far it is from the line.
    EXPECT_EQ(salud::debil(bits), GetParam().debil) << GetParam().clave << ": " << bits << " bits";
}

// zxcvbn gives these 0, 10.6, 11.8, 29.3, 46.7, 48.1 bits below the line, and 56.4, 62.9, 70.3, 140 above it.
INSTANTIATE_TEST_SUITE_P(ALosDosLados, Umbral,
                         ::testing::Values(Fuerza{"password", true}, Fuerza{"qwertyuiop", true},
                                           Fuerza{"monkey2023", true}, Fuerza{"p4ss ñ", true},
                                           Fuerza{"Tr0ub4dor&3", true}, Fuerza{"9hG$2kLp", true},
                                           Fuerza{"zt8QwN4xR2", false}, Fuerza{"Kx9#mQ2!vL", false},
                                           Fuerza{"correct horse battery staple", false},
                                           Fuerza{"una contraseña maestra de prueba", false}));

TEST(Fuerza, SoloCuentanLosPrimeros256Caracteres) {
    // A strong tail after 256 repeated letters is never scored; nor is the second half of a pair cut at 256.
    const QString repetida(salud::caracteresEvaluados, QLatin1Char('a'));
    // caracteresEvaluados letters are followed by a 34-character mixed tail, and the whole must
    // still score weak, which holds only if scoring stops before the tail.
    EXPECT_TRUE(salud::debil(salud::bits(repetida + QStringLiteral("Kx9#mQ2!vL7@zt8QwN4xR2aZ3$kP9!qW2#"))));
    // 255 letters plus two surrogate pairs make 259 UTF-16 units; the bits must be exactly those
    // of the 255 letters alone, so the pair that straddles the limit adds nothing.
    EXPECT_EQ(salud::bits(repetida.left(255) + QStringLiteral("😀😀")), salud::bits(repetida.left(255)));
    EXPECT_EQ(salud::bits(QString()), 0.0);
}

struct Plazo {
    double bits;
    const char* texto;
};

void PrintTo(const Plazo& p, std::ostream* salida) {
    *salida << p.bits << " bits";
}

class Estimacion : public ::testing::TestWithParam<Plazo> {};

TEST_P(Estimacion, DiceElPlazoEnPalabras) {
    // 33 and 34, and 45 and 46, sit on the two sides of a band boundary; the other rows take one
    // value inside each band.
    EXPECT_EQ(salud::estimacion(GetParam().bits), QString::fromUtf8(GetParam().texto));
}

// At 1e10 guesses a second: 2^33 take 0.86 s, 2^34 1.7 s, 2^45 59 min, 2^46 2 h, 2^50 1.3 days,
// 2^55 42 days, 2^60 3.7 years, 2^70 3,700 years.
INSTANTIATE_TEST_SUITE_P(Tabla, Estimacion,
                         ::testing::Values(Plazo{0, "se adivina al instante"}, Plazo{33, "se adivina al instante"},
                                           Plazo{34, "se adivina en segundos"}, Plazo{45, "se adivina en minutos"},
                                           Plazo{46, "se adivina en horas"}, Plazo{50, "se adivina en días"},
                                           Plazo{55, "se adivina en meses"}, Plazo{60, "se adivina en años"},
                                           Plazo{70, "se adivina en siglos"}));

// Builds accounts from (title, password, url) rows; each identifier is the row's index as text, so
// the sixth row gets "5", which the grouping test checks.
std::vector<salud::Cuenta> cuentas(const std::vector<std::array<const char*, 3>>& filas) {
    std::vector<salud::Cuenta> lista;
    int n = 0;
    for (const auto& [titulo, clave, url] : filas)
        lista.emplace_back(QString::number(n++), QString::fromUtf8(titulo), QString::fromUtf8(clave),
                           QString::fromUtf8(url));
    return lista;
}

QStringList titulos(const std::vector<salud::Referencia>& referencias) {
    QStringList t;
    for (const salud::Referencia& r : referencias)
        t << r.titulo;
    return t;
}

TEST(Informe, AgrupaLasClavesIgualesEnElOrdenDeSuPrimeraEntrada) {
    // The empty passwords do not count as reuse, and "zt8QwN4xR2 " with its trailing space matches
    // none. The expected total of 5 equals the 3 + 2 accounts in the two groups, with no weak
    // password and no URL among the rows.
    const salud::Informe informe = salud::calcular(cuentas({
        {"Correo", "zt8QwN4xR2", ""},
        {"Banco", "Kx9#mQ2!vL", ""},
        {"Foro", "zt8QwN4xR2", ""},
        {"Sin clave 1", "", ""},
        {"Sin clave 2", "", ""},
        {"Tienda", "Kx9#mQ2!vL", ""},
        {"Casi igual", "zt8QwN4xR2 ", ""},
        {"Tercera", "zt8QwN4xR2", ""},
    }));
    ASSERT_EQ(informe.repetidas.size(), 2u);
    EXPECT_EQ(titulos(informe.repetidas[0]), (QStringList{"Correo", "Foro", "Tercera"}));
    EXPECT_EQ(titulos(informe.repetidas[1]), (QStringList{"Banco", "Tienda"}));
    // Tienda is row 5 (Correo 0, Banco 1, Foro 2, the two empty ones 3 and 4), so the reference
    // keeps the account's identifier, not its place in the group.
    EXPECT_EQ(informe.repetidas[1][1].identificador, QStringLiteral("5"));
    EXPECT_TRUE(informe.debiles.empty());
    EXPECT_EQ(informe.hallazgos(), 5);
}

TEST(Informe, NombraLasDebilesConSuEstimacionYNuncaUnaVacia) {
    // The empty password is left out rather than listed as weak, and the others keep input order.
    // By the figures above the threshold table, "password" scores 0 bits, guessed at once, and
    // "9hG$2kLp" 48.1, which the wording table puts between 46 (hours) and 50 (days).
    const salud::Informe informe = salud::calcular(cuentas({
        {"Fuerte", "correct horse battery staple", ""},
        {"Vacía", "", ""},
        {"Débil", "password", ""},
        {"Casi", "9hG$2kLp", ""},
    }));
    ASSERT_EQ(informe.debiles.size(), 2u);
    EXPECT_EQ(informe.debiles[0].entrada.titulo, QStringLiteral("Débil"));
    EXPECT_EQ(informe.debiles[0].estimacion, QStringLiteral("se adivina al instante"));
    EXPECT_EQ(informe.debiles[1].entrada.titulo, QStringLiteral("Casi"));
    EXPECT_EQ(informe.debiles[1].estimacion, QStringLiteral("se adivina en horas"));
}

struct Direccion {
    const char* url;
    bool sinCifrar;
};

void PrintTo(const Direccion& d, std::ostream* salida) {
    *salida << "\"" << d.url << "\"";
}

class SinCifrar : public ::testing::TestWithParam<Direccion> {};

TEST_P(SinCifrar, SoloLasQueEmpiezanPorHttp) {
    // The account has no password, so only the URL rule can put it in any list.
    const salud::Informe informe = salud::calcular(cuentas({{"Sitio", "", GetParam().url}}));
    EXPECT_EQ(informe.sinCifrar.size(), GetParam().sinCifrar ? 1u : 0u) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, SinCifrar,
    ::testing::Values(Direccion{"http://127.0.0.1:9/entrar", true}, Direccion{"HTTP://127.0.0.1:9/", true},
                      Direccion{"  http://127.0.0.1:9/", true}, Direccion{"https://127.0.0.1:9/", false},
                      Direccion{"127.0.0.1:9/http://", false}, Direccion{"http:/127.0.0.1:9/", false},
                      Direccion{"ftp://127.0.0.1:9/", false}, Direccion{"", false}));

TEST(Informe, VacioSinEntradas) {
    const salud::Informe informe = salud::calcular({});
    EXPECT_EQ(informe.hallazgos(), 0);
}

TEST(Informe, TomaLasEntradasDeLaBaseYBorraSusCopiasSinTocarlas) {
    // The watcher needs AddressSanitizer, so without it the test is skipped instead of failing.
    if (!VigilanciaDeLiberaciones::disponible())
        GTEST_SKIP() << "sin AddressSanitizer";
    const DirectorioDeTrabajo dir;
    // The master key is a global set here before the database is built and cleared at the end by
    // borrarClaveMaestra.
    claveMaestra() = QStringLiteral("clave maestra");
    BaseDeDatos bd(dir.datos(QStringLiteral("principal.nrvbd")));
    auto e = std::make_shared<Entrada>(dir.datos(QStringLiteral("icn")));
    e->titulo = QStringLiteral("Sitio");
    e->clave = QStringLiteral("clave-canario-1");
    e->url = QStringLiteral("http://127.0.0.1:9/");
    bd.guardarEntrada(dir.datos(QStringLiteral("icn")), e);
    {
        // Started only after the entry is saved, so its window covers just what cuentasDe and
        // calcular do; the watched text is a prefix of the stored password.
        VigilanciaDeLiberaciones vigilancia({"clave-canario"});
        {
            // copias and informe live in this inner block so both are destroyed before terminar()
            // is called and expected to return 0.
            const std::vector<salud::Cuenta> copias = salud::cuentasDe(bd);
            ASSERT_EQ(copias.size(), 1u);
            const salud::Informe informe = salud::calcular(copias);
            ASSERT_EQ(informe.sinCifrar.size(), 1u);
            EXPECT_EQ(informe.sinCifrar[0].identificador, e->identificador);
        }
        EXPECT_EQ(vigilancia.terminar(), 0);
    }
    // Wiping the copies must leave the entry's own password as it was.
    EXPECT_EQ(e->clave, QStringLiteral("clave-canario-1"));
    borrarClaveMaestra();
}

} // namespace
