// The database document and its encrypted file. UI thread only; every operation is synchronous.
#pragma once

#include "elemento.h"
#include "json.h"
#include "sistema_de_archivos.h"

#include <QString>

#include <memory>
#include <vector>

// The master password in use, as typed. Lives as long as the process; never written anywhere.
QString& claveMaestra();

// Overwrites every character of claveMaestra, then empties it and releases its buffer. A copy that
// still shares the buffer elsewhere keeps its characters (see cifrado::borrar).
void borrarClaveMaestra();

class BaseDeDatos {
public:
    // A document for the file at "ruta" in "sistema": no elements, not loaded. Touches no file.
    explicit BaseDeDatos(QString ruta, std::shared_ptr<SistemaDeArchivos> sistema = SistemaDeArchivos::real());
    BaseDeDatos(const BaseDeDatos&) = delete;
    BaseDeDatos& operator=(const BaseDeDatos&) = delete;

    const QString& ruta() const { return _ruta; }
    const std::vector<std::unique_ptr<Elemento>>& elementos() const { return _elementos; }
    bool cargada() const { return _cargada; }

    // Reads and decrypts the file under claveMaestra once; does nothing when already loaded.
    // Throws Fallo "Contraseña no válida" when the padding shows a wrong password, and the
    // underlying Fallo otherwise. A failed load leaves the document as it was. The decrypted text
    // and every block of the parsed tree are wiped before they are freed.
    void inicializar(const QString& rutaDeDirectorioDeIconos);

    // Drops the loaded document: overwrites the texts of every entry and group, releases the elements and marks
    // the document not loaded, as after construction; inicializar reads the file again. The file is
    // not touched. An entry that is still held elsewhere is wiped all the same.
    void cerrar();

    // Adds "entrada", or puts it in place of the stored entry with the same identifier, then
    // rewrites the file. On failure the change in memory is undone and the Fallo rethrown.
    void guardarEntrada(const QString& rutaDeDirectorioDeIconos, std::shared_ptr<Entrada> entrada);

    // Appends every entry of "entradas", in order, then rewrites the file once. The entries are taken
    // as new: their identifiers are not compared with the stored ones. On failure all of them are
    // removed again and the Fallo rethrown. Called only on a loaded document.
    void agregarEntradas(std::vector<std::shared_ptr<Entrada>> entradas);

    // Writes the whole document, encrypted under claveMaestra, by atomic replacement of the file; a
    // symbolic link at "ruta" stays a link to the new file. Every buffer of plaintext it makes is
    // wiped, and freed before the file is written.
    void guardarEnDisco();

    boost::json::object toJson() const;

    // The compact UTF-8 JSON text of toJson(), byte for byte, written straight from the elements:
    // no JSON tree is built. Every buffer it outgrows is wiped; the caller wipes the result.
    QByteArray serializar() const;

    // The document's compact JSON text for "elementos", as serializar() writes it, into a buffer
    // that starts with room for "reserva" bytes.
    static QByteArray serializarElementos(const std::vector<std::unique_ptr<Elemento>>& elementos, qsizetype reserva);

    // The elements of a parsed document, in order: the load's last step. Throws
    // Fallo::Tipo::tipoDeDato when the top level is not an object, "elementos" is missing or not an
    // array, or an item is not an object, and the Fallo of Elemento::fromJson for an item it rejects.
    static std::vector<std::unique_ptr<Elemento>> leerElementos(const QString& rutaDeDirectorioDeIconos,
                                                                const boost::json::value& documento);

private:
    std::vector<std::unique_ptr<Elemento>> _leerDesdeArchivoPrincipal(const QString& rutaDeDirectorioDeIconos) const;

    QString _ruta;
    std::vector<std::unique_ptr<Elemento>> _elementos;
    bool _cargada = false;
    std::shared_ptr<SistemaDeArchivos> _sistema;
    // The length of the JSON text last read or written, to size the next serialisation's buffer.
    mutable qsizetype _tamanoDelTexto = 0;
};
