// import: the entries of a CSV export from another password manager, or from export itself, added to
// the vault with one save. Main thread only.
#pragma once

#include "formatos_csv.h"

#include <QString>

#include <vector>

class EstadoGeneral;

// A CSV file read and mapped to entries, before the vault is opened.
struct ArchivoAImportar {
    QString formato;
    // One per row of a supported kind, in file order.
    std::vector<CamposDeEntrada> entradas;
    // Rows of a kind without an entry (a Bitwarden card, identity or note).
    int noAdmitidas = 0;
};

// Reads the file at "ruta" and maps its rows after its header. Throws FalloDeOrden for a file that
// cannot be read, is not CSV or has no header of a known format. The file's bytes are wiped once read.
ArchivoAImportar leerArchivoAImportar(const QString& ruta);

// Adds to the loaded vault every entry of "archivo" whose title, user name, password and URL are not
// those of a stored entry or of an earlier row, all with one save; with "prueba" it writes nothing and
// lists the titles it would add. Ends with one line that counts the imported, duplicate and
// unsupported rows. Throws FalloDeOrden when the save fails, the vault in memory and on disk as before.
void importar(EstadoGeneral& estado, const ArchivoAImportar& archivo, bool prueba);
