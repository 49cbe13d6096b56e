// cambiar-clave: a new master password for the vault, asked for twice. Main thread only.
#pragma once

#include <QString>

class EstadoGeneral;

// On a vault opened with the current master password "actual": asks for the new one twice (see
// terminal::leerLinea, without echo), checks it as the first-use screen does, with its texts, and
// saves the vault under it with EstadoGeneral::cambiarClaveMaestra. A new password weaker than 50 bits
// is used only with "sinPreguntar" or, on a terminal, after validacion::preguntaPorClaveDebil and " [s/N] "
// is answered "s" or "S"; otherwise "No se cambió nada." (without a terminal, after the estimate and that
// --si is needed). Throws Fallo for the user with the text to show, the file and the master password
// still the old ones then.
void cambiarClave(EstadoGeneral& estado, const QString& actual, bool sinPreguntar);
