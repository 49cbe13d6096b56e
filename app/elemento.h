// One item of the database document: an entry or a group of entries.
#pragma once

#include "base/json.h"
#include "entrada.h"
#include "grupodeentradas.h"

#include <QString>

#include <memory>

enum class ElementoInicialTipo { entrada, grupoDeEntradas };

// "ElementoInicialTipo.entrada" or "ElementoInicialTipo.grupoDeEntradas", for log lines.
QString textoDe(ElementoInicialTipo tipo);

class Elemento {
public:
    // An element of kind entrada holding "entrada".
    explicit Elemento(std::shared_ptr<Entrada> entrada);
    // An element of kind grupoDeEntradas holding "grupo".
    explicit Elemento(std::unique_ptr<GrupoDeEntradas> grupo);
    Elemento(const Elemento&) = delete;
    Elemento& operator=(const Elemento&) = delete;

    // Throws Fallo: "[745923523]" for an unknown kind, Fallo::Tipo::tipoDeDato for a record that
    // is missing or malformed.
    static std::unique_ptr<Elemento> fromJson(const QString& rutaDeDirectorioDeIconos,
                                              const boost::json::object& objeto);
    boost::json::object toJson() const;
    // Writes the compact text of toJson() without building it.
    void escribirJson(json::Escritor& escritor) const;

    // The title shown in the home list.
    QString titulo() const;

    // The record's options; an empty list and a log line when the record is missing.
    OpcionesDeMenuContextual opcionesDeMenuContextual() const;
    // The entry's field for a copy option; "" and a log line for an element without its entry.
    QString textoParaCopiar(OpcionDeMenuContextualValor valor) const;

    ElementoInicialTipo tipo() const { return _tipo; }

    // Overwrites the texts of its entry or group, then empties them; a copy of the entry held elsewhere
    // is the same entry, wiped all the same.
    void borrarTextos();

private:
    explicit Elemento(ElementoInicialTipo tipo);

    ElementoInicialTipo _tipo;

public:
    std::shared_ptr<Entrada> entrada;
    std::unique_ptr<GrupoDeEntradas> grupoDeEntradas;
};
