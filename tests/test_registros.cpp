#include "apoyo.h"
#include "elemento.h"
#include "fallo.h"
#include "utilidades.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString carpeta = QStringLiteral("/tmp/iconos");

Json entradaJson() {
    return Json::parse(R"({"identificador":"Ab3dE9","grupo":"g1","titulo":"Banco ñ","nombreDeUsuario":"ana",
        "clave":"s3cr€t","correoElectronico":"a@b.es","url":"https://banco.es","notas":"l1\nl2"})");
}

} // namespace

TEST(Aleatorio, SeisCaracteresDelAlfabeto) {
    const QRegularExpression alfabeto(QStringLiteral("^[A-Za-z0-9]{6}$"));
    QSet<QString> vistos;
    for (int i = 0; i < 200; ++i) {
        const QString id = aleatorio();
        EXPECT_TRUE(alfabeto.match(id).hasMatch()) << id.toStdString();
        vistos.insert(id);
    }
    EXPECT_GT(vistos.size(), 195);
}

TEST(Entrada, NuevaTieneIdentificadorYTextosVacios) {
    const Entrada e(carpeta);
    EXPECT_EQ(e.identificador.size(), 6);
    EXPECT_EQ(e.rutaDeDirectorioDeIconos(), carpeta);
    const Json j = e.toJson();
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : j.items()) {
        claves.push_back(clave);
        if (clave != "identificador") {
            EXPECT_EQ(valor, "") << clave;
        }
    }
    EXPECT_EQ(claves, (std::vector<std::string>{"identificador", "grupo", "titulo", "nombreDeUsuario", "clave",
                                                "correoElectronico", "url", "notas"}));
}

TEST(Entrada, IdaYVueltaConservaCamposGrupoYDescartaClavesAjenas) {
    Json j = entradaJson();
    j["extra"] = 5;
    const auto e = Entrada::fromJson(QStringLiteral("/otra"), j);
    EXPECT_EQ(e->grupo, QStringLiteral("g1"));
    EXPECT_EQ(e->clave, QStringLiteral("s3cr€t"));
    EXPECT_EQ(e->notas, QStringLiteral("l1\nl2"));
    EXPECT_EQ(e->rutaDeDirectorioDeIconos(), QStringLiteral("/otra"));
    EXPECT_EQ(e->toJson(), entradaJson());
    EXPECT_EQ(e->toJson().dump(), entradaJson().dump());
}

class EntradaMalFormada : public ::testing::TestWithParam<std::pair<const char*, Json>> {};

TEST_P(EntradaMalFormada, FallaConErrorDeTipo) {
    Json j = entradaJson();
    const auto& [clave, valor] = GetParam();
    if (valor.is_discarded())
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
                         ::testing::Values(std::pair{"notas", Json(Json::value_t::discarded)},
                                           std::pair{"titulo", Json(3)}, std::pair{"titulo", Json(nullptr)},
                                           std::pair{"identificador", Json::array()}));

TEST(Elemento, FormasJsonDeEntradaYGrupo) {
    const auto el = Elemento::fromJson(carpeta, Json{{"tipo", "entrada"}, {"entrada", entradaJson()}});
    EXPECT_EQ(el->tipo(), ElementoInicialTipo::entrada);
    EXPECT_EQ(el->titulo(), QStringLiteral("Banco ñ"));
    EXPECT_EQ(el->toJson().dump(),
              Json({{"tipo", "entrada"}, {"entrada", entradaJson()}, {"grupoDeEntradas", nullptr}}).dump());

    const Json grupo = {{"tipo", "grupoDeEntradas"},
                        {"entrada", 7},
                        {"grupoDeEntradas", {{"identificador", "x"}, {"titulo", "Trabajo"}}}};
    const auto g = Elemento::fromJson(carpeta, grupo);
    EXPECT_EQ(g->tipo(), ElementoInicialTipo::grupoDeEntradas);
    EXPECT_EQ(g->titulo(), QStringLiteral("Trabajo"));
    EXPECT_EQ(g->toJson().dump(), R"({"tipo":"grupoDeEntradas","entrada":null,"grupoDeEntradas":{"identificador":"x","titulo":"Trabajo"}})");
}

TEST(Elemento, TituloVacioDeEntradaSeMuestraVacio) {
    auto e = std::make_shared<Entrada>(carpeta);
    EXPECT_EQ(Elemento(e).titulo(), QString());
}

TEST(Elemento, SinRegistroDaTituloDeError) {
    CapturaDeRegistro captura;
    Elemento el(std::shared_ptr<Entrada>{});
    EXPECT_EQ(el.titulo(), QStringLiteral("[73593463] Error."));
    EXPECT_EQ(captura.lineas(),
              QStringList{QStringLiteral("[73593463] Tipo de elemento desconocido: ElementoInicialTipo.entrada")});
}

class TipoDesconocido : public ::testing::TestWithParam<std::pair<Json, const char*>> {};

TEST_P(TipoDesconocido, FallaConEtiquetaYRegistra) {
    CapturaDeRegistro captura;
    Json j = {{"entrada", entradaJson()}};
    if (!GetParam().first.is_discarded())
        j["tipo"] = GetParam().first;
    try {
        (void)Elemento::fromJson(carpeta, j);
        FAIL();
    } catch (const Fallo& f) {
        EXPECT_EQ(f.texto(), QStringLiteral("[745923523]"));
    }
    EXPECT_EQ(captura.lineas(), QStringList{QStringLiteral("[745923523] Tipo de elemento desconocido: ") +
                                            QString::fromUtf8(GetParam().second)});
}

INSTANTIATE_TEST_SUITE_P(Casos, TipoDesconocido,
                         ::testing::Values(std::pair{Json("Entrada"), "Entrada"}, std::pair{Json("otro"), "otro"},
                                           std::pair{Json(nullptr), "null"}, std::pair{Json(1), "number"},
                                           std::pair{Json(Json::value_t::discarded), "null"}));

TEST(Elemento, RegistroQueNoEsObjetoFalla) {
    for (const Json& j : {Json{{"tipo", "entrada"}, {"entrada", nullptr}},
                          Json{{"tipo", "grupoDeEntradas"}, {"grupoDeEntradas", "x"}},
                          Json{{"tipo", "grupoDeEntradas"}, {"grupoDeEntradas", {{"identificador", "x"}}}}}) {
        try {
            (void)Elemento::fromJson(carpeta, j);
            ADD_FAILURE() << j.dump();
        } catch (const Fallo& f) {
            EXPECT_EQ(f.tipo(), Fallo::Tipo::tipoDeDato) << j.dump();
        }
    }
}
