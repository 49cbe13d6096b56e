#include "grupodeentradas.h"

std::unique_ptr<GrupoDeEntradas> GrupoDeEntradas::fromJson(const Json& objeto) {
    auto g = std::make_unique<GrupoDeEntradas>();
    g->identificador = json::texto(objeto, "identificador");
    g->titulo = json::texto(objeto, "titulo");
    return g;
}

Json GrupoDeEntradas::toJson() const {
    Json j = Json::object();
    j["identificador"] = json::utf8(identificador);
    j["titulo"] = json::utf8(titulo);
    return j;
}

OpcionesDeMenuContextual GrupoDeEntradas::opcionesDeMenuContextual() const {
    return {OpcionDeMenuContextual(OpcionDeMenuContextualValor::editarGrupoDeEntradas)};
}
