/*
 * Tests the record types read from and written to JSON with Boost.JSON: Entrada, an entry with an
 * identifier and text members plus the icon folder it was given, and Elemento, a tagged wrapper
 * around an entry or a group of entries. It also tests the six-character identifier generator
 * aleatorio and json::Escritor, a hand-written JSON writer. Round trips check member values and
 * order. Malformed records must throw Fallo of type tipoDeDato. Unknown element kinds must throw
 * with the bare tag and log only the value's kind or byte length. The writer is compared byte for
 * byte with boost::json::serialize.
 */
#include "apoyo.h"
#include "base/fallo.h"
#include "elemento.h"
#include "utilidades.h"

#include <QRegularExpression>

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace {

// Given to each Entrada and read back unchanged through rutaDeDirectorioDeIconos.
const QString carpeta = QStringLiteral("/tmp/iconos");

using Json = boost::json::value;

// Every member is a string, with non-ASCII text in titulo and clave and a newline in notas. The
// members appear in the order toJson writes them, which the serialized comparisons depend on.
boost::json::object entradaJson() {
    return boost::json::parse(R"({"identificador":"Ab3dE9","grupo":"g1","titulo":"Banco ñ","nombreDeUsuario":"ana",
        "clave":"s3cr€t","correoElectronico":"a@b.es","url":"http://127.0.0.1:9/banco","notas":"l1\nl2"})")
        .as_object();
}

// Stands for a key left out.
const Json ausente = boost::json::parse(R"({"ausente":true})");

} // namespace

TEST(Aleatorio, SeisCaracteresDelAlfabeto) {
    const QRegularExpression alfabeto(QStringLiteral("^[A-Za-z0-9]{6}$"));
    QSet<QString> vistos;
    // There are 62^6, about 5.7·10^10, possible identifiers, so repeats among 200 draws are very
    // unlikely. Up to four are still tolerated.
    for (int i = 0; i < 200; ++i) {
        const QString id = aleatorio();
        EXPECT_TRUE(alfabeto.match(id).hasMatch()) << id.toStdString();
        vistos.insert(id);
    }
    EXPECT_GT(vistos.size(), 195);
}

TEST(Entrada, NuevaTieneIdentificadorYTextosVacios) {
    const Entrada e(carpeta);
    // A new entry has a six-character identifier, and every other member is an empty string, in a
    // fixed order.
    EXPECT_EQ(e.identificador.size(), 6);
    EXPECT_EQ(e.rutaDeDirectorioDeIconos(), carpeta);
    const boost::json::object j = e.toJson();
    std::vector<std::string> claves;
    for (const auto& miembro : j) {
        claves.emplace_back(miembro.key());
        if (miembro.key() != "identificador") {
            EXPECT_EQ(miembro.value(), "") << miembro.key();
        }
    }
    EXPECT_EQ(claves, (std::vector<std::string>{"identificador", "grupo", "titulo", "nombreDeUsuario", "clave",
                                                "correoElectronico", "url", "notas"}));
}

TEST(Entrada, IdaYVueltaConservaCamposGrupoYDescartaClavesAjenas) {
    boost::json::object j = entradaJson();
    // An unknown member is dropped: toJson must give back the original object without "extra".
    j["extra"] = 5;
    const auto e = Entrada::fromJson(QStringLiteral("/otra"), j);
    EXPECT_EQ(e->grupo, QStringLiteral("g1"));
    EXPECT_EQ(e->clave, QStringLiteral("s3cr€t"));
    EXPECT_EQ(e->notas, QStringLiteral("l1\nl2"));
    EXPECT_EQ(e->rutaDeDirectorioDeIconos(), QStringLiteral("/otra"));
    EXPECT_EQ(e->toJson(), entradaJson());
    // Object equality does not look at member order, so comparing the serialized text also checks
    // that the order is kept.
    EXPECT_EQ(boost::json::serialize(e->toJson()), boost::json::serialize(entradaJson()));
}

class EntradaMalFormada : public ::testing::TestWithParam<std::pair<const char*, Json>> {};

TEST_P(EntradaMalFormada, FallaConErrorDeTipo) {
    boost::json::object j = entradaJson();
    const auto& [clave, valor] = GetParam();
    // The sentinel means the key is removed. Any other value replaces the member with one of the
    // wrong type: a number or null for titulo, or an array for identificador.
    if (valor == ausente)
        j.erase(clave);
    else
        j[clave] = valor;
    try {
        (void)Entrada::fromJson(carpeta, j);
        FAIL();
    } catch (const Fallo& f) {
        EXPECT_EQ(f.tipo(), Fallo::Tipo::tipoDeDato);
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, EntradaMalFormada,
                         ::testing::Values(std::pair{"notas", ausente}, std::pair{"titulo", Json(3)},
                                           std::pair{"titulo", Json(nullptr)},
                                           std::pair{"identificador", Json(boost::json::array())}));

TEST(Elemento, FormasJsonDeEntradaYGrupo) {
    // In the entry form, toJson writes grupoDeEntradas as null.
    const auto el = Elemento::fromJson(carpeta, {{"tipo", "entrada"}, {"entrada", entradaJson()}});
    EXPECT_EQ(el->tipo(), ElementoInicialTipo::entrada);
    EXPECT_EQ(el->titulo(), QStringLiteral("Banco ñ"));
    EXPECT_EQ(boost::json::serialize(el->toJson()),
              boost::json::serialize(
                  boost::json::object{{"tipo", "entrada"}, {"entrada", entradaJson()}, {"grupoDeEntradas", nullptr}}));

    // The "tipo" member decides which member is read, so the 7 under "entrada" is ignored here and
    // written back as null.
    const boost::json::object grupo = {{"tipo", "grupoDeEntradas"},
                                       {"entrada", 7},
                                       {"grupoDeEntradas", {{"identificador", "x"}, {"titulo", "Trabajo"}}}};
    const auto g = Elemento::fromJson(carpeta, grupo);
    EXPECT_EQ(g->tipo(), ElementoInicialTipo::grupoDeEntradas);
    EXPECT_EQ(g->titulo(), QStringLiteral("Trabajo"));
    EXPECT_EQ(
        boost::json::serialize(g->toJson()),
        R"({"tipo":"grupoDeEntradas","entrada":null,"grupoDeEntradas":{"identificador":"x","titulo":"Trabajo"}})");
}

TEST(Elemento, TituloVacioDeEntradaSeMuestraVacio) {
    auto e = std::make_shared<Entrada>(carpeta);
    // An entry whose title is empty shows an empty title, with no text put in its place.
    EXPECT_EQ(Elemento(e).titulo(), QString());
}

TEST(Elemento, SinRegistroDaTituloDeError) {
    CapturaDeRegistro captura;
    // An element holding a null entry pointer gives an error title and logs exactly one line
    // naming the entry kind.
    Elemento el(std::shared_ptr<Entrada>{});
    EXPECT_EQ(el.titulo(), QStringLiteral("[73593463] Error."));
    EXPECT_EQ(captura.lineas(),
              QStringList{QStringLiteral("[73593463] Tipo de elemento desconocido: ElementoInicialTipo.entrada")});
}

// The value came from the decrypted file: only its kind, or a text's length, reaches the log.
class TipoDesconocido : public ::testing::TestWithParam<std::pair<Json, const char*>> {};

TEST_P(TipoDesconocido, FallaConEtiquetaYRegistra) {
    CapturaDeRegistro captura;
    boost::json::object j = {{"entrada", entradaJson()}};
    // With the sentinel, "tipo" is left out entirely; the log then reports it as null, the same as
    // a JSON null.
    if (GetParam().first != ausente)
        j["tipo"] = GetParam().first;
    try {
        (void)Elemento::fromJson(carpeta, j);
        FAIL();
    } catch (const Fallo& f) {
        // The exception text is the bare tag, so the value from the decrypted file never reaches
        // the message.
        EXPECT_EQ(f.texto(), QStringLiteral("[745923523]"));
    }
    EXPECT_EQ(captura.lineas(), QStringList{QStringLiteral("[745923523] Tipo de elemento desconocido: ") +
                                            QString::fromUtf8(GetParam().second)});
}

// "Entrada" fails because the match is case-sensitive. "clave-secreta-ñ" has 15 characters but 16
// bytes, since ñ takes two bytes in UTF-8.
INSTANTIATE_TEST_SUITE_P(Casos, TipoDesconocido,
                         ::testing::Values(std::pair{Json("Entrada"), "texto de 7 bytes"},
                                           std::pair{Json("clave-secreta-ñ"), "texto de 16 bytes"},
                                           std::pair{Json(nullptr), "null"}, std::pair{Json(1), "number"},
                                           std::pair{Json(1.5), "number"}, std::pair{Json(true), "boolean"},
                                           std::pair{ausente, "null"}));

TEST(Elemento, RegistroQueNoEsObjetoFalla) {
    // The cases are a null entry, a group given as a string, and a group without titulo.
    for (const boost::json::object& j :
         {boost::json::object{{"tipo", "entrada"}, {"entrada", nullptr}},
          boost::json::object{{"tipo", "grupoDeEntradas"}, {"grupoDeEntradas", "x"}},
          boost::json::object{{"tipo", "grupoDeEntradas"}, {"grupoDeEntradas", {{"identificador", "x"}}}}}) {
        try {
            (void)Elemento::fromJson(carpeta, j);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would end the
            // test.
            ADD_FAILURE() << boost::json::serialize(j);
        } catch (const Fallo& f) {
            EXPECT_EQ(f.tipo(), Fallo::Tipo::tipoDeDato) << boost::json::serialize(j);
        }
    }
}

// The writer's escaping against the library's serialisation of the same text as a tree value: control
// characters, quotes, non-ASCII, a pair and lone surrogates, and a text long enough to grow its buffer.
class TextoEscrito : public ::testing::TestWithParam<QString> {};

TEST_P(TextoEscrito, IgualQueElValorSerializado) {
    json::Escritor escritor;
    // The text is wrapped in brackets so that the writer's output is a complete JSON array,
    // comparable with the serialized one-element array.
    escritor.literal("[");
    escritor.texto(GetParam());
    escritor.literal("]");
    boost::json::array esperado;
    esperado.push_back(json::valorDeTexto(GetParam()));
    const std::string texto = boost::json::serialize(esperado);
    EXPECT_EQ(escritor.tomar(), QByteArray::fromStdString(texto));
}

INSTANTIATE_TEST_SUITE_P(Casos, TextoEscrito,
                         ::testing::Values(QString(), QStringLiteral("\"\\/\b\f\n\r\t\u0001\u001f\u007f"),
                                           QStringLiteral("ñ€🐧 \u2028"),
                                           QString(QChar(0xD800)) + QStringLiteral("a") + QChar(0xDC00),
                                           QStringLiteral("fin") + QChar(0xD83D), QString(20'000, QChar(0x1F))));
