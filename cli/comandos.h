// The commands that read the vault or add or remove one entry: ls, show, add and rm. Each runs on a
// loaded database, writes its result to standard output and throws Fallo for the user
// (Fallo::Texto::paraElUsuario) with the text to report.
#pragma once

#include <QString>

class EstadoGeneral;
struct Invocacion;

// One line per element in order: an entry's title, or a group's title followed by "/".
void listar(const EstadoGeneral& estado);

// The first entry whose title or identifier equals invocacion.argumento, else the first whose title
// or identifier contains it, ignoring case and accents: every field as "campo: valor", the password
// masked unless mostrarClave, and for an entry whose notes carry a two-factor secret a last line
// "codigo: 123456 (cambia en N s)"; or only the raw value of invocacion.campo, where campoDeCodigo is
// the current code alone, and an entry without one a failure.
void mostrar(const EstadoGeneral& estado, const Invocacion& invocacion);

// Asks for the seven fields of a new entry, runs the entry form's checks with their texts, and stores
// it with EstadoGeneral::guardarEntrada. Writes the new entry's identifier.
void agregar(EstadoGeneral& estado);

// Removes the entry that mostrar would show for invocacion.argumento, for good (nothing is kept to
// undo). Unless sinPreguntar, first asks "¿Eliminar «TÍTULO»? (s/N) " and goes on only on "s" or "S";
// any other answer, or the end of the input, removes nothing and is a failure. Writes the removed
// entry's identifier.
void eliminar(EstadoGeneral& estado, const Invocacion& invocacion);
