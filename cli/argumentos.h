// The command line of norvalia-cli: what it asks for, and the help texts. Pure functions.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

enum class Orden { listar, mostrar, agregar, importar, exportar, eliminar, cambiarClave, salud, formato };

// show -a's name for the entry's current two-factor code, which is no stored field.
inline constexpr const char* campoDeCodigo = "codigo";

// One run's request, as the command line gave it.
struct Invocacion {
    // Absent only with ayuda: the general help.
    std::optional<Orden> orden;
    bool ayuda = false;
    // The data folder given with --datos, made absolute; "" for "datos" below the working directory.
    QString carpetaDeDatos;
    // show's and rm's TEXTO, import's and export's file, or formato's "reforzado" or "compatible" ("" to
    // show the format).
    QString argumento;
    // show -a: the field's name as stored (see camposDeEntrada in entrada.h), or campoDeCodigo; "" for
    // every field.
    QString campo;
    bool mostrarClave = false;
    bool prueba = false;
    // import --actualizar: a row that names a stored entry with other texts updates it, rather than being
    // left out.
    bool actualizar = false;
    // rm --si, formato compatible --si and cambiar-clave --si: go on without asking.
    bool sinPreguntar = false;
    // salud --filtraciones: the sorted breach file to look every password up in; "" for none.
    QString filtraciones;
};

struct Analisis {
    Invocacion invocacion;
    // Set when the command line is not valid: what is wrong, for standard error (exit code 2).
    std::optional<QString> errorDeUso;
};

// Reads the arguments that follow the program's name. "entradaEnTerminal" says whether standard input
// is a terminal: rm and formato compatible ask there before going on, and elsewhere need --si.
Analisis analizar(const QStringList& argumentos, bool entradaEnTerminal);

// The help text for "orden", or the general one.
QString ayuda(std::optional<Orden> orden);
