// formato: which format the vault file uses, and conversion between the compatible and the reinforced
// one. Main thread only.
#pragma once

#include <QString>

class EstadoGeneral;
struct Invocacion;

// Writes the format of the vault file, and for a reinforced one its parameters, from the file's header:
// no password is needed. Throws Fallo for the user: the store's own text for a header that this version
// does not read, a fixed tagged one (the cause to the developer log) for any other failure to read.
void mostrarFormato(const EstadoGeneral& estado);

// On a vault opened with "clave": converts it to the format invocacion.argumento names with one atomic
// save, or says that it uses that format already. Back to the compatible format it first asks
// "(s/N)" unless sinPreguntar, and goes on only on "s" or "S". Throws Fallo for the user with the text to show.
void convertirFormato(EstadoGeneral& estado, const Invocacion& invocacion, const QString& clave);
