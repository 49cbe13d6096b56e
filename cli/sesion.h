// Opening the vault for one command, as the app does: the data folder with its lock and configuration,
// then the master password and the load. Main thread only.
#pragma once

#include <QString>

#include <memory>

class EstadoGeneral;

// The shared state on "carpetaDeDatos" ("" for "datos" below the working directory), holding the
// folder's lock until it is destroyed. A folder without a configuration file, or whose configuration
// lists no database, is refused before anything is created in it. Throws Fallo for the user with the
// text to show: the app's start-up error (the lock's message among them) or that there is no vault.
std::unique_ptr<EstadoGeneral> abrirCarpetaDeDatos(const QString& carpetaDeDatos);

// Reads the master password (see terminal::leerLinea) and opens the main database with it
// (EstadoGeneral::abrirBaseDeDatos). When "clave" is given, it receives a copy of the password in a buffer
// of its own, for a command that needs it again; the caller wipes it. Throws Fallo for the user:
// "Contraseña no válida" for a wrong password, the unlock screen's tagged text for any other failure to load.
void desbloquear(EstadoGeneral& estado, QString* clave = nullptr);
