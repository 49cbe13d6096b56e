/*
 * Checks which context menu options an Elemento offers and what text each one copies. For an
 * entry, the parameterised cases expect one copy option for each field that has text, in field
 * order, with editing last. textoParaCopiar is expected to return the stored text unchanged.
 * Asking for a value that has nothing to copy returns an empty string and writes one log line,
 * which CapturaDeRegistro collects. A group offers only its edit option, a null entry offers none,
 * and aspectoDe maps each value to a color, label and icon, with a fallback for values outside its
 * table.
 */
#include "apoyo.h"
#include "elemento.h"
#include "opcionmenucontextual.h"
#include "ui/aspecto_de_opcion.h"

#include <boost/json/value.hpp>
#include <gtest/gtest.h>

using V = OpcionDeMenuContextualValor;

namespace {

// Reduces the options to their values so EXPECT_EQ compares plain enum vectors, order included.
std::vector<V> valores(const OpcionesDeMenuContextual& opciones) {
    std::vector<V> v;
    for (const auto& o : opciones)
        v.push_back(o.valor());
    return v;
}

// One row of the table: the five field texts given to the entry, and the option values expected in
// that order. Empty braces leave a field as an empty QString.
struct CasoDeOpciones {
    const char* nombre;
    QString usuario, clave, correo, url, notas;
    std::vector<V> esperadas;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const CasoDeOpciones& c, std::ostream* os) {
    *os << c.nombre;
}

} // namespace

class OpcionesDeEntrada : public ::testing::TestWithParam<CasoDeOpciones> {};

TEST_P(OpcionesDeEntrada, UnaPorCampoConTextoYEditarAlFinal) {
    auto e = std::make_shared<Entrada>(QString());
    e->nombreDeUsuario = GetParam().usuario;
    e->clave = GetParam().clave;
    e->correoElectronico = GetParam().correo;
    e->url = GetParam().url;
    e->notas = GetParam().notas;
    // Per the cases, a field holding only blanks ("   ") or a single "\n" still counts as text.
    // Gaps ("huecos") drop only the empty fields' options, and the remaining options keep field
    // order.
    EXPECT_EQ(valores(Elemento(e).opcionesDeMenuContextual()), GetParam().esperadas);
}

// The generator turns each case's nombre into the test name, so nombre must be a valid, unique
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Casos, OpcionesDeEntrada,
    ::testing::Values(
        CasoDeOpciones{"todosVacios", {}, {}, {}, {}, {}, {V::editarEntrada}},
        CasoDeOpciones{
            "todosLlenos",
            QStringLiteral("u"),
            QStringLiteral("c"),
            QStringLiteral("e"),
            QStringLiteral("w"),
            QStringLiteral("n"),
            {V::copiarUsuario, V::copiarClave, V::copiarCorreo, V::copiarURL, V::copiarNotas, V::editarEntrada}},
        CasoDeOpciones{"usuarioDeBlancos", QStringLiteral("   "), {}, {}, {}, {}, {V::copiarUsuario, V::editarEntrada}},
        CasoDeOpciones{"huecos",
                       {},
                       QStringLiteral("c"),
                       {},
                       QStringLiteral("w"),
                       {},
                       {V::copiarClave, V::copiarURL, V::editarEntrada}},
        CasoDeOpciones{"soloNotas", {}, {}, {}, {}, QStringLiteral("\n"), {V::copiarNotas, V::editarEntrada}}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(TextoParaCopiar, CadaCampoTalCualSeGuardo) {
    auto e = std::make_shared<Entrada>(QString());
    e->nombreDeUsuario = QStringLiteral("   ");
    e->clave = QStringLiteral(" clave\t");
    e->correoElectronico = QStringLiteral("a@b.es");
    // Mixed case, a port and a trailing blank check that nothing trims or normalises the URL.
    e->url = QStringLiteral("HTTP://127.0.0.1:9/x ");
    e->notas = QStringLiteral("uno\ndos");
    const Elemento el(e);
    EXPECT_EQ(el.textoParaCopiar(V::copiarUsuario), QStringLiteral("   "));
    EXPECT_EQ(el.textoParaCopiar(V::copiarClave), QStringLiteral(" clave\t"));
    EXPECT_EQ(el.textoParaCopiar(V::copiarCorreo), QStringLiteral("a@b.es"));
    EXPECT_EQ(el.textoParaCopiar(V::copiarURL), QStringLiteral("HTTP://127.0.0.1:9/x "));
    EXPECT_EQ(el.textoParaCopiar(V::copiarNotas), QStringLiteral("uno\ndos"));

    // The capture starts just before the call under test, so only that call's log line is
    // compared.
    CapturaDeRegistro captura;
    EXPECT_EQ(el.textoParaCopiar(V::editarEntrada), QString());
    EXPECT_EQ(captura.lineas(),
              QStringList{QStringLiteral("[6720357] Caso inesperado: OpcionDeMenuContextualValor.editarEntrada")});
}

TEST(OpcionesDeGrupo, SoloEditarGrupoYNadaQueCopiar) {
    // The group is built from JSON: "tipo" selects the variant, and the nested object carries
    // identificador and titulo.
    const auto g = Elemento::fromJson(
        QString(), boost::json::object{{"tipo", "grupoDeEntradas"},
                                       {"grupoDeEntradas", {{"identificador", "g"}, {"titulo", "t"}}}});
    EXPECT_EQ(valores(g->opcionesDeMenuContextual()), std::vector<V>{V::editarGrupoDeEntradas});
    CapturaDeRegistro captura;
    // For a group, any copy value yields an empty string plus a log line naming its type.
    EXPECT_EQ(g->textoParaCopiar(V::copiarClave), QString());
    EXPECT_EQ(captura.lineas(), QStringList{QStringLiteral(
                                    "[73593461] Tipo de elemento inesperado: ElementoInicialTipo.grupoDeEntradas")});
}

TEST(OpcionesDeElemento, SinRegistroNoHayOpciones) {
    CapturaDeRegistro captura;
    // An Elemento built on a null entry yields an empty option list and logs its type as unknown.
    EXPECT_TRUE(Elemento(std::shared_ptr<Entrada>{}).opcionesDeMenuContextual().empty());
    EXPECT_EQ(captura.lineas(),
              QStringList{QStringLiteral("[73593462] Tipo de elemento desconocido: ElementoInicialTipo.entrada")});
}

// One row of the appearance table. The expected color is a full QRgb, compared through rgba(), so
// alpha counts.
struct CasoDeFila {
    V valor;
    QRgb color;
    const char* etiqueta;
};

class FilaDeOpcion : public ::testing::TestWithParam<CasoDeFila> {};

TEST_P(FilaDeOpcion, ColorYEtiquetaDeLaTabla) {
    const AspectoDeOpcion aspecto = aspectoDe(GetParam().valor);
    EXPECT_EQ(aspecto.color.rgba(), GetParam().color);
    EXPECT_EQ(aspecto.etiqueta, QString::fromUtf8(GetParam().etiqueta));
    // Every listed value must come with a non-null icon.
    EXPECT_FALSE(aspecto.icono.isNull());
}

INSTANTIATE_TEST_SUITE_P(Tabla, FilaDeOpcion,
                         ::testing::Values(CasoDeFila{V::copiarUsuario, 0xFF00FF00, "Copiar nombre de usuario"},
                                           CasoDeFila{V::copiarClave, 0xFFA37A00, "Copiar contraseña"},
                                           CasoDeFila{V::copiarCorreo, 0xFF5E07FF, "Copiar correo electrónico"},
                                           CasoDeFila{V::copiarURL, 0xFF07FFF3, "Copiar dirección URL"},
                                           CasoDeFila{V::copiarNotas, 0xFF07FFC1, "Copiar notas"},
                                           CasoDeFila{V::editarEntrada, 0xFF5E5E5E, "Editar entrada"},
                                           CasoDeFila{V::editarGrupoDeEntradas, 0xFF5E5E5E,
                                                      "Editar grupo de entradas"}));

TEST(FilaDeOpcion, ValorFueraDeLaTabla) {
    CapturaDeRegistro captura;
    // The cast builds a value absent from the table. The fallback label is the log line's
    // bracketed code followed by "---", the color is opaque black, and the first captured line
    // carries the same code.
    const AspectoDeOpcion aspecto = aspectoDe(static_cast<V>(9));
    EXPECT_EQ(aspecto.etiqueta, QStringLiteral("[94584367] ---"));
    EXPECT_EQ(aspecto.color.rgba(), 0xFF000000);
    EXPECT_EQ(captura.lineas().first(), QStringLiteral("[94584367] Valor inesperado: OpcionDeMenuContextualValor.9"));
}
