// The password generator: length, alphabet, the four kinds, the byte-to-character rule with its rejections,
// failures of the random source, and the distribution of the characters over many passwords; then the options
// (the kinds chosen, passphrases), their entropy, and the distribution of the words over many passphrases.
#include "apoyo.h"
#include "servicios/generador_de_claves.h"

#include "base/fallo.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

namespace {

const QString mayusculas = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString minusculas = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString digitos = QStringLiteral("0123456789");
const QString simbolos = QStringLiteral("!#$%&()*+,-./:;<=>?@[]^_{|}~");
const std::array<QString, 4> tipos{mayusculas, minusculas, digitos, simbolos};

// The kind of "c", or -1 outside the alphabet.
int tipoDe(QChar c) {
    for (std::size_t i = 0; i < tipos.size(); ++i)
        if (tipos[i].contains(c))
            return static_cast<int>(i);
    return -1;
}

// Serves the given bytes in order; once they run out it fills the rest of that request with 255, which the
// generator always drops, and fails the next request.
class FuenteGuionada {
public:
    explicit FuenteGuionada(std::vector<unsigned char> bytes) : _bytes(std::move(bytes)) {}

    FuenteDeBytes fuente() {
        return [this](unsigned char* destino, std::size_t cuantos) {
            if (_siguiente == _bytes.size() && _agotada)
                return false;
            for (std::size_t i = 0; i < cuantos; ++i)
                destino[i] = _siguiente < _bytes.size() ? _bytes[_siguiente++] : 255;
            _agotada = _siguiente == _bytes.size();
            return true;
        };
    }

private:
    std::vector<unsigned char> _bytes;
    std::size_t _siguiente = 0;
    bool _agotada = false;
};

// ---- Length, alphabet and kinds ----

class Longitudes : public ::testing::TestWithParam<int> {};

TEST_P(Longitudes, SoloDelAlfabetoYConLosCuatroTipos) {
    const int longitud = GetParam();
    for (int vez = 0; vez < 200; ++vez) {
        const QString clave = generarClave(longitud);
        ASSERT_EQ(clave.size(), longitud) << clave.toStdString();
        std::array<bool, 4> presentes{};
        for (const QChar c : clave) {
            const int tipo = tipoDe(c);
            ASSERT_GE(tipo, 0) << "outside the alphabet: " << clave.toStdString();
            presentes[static_cast<std::size_t>(tipo)] = true;
        }
        for (std::size_t tipo = 0; tipo < presentes.size(); ++tipo)
            ASSERT_TRUE(presentes[tipo]) << "kind " << tipo << " missing from " << clave.toStdString();
    }
}

// At 4 characters most candidates lack a kind, so the redraw runs all the time.
INSTANTIATE_TEST_SUITE_P(Varias, Longitudes, ::testing::Values(4, 5, 20, 64),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(GeneradorDeClaves, VeinteCaracteresPorDefectoYCadaVezOtra) {
    const QString primera = generarClave();
    EXPECT_EQ(primera.size(), 20);
    EXPECT_NE(generarClave(), primera);
}

// ---- From bytes to characters ----

struct CasoDeBytes {
    const char* nombre;
    int longitud;
    std::vector<unsigned char> bytes;
    QString clave;
};

void PrintTo(const CasoDeBytes& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class DeBytesACaracteres : public ::testing::TestWithParam<CasoDeBytes> {};

TEST_P(DeBytesACaracteres, SegunLaRegla) {
    FuenteGuionada guion(GetParam().bytes);
    EXPECT_EQ(generarClave(GetParam().longitud, guion.fuente()), GetParam().clave);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, DeBytesACaracteres,
    ::testing::Values(
        // 0 is "A", 26 "a", 52 "0", 62 "!", 89 "~"; 90 to 179 wrap round to the same.
        CasoDeBytes{"primerosDeCadaTipo", 4, {0, 26, 52, 62}, QStringLiteral("Aa0!")},
        CasoDeBytes{"ultimosDeCadaTipo", 4, {25, 51, 61, 89}, QStringLiteral("Zz9~")},
        CasoDeBytes{"segundaVuelta", 4, {90, 116, 142, 179}, QStringLiteral("Aa0~")},
        // 180 and up would make the first 76 characters more likely than the rest: dropped.
        CasoDeBytes{"desde180SeDescartan", 4, {180, 0, 255, 200, 26, 52, 181, 62}, QStringLiteral("Aa0!")},
        // A candidate without a symbol is dropped whole, not patched.
        CasoDeBytes{"sinUnTipoSeSacaOtra", 5, {0, 26, 52, 1, 27, 62, 53, 2, 28, 3}, QStringLiteral("!1CcD")},
        CasoDeBytes{"sinMayusculasSeSacaOtra", 4, {26, 52, 62, 63, 0, 26, 52, 62}, QStringLiteral("Aa0!")}),
    [](const auto& info) { return std::string(info.param.nombre); });

// ---- Failures ----

TEST(GeneradorDeClaves, FuenteQueFallaEsUnFalloYNoUnaClave) {
    const FuenteDeBytes rota = [](unsigned char*, std::size_t) { return false; };
    try {
        const QString clave = generarClave(20, rota);
        FAIL() << "returned " << clave.toStdString();
    } catch (const Fallo& f) {
        EXPECT_TRUE(f.texto().startsWith(QStringLiteral("[3906152847] "))) << f.texto().toStdString();
    }
}

TEST(GeneradorDeClaves, FuenteQueFallaAMitadDeUnaClave) {
    // Enough for three characters, then the source gives out: nothing shorter comes back.
    FuenteGuionada guion({0, 26, 52});
    EXPECT_THROW(generarClave(4, guion.fuente()), Fallo);
}

TEST(GeneradorDeClaves, MenosDeCuatroCaracteresNoCabenLosCuatroTipos) {
    for (const int longitud : {3, 0, -1}) {
        try {
            const QString clave = generarClave(longitud);
            ADD_FAILURE() << longitud << " returned " << clave.toStdString();
        } catch (const Fallo& f) {
            EXPECT_TRUE(f.texto().startsWith(QStringLiteral("[7720583914] "))) << f.texto().toStdString();
        }
    }
}

// ---- Distribution ----

// How likely "m" characters drawn evenly from the alphabet include each kind of "tipos" at least once, by
// inclusion-exclusion over the kinds that may be missing.
double probabilidadDeCubrir(int m, const std::vector<int>& tamanos) {
    double total = 0;
    for (unsigned faltan = 0; faltan < (1u << tamanos.size()); ++faltan) {
        int fuera = 0;
        int signo = 1;
        for (std::size_t i = 0; i < tamanos.size(); ++i)
            if (faltan & (1u << i)) {
                fuera += tamanos[i];
                signo = -signo;
            }
        total += signo * std::pow(1.0 - fuera / 90.0, m);
    }
    return total;
}

// The chance that one given position of an n-character password holds a given character of kind "tipo",
// when every password holding the four kinds is equally likely: that character there, and the other n - 1
// positions covering the other three kinds, over the chance of covering all four.
double probabilidadDeCaracter(int n, std::size_t tipo) {
    std::vector<int> todos;
    std::vector<int> otros;
    for (std::size_t i = 0; i < tipos.size(); ++i) {
        todos.push_back(static_cast<int>(tipos[i].size()));
        if (i != tipo)
            otros.push_back(static_cast<int>(tipos[i].size()));
    }
    return probabilidadDeCubrir(n - 1, otros) / 90.0 / probabilidadDeCubrir(n, todos);
}

// Pearson's chi-squared over the 90 characters of many 20-character passwords, against the frequencies that
// the generator's rule gives exactly. These are not flat: the four-kinds rule favours the smallest kind, so
// each digit turns up about 10 % more often than 1/90 and each letter about 1 % less; at this sample size a
// flat expectation would fail every run.
// Bound: 89 degrees of freedom (90 counts with a fixed sum); the chi-squared quantile for p = 1e-6 is 167.35.
// Within one password the positions' counts are very slightly negatively correlated (one digit here makes a
// digit elsewhere less needed), which makes the statistic a little less spread than chi-squared, so the
// chance of a false alarm stays below 1e-6; the statistic sits near 89 run after run. Modulo bias (keeping
// bytes 180 to 255, so that 76 characters are half as likely again as the other 14) gives about 13,000, and
// keeping byte 180 alone, which favours "A", about 2,200.
TEST(GeneradorDeClaves, CaracteresRepartidosComoDiceLaRegla) {
    constexpr int claves = 40000;
    constexpr int longitud = 20;
    constexpr double limite = 167.35;
    std::map<QChar, int> cuentas;
    for (int i = 0; i < claves; ++i)
        for (const QChar c : generarClave(longitud))
            ++cuentas[c];

    double estadistico = 0;
    double probabilidadTotal = 0;
    for (std::size_t tipo = 0; tipo < tipos.size(); ++tipo) {
        const double p = probabilidadDeCaracter(longitud, tipo);
        probabilidadTotal += p * static_cast<double>(tipos[tipo].size());
        const double esperado = p * claves * longitud;
        for (const QChar c : tipos[tipo]) {
            const double diferencia = cuentas[c] - esperado;
            estadistico += diferencia * diferencia / esperado;
        }
    }
    ASSERT_NEAR(probabilidadTotal, 1.0, 1e-12) << "the expected frequencies add up";
    EXPECT_EQ(cuentas.size(), 90u) << "every character of the alphabet, and nothing else";
    EXPECT_LT(estadistico, limite);
}

// ---- Options ----

struct CasoDeOpciones {
    const char* nombre;
    int longitud;
    std::array<bool, 4> elegidos; // upper case, lower case, digits, symbols
    double bits;                  // counted by hand: log2 of how many passwords there are
};

void PrintTo(const CasoDeOpciones& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

OpcionesDeClave opcionesDe(const CasoDeOpciones& caso) {
    OpcionesDeClave opciones;
    opciones.longitud = caso.longitud;
    opciones.mayusculas = caso.elegidos[0];
    opciones.minusculas = caso.elegidos[1];
    opciones.digitos = caso.elegidos[2];
    opciones.simbolos = caso.elegidos[3];
    return opciones;
}

class TablaDeOpciones : public ::testing::TestWithParam<CasoDeOpciones> {};

TEST_P(TablaDeOpciones, SoloLosTiposElegidosTodosPresentesYSuEntropia) {
    const CasoDeOpciones& caso = GetParam();
    const OpcionesDeClave opciones = opcionesDe(caso);
    for (int vez = 0; vez < 200; ++vez) {
        const QString clave = generarClave(opciones);
        ASSERT_EQ(clave.size(), caso.longitud) << clave.toStdString();
        std::array<bool, 4> presentes{};
        for (const QChar c : clave) {
            const int tipo = tipoDe(c);
            ASSERT_GE(tipo, 0) << clave.toStdString();
            ASSERT_TRUE(caso.elegidos[static_cast<std::size_t>(tipo)]) << "kind not chosen in " << clave.toStdString();
            presentes[static_cast<std::size_t>(tipo)] = true;
        }
        ASSERT_EQ(presentes, caso.elegidos) << "a chosen kind is missing from " << clave.toStdString();
    }
    EXPECT_NEAR(bitsDeEntropia(opciones, 0), caso.bits, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, TablaDeOpciones,
    ::testing::Values(
        // 10^8 passwords.
        CasoDeOpciones{"soloDigitos", 8, {false, false, true, false}, 8 * std::log2(10.0)},
        // 38^2 pairs, less the 10^2 without a symbol and the 28^2 without a digit.
        CasoDeOpciones{"digitosYSimbolosDeDos", 2, {false, false, true, true}, std::log2(38.0 * 38 - 100 - 784)},
        // One character of each kind in any of the 4! orders.
        CasoDeOpciones{"cuatroTiposDeCuatro", 4, {true, true, true, true}, std::log2(24.0 * 26 * 26 * 10 * 28)},
        CasoDeOpciones{"soloMinusculasLarga", 128, {false, true, false, false}, 128 * std::log2(26.0)},
        // 52^3 strings, less 26^3 without upper case and 26^3 without lower case.
        CasoDeOpciones{"letrasDeTres", 3, {true, true, false, false}, std::log2(52.0 * 52 * 52 - 2 * 26 * 26 * 26)}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(OpcionesDeClave, PorDefectoVeinteCaracteresDeLosCuatroTiposOSeisPalabras) {
    const OpcionesDeClave opciones;
    EXPECT_EQ(opciones.modo, OpcionesDeClave::Modo::caracteres);
    EXPECT_EQ(opciones.longitud, 20);
    EXPECT_TRUE(opciones.mayusculas && opciones.minusculas && opciones.digitos && opciones.simbolos);
    EXPECT_EQ(opciones.palabras, 6);
    EXPECT_EQ(std::make_pair(longitudMinima, longitudMaxima), std::make_pair(8, 128));
    // 90^20 strings, of which about 9 % lack a kind (mostly the digits): counted exactly, 2^129.689.
    EXPECT_NEAR(bitsDeEntropia(opciones, 0), 129.689, 0.001);

    OpcionesDeClave frase;
    frase.modo = OpcionesDeClave::Modo::palabras;
    EXPECT_NEAR(bitsDeEntropia(frase, 1024), 60.0, 1e-9);
    EXPECT_EQ(bitsDeEntropia(frase, 0), 0.0);
}

struct CasoDeBytesConOpciones {
    const char* nombre;
    CasoDeOpciones opciones;
    std::vector<unsigned char> bytes;
    QString clave;
};

void PrintTo(const CasoDeBytesConOpciones& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class DeBytesAUnAlfabetoMenor : public ::testing::TestWithParam<CasoDeBytesConOpciones> {};

TEST_P(DeBytesAUnAlfabetoMenor, SegunLaRegla) {
    FuenteGuionada guion(GetParam().bytes);
    EXPECT_EQ(generarClave(opcionesDe(GetParam().opciones), guion.fuente()), GetParam().clave);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, DeBytesAUnAlfabetoMenor,
    ::testing::Values(
        // Ten digits: bytes from 250 on are dropped, the rest taken modulo 10.
        CasoDeBytesConOpciones{"digitos", {"", 2, {false, false, true, false}, 0}, {250, 3, 255, 249}, "39"},
        // Upper case then symbols, 54 characters: 26 is "!", bytes from 216 on are dropped.
        CasoDeBytesConOpciones{"mayusculasYSimbolos", {"", 2, {true, false, false, true}, 0}, {216, 26, 54}, "!A"},
        // Lower case alone, 26 characters: 234 is the first byte dropped; 233 is "z".
        CasoDeBytesConOpciones{"minusculas", {"", 3, {false, true, false, false}, 0}, {234, 233, 0, 27}, "zab"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(OpcionesDeClave, SinNingunTipoOMasTiposQueCaracteresEsUnFallo) {
    OpcionesDeClave ninguno;
    ninguno.mayusculas = ninguno.minusculas = ninguno.digitos = ninguno.simbolos = false;
    try {
        const QString clave = generarClave(ninguno);
        ADD_FAILURE() << "returned " << clave.toStdString();
    } catch (const Fallo& f) {
        EXPECT_TRUE(f.texto().startsWith(QStringLiteral("[2958301746] "))) << f.texto().toStdString();
    }
    EXPECT_EQ(bitsDeEntropia(ninguno, 0), 0.0);

    OpcionesDeClave corta;
    corta.longitud = 3;
    EXPECT_THROW(generarClave(corta), Fallo);
    corta.simbolos = false;
    EXPECT_EQ(generarClave(corta).size(), 3);
}

// ---- Passphrases ----

const QStringList tresPalabras{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")};

TEST(Frases, PalabrasUnidasPorGuionesSegunLaRegla) {
    // Four bytes each, most significant first: 5 % 3 is "tres"; 2^32 - 1 is at or above 3 * 1431655765 and
    // dropped; 256 % 3 is "dos"; 0 is "uno".
    FuenteGuionada guion({0, 0, 0, 5, 255, 255, 255, 255, 0, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(generarFrase(tresPalabras, 3, guion.fuente()), QStringLiteral("tres-dos-uno"));
    EXPECT_EQ(generarFrase(tresPalabras, 1).count(u'-'), 0);
    EXPECT_EQ(generarFrase(tresPalabras, 20).split(u'-').size(), 20);
}

TEST(Frases, SinPalabrasOSinBytesEsUnFallo) {
    for (const auto& [palabras, cuantas] : {std::pair{QStringList(), 6}, std::pair{tresPalabras, 0}}) {
        try {
            const QString frase = generarFrase(palabras, cuantas);
            ADD_FAILURE() << "returned " << frase.toStdString();
        } catch (const Fallo& f) {
            EXPECT_TRUE(f.texto().startsWith(QStringLiteral("[4471902635] "))) << f.texto().toStdString();
        }
    }
    const FuenteDeBytes rota = [](unsigned char*, std::size_t) { return false; };
    EXPECT_THROW(generarFrase(tresPalabras, 6, rota), Fallo);
}

// Pearson's chi-squared over 1,000 words drawn 180,000 times (30,000 phrases of six), against a flat expectation
// of 180 each. Bound: 999 degrees of freedom; the chi-squared quantile for p = 1e-6 is about 1,226, so 1,230 is a
// false alarm less than once in a million runs. A draw that never reaches the last word shows in that word's count;
// one that takes a single byte modulo the size (words from 256 on never drawn) gives about 520,000.
TEST(Frases, CadaPalabraIgualDeProbable) {
    constexpr int tamano = 1000;
    constexpr int frases = 30000;
    constexpr int porFrase = 6;
    constexpr double limite = 1230.0;
    QStringList palabras;
    for (int i = 0; i < tamano; ++i)
        palabras.append(QString::number(i));
    std::vector<int> cuentas(tamano);
    for (int i = 0; i < frases; ++i)
        for (const QString& palabra : generarFrase(palabras, porFrase).split(u'-'))
            ++cuentas[static_cast<std::size_t>(palabra.toInt())];

    const double esperado = static_cast<double>(frases) * porFrase / tamano;
    double estadistico = 0;
    for (const int cuenta : cuentas)
        estadistico += (cuenta - esperado) * (cuenta - esperado) / esperado;
    EXPECT_GT(cuentas.front(), 0);
    EXPECT_GT(cuentas.back(), 0);
    EXPECT_LT(estadistico, limite);
}

} // namespace
