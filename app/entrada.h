// One secret entry. Entries are shared between the document and the form that edits them, and are
// used on the UI thread only.
#pragma once

#include "json.h"
#include "opcionmenucontextual.h"

#include <QString>

#include <memory>

class IconoEntrada;

class Entrada {
public:
    // A new, empty entry with a fresh identifier.
    explicit Entrada(QString rutaDeDirectorioDeIconos);
    Entrada(const Entrada&) = delete;
    Entrada& operator=(const Entrada&) = delete;

    // Reads the eight keys of the stored form; throws Fallo::Tipo::tipoDeDato when one is missing,
    // null or not a string. Other keys are ignored.
    static std::shared_ptr<Entrada> fromJson(const QString& rutaDeDirectorioDeIconos,
                                             const boost::json::object& objeto);
    boost::json::object toJson() const;
    // Writes the compact text of toJson() without building it.
    void escribirJson(json::Escritor& escritor) const;

    const QString& rutaDeDirectorioDeIconos() const { return _rutaDeDirectorioDeIconos; }

    // One copy option per filled field (a field of blanks counts as filled), in field order, then edit.
    OpcionesDeMenuContextual opcionesDeMenuContextual() const;
    // The stored field that a copy option names, unchanged; "" and a log line for any other value.
    QString textoParaCopiar(OpcionDeMenuContextualValor valor) const;

    // The display of the site icon for the list row. An empty url gives a new key icon each time and
    // starts nothing. Otherwise the first read starts the lookup, and every later read returns that
    // same display for the life of this object, whatever url becomes. UI thread.
    std::shared_ptr<IconoEntrada> icono() const;

    QString identificador;
    QString grupo;
    QString titulo;
    QString nombreDeUsuario;
    QString clave;
    QString correoElectronico;
    QString url;
    QString notas;

private:
    struct SinIdentificador {};
    Entrada(SinIdentificador, QString rutaDeDirectorioDeIconos);

    QString _rutaDeDirectorioDeIconos;
    mutable std::shared_ptr<IconoEntrada> _icono;
};
