/*
 * Tests the compatible cipher and the wiping of secrets around it. The AES-256-CTR keystream is
 * checked against fixed vectors and against an OpenSSL ECB reference that advances its own
 * counter. The password is turned into a key and an IV by trimming it, taking its UTF-8 bytes,
 * padding with zeros and keeping at most 48 bytes. Padding lengths and decryption failures are
 * checked too. The wipe tests depend on AddressSanitizer's free hook and are skipped without it;
 * those that set the shared master password clear it again.
 */
#include "apoyo.h"
#include "base/fallo.h"
#include "base/memoria.h"
#include "basededatos.h"
#include "estado.h"
#include "servicios/cifrado.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

// Independent reference: the AES-256 block function (ECB) applied to a counter that this test
// increments itself, as a 128-bit big-endian number.
QByteArray ctrDeReferencia(const QByteArray& clave, QByteArray contador, const QByteArray& datos) {
    // The reference uses only OpenSSL, not cifrado, so a fault shared by cifrado's cipher and its
    // own counter logic cannot make both sides agree.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr,
                                 reinterpret_cast<const unsigned char*>(clave.constData()), nullptr),
              1);
    // With padding off, each 16-byte counter block yields exactly 16 bytes of keystream and
    // nothing is held back for a final block.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    QByteArray salida = datos;
    for (qsizetype i = 0; i < datos.size(); i += 16) {
        unsigned char flujo[16];
        int n = 0;
        EVP_EncryptUpdate(ctx, flujo, &n, reinterpret_cast<const unsigned char*>(contador.constData()), 16);
        // A final partial block XORs only the bytes that remain and discards the rest of its
        // keystream.
        for (int j = 0; j < 16 && i + j < datos.size(); ++j)
            salida[i + j] = static_cast<char>(salida[i + j] ^ flujo[j]);
        // The counter is incremented as a big-endian number: add 1 to the last byte and keep
        // carrying leftwards while a byte wraps to zero. For example, …00ff becomes …0100, and all
        // ff becomes all zero.
        for (int j = 15; j >= 0; --j) {
            contador[j] = static_cast<char>(static_cast<unsigned char>(contador[j]) + 1);
            if (contador[j] != 0)
                break;
        }
    }
    EVP_CIPHER_CTX_free(ctx);
    return salida;
}

// PKCS#7 padding: p runs from 1 to 16, so a length that is already a multiple of 16 gains a full
// block of 0x10. For example, the 3 bytes "a\xffb" gain 13 bytes of 0x0d.
QByteArray rellenar(QByteArray datos) {
    const int p = 16 - static_cast<int>(datos.size() % 16);
    datos.append(p, static_cast<char>(p));
    return datos;
}

} // namespace

// Four full blocks from the given starting counter, compared with fixed expected output rather
// than with the reference.
TEST(Cifrador, VectoresNistSp80038aAes256Ctr) {
    const QByteArray clave = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray contador = hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const QByteArray claro = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const QByteArray esperado = hex("601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
                                    "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6");
    QByteArray datos = claro;
    cifrado::Cifrador(clave, contador).aplicar(datos.data(), datos.size());
    EXPECT_EQ(datos.toHex(), esperado.toHex());
}

// The second block's counter wraps from all ff to all zero across all 16 bytes; only the reference
// shows which keystream that gives.
TEST(Cifrador, ContadorDe128BitsPasaDeTodoFFACero) {
    const QByteArray clave(32, '\x42');
    const QByteArray contador(16, '\xff');
    const QByteArray claro(16 * 4, 'a');
    QByteArray datos = claro;
    cifrado::Cifrador(clave, contador).aplicar(datos.data(), datos.size());
    EXPECT_EQ(datos.toHex(), ctrDeReferencia(clave, contador, claro).toHex());
}

// "contraseña maestra" is 19 UTF-8 bytes, so its IV is all zero. 5000 bytes plus 8 of padding make
// 313 blocks, so the last counter byte wraps once at block 256 and carries into byte 14.
TEST(Cifrar, MasDe256BloquesLlevaAcarreoAlPenultimoByte) {
    const QString clave = QStringLiteral("contraseña maestra");
    const QString texto(5000, QLatin1Char('x'));
    const auto kv = cifrado::claveYVector(clave);
    EXPECT_EQ(cifrado::cifrar(clave, texto).toHex(),
              ctrDeReferencia(kv.clave, kv.vector, rellenar(texto.toUtf8())).toHex());
    // A counter one block away from a carry in its last byte.
    QByteArray vector(16, '\0');
    vector[15] = '\xfe';
    const QByteArray claro(16 * 300, 'z');
    QByteArray datos = claro;
    // Here the counter starts at …00fe: block 2 uses …00ff and block 3 must carry to …0100.
    cifrado::Cifrador(kv.clave, vector).aplicar(datos.data(), datos.size());
    EXPECT_EQ(datos.toHex(), ctrDeReferencia(kv.clave, vector, claro).toHex());
}

// Each case gives a password with the 32-byte key and 16-byte IV it must produce.
struct CasoDeClave {
    const char* nombre;
    QString clave;
    QByteArray claveEsperada;
    QByteArray vectorEsperado;
};

// Lets gtest name a failing case by its label instead of dumping its bytes.
void PrintTo(const CasoDeClave& caso, std::ostream* os) {
    *os << caso.nombre;
}

class ClaveYVector : public ::testing::TestWithParam<CasoDeClave> {};

TEST_P(ClaveYVector, DeriveDeLaClaveRecortada) {
    const auto kv = cifrado::claveYVector(GetParam().clave);
    EXPECT_EQ(kv.clave.toHex(), GetParam().claveEsperada.toHex());
    EXPECT_EQ(kv.vector.toHex(), GetParam().vectorEsperado.toHex());
}

namespace {
// Appends zeros up to n bytes; callers only pass inputs shorter than n.
QByteArray relleno(QByteArray b, int n) {
    return b.append(QByteArray(n - b.size(), '\0'));
}
const QString treintaYUno = QString(31, QLatin1Char('a'));
} // namespace

// These cases cover trimming of the listed whitespace at both ends, and U+200B and U+180E, which
// are not trimmed. They also check that an interior space is kept and that an all-space password
// gives an all-zero key and IV. In treintaYTresBytes, 31 'a' plus ñ (c3 b1) is 33 bytes, so the
// key ends in c3 and the IV starts with b1.
INSTANTIATE_TEST_SUITE_P(
    Casos, ClaveYVector,
    ::testing::Values(
        CasoDeClave{"corta", QStringLiteral("abc"), relleno("abc", 32), QByteArray(16, '\0')},
        CasoDeClave{"espaciosAlrededor", QStringLiteral(" \t\n abc\r\u00a0\u3000\ufeff"), relleno("abc", 32),
                    QByteArray(16, '\0')},
        CasoDeClave{"todosLosEspaciosDeLaLista",
                    QStringLiteral("\u0009\u000a\u000b\u000c\u000d\u0020\u0085\u00a0\u1680\u2000\u2001\u2002\u2003"
                                   "\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeffx"
                                   "\u0009\u000a\u000b\u000c\u000d\u0020\u0085\u00a0\u1680\u2000\u2001\u2002\u2003"
                                   "\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff"),
                    relleno("x", 32), QByteArray(16, '\0')},
        CasoDeClave{"noEsEspacio", QStringLiteral("\u200bx\u180e"),
                    relleno(QStringLiteral("\u200bx\u180e").toUtf8(), 32), QByteArray(16, '\0')},
        CasoDeClave{"espacioInterior", QStringLiteral(" a b "), relleno("a b", 32), QByteArray(16, '\0')},
        CasoDeClave{"vacia", QStringLiteral("   "), QByteArray(32, '\0'), QByteArray(16, '\0')},
        CasoDeClave{"treintaYTresBytes", treintaYUno + QStringLiteral("ñ"), treintaYUno.toUtf8() + "\xc3",
                    relleno("\xb1", 16)},
        CasoDeClave{"cortadaEn48", QString(60, QLatin1Char('k')), QByteArray(32, 'k'), QByteArray(16, 'k')}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Only the first 48 bytes count, so two passwords that differ only after that derive the same key
// and IV.
TEST(ClaveYVector, CoincidenEnLos48PrimerosBytes) {
    const QString base(48, QLatin1Char('m'));
    const auto a = cifrado::claveYVector(base + QStringLiteral("uno"));
    const auto b = cifrado::claveYVector(base + QStringLiteral("otro distinto"));
    EXPECT_EQ(a.clave, b.clave);
    EXPECT_EQ(a.vector, b.vector);
}

class Longitudes : public ::testing::TestWithParam<std::pair<int, int>> {};

// The ciphertext is always the plaintext length rounded up past the next multiple of 16: 15 gives
// 16, while 16 gives 32.
TEST_P(Longitudes, RellenoPkcs7DaUnBloqueMas) {
    const auto [claro, cifradoEsperado] = GetParam();
    const QString texto(claro, QLatin1Char('q'));
    const QByteArray c = cifrado::cifrar(QStringLiteral("clave"), texto);
    EXPECT_EQ(c.size(), cifradoEsperado);
    EXPECT_EQ(cifrado::descifrar(QStringLiteral("clave"), c), texto);
}

INSTANTIATE_TEST_SUITE_P(Casos, Longitudes,
                         ::testing::Values(std::pair{0, 16}, std::pair{15, 16}, std::pair{16, 32}, std::pair{47, 48},
                                           std::pair{48, 64}));

// Trimming applies on decryption too, so a password with surrounding blanks opens what the bare
// password encrypted.
TEST(Descifrar, IdaYVueltaConTextoNoAscii) {
    const QString texto = QStringLiteral("ñandú 🐧 日本語 \"comillas\"\n");
    EXPECT_EQ(cifrado::descifrar(QStringLiteral("  mi clave\t"), cifrado::cifrar(QStringLiteral("mi clave"), texto)),
              texto);
}

// Empty input and lengths that are not a multiple of 16 fail as a length error. Their text does
// not say "no válida", so they are not reported as a wrong password.
TEST(Descifrar, ErrorDeLongitudDistintoDelDeRelleno) {
    const QByteArray c = cifrado::cifrar(QStringLiteral("clave"), QStringLiteral("{\"elementos\":[]}"));
    for (const QByteArray& datos : {QByteArray(), c.left(31), c.left(1)}) {
        try {
            (void)cifrado::descifrar(QStringLiteral("clave"), datos);
            ADD_FAILURE() << "sin error para " << datos.size() << " bytes";
        } catch (const Fallo& f) {
            EXPECT_EQ(f.tipo(), Fallo::Tipo::longitud);
            EXPECT_FALSE(f.texto().contains(QStringLiteral("no válida")));
        }
    }
}

TEST(Descifrar, ClaveIncorrectaFallaEnElRelleno) {
    const QByteArray c = cifrado::cifrar(QStringLiteral("correcta"), QStringLiteral("{\"elementos\":[]}"));
    try {
        (void)cifrado::descifrar(QStringLiteral("incorrecta"), c);
        FAIL();
    } catch (const Fallo& f) {
        EXPECT_EQ(f.tipo(), Fallo::Tipo::relleno);
    }
}

// The ciphertext is built with the reference so that the invalid UTF-8 byte 0xff reaches
// descifrar; it comes back as U+FFFD.
TEST(Descifrar, Utf8MalFormadoSeReemplaza) {
    const QString clave = QStringLiteral("clave");
    const auto kv = cifrado::claveYVector(clave);
    const QByteArray c = ctrDeReferencia(kv.clave, kv.vector,
                                         rellenar(QByteArray("a\xff"
                                                             "b")));
    EXPECT_EQ(cifrado::descifrar(clave, c), QStringLiteral("a\ufffdb"));
}

// Wiping: no heap block freed during an encryption and a decryption may still hold the password, the
// key, the IV or the plaintext. Watched through AddressSanitizer's free hook, which sees every block
// just before it is freed; without AddressSanitizer the test is skipped.
TEST(Borrado, NadaLiberadoGuardaLaClaveNiElTextoEnClaro) {
    if (!VigilanciaDeLiberaciones::disponible())
        GTEST_SKIP() << "needs AddressSanitizer's free hook";
    // 48 bytes: the first 32 are the key, the rest the IV.
    const QString clave = QStringLiteral("CLAVE-canario-0123456789abcdef..IV-canario-98765");
    const QString texto = QStringLiteral("{\"elementos\":[\"EN-CLARO-canario-secreto\"]}");
    // Any freed block that contains one of these substrings is counted. They cover the key half,
    // the IV half and the plaintext of the password and text above.
    VigilanciaDeLiberaciones vigilancia({"CLAVE-canario-0123456789", "IV-canario-98765", "EN-CLARO-canario"});
    {
        const QByteArray datos = cifrado::cifrar(clave, texto);
        QString descifrado = cifrado::descifrar(clave, datos);
        EXPECT_EQ(descifrado, texto);
        // Wiped before the scope ends, so its buffer is not freed while still holding the
        // plaintext.
        memoria::borrar(descifrado);
    }
    // terminar returns the number of freed blocks in which a watched substring was found; zero
    // means none leaked.
    EXPECT_EQ(vigilancia.terminar(), 0);
}

// The same for a save of an entry and a load of the file it wrote: the serialised text, its JSON
// escaping, the decrypted text and the parsed tree all go without leaving the secrets behind. The
// loaded records themselves hold them until the document goes, after the watch.
TEST(Borrado, NadaLiberadoAlGuardarYCargarGuardaElTextoEnClaro) {
    if (!VigilanciaDeLiberaciones::disponible())
        GTEST_SKIP() << "needs AddressSanitizer's free hook";
    const DirectorioDeTrabajo dir;
    const QString ruta = dir.datos(QStringLiteral("principal.nrvbd"));
    const QString iconos = QStringLiteral("/tmp/icn");
    // claveMaestra is the shared password that BaseDeDatos encrypts with. An empty vault is saved
    // first so there is a file for the loads that follow.
    claveMaestra() = QStringLiteral("CLAVE-canario-0123456789abcdef..IV-canario-98765");
    BaseDeDatos(ruta).guardarEnDisco();
    BaseDeDatos bd(ruta);
    bd.inicializar(iconos);
    auto e = std::make_shared<Entrada>(iconos);
    e->clave = QStringLiteral("EN-CLARO-canario-clave");
    e->notas = QStringLiteral("EN-CLARO-canario-notas \"con\" escapes\n\u0001 y ñ");
    // The watch starts only after setup, so only the save and the reload are examined.
    VigilanciaDeLiberaciones vigilancia({"CLAVE-canario-0123456789", "IV-canario-98765", "EN-CLARO-canario"});
    bd.guardarEntrada(iconos, e);
    BaseDeDatos leida(ruta);
    leida.inicializar(iconos);
    ASSERT_EQ(leida.elementos().size(), 1u);
    EXPECT_EQ(leida.elementos()[0]->entrada->notas, e->notas);
    EXPECT_EQ(vigilancia.terminar(), 0);
}

// Closing the document wipes every text of its records, groups included, before they are freed.
TEST(Borrado, CerrarBorraCadaTextoDeEntradasYGrupos) {
    if (!VigilanciaDeLiberaciones::disponible())
        GTEST_SKIP() << "needs AddressSanitizer's free hook";
    const DirectorioDeTrabajo dir;
    const QString ruta = dir.datos(QStringLiteral("principal.nrvbd"));
    claveMaestra() = QStringLiteral("clave");
    // Every text field of one entry and one group carries a "canario-" marker, so any field left
    // unwiped is counted.
    escribirArchivo(ruta, cifrado::cifrar(claveMaestra(), QStringLiteral(R"({"elementos":[{"tipo":"entrada","entrada":{
"identificador":"canario-i","grupo":"canario-g","titulo":"canario-t","nombreDeUsuario":"canario-u",
"clave":"canario-c","correoElectronico":"canario-e","url":"canario-l","notas":"canario-n"},"grupoDeEntradas":null},
{"tipo":"grupoDeEntradas","entrada":null,"grupoDeEntradas":{"identificador":"canario-j","titulo":"canario-k"}}]})")));
    BaseDeDatos bd(ruta);
    bd.inicializar(QStringLiteral("/tmp/icn"));
    ASSERT_EQ(bd.elementos().size(), 2u);
    // Started after loading, so only what cerrar frees is inspected.
    VigilanciaDeLiberaciones vigilancia({"canario-"});
    bd.cerrar();
    EXPECT_EQ(vigilancia.terminar(), 0);
    // Clears the shared password so later tests do not inherit it.
    borrarClaveMaestra();
}

// A failed unlock wipes what was typed, often another site's password, out of the holder: the buffer
// is wiped before the next password takes its place.
TEST(Borrado, UnIntentoFallidoNoQuedaEnElPortador) {
    if (!VigilanciaDeLiberaciones::disponible())
        GTEST_SKIP() << "needs AddressSanitizer's free hook";
    const DirectorioDeTrabajo dir;
    // Built on the real file system so the file on disk is encrypted under "la buena".
    EstadoGeneral(SistemaDeArchivos::real()).crearBaseDeDatosPrincipal(QStringLiteral("la buena"));
    borrarClaveMaestra();
    EstadoGeneral estado;
    VigilanciaDeLiberaciones vigilancia({"INTENTO-canario"});
    QString intento = QStringLiteral("INTENTO-canario-de-otro-sitio");
    // The attempt's buffer is moved into the call; after the failure the shared password stays
    // empty.
    EXPECT_EQ(estado.abrirBaseDeDatos(std::move(intento)), QStringLiteral("Contraseña no válida"));
    EXPECT_TRUE(claveMaestra().isEmpty());
    EXPECT_EQ(estado.abrirBaseDeDatos(QStringLiteral("la buena")), std::nullopt);
    EXPECT_EQ(vigilancia.terminar(), 0);
    borrarClaveMaestra();
}
