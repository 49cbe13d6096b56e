// import: the entries of a CSV export from another password manager, or from export itself, added to
// the vault with one save. Main thread only.
#pragma once

#include "intercambio/intercambio.h"

#include <QString>

class EstadoGeneral;

// Adds to the loaded vault every entry of "archivo" that it does not hold yet (see
// intercambio::Importacion), all with one save; with "prueba" it writes nothing and lists the titles it
// would add. Each row with changes to a stored entry is named on a line of its own, "Con cambios: TÍTULO
// (campos)", and left out, or with "actualizar" put into that entry. Ends with the counts line. Throws
// Fallo for the user when the save fails, the vault in memory and on disk as before.
void importar(EstadoGeneral& estado, const intercambio::ArchivoAImportar& archivo, bool prueba, bool actualizar);
