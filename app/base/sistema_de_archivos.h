// The file system as the store, the configuration and the icon cache see it: the few POSIX calls
// they make, each reporting failure as an errno value instead of throwing. The real file system is
// stateless and may be used from any thread at once. A test derives from it and overrides one call to
// inject a fault or to watch the stages of a save, and hands that object to the one object under test.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// An advisory lock on a file, held by this process until the object is destroyed.
class Bloqueo {
public:
    explicit Bloqueo(int descriptor) : _descriptor(descriptor) {}
    ~Bloqueo();
    Bloqueo(const Bloqueo&) = delete;
    Bloqueo& operator=(const Bloqueo&) = delete;

private:
    int _descriptor;
};

class SistemaDeArchivos {
public:
    // The real file system, one object for the whole process.
    static const std::shared_ptr<SistemaDeArchivos>& real();

    SistemaDeArchivos() = default;
    virtual ~SistemaDeArchivos();
    SistemaDeArchivos(const SistemaDeArchivos&) = delete;
    SistemaDeArchivos& operator=(const SistemaDeArchivos&) = delete;

    // What stat() reports about a path, following symbolic links.
    struct Informacion {
        bool esCarpeta = false;
        bool esArchivoRegular = false;
        unsigned propietario = 0; // user id
        unsigned permisos = 0;    // the mode's permission bits (07777)
        qint64 modificado = 0;    // seconds since the epoch
    };

    // Every call returns 0 on success or the errno value of the failure.

    // The two calls that read a file open it without blocking (a named pipe without a writer, or a
    // device, never holds the call up) and read regular files only: EISDIR for a folder, ENXIO for a
    // named pipe, a socket or a device (see archivo::noEsArchivoRegular).

    // The whole content of the file, as long as it was when opened, read straight into "datos", which
    // is replaced: one buffer of the file's size, no other copy of the bytes made. On failure "datos"
    // may hold part of the file.
    [[nodiscard]] virtual int leer(const QString& ruta, QByteArray& datos);
    [[nodiscard]] virtual int consultar(const QString& ruta, Informacion& informacion);
    // The target of the symbolic link "ruta", as stored in the link; EINVAL when "ruta" is no link.
    [[nodiscard]] virtual int leerEnlace(const QString& ruta, QString& destino);
    // The names in "carpeta", without "." and "..".
    [[nodiscard]] virtual int listar(const QString& carpeta, QStringList& nombres);
    // Opens the file "ruta" for reading into "descriptor" and gives its size in bytes. The caller closes
    // the descriptor with cerrar().
    [[nodiscard]] virtual int abrirParaLeer(const QString& ruta, int& descriptor, qint64& tamano);
    // Reads "cuantos" bytes at "desplazamiento" into "datos", fewer only where the file ends.
    [[nodiscard]] virtual int leerEn(int descriptor, qint64 desplazamiento, qint64 cuantos, QByteArray& datos);
    // Creates "carpeta" and every missing folder above it, owner-only; an existing folder is no error.
    [[nodiscard]] virtual int crearCarpetas(const QString& carpeta);

    // Creates a new owner-only file from "plantilla", whose name ends in six "X", which are replaced in
    // place to give the new name, and opens it for writing into "descriptor".
    [[nodiscard]] virtual int crearTemporal(QByteArray& plantilla, int& descriptor);
    // Writes all of "datos".
    [[nodiscard]] virtual int escribir(int descriptor, const QByteArray& datos);
    // Flushes the file's content to the device.
    [[nodiscard]] virtual int sincronizar(int descriptor);
    // Closes the descriptor, also when it fails.
    [[nodiscard]] virtual int cerrar(int descriptor);

    // Replaces "a" with "de" atomically.
    [[nodiscard]] virtual int renombrar(const QString& de, const QString& a);
    // Gives the file "de" the second name "a"; EEXIST when "a" exists. EPERM, ENOTSUP, EOPNOTSUPP or
    // EXDEV where the file system has no hard links.
    [[nodiscard]] virtual int enlazar(const QString& de, const QString& a);
    // Renames "de" to "a" atomically unless "a" exists (EEXIST). EINVAL, ENOSYS, ENOTSUP or EOPNOTSUPP
    // where the system or the file system cannot do that.
    [[nodiscard]] virtual int renombrarSinReemplazar(const QString& de, const QString& a);
    // Creates the new owner-only file "ruta" and opens it for writing into "descriptor"; EEXIST when
    // anything has that name, a symbolic link included: nothing is replaced or followed. The caller
    // closes the descriptor with cerrar().
    [[nodiscard]] virtual int crearNuevo(const QString& ruta, int& descriptor);
    // Creates the empty owner-only file "ruta"; EEXIST when it exists.
    [[nodiscard]] virtual int crearVacioExclusivo(const QString& ruta);
    [[nodiscard]] virtual int borrar(const QString& ruta);
    // Flushes the folder's entries (names made, renamed or removed) to the device.
    [[nodiscard]] virtual int sincronizarCarpeta(const QString& carpeta);

    // Takes an exclusive lock on the file "ruta", created owner-only when missing, for this process; a
    // shared lock on a read-only file system. EAGAIN when another process holds it; EACCES when this user
    // may not write the file. The lock
    // belongs to the process: closing any other descriptor of the same file in this process drops it.
    [[nodiscard]] virtual int bloquear(const QString& ruta, std::unique_ptr<Bloqueo>& bloqueo);
};
