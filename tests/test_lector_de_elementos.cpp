// The load's fast path against the general one: for every text, in pieces of any size, the reader
// either gives the same elements as the full parse or gives up; and it never gives up on what the
// store writes. Plus the piecewise decryption it is fed by, and the wiping of what it read.
#include "apoyo.h"
#include "base/fallo.h"
#include "basededatos.h"
#include "lector_de_elementos.h"
#include "servicios/cifrado.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

const QString iconos = QStringLiteral("/tmp/icn");

using Elementos = std::vector<std::unique_ptr<Elemento>>;

// Reads the ciphertext "datos" a piece at a time, in place, as the load reads its file.
cifrado::LectorDeCifrado lectorDe(const QByteArray& datos) {
    return [&datos](qint64 desde, qsizetype cuantos, QByteArray& trozo) {
        trozo.resize(cuantos);
        std::copy_n(datos.constData() + desde, cuantos, trozo.data());
    };
}

// The elements by the fast path, fed "texto" in pieces of "trozo" bytes; nothing when it gives up.
std::optional<Elementos> leerPorTrozos(const QByteArray& texto, qsizetype trozo) {
    LectorDeElementos lector(iconos);
    for (qsizetype inicio = 0; inicio < texto.size(); inicio += trozo) {
        const qsizetype n = std::min(trozo, texto.size() - inicio);
        if (!lector.leer({texto.constData() + inicio, static_cast<std::size_t>(n)}))
            break;
    }
    return lector.terminar();
}

// The general path's result as text: the document written back, or the failure's kind and text.
QByteArray porLaViaGeneral(const QByteArray& texto) {
    try {
        return BaseDeDatos::serializarElementos(BaseDeDatos::leerElementos(iconos, json::Documento(texto).raiz()), 0);
    } catch (const Fallo& f) {
        return "Fallo " + QByteArray::number(static_cast<int>(f.tipo())) + ' ' + f.texto().toUtf8();
    }
}

std::shared_ptr<Entrada> entrada(const QString& titulo, const QString& notas) {
    auto e = std::make_shared<Entrada>(iconos);
    e->titulo = titulo;
    e->grupo = QStringLiteral("Trabajo");
    e->nombreDeUsuario = QStringLiteral("ana@127.0.0.1");
    e->clave = QStringLiteral("c\"l\\a/v\u00e9");
    e->url = QStringLiteral("http://127.0.0.1:9/");
    e->notas = notas;
    return e;
}

// What the store writes: entries with escapes, control characters, accents and a four-byte
// character, an entry with empty texts, and a group.
QByteArray comoLoEscribeElAlmacen() {
    Elementos elementos;
    elementos.push_back(
        std::make_unique<Elemento>(entrada(QStringLiteral("¿Qué?"), QStringLiteral("a\nb\t\u0001 → 😀"))));
    elementos.push_back(std::make_unique<Elemento>(std::make_shared<Entrada>(iconos)));
    auto grupo = std::make_unique<GrupoDeEntradas>();
    grupo->identificador = QStringLiteral("g1");
    grupo->titulo = QStringLiteral("Grupo ñ");
    elementos.push_back(std::make_unique<Elemento>(std::move(grupo)));
    for (int i = 0; i < 3; ++i)
        elementos.push_back(std::make_unique<Elemento>(entrada(QString(200, QChar(u'x')), QString(90, QChar(u'é')))));
    return BaseDeDatos::serializarElementos(elementos, 0);
}

const QByteArray campos = R"("identificador":"i","grupo":"g","titulo":"t","nombreDeUsuario":"u",)"
                          R"("clave":"c","correoElectronico":"e","url":"l","notas":"n")";

QByteArray conEntrada(const QByteArray& registro, const QByteArray& resto = R"(,"grupoDeEntradas":null)") {
    return R"({"elementos":[{"tipo":"entrada","entrada":{)" + registro + "}" + resto + "}]}";
}

struct Caso {
    const char* nombre;
    QByteArray texto;
    bool rapido; // whether the fast path takes it
};

std::vector<Caso> casos() {
    return {
        {"delAlmacen", comoLoEscribeElAlmacen(), true},
        {"vacio", R"({"elementos":[]})", true},
        {"camposEnOtroOrden",
         R"({"elementos":[{"tipo":"entrada","grupoDeEntradas":null,"entrada":{"notas":"n","url":"l",)"
         R"("correoElectronico":"e","clave":"c","nombreDeUsuario":"u","titulo":"t","grupo":"g","identificador":"i"}}]})",
         true},
        {"conEspacios", " {\n \"elementos\" : [ ] }\n", true},
        {"sinElOtroRegistro", conEntrada(campos, ""), true},
        {"tipoDetrasDelRegistro",
         R"({"elementos":[{"entrada":{)" + campos + R"(},"tipo":"entrada","grupoDeEntradas":null}]})", false},
        {"campoDeMas", conEntrada(campos + R"(,"otro":"x")"), false},
        {"campoQueFalta", conEntrada(R"("identificador":"i","titulo":"t")"), false},
        {"campoRepetido", conEntrada(campos + R"(,"titulo":"otra")"), false},
        {"campoNumerico", conEntrada(campos + R"(,"titulo":1)"), false},
        {"campoNulo", conEntrada(R"("identificador":null)"), false},
        {"registroNulo", R"({"elementos":[{"tipo":"entrada","entrada":null,"grupoDeEntradas":null}]})", false},
        {"otroRegistroNoNulo", conEntrada(campos, R"(,"grupoDeEntradas":{"identificador":"g","titulo":"t"})"), false},
        {"tipoDesconocido", R"({"elementos":[{"tipo":"otro"}]})", false},
        {"tipoNumerico", R"({"elementos":[{"tipo":1}]})", false},
        {"elementoQueNoEsObjeto", R"({"elementos":[1]})", false},
        {"listaQueNoEsLista", R"({"elementos":{}})", false},
        {"sinLista", "{}", false},
        {"claveDeMasEnLaRaiz", R"({"elementos":[],"otra":[]})", false},
        {"listaRepetida", R"({"elementos":[],"elementos":[]})", false},
        {"raizQueEsLista", "[]", false},
        {"utf8MalFormado", conEntrada(campos + R"(,"clave":"a)" + QByteArray("\xC3\x28\xED\xA0\x80", 5) + "\""), false},
        {"marcaDeOrden",
         "\xEF\xBB\xBF"
         R"({"elementos":[]})",
         false},
        {"nulTrasElDocumento",
         QByteArray(R"({"elementos":[]})"
                    "\0basura",
                    23),
         false},
        {"basuraDetras", R"({"elementos":[]} x)", false},
        {"cortado", conEntrada(campos).chopped(3), false},
        {"vacioDelTodo", "", false},
        {"profundo", R"({"elementos":[{"tipo":"entrada","entrada":{"identificador":[[[[]]]]}}]})", false},
    };
}

class LecturaPorTrozos : public ::testing::TestWithParam<std::tuple<Caso, qsizetype>> {};

TEST_P(LecturaPorTrozos, DaLoMismoQueLaViaGeneralOSeRetira) {
    const auto& [caso, trozo] = GetParam();
    const std::optional<Elementos> rapido = leerPorTrozos(caso.texto, trozo);
    ASSERT_EQ(rapido.has_value(), caso.rapido);
    if (rapido) {
        EXPECT_EQ(BaseDeDatos::serializarElementos(*rapido, 0), porLaViaGeneral(caso.texto));
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, LecturaPorTrozos,
                         ::testing::Combine(::testing::ValuesIn(casos()), ::testing::Values(1, 7, 16, 1 << 20)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).nombre) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// A document the fast path gives up on still loads, the general way, with the same elements.
TEST(CargaPorTrozos, UnArchivoQueLaViaRapidaNoTomaSeCargaIgual) {
    const DirectorioDeTrabajo dir;
    const QString ruta = dir.datos(QStringLiteral("principal.nrvbd"));
    claveMaestra() = QStringLiteral("clave");
    const QByteArray texto = conEntrada(campos + R"(,"otro":"x")");
    escribirArchivo(ruta, cifrado::cifrarBytes(claveMaestra(), texto));
    BaseDeDatos bd(ruta);
    bd.inicializar(iconos);
    EXPECT_EQ(bd.serializar(), porLaViaGeneral(texto));
    borrarClaveMaestra();
}

class DescifradoPorTrozos : public ::testing::TestWithParam<std::tuple<int, qsizetype>> {};

TEST_P(DescifradoPorTrozos, DaElMismoTextoQueDeUnaVez) {
    const auto& [longitud, trozo] = GetParam();
    const QString clave = QStringLiteral("clave");
    QByteArray texto(longitud, Qt::Uninitialized);
    for (int i = 0; i < longitud; ++i)
        texto[i] = static_cast<char>('a' + i % 26);
    const QByteArray datos = cifrado::cifrarBytes(clave, texto);
    QByteArray juntado;
    qsizetype mayor = 0;
    EXPECT_TRUE(cifrado::descifrarPorTrozos(
        clave, datos.size(), lectorDe(datos),
        [&](std::string_view t) {
            juntado.append(t.data(), static_cast<qsizetype>(t.size()));
            mayor = std::max(mayor, static_cast<qsizetype>(t.size()));
            return true;
        },
        trozo));
    EXPECT_EQ(juntado, cifrado::descifrarBytes(clave, datos));
    EXPECT_LE(mayor, trozo);
}

INSTANTIATE_TEST_SUITE_P(Casos, DescifradoPorTrozos,
                         ::testing::Combine(::testing::Values(0, 15, 16, 17, 47, 48, 1000),
                                            ::testing::Values(16, 32, 64)));

// Where descifrarBytes would throw, nothing of the last piece is handed over; a consumer's refusal stops it.
TEST(DescifradoIncorrectoPorTrozos, FallaSinEntregarElUltimoTrozo) {
    const QByteArray datos = cifrado::cifrarBytes(QStringLiteral("buena"), QByteArray(40, 'x'));
    int trozos = 0;
    const auto contar = [&](std::string_view) { return ++trozos < 100; };
    EXPECT_FALSE(cifrado::descifrarPorTrozos(QStringLiteral("otra"), datos.size(), lectorDe(datos), contar, 32));
    EXPECT_EQ(trozos, 1);
    for (const QByteArray& mal : {QByteArray(), datos.chopped(1)}) {
        trozos = 0;
        EXPECT_FALSE(cifrado::descifrarPorTrozos(QStringLiteral("buena"), mal.size(), lectorDe(mal), contar, 32));
        EXPECT_EQ(trozos, 0);
    }
    EXPECT_FALSE(cifrado::descifrarPorTrozos(
        QStringLiteral("buena"), datos.size(), lectorDe(datos), [](std::string_view) { return false; }, 16));
}

// Nothing the fast path frees holds a text it read: the pieces, a text split across pieces, and the
// records of a document it gave up on at its very end. Those it kept go after the watch.
TEST(CargaPorTrozos, NadaLiberadoGuardaLoLeido) {
    if (!VigilanciaDeLiberaciones::disponible())
        GTEST_SKIP() << "needs AddressSanitizer's free hook";
    const QString clave = QStringLiteral("clave");
    const QByteArray registro = R"("identificador":"canario-i","grupo":"canario-g","titulo":"canario-t",)"
                                R"("nombreDeUsuario":"canario-u","clave":"canario-c","correoElectronico":"canario-e",)"
                                R"("url":"canario-l","notas":"canario-n y canario-n")";
    const QByteArray aceptado = conEntrada(registro);
    const QByteArray abandonado = R"({"elementos":[{"tipo":"entrada","entrada":{)" + registro +
                                  R"(},"grupoDeEntradas":null},{"tipo":"grupoDeEntradas","grupoDeEntradas":)"
                                  R"({"identificador":"canario-j","titulo":"canario-k"}},{"tipo":"otro"}]})";
    std::optional<Elementos> guardados;
    {
        VigilanciaDeLiberaciones vigilancia({"canario-"});
        for (const QByteArray& texto : {aceptado, abandonado}) {
            const QByteArray datos = cifrado::cifrarBytes(clave, texto);
            LectorDeElementos lector(iconos);
            static_cast<void>(cifrado::descifrarPorTrozos(
                clave, datos.size(), lectorDe(datos), [&](std::string_view t) { return lector.leer(t); }, 16));
            std::optional<Elementos> leidos = lector.terminar();
            EXPECT_EQ(leidos.has_value(), texto == aceptado);
            if (leidos)
                guardados = std::move(leidos);
        }
        EXPECT_EQ(vigilancia.terminar(), 0);
    }
    ASSERT_TRUE(guardados);
    EXPECT_EQ((*guardados)[0]->entrada->notas, QStringLiteral("canario-n y canario-n"));
}

} // namespace
