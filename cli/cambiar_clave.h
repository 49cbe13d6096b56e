// cambiar-clave: a new master password for the vault, asked for twice. Main thread only.
#pragma once

#include <QString>

class EstadoGeneral;

// On a vault opened with the current master password "actual": asks for the new one twice (see
// terminal::leerLinea, without echo), checks it as the first-use screen does, with its texts, and
// saves the vault under it with EstadoGeneral::cambiarClaveMaestra. Throws Fallo for the user with the
// text to show, the file and the master password still the old ones then.
void cambiarClave(EstadoGeneral& estado, const QString& actual);
