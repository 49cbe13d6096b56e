/*
 * Converts a group of entries to and from a boost::json object and writes the same fields as
 * compact text through json::Escritor. borrarTextos wipes both strings in place. The group offers
 * a single context-menu option.
 */
#include "grupodeentradas.h"

#include "base/memoria.h"

#include <boost/json/value.hpp>

std::unique_ptr<GrupoDeEntradas> GrupoDeEntradas::fromJson(const boost::json::object& objeto) {
    auto g = std::make_unique<GrupoDeEntradas>();
    g->identificador = json::texto(objeto, "identificador");
    g->titulo = json::texto(objeto, "titulo");
    return g;
}

boost::json::object GrupoDeEntradas::toJson() const {
    boost::json::object j;
    j.emplace("identificador", json::valorDeTexto(identificador));
    j.emplace("titulo", json::valorDeTexto(titulo));
    return j;
}

void GrupoDeEntradas::escribirJson(json::Escritor& escritor) const {
    escritor.literal(R"({"identificador":)");
    escritor.texto(identificador);
    escritor.literal(R"(,"titulo":)");
    escritor.texto(titulo);
    escritor.literal("}");
}

void GrupoDeEntradas::borrarTextos() {
    // Each string is passed to memoria::borrar and then reset to a null QString, so both fields
    // end up empty.
    for (QString* texto : {&identificador, &titulo}) {
        memoria::borrar(*texto);
        *texto = QString();
    }
}

OpcionesDeMenuContextual GrupoDeEntradas::opcionesDeMenuContextual() const {
    return {OpcionDeMenuContextual(OpcionDeMenuContextualValor::editarGrupoDeEntradas)};
}
