// The database document and its encrypted file. UI thread only; every operation is synchronous.
#pragma once

#include "base/archivo.h"
#include "base/json.h"
#include "base/memoria.h"
#include "base/sistema_de_archivos.h"
#include "elemento.h"
#include "servicios/cifrado_reforzado.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The master password in use, as typed. Lives as long as the process; never written anywhere.
QString& claveMaestra();

// Overwrites every character of claveMaestra, then empties it and releases its buffer. A copy that
// still shares the buffer elsewhere keeps its characters (see memoria::borrar).
void borrarClaveMaestra();

// How a database file is encrypted: as specified, under claveMaestra itself, or in the reinforced
// format (see servicios/cifrado_reforzado.h), under a key derived from it.
enum class FormatoDeArchivo { compatible, reforzado };

// The document tells what changed, after each change, by row: a list model follows it row by row.
class BaseDeDatos : public QObject {
    Q_OBJECT

public:
    // A document for the file at "ruta" in "sistema": no elements, not loaded. Touches no file.
    explicit BaseDeDatos(QString ruta, std::shared_ptr<SistemaDeArchivos> sistema = SistemaDeArchivos::real(),
                         QObject* parent = nullptr);

    const QString& ruta() const { return _ruta; }
    const std::vector<std::unique_ptr<Elemento>>& elementos() const { return _elementos; }
    bool cargada() const { return _cargada; }

    // Read-only access by row, for screens and the companion.
    int cantidad() const { return static_cast<int>(_elementos.size()); }
    const Elemento& elemento(int fila) const { return *_elementos[static_cast<std::size_t>(fila)]; }
    // The row of the entry whose identifier is "identificador", or -1.
    int filaDeEntrada(const QString& identificador) const;

    // Reads and decrypts the file under claveMaestra once; does nothing when already loaded. A reinforced
    // file's key is derived here, slowly, and kept for the saves. Throws Fallo::Tipo::claveIncorrecta
    // "Contraseña no válida" when the padding or the tag shows a wrong password (or, for a reinforced
    // file, a changed one), and the underlying Fallo otherwise. A failed load leaves the document as it
    // was. The decrypted text and every block of the parsed tree are wiped before they are freed.
    void inicializar(const QString& rutaDeDirectorioDeIconos);

    // A file as a load reads it: a reinforced file's bytes and the derivation its header names; the
    // usual file open, to be read a piece at a time as it is decrypted.
    struct ArchivoLeido {
        QByteArray datos;
        std::optional<reforzado::Derivacion> derivacion;
        std::unique_ptr<archivo::Lectura> abierto;
    };

    // The first step of a load: opens the file and reads what tells its format (a reinforced file
    // whole). Throws as inicializar for a missing or unreadable file, and Fallo::Tipo::formato for a
    // reinforced header this version does not read, before any derivation.
    ArchivoLeido leerArchivo() const;

    // The rest of a load, as inicializar: decrypts "archivo" under claveMaestra or, for a reinforced
    // file, under "clave", derived from the password with the file's derivation, which the document
    // keeps for its saves. Throws as inicializar; the key is dropped then.
    void inicializar(const QString& rutaDeDirectorioDeIconos, ArchivoLeido archivo,
                     std::unique_ptr<reforzado::Clave> clave);

    FormatoDeArchivo formato() const { return _clave ? FormatoDeArchivo::reforzado : FormatoDeArchivo::compatible; }

    // The key of the reinforced saves, or null for the compatible format.
    const reforzado::Clave* claveReforzada() const { return _clave.get(); }

    // From now on, saves are reinforced under "clave" or, when null, compatible under claveMaestra.
    // Writes nothing. Returns the key used so far, so that a failed save can put it back.
    std::unique_ptr<reforzado::Clave> cambiarClave(std::unique_ptr<reforzado::Clave> clave);

    // Drops the loaded document: overwrites the texts of every entry and group, the bin's too, releases the
    // elements, the bin and the reinforced key (wiped) and marks the document not loaded, as after construction;
    // inicializar reads the file again. The file is not touched. An entry that is still held elsewhere is wiped all the
    // same.
    void cerrar();

    // Adds "entrada", or puts it in place of the stored entry with the same identifier, then
    // rewrites the file. On failure the change in memory is undone and the Fallo rethrown.
    void guardarEntrada(const QString& rutaDeDirectorioDeIconos, std::shared_ptr<Entrada> entrada);

    // An entry taken out of the document, with the row it held: what putting it back needs.
    struct EntradaQuitada {
        int fila = -1;
        std::shared_ptr<Entrada> entrada;
    };

    // Removes the entry "identificador" and rewrites the file. Throws Fallo::Tipo::noExiste when there is
    // no such entry; on a failed save the entry is put back where it was and the Fallo rethrown.
    EntradaQuitada quitarEntrada(const QString& identificador);

    // Puts "quitada" back at its row (at the end when the document is shorter now), with the same
    // identifier and fields, and rewrites the file. On failure it is removed again and the Fallo rethrown.
    void reponerEntrada(const EntradaQuitada& quitada);

    // Appends every entry of "entradas", in order, then rewrites the file once. The entries are taken
    // as new: their identifiers are not compared with the stored ones. On failure all of them are
    // removed again and the Fallo rethrown. Called only on a loaded document.
    void agregarEntradas(std::vector<std::shared_ptr<Entrada>> entradas);

    // The recycle bin. Only a reinforced document keeps one: its file holds it beside the elements, as
    // "papelera": [{"eliminada": <UTC milliseconds>, "entrada": {…}}, …], written only when not empty, so
    // that a reinforced file without it is an empty bin. A compatible document has none and writes the
    // elements alone. An entry stays 30 days: an older one is dropped (wiped) at load, and at a save,
    // which does not write it. Each change below is one save; on failure memory is as it was and the
    // Fallo is rethrown. An entry that leaves the bin for good is wiped once its save has succeeded.
    struct EntradaEnPapelera {
        qint64 eliminada = 0; // when it was removed, in milliseconds since the epoch (UTC)
        std::shared_ptr<Entrada> entrada;
    };
    static constexpr qint64 permanenciaEnPapelera = qint64{30} * 24 * 60 * 60 * 1000;

    bool admitePapelera() const { return formato() == FormatoDeArchivo::reforzado; }
    // In the order the entries were removed, oldest first.
    const std::vector<EntradaEnPapelera>& papelera() const { return _papelera; }
    // The place of "entrada" in the bin, or -1.
    int posicionEnPapelera(const Entrada* entrada) const;

    // The clock of the bin, in milliseconds since the epoch; the system's unless replaced, as a test does.
    void establecerReloj(std::function<qint64()> reloj) { _reloj = std::move(reloj); }

    // As quitarEntrada, but the entry goes to the bin, dated now, in the same save. Throws
    // Fallo::Tipo::general on a document without a bin.
    EntradaQuitada moverAPapelera(const QString& identificador);

    // Takes the bin's entry at "posicion" back into the list at row "fila" (at the end when -1 or past
    // it), with its identifier and fields; when an entry with that identifier is in the list again, it
    // gets a fresh one. Returns the row.
    int restaurarDePapelera(int posicion, int fila = -1);

    // Removes the bin's entry at "posicion" for good.
    void eliminarDePapelera(int posicion);

    // Removes every entry of the bin for good.
    void vaciarPapelera();

    // Puts the texts of each entry of "reemplazos" into the stored entry with the same identifier, in place
    // (it keeps its identifier, its row and its object), appends "nuevas" as agregarEntradas does, then
    // rewrites the file once. Throws Fallo::Tipo::noExiste, having changed nothing, when an identifier of
    // "reemplazos" is not stored or comes twice. On a failed save everything is undone, the stored entries'
    // texts and the replacements' alike, and the Fallo rethrown. On success each replacement holds its
    // stored entry's former texts, wiped. Called only on a loaded document.
    void actualizarYAgregarEntradas(const std::vector<std::shared_ptr<Entrada>>& reemplazos,
                                    std::vector<std::shared_ptr<Entrada>> nuevas);

    // Writes the whole document, in its format (see cambiarClave), by atomic replacement of the file; a
    // symbolic link at "ruta" stays a link to the new file. A reinforced file it replaces is kept first
    // as a backup (see copias.h); a backup that fails is logged and the save goes on. Every buffer of plaintext it
    // makes is wiped, and freed before the file is written.
    void guardarEnDisco();

    // The document's JSON object: "elementos" and, for a reinforced document with entries in its bin,
    // "papelera".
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

Q_SIGNALS:
    // Rows "primera" to "ultima" are new, the others moved down.
    void filasAgregadas(int primera, int ultima);
    // The element at "fila" holds other texts, or another record.
    void filaCambiada(int fila);
    // The element at "fila" is gone, the ones after it moved up.
    void filaQuitada(int fila);
    // Every element changed at once: loaded, or dropped by cerrar().
    void reiniciada();

private:
    // The elements of the file and, for a reinforced one, its bin into "papelera".
    std::vector<std::unique_ptr<Elemento>> _leerDesdeArchivoPrincipal(const QString& rutaDeDirectorioDeIconos,
                                                                      ArchivoLeido archivo,
                                                                      const reforzado::Clave* clave,
                                                                      std::vector<EntradaEnPapelera>& papelera) const;
    // The bin of a parsed document, as leerElementos reads the elements; none without the key.
    static std::vector<EntradaEnPapelera> _leerPapelera(const QString& rutaDeDirectorioDeIconos,
                                                        const boost::json::value& documento);
    // Whether "entrada" has been in the bin too long at "ahora" (milliseconds since the epoch).
    static bool _caducada(const EntradaEnPapelera& entrada, qint64 ahora);
    // serializar() at "ahora": the bin's entries that are not too long there.
    QByteArray _serializar(qint64 ahora) const;
    // After a save at "ahora": drops and wipes the bin's entries that it did not write.
    void _soltarPapeleraNoGuardada(qint64 ahora);
    // Saves; on failure runs "deshacer", logs with "etiqueta" and rethrows.
    void _guardarODeshacer(const char* etiqueta, const std::function<void()>& deshacer);

    QString _ruta;
    std::vector<std::unique_ptr<Elemento>> _elementos;
    bool _cargada = false;
    std::shared_ptr<SistemaDeArchivos> _sistema;
    // The key of a reinforced document; null for the compatible format.
    std::unique_ptr<reforzado::Clave> _clave;
    // Whether the file last read or written is reinforced: only such a file is kept as a backup.
    bool _archivoReforzado = false;
    std::vector<EntradaEnPapelera> _papelera;
    std::function<qint64()> _reloj;
    // The length of the JSON text last read or written, to size the next serialisation's buffer.
    mutable qsizetype _tamanoDelTexto = 0;
};
