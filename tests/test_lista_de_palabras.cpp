// The passphrase word list: which words are plain, how a list file becomes words, and reading it through the file
// system, the system's own list included.
#include "apoyo.h"
#include "servicios/lista_de_palabras.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace {

// One row of the table: nombre becomes the test's name, palabra is the input, and sencilla is what
// esPalabraSencilla must return for it.
struct CasoDePalabra {
    const char* nombre;
    QString palabra;
    bool sencilla;
};

// gtest calls this to print a parameter in failure messages, and printing the case's name replaces
// its default dump of the struct's raw bytes.
void PrintTo(const CasoDePalabra& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class PalabraSencilla : public ::testing::TestWithParam<CasoDePalabra> {};

// The table pins the rule down: three to nine lowercase letters a to z and nothing else. Accents,
// ñ, ü, capitals, apostrophes, hyphens, spaces, digits, fullwidth letters and the empty string are
// all refused, and streaming the word names it when a row fails.
TEST_P(PalabraSencilla, SoloDeTresANueveLetrasDeLaAALaZ) {
    EXPECT_EQ(esPalabraSencilla(GetParam().palabra), GetParam().sencilla) << GetParam().palabra.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tabla, PalabraSencilla,
                         ::testing::Values(CasoDePalabra{"comun", QStringLiteral("casa"), true},
                                           CasoDePalabra{"tresLetras", QStringLiteral("mar"), true},
                                           CasoDePalabra{"nueveLetras", QStringLiteral("abandonar"), true},
                                           CasoDePalabra{"dosLetras", QStringLiteral("ab"), false},
                                           CasoDePalabra{"diezLetras", QStringLiteral("abanderado"), false},
                                           CasoDePalabra{"vacia", QString(), false},
                                           CasoDePalabra{"tilde", QStringLiteral("árbol"), false},
                                           CasoDePalabra{"enie", QStringLiteral("niño"), false},
                                           CasoDePalabra{"dieresis", QStringLiteral("pingüino"), false},
                                           CasoDePalabra{"nombrePropio", QStringLiteral("Madrid"), false},
                                           CasoDePalabra{"mayusculas", QStringLiteral("ONU"), false},
                                           CasoDePalabra{"apostrofo", QStringLiteral("o'clock"), false},
                                           CasoDePalabra{"guion", QStringLiteral("ex-novio"), false},
                                           CasoDePalabra{"espacio", QStringLiteral("casa "), false},
                                           CasoDePalabra{"digito", QStringLiteral("casa2"), false},
                                           CasoDePalabra{"letraDeAncho", QStringLiteral("ｃａｓａ"), false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Lines end at \n and a trailing \r is dropped, so "mesa\r" counts as "mesa". "árbol", the empty
// line, "Madrid" and "ab" break the rule, and the second "casa" repeats one already kept, which
// leaves mesa, casa, silla and perro in first-seen order; the last one needs no newline.
TEST(ListaDePalabras, CadaPalabraSencillaUnaVezEnSuOrden) {
    const QByteArray contenido = QStringLiteral("mesa\r\ncasa\nárbol\n\nMadrid\ncasa\nsilla\r\nab\nperro").toUtf8();
    EXPECT_EQ(palabrasSencillas(contenido), QStringList({QStringLiteral("mesa"), QStringLiteral("casa"),
                                                         QStringLiteral("silla"), QStringLiteral("perro")}));
    // No content gives an empty list, not an error.
    EXPECT_TRUE(palabrasSencillas(QByteArray()).isEmpty());
}

// One SistemaDeArchivosConFallos serves every step, so its call count and any failure set on it
// carry over to the steps that follow.
TEST(ListaDePalabras, SeLeePorElSistemaDeArchivosYSinPalabrasNoHayLista) {
    const DirectorioDeTrabajo directorio;
    const QString ruta = directorio.ruta() + QStringLiteral("/lista");
    SistemaDeArchivosConFallos sistema;

    escribirArchivo(ruta, QByteArrayLiteral("uno\ndos\ntres\n"));
    EXPECT_EQ(leerListaDePalabras(sistema, ruta),
              QStringList({QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}));
    // The file is read through the given system, in a single read.
    EXPECT_EQ(sistema.llamadas(SistemaDeArchivosConFallos::Llamada::leer), 1);

    // Capturing starts after the good read, so only the three failures below can write the tagged
    // lines counted at the end.
    CapturaDeRegistro registro;
    escribirArchivo(ruta, QStringLiteral("Ávila\nél\n").toUtf8());
    // Both lines fail the rule, through a capital and accents, and a file without one plain word
    // gives no list at all.
    EXPECT_EQ(leerListaDePalabras(sistema, ruta), std::nullopt);
    EXPECT_EQ(leerListaDePalabras(sistema, ruta + QStringLiteral(".no")), std::nullopt);
    escribirArchivo(ruta, QByteArrayLiteral("uno\n"));
    // With reads made to fail with EIO, a file that holds a plain word still gives no list.
    sistema.fallar(SistemaDeArchivosConFallos::Llamada::leer, EIO);
    EXPECT_EQ(leerListaDePalabras(sistema, ruta), std::nullopt);
    if (registro::activo) {
        EXPECT_EQ(registro.lineas().filter(QStringLiteral("[3318470952] ")).size(), 3)
            << registro.lineas().join(u'|').toStdString();
    }
}

// The list of Debian's package wspanish, which scripts/setup.sh installs.
TEST(ListaDePalabras, LaDelSistemaTieneDecenasDeMilesDePalabrasSencillas) {
    // Called without a path, it reads rutaDeListaDePalabras through the real file system, as the
    // assertion's message shows.
    const std::optional<QStringList> palabras = leerListaDePalabras(*SistemaDeArchivos::real());
    ASSERT_TRUE(palabras.has_value()) << "missing " << rutaDeListaDePalabras.toStdString();
    EXPECT_GT(palabras->size(), 40000);
    // Every word read must pass esPalabraSencilla, and "ábaco" must be absent because of its
    // accent.
    for (const QString& palabra : *palabras)
        ASSERT_TRUE(esPalabraSencilla(palabra)) << palabra.toStdString();
    EXPECT_TRUE(palabras->contains(QStringLiteral("casa")));
    EXPECT_FALSE(palabras->contains(QStringLiteral("ábaco")));
}

} // namespace
