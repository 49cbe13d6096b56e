// One secret entry. Entries are shared between the document and the form that edits them, and are
// used on the UI thread only.
#pragma once

#include "base/json.h"
#include "base/memoria.h"
#include "opcionmenucontextual.h"

#include <QString>

#include <array>
#include <cstddef>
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
    // An entry with every text empty, the identifier too, for a reader that fills the stored fields.
    static std::shared_ptr<Entrada> paraLeer(const QString& rutaDeDirectorioDeIconos);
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
    // same display while url stays the same; once url has changed, the next read starts the lookup of
    // the new one. UI thread.
    std::shared_ptr<IconoEntrada> icono() const;

    // Overwrites every stored text, then empties it. A copy that still shares a text's buffer elsewhere
    // keeps its characters (see memoria::borrar).
    void borrarTextos();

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
    // Which url _icono was looked up for, as a hash: a copy of the text would escape the wipe.
    mutable std::size_t _huellaDelIcono = 0;
};

// One stored text of an entry: its key in the stored form, which is also its name for the companion,
// and its member.
struct CampoDeEntrada {
    const char* clave;
    QString Entrada::*miembro;
};

// The eight stored texts, in the order of the stored form. Every reader and writer of an entry's
// fields goes through this one list.
inline constexpr std::array<CampoDeEntrada, 8> camposDeEntrada{{
    {"identificador", &Entrada::identificador},
    {"grupo", &Entrada::grupo},
    {"titulo", &Entrada::titulo},
    {"nombreDeUsuario", &Entrada::nombreDeUsuario},
    {"clave", &Entrada::clave},
    {"correoElectronico", &Entrada::correoElectronico},
    {"url", &Entrada::url},
    {"notas", &Entrada::notas},
}};

// The stored text whose member is "miembro", from camposDeEntrada; at compile time only, and a member
// that is not in the list does not compile.
consteval CampoDeEntrada campoDeEntrada(QString Entrada::*miembro) {
    for (const CampoDeEntrada& campo : camposDeEntrada) {
        if (campo.miembro == miembro)
            return campo;
    }
    throw "not a stored text of an entry";
}

// The texts of a CSV file, in the order of its columns: every stored text but the identifier, which an
// imported entry gets anew. Export writes them under a header of their keys, and import reads a file
// with that header by the same keys (see intercambio/formatos_csv.h).
inline constexpr std::array<CampoDeEntrada, 7> camposDelCsv{{
    campoDeEntrada(&Entrada::titulo),
    campoDeEntrada(&Entrada::nombreDeUsuario),
    campoDeEntrada(&Entrada::clave),
    campoDeEntrada(&Entrada::correoElectronico),
    campoDeEntrada(&Entrada::url),
    campoDeEntrada(&Entrada::notas),
    campoDeEntrada(&Entrada::grupo),
}};
static_assert(
    [] {
        for (std::size_t i = 0; i < camposDelCsv.size(); ++i) {
            if (camposDelCsv[i].miembro == &Entrada::identificador)
                return false;
            for (std::size_t j = 0; j < i; ++j) {
                if (camposDelCsv[j].miembro == camposDelCsv[i].miembro)
                    return false;
            }
        }
        return true;
    }(),
    "camposDelCsv holds every stored text but the identifier, once");

// The line that lists show under an entry's title: its user name and its group, trimmed, those that are
// not blank, joined by " · "; "" for neither.
QString usuarioYGrupo(const Entrada& entrada);
