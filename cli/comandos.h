// The commands that read the vault or add one entry to it: ls, show and add. Each runs on a loaded
// database, writes its result to standard output and throws FalloDeOrden for a failure to report.
#pragma once

#include <QString>

class EstadoGeneral;
struct Invocacion;

// One line per element in order: an entry's title, or a group's title followed by "/".
void listar(const EstadoGeneral& estado);

// The first entry whose title or identifier equals invocacion.argumento, else the first whose title
// or identifier contains it, ignoring case and accents: every field as "campo: valor", the password
// masked unless mostrarClave, or only the raw value of invocacion.campo.
void mostrar(const EstadoGeneral& estado, const Invocacion& invocacion);

// Asks for the seven fields of a new entry, runs the entry form's checks with their texts, and stores
// it with EstadoGeneral::guardarEntrada. Writes the new entry's identifier.
void agregar(EstadoGeneral& estado);
