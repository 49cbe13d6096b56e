// export: every entry of the vault to a new CSV file, in the clear. Main thread only.
#pragma once

#include <QString>

class EstadoGeneral;

// Refuses a destination that exists already, before the password is asked for, and otherwise warns on
// standard error that the file will hold every password in the clear. Throws Fallo for the user.
void prepararExportacion(const QString& ruta);

// Creates "ruta" exclusively, owner-only (0600), and writes the header
// titulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo and one row per entry, in order;
// groups have no row. Every field is written exactly as stored; when some begin with =, +, - or @,
// which a spreadsheet takes for formulas, standard error says how many and warns against opening the
// file in one. Throws intercambio::escribirArchivoNuevo's Fallo for the user when the file exists or
// cannot be written; a file that was created is removed again then. The buffer of the file's text is
// wiped.
void exportar(const EstadoGeneral& estado, const QString& ruta);
