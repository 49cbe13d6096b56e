// Whole-file reads and crash-safe whole-file writes over a SistemaDeArchivos. Synchronous; any thread
// that may use the given file system.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class SistemaDeArchivos;

namespace archivo {

// Reads the whole file. Throws Fallo::Tipo::noExiste when the file or a folder on its path does
// not exist, and Fallo::Tipo::sistemaDeArchivos for any other failure.
QByteArray leerTodo(SistemaDeArchivos& sistema, const QString& ruta);

// A file open for reading a piece at a time, closed on destruction.
class Lectura {
public:
    // Opens "ruta". Throws as leerTodo.
    Lectura(std::shared_ptr<SistemaDeArchivos> sistema, QString ruta);
    ~Lectura();
    Lectura(const Lectura&) = delete;
    Lectura& operator=(const Lectura&) = delete;

    // The file's size when it was opened.
    qint64 tamano() const { return _tamano; }

    // The "cuantos" bytes at "desde" into "datos", which takes their size. Throws as leerTodo, and
    // Fallo::Tipo::sistemaDeArchivos when the file ends before them.
    void leer(qint64 desde, qint64 cuantos, QByteArray& datos);

private:
    std::shared_ptr<SistemaDeArchivos> _sistema;
    QString _ruta;
    int _descriptor = -1;
    qint64 _tamano = 0;
};

bool existe(SistemaDeArchivos& sistema, const QString& ruta);

// Whether "error", from SistemaDeArchivos::leer or abrirParaLeer, says that the path names no regular
// file but a folder, a named pipe, a socket or a device.
bool noEsArchivoRegular(int error);

// Creates every missing folder above "ruta". Throws Fallo on failure.
void crearCarpetasPadre(SistemaDeArchivos& sistema, const QString& ruta);

// The file that "ruta" finally names, following symbolic links as escribirAtomico does: "ruta" itself
// unless it is a link. Throws Fallo when a link cannot be read or followed.
QString destinoFinal(SistemaDeArchivos& sistema, const QString& ruta);

// The folder that a save of "ruta" writes into: that of the file "ruta" finally names, following
// symbolic links as escribirAtomico does. Throws Fallo when a link cannot be read or followed.
QString carpetaDeDestino(SistemaDeArchivos& sistema, const QString& ruta);

// Whether the files that a save leaves in "carpeta" stay what this process wrote: the folder belongs to
// this user or to root, and neither its group nor others may write in it (as ssh asks of a key's
// folder). A folder that cannot be examined is not judged here: true.
bool carpetaSegura(SistemaDeArchivos& sistema, const QString& carpeta);

enum class Modo {
    reemplazar,     // the file is created or replaced
    crearExclusivo, // fails if the file exists by the time it would be created
};

// Writes "datos" as the whole content of "ruta" by atomic replacement. When "ruta" is a symbolic link,
// the file it finally points to is written and the link stays. An owner-only temporary file beside
// that file is written, synced, closed, read back and checked, then renamed into place (for
// crearExclusivo: linked, or where the file system has no hard links, renamed without replacing),
// and the folder synced. "verificar", when given, receives the bytes read back and returns false to
// refuse them. On any failure up to the rename the temporary file is removed, the file keeps its old
// content and Fallo is thrown. Once the rename is done the write has happened: a failed folder sync
// after it is logged, not thrown. The folder of the file must exist.
void escribirAtomico(SistemaDeArchivos& sistema, const QString& ruta, const QByteArray& datos, Modo modo,
                     const std::function<bool(const QByteArray&)>& verificar = {});

// Removes the temporary files that escribirAtomico left beside the file "ruta" (or beside its
// link's target) when it was killed: only names of its own pattern, regular files owned by this
// user, last modified over a minute ago. Throws Fallo when the folder cannot be listed; a folder
// that does not exist is no error.
void borrarTemporalesAbandonados(SistemaDeArchivos& sistema, const QString& ruta);

} // namespace archivo
