// The reinforced file format: its exact header, the derivation's input, authentication of every
// byte, the refusal of headers it does not read, and interchange with an independent implementation.
#include "apoyo.h"

#include "base/fallo.h"
#include "base/memoria.h"
#include "servicios/cifrado.h"
#include "servicios/cifrado_reforzado.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Small parameters keep each derivation in the milliseconds.
constexpr reforzado::Parametros rapidos{1, 8192};
// Sixteen bytes of JSON, so a file made from it is 59 header bytes, 16 of ciphertext and a 16-byte
// tag, 91 bytes in all; the positions altered further down are chosen against that layout.
const QByteArray documento = QByteArrayLiteral(R"({"elementos":[]})");

// Builds the Clave from the bytes that cifrado::bytesDeClave gives for the text, which come
// trimmed as the trimming test shows. The byte copy goes to memoria::borrar only after the Clave
// has been made from it.
reforzado::Clave clave(const QString& texto, const reforzado::Derivacion& derivacion) {
    QByteArray utf8 = cifrado::bytesDeClave(texto);
    reforzado::Clave resultado(utf8, derivacion);
    memoria::borrar(utf8);
    return resultado;
}

// Reads four bytes as a little-endian number: the loop starts at the highest address and shifts
// each lower byte in below it, so the bytes 02 00 00 00 at the pass count give 2.
quint32 leer32(const QByteArray& datos, int desde) {
    quint32 valor = 0;
    for (int i = 3; i >= 0; --i)
        valor = valor << 8 | static_cast<unsigned char>(datos[desde + i]);
    return valor;
}

// Returns the type of the Fallo that descifrar throws. A decryption that succeeds returns general,
// which no case expects, so it shows up as a mismatch.
Fallo::Tipo falloAlDescifrar(const reforzado::Clave& k, const QByteArray& archivo) {
    try {
        reforzado::descifrar(k, archivo);
    } catch (const Fallo& f) {
        return f.tipo();
    }
    return Fallo::Tipo::general;
}

// Pins the header byte by byte: 8 magic bytes, a derivation byte at 8, the passes at 9 and the
// memory in KiB at 13 (both little-endian), the parallelism at 17, the 16-byte salt at 18, a
// cipher byte at 34 and a 24-byte nonce at 35, so the ciphertext starts at 59. Passes 2 and memory
// 9000 differ from the defaults, so two swapped fields would show.
TEST(CifradoReforzado, CabeceraExactaYNonceNuevoEnCadaCifrado) {
    const reforzado::Derivacion derivacion = reforzado::derivacionNueva({2, 9000});
    const reforzado::Clave k = clave(QStringLiteral("clave"), derivacion);
    const QByteArray a = reforzado::cifrar(k, documento);
    const QByteArray b = reforzado::cifrar(k, documento);

    ASSERT_EQ(a.size(), 59 + documento.size() + 16);
    EXPECT_EQ(a.left(8), QByteArray::fromHex("894E5256320D0A1A"));
    EXPECT_EQ(a[8], '\1');
    EXPECT_EQ(leer32(a, 9), 2u);
    EXPECT_EQ(leer32(a, 13), 9000u);
    EXPECT_EQ(a[17], '\1');
    EXPECT_EQ(a.mid(18, 16), derivacion.sal);
    EXPECT_EQ(a[34], '\1');
    EXPECT_TRUE(reforzado::esReforzado(a));
    // The same key and derivation give the same 35 leading bytes. Only the nonce, drawn anew on
    // each call, and with it the ciphertext, differ.
    EXPECT_EQ(a.left(35), b.left(35));
    EXPECT_NE(a.mid(35, 24), b.mid(35, 24));
    EXPECT_NE(a.mid(59), b.mid(59));
    EXPECT_EQ(reforzado::descifrar(k, a), documento);
    EXPECT_EQ(reforzado::descifrar(k, b), documento);
    // Each fresh derivation draws its own salt. The form without arguments uses 3 passes and 65536
    // KiB, the values the formato command reports.
    EXPECT_NE(reforzado::derivacionNueva().sal, reforzado::derivacionNueva().sal);
    EXPECT_EQ(reforzado::derivacionNueva().parametros.pasadas, 3u);
    EXPECT_EQ(reforzado::derivacionNueva().parametros.memoriaKiB, 65536u);
}

// The key bytes lose leading and trailing whitespace, tab and ideographic space included, but keep
// inner spaces, and they are not cut at 48 characters: 48 x's followed by different letters still
// give different keys. A new salt, or the same salt with 2 passes instead of 1, also gives another
// key.
TEST(CifradoReforzado, LaClaveSeRecortaPeroNoSeCorta) {
    const reforzado::Derivacion d = reforzado::derivacionNueva(rapidos);
    const QString larga = QString(48, QLatin1Char('x'));
    EXPECT_TRUE(clave(QStringLiteral(" \t clave\u3000"), d).igual(clave(QStringLiteral("clave"), d)));
    EXPECT_FALSE(clave(QStringLiteral("cla ve"), d).igual(clave(QStringLiteral("clave"), d)));
    EXPECT_FALSE(clave(larga + QStringLiteral("a"), d).igual(clave(larga + QStringLiteral("b"), d)));
    EXPECT_FALSE(
        clave(QStringLiteral("clave"), d).igual(clave(QStringLiteral("clave"), reforzado::derivacionNueva(rapidos))));
    EXPECT_FALSE(clave(QStringLiteral("clave"), d).igual(clave(QStringLiteral("clave"), {{2, 8192}, d.sal})));
    EXPECT_EQ(falloAlDescifrar(clave(QStringLiteral("otra"), d),
                               reforzado::cifrar(clave(QStringLiteral("clave"), d), documento)),
              Fallo::Tipo::claveIncorrecta);
}

// One way to spoil a freshly encrypted file. nombre labels the case and becomes the test's name,
// aplicar edits the bytes in place, and fallo is the type that descifrar must throw.
struct Alteracion {
    const char* nombre;
    std::function<void(QByteArray&)> aplicar;
    Fallo::Tipo fallo;
};

// googletest prints a parameter through this overload, found by argument-dependent lookup, so a
// failure names the case instead of dumping the struct with its std::function.
void PrintTo(const Alteracion& a, std::ostream* salida) {
    *salida << a.nombre;
}

class ArchivoReforzadoAlterado : public testing::TestWithParam<Alteracion> {};

// Every byte counts: a change anywhere is a wrong password, and a header this version does not read
// is refused with its own text, before any derivation.
TEST_P(ArchivoReforzadoAlterado, SeRechaza) {
    const reforzado::Clave k = clave(QStringLiteral("clave"), reforzado::derivacionNueva(rapidos));
    QByteArray archivo = reforzado::cifrar(k, documento);
    GetParam().aplicar(archivo);
    // Every alteration keeps the file recognised as reinforced, even one cut down to its 8 magic
    // bytes, so what is measured is how descifrar reacts to a reinforced file.
    ASSERT_TRUE(reforzado::esReforzado(archivo));
    EXPECT_EQ(falloAlDescifrar(k, archivo), GetParam().fallo);
    // For format refusals the header alone must already be refused, with the fixed text.
    if (GetParam().fallo == Fallo::Tipo::formato) {
        try {
            reforzado::leerCabecera(archivo);
            ADD_FAILURE() << "header accepted";
        } catch (const Fallo& f) {
            EXPECT_EQ(
                f.texto(),
                QStringLiteral("[7310582946] La base de datos usa un cifrado que esta versión de Norvalia no admite."));
        }
    }
}

// Writes a value little-endian, the order leer32 reads: 8191 becomes FF 1F 00 00.
void poner32(QByteArray& datos, int desde, quint32 valor) {
    for (int i = 0; i < 4; ++i)
        datos[desde + i] = static_cast<char>(valor >> (8 * i));
}

// Flips the lowest bit of one byte. A negative position counts from the end, so -1 is the last
// byte of the tag.
const auto invertir = [](int posicion) {
    return [posicion](QByteArray& a) { a[posicion < 0 ? a.size() + posicion : posicion] ^= 0x01; };
};

// Positions 20, 40 and 60 fall in the salt (18 to 33), the nonce (35 to 58) and the ciphertext
// (from 59). Two passes stay inside the accepted 1 to 16, so the header is read and only the key
// differs. Cutting to 74 bytes leaves 15 after the header, one short of a tag. Passes outside 1 to
// 16, memory outside 8192 to 1048576 KiB, a parallelism other than 1, and unknown derivation or
// cipher bytes are refused as format.
INSTANTIATE_TEST_SUITE_P(
    Casos, ArchivoReforzadoAlterado,
    testing::Values(
        Alteracion{"sal", invertir(20), Fallo::Tipo::claveIncorrecta},
        Alteracion{"nonce", invertir(40), Fallo::Tipo::claveIncorrecta},
        Alteracion{"texto", invertir(60), Fallo::Tipo::claveIncorrecta},
        Alteracion{"etiqueta", invertir(-1), Fallo::Tipo::claveIncorrecta},
        Alteracion{"pasadas", [](QByteArray& a) { poner32(a, 9, 2); }, Fallo::Tipo::claveIncorrecta},
        Alteracion{"recortado", [](QByteArray& a) { a.chop(1); }, Fallo::Tipo::claveIncorrecta},
        Alteracion{"sin etiqueta", [](QByteArray& a) { a.truncate(59 + 15); }, Fallo::Tipo::claveIncorrecta},
        Alteracion{"solo la magia", [](QByteArray& a) { a.truncate(8); }, Fallo::Tipo::claveIncorrecta},
        Alteracion{"con un byte de mas", [](QByteArray& a) { a.append('\0'); }, Fallo::Tipo::claveIncorrecta},
        Alteracion{"derivacion desconocida", [](QByteArray& a) { a[8] = 2; }, Fallo::Tipo::formato},
        Alteracion{"cifrado desconocido", [](QByteArray& a) { a[34] = 0; }, Fallo::Tipo::formato},
        Alteracion{"paralelismo 2", [](QByteArray& a) { a[17] = 2; }, Fallo::Tipo::formato},
        Alteracion{"0 pasadas", [](QByteArray& a) { poner32(a, 9, 0); }, Fallo::Tipo::formato},
        Alteracion{"17 pasadas", [](QByteArray& a) { poner32(a, 9, 17); }, Fallo::Tipo::formato},
        Alteracion{"memoria por debajo", [](QByteArray& a) { poner32(a, 13, 8191); }, Fallo::Tipo::formato},
        Alteracion{"memoria por encima", [](QByteArray& a) { poner32(a, 13, 1048577); }, Fallo::Tipo::formato},
        Alteracion{"memoria enorme", [](QByteArray& a) { poner32(a, 13, 0xFFFFFFFF); }, Fallo::Tipo::formato}),
    [](const testing::TestParamInfo<Alteracion>& info) {
        // googletest names may hold only letters, digits and underscores, so each space in a
        // case's name becomes an underscore, as in con_un_byte_de_mas.
        QString nombre = QString::fromUtf8(info.param.nombre);
        nombre.replace(QLatin1Char(' '), QLatin1Char('_'));
        return nombre.toStdString();
    });

// Both ends of the pass range round-trip at the lowest memory. The top memory value, 1048576 KiB,
// is only read from a header, so no derivation with that much memory runs.
TEST(CifradoReforzado, LosLimitesDeLosParametrosSeAdmiten) {
    for (const reforzado::Parametros p : {reforzado::Parametros{1, 8192}, reforzado::Parametros{16, 8192}}) {
        const reforzado::Clave k = clave(QStringLiteral("clave"), reforzado::derivacionNueva(p));
        EXPECT_EQ(reforzado::descifrar(k, reforzado::cifrar(k, documento)), documento);
    }
    QByteArray mayor =
        reforzado::cifrar(clave(QStringLiteral("clave"), reforzado::derivacionNueva(rapidos)), documento);
    poner32(mayor, 13, 1048576);
    EXPECT_EQ(reforzado::leerCabecera(mayor).parametros.memoriaKiB, 1048576u);
}

// A file made by an independent implementation (tests/muestras/reforzado.py, on PyNaCl) opens.
TEST(CifradoReforzado, AbreElArchivoHechoConPyNaCl) {
    const QString datos = QStringLiteral(NORVALIA_DATOS_PRUEBA);
    const QString texto = QString::fromUtf8(leerArchivo(datos + QStringLiteral("/reforzado_pynacl.clave")));
    const QByteArray archivo = leerArchivo(datos + QStringLiteral("/reforzado_pynacl.nrvbd"));
    // The derivation comes from the file's own header, so the salt and parameters are the ones the
    // other implementation chose: 2 passes and 16384 KiB.
    const reforzado::Derivacion derivacion = reforzado::leerCabecera(archivo);
    EXPECT_EQ(derivacion.parametros.pasadas, 2u);
    EXPECT_EQ(derivacion.parametros.memoriaKiB, 16384u);
    EXPECT_EQ(reforzado::descifrar(clave(texto, derivacion), archivo),
              leerArchivo(datos + QStringLiteral("/reforzado_pynacl.json")));
    // Trimming first makes chopped(1) drop the password's own last character rather than a line
    // break at the end of the file, so the key differs by one character.
    EXPECT_EQ(falloAlDescifrar(clave(texto.trimmed().chopped(1), derivacion), archivo), Fallo::Tipo::claveIncorrecta);
}

// And a file this program writes opens there.
TEST(CifradoReforzado, PyNaClAbreElArchivoEscritoAqui) {
    const QString python = QStringLiteral(NORVALIA_PYTHON3);
    if (python.isEmpty() ||
        QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import nacl.bindings")}) != 0)
        GTEST_SKIP() << "python3-nacl is not installed";
    // Leading and trailing spaces, multibyte characters and a length past 48 bytes require the
    // other side to trim and then keep the whole password, as bytesDeClave does.
    const QString texto = QStringLiteral("  ñandú: una clave de más de cuarenta y ocho bytes, con 🐧 ");
    const QByteArray claro = QStringLiteral(R"({"elementos":[{"tipo":"entrada","titulo":"ñ"}]})").toUtf8();
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("principal.nrvbd"));
    // 8192 KiB is the lowest memory the header accepts, which keeps the script's derivation short.
    escribirArchivo(ruta, reforzado::cifrar(clave(texto, reforzado::derivacionNueva({2, 8192})), claro));

    QProcess proceso;
    proceso.start(python,
                  {QStringLiteral(NORVALIA_DATOS_PRUEBA "/reforzado.py"), QStringLiteral("descifrar"), texto, ruta});
    // waitForFinished returns false after 60 s, so a hung script fails here instead of blocking
    // the run.
    ASSERT_TRUE(proceso.waitForFinished(60000));
    EXPECT_EQ(proceso.exitCode(), 0) << proceso.readAllStandardError().toStdString();
    EXPECT_EQ(proceso.readAllStandardOutput(), claro);

    // The same QProcess runs the script again after the first run has finished. A wrong password
    // must make the script exit with 1.
    proceso.start(python, {QStringLiteral(NORVALIA_DATOS_PRUEBA "/reforzado.py"), QStringLiteral("descifrar"),
                           QStringLiteral("otra"), ruta});
    ASSERT_TRUE(proceso.waitForFinished(60000));
    EXPECT_EQ(proceso.exitCode(), 1);
}

} // namespace
