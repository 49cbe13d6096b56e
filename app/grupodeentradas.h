// A group of entries. Groups come only from the database file and are written back unchanged.
#pragma once

#include "base/json.h"
#include "opcionmenucontextual.h"

#include <QString>

#include <memory>

class GrupoDeEntradas {
public:
    // Throws Fallo::Tipo::tipoDeDato when "identificador" or "titulo" is missing or not a string.
    static std::unique_ptr<GrupoDeEntradas> fromJson(const boost::json::object& objeto);
    boost::json::object toJson() const;
    // Writes the compact text of toJson() without building it.
    void escribirJson(json::Escritor& escritor) const;

    // Overwrites both texts, then empties them.
    void borrarTextos();

    // A group offers only "edit group".
    OpcionesDeMenuContextual opcionesDeMenuContextual() const;

    QString identificador;
    QString titulo;
};
