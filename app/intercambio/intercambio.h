// Moving entries in and out of the vault as CSV files, for the app and the companion alike: the rows
// of another password manager's export (or of our own) turned into new entries, and every entry
// written to a new file in the clear. Files are read and written whole, through the file-system seam;
// main thread only.
//
// What an import reads is wiped however it ends: the file's bytes (one buffer), the parsed rows, the
// mapped fields (ArchivoAImportar) and the prepared entries that were not added (Importacion), each by
// its holder when it lets go.
#pragma once

#include "base/sistema_de_archivos.h"
#include "intercambio/formatos_csv.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class BaseDeDatos;
class Entrada;
class EstadoGeneral;

namespace intercambio {

// A CSV file read and mapped to entries' fields, before the vault is touched. Wipes the fields when it
// goes; a moved-from one holds none.
struct ArchivoAImportar {
    ArchivoAImportar() = default;
    ArchivoAImportar(ArchivoAImportar&& otro) noexcept;
    ArchivoAImportar& operator=(ArchivoAImportar&& otro) noexcept;
    ~ArchivoAImportar();

    QString formato;
    // The fields the format's rows fill.
    CamposQueTrae campos;
    // One per row of a supported kind, in file order.
    std::vector<CamposDeEntrada> entradas;
    // Rows of a kind without an entry (a Bitwarden card, identity or note).
    int noAdmitidas = 0;
};

// The text for a file the user named that is no regular file, but a folder, a named pipe, a socket or
// a device: it is never read, so that nothing waits on it.
QString textoDeNoRegular(const QString& ruta);

// Reads the file at "ruta" through "sistema" and maps its rows after its header. Throws Fallo, with the
// text to show, for a file that cannot be read, that is no regular file (textoDeNoRegular, without
// waiting on a named pipe or a device), that is not UTF-8 CSV or that has no header of a known format.
// The file's bytes and the parsed rows are wiped, whatever happens.
ArchivoAImportar leerArchivo(const QString& ruta, SistemaDeArchivos& sistema = *SistemaDeArchivos::real());

// How an import treats the rows that name a stored entry but bring other texts (Importacion::cambiadas):
// left out, the safe choice, which loses nothing stored; put into the stored entry in place; or added as
// entries of their own.
enum class Cambiadas { omitir, actualizar, agregar };

// What an import would do with each row of a file, next to a vault. A row names a stored entry when its
// title, user name and URL are the entry's, blanks at either end aside (case counts: texts are stored as
// typed, and an update must not reach the wrong entry); rows and stored entries that name each other are
// paired one to one, in order. Then:
// - "duplicadas": every field the file carries equals the stored entry's, or the row's title, user name,
//   password and URL equal (exactly) those of an earlier row of the file; left out;
// - "cambiadas": it names a stored entry, with another text in a field the file carries;
// - "nuevas": the others, in file order.
// The entries still in "nuevas" and "cambiadas" are wiped when it goes (descartar): once the vault holds
// some, take them out first (importar does). A moved-from one holds none.
struct Importacion {
    struct Cambio {
        // The stored entry the row names.
        QString identificador;
        // The row as a new entry, with an identifier of its own.
        std::shared_ptr<Entrada> fila;
        // The fields that differ, named for the user ("contraseña", "notas"), in the form's order.
        QStringList diferencias;
    };

    Importacion() = default;
    Importacion(Importacion&& otra) noexcept;
    Importacion& operator=(Importacion&& otra) noexcept;
    ~Importacion();

    // Wipes the texts of the entries in "nuevas" and "cambiadas" and drops them: an import given up.
    void descartar();

    QString formato;
    // The fields the file carries: an update changes only these.
    CamposQueTrae campos;
    std::vector<std::shared_ptr<Entrada>> nuevas;
    std::vector<Cambio> cambiadas;
    int duplicadas = 0;
    int noAdmitidas = 0;
};

// Sorts the rows of "archivo" against "baseDeDatos" (see Importacion); new entries are made for the icon
// folder given.
Importacion preparar(const BaseDeDatos& baseDeDatos, const QString& rutaDeDirectorioDeIconos,
                     const ArchivoAImportar& archivo);

// Stores "importacion" in the main vault of "estado" with one save, the changed rows as "cambiadas" says:
// an updated entry keeps its identifier and row, and takes the file's texts in the fields the file
// carries. All or none: on failure the vault is as it was, on disk and in memory, "importacion" keeps its
// entries for another try, and the text to show is returned. On success it holds no entry any more: what
// the vault did not take is wiped, so read its counts (recuento) first. Nothing to store is no failure
// and writes nothing.
std::optional<QString> importar(EstadoGeneral& estado, Importacion& importacion, Cambiadas cambiadas);

// The counts line: "Importadas: N. Omitidas por duplicadas: D. Omitidas por tipo no admitido: T.", or
// with "prueba", before anything is written, "Se importarían: N. …". With changed rows, after the first
// count: "Actualizadas: C." ("Se actualizarían: C." with "prueba") or "Omitidas con cambios: C."; added as
// new, they count as imported, and follow the new rows in the vault.
QString recuento(const Importacion& importacion, Cambiadas cambiadas, bool prueba);

// The text of an export: the header cabeceraDeNorvalia and one row per entry, in order, with the texts
// of camposDelCsv exactly as stored (groups have no row); the caller wipes it.
struct Exportacion {
    QByteArray texto;
    int entradas = 0;
    // Fields that begin with =, +, - or @, which a spreadsheet takes for formulas that may read the
    // passwords.
    int formulas = 0;
};
Exportacion exportar(const BaseDeDatos& baseDeDatos);

// The warning for "cantidad" (at least one) fields that a spreadsheet would take for formulas.
QString avisoDeFormulas(int cantidad);

// The warning shown before an export: "ruta" will hold every password in the clear.
QString avisoDeTextoEnClaro(const QString& ruta);

// The text for a destination "ruta" that exists already: nothing is replaced.
QString textoDeYaExiste(const QString& ruta);

// Creates "ruta" exclusively, owner-only (0600), through "sistema", and writes "datos" to it, flushed
// to the device. Throws Fallo::Tipo::yaExiste when something is there already, a symbolic link or a
// named pipe included (nothing is replaced, followed or opened), and Fallo when the file cannot be made
// or written; a file that was created is removed again then. Both with the text to show.
void escribirArchivoNuevo(const QString& ruta, const QByteArray& datos,
                          SistemaDeArchivos& sistema = *SistemaDeArchivos::real());

} // namespace intercambio
