/*
 * Reads and atomically writes whole files with POSIX calls, turning each errno failure into a
 * Fallo whose kind is noExiste only for ENOENT. escribirAtomico creates a temporary file beside
 * the target with mkstemp and writes it through escribirTodo. It then syncs and closes it, reads
 * it back with leerTodo to compare, renames or links it into place, and syncs the folder with
 * sincronizarCarpeta. A process-wide test hook, held by ganchoActual and swapped by
 * establecerGanchoDePrueba, runs before each write attempt and just before the rename, so a test
 * can make those stages fail. Descriptor closes any still-open descriptor on every exit path.
 */
#include "archivo.h"

#include "fallo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archivo {
namespace {

// A function-local static, so the hook exists on first use and every call shares it; it stays
// empty until a test installs one.
Gancho& ganchoActual() {
    static Gancho g;
    return g;
}

// The hook runs only when one is set; an exception it throws leaves the stage that announced it.
void avisarEtapa(Etapa etapa) {
    if (ganchoActual())
        ganchoActual()(etapa);
}

// Builds "accion ruta: message" from strerror. ENOENT becomes noExiste so callers can tell a
// missing file apart; every other errno becomes sistemaDeArchivos.
[[noreturn]] void fallarConErrno(const QString& accion, const QString& ruta, int numero) {
    const QString texto = accion + QStringLiteral(" ") + ruta + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(numero));
    throw Fallo(numero == ENOENT ? Fallo::Tipo::noExiste : Fallo::Tipo::sistemaDeArchivos, texto);
}

// Folder part of a path, by its last slash: "a/b.txt" gives "a", "/b.txt" gives "/", and "b.txt"
// with no slash gives ".".
QString carpetaDe(const QString& ruta) {
    const qsizetype barra = ruta.lastIndexOf(QLatin1Char('/'));
    if (barra < 0)
        return QStringLiteral(".");
    if (barra == 0)
        return QStringLiteral("/");
    return ruta.left(barra);
}

// Closes a descriptor on scope exit unless released.
class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0)
            ::close(_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }
    // Returns the descriptor and stops the destructor from closing it, so the caller can close it
    // and check the result.
    int soltar() { return std::exchange(_fd, -1); }

private:
    int _fd;
};

// Loops because write may store fewer bytes than asked; each pass moves past what was written.
// EINTR retries the same chunk, and a write of zero bytes is reported as ENOSPC instead of
// looping.
void escribirTodo(int fd, const QByteArray& datos, const QString& ruta) {
    const char* p = datos.constData();
    qsizetype restante = datos.size();
    while (restante > 0) {
        avisarEtapa(Etapa::escritura);
        const ssize_t n = ::write(fd, p, static_cast<size_t>(restante));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fallarConErrno(QStringLiteral("No se pudo escribir"), ruta, errno);
        }
        if (n == 0)
            fallarConErrno(QStringLiteral("No se pudo escribir"), ruta, ENOSPC);
        p += n;
        restante -= n;
    }
}

void sincronizarCarpeta(const QString& carpeta) {
    // O_DIRECTORY makes the open fail when the path is not a folder.
    Descriptor fd(::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        fallarConErrno(QStringLiteral("No se pudo abrir la carpeta"), carpeta, errno);
    // EINVAL from fsync is tolerated and not reported; any other error is thrown.
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        fallarConErrno(QStringLiteral("No se pudo sincronizar la carpeta"), carpeta, errno);
}

} // namespace

// The fstat size only sizes the reservation, and a negative st_size reserves nothing. Reading goes
// on in 64 KiB blocks until read returns 0, so a file whose size changes meanwhile is still read
// to its end.
QByteArray leerTodo(const QString& ruta) {
    Descriptor fd(::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        fallarConErrno(QStringLiteral("No se pudo abrir"), ruta, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fallarConErrno(QStringLiteral("No se pudo leer"), ruta, errno);
    QByteArray datos;
    datos.reserve(static_cast<qsizetype>(info.st_size > 0 ? info.st_size : 0));
    char bloque[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), bloque, sizeof bloque);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fallarConErrno(QStringLiteral("No se pudo leer"), ruta, errno);
        }
        if (n == 0)
            break;
        datos.append(bloque, n);
    }
    return datos;
}

bool existe(const QString& ruta) {
    struct stat info {};
    return ::stat(QFile::encodeName(ruta).constData(), &info) == 0;
}

void crearCarpetasPadre(const QString& ruta) {
    const QString carpeta = carpetaDe(ruta);
    if (!QDir().mkpath(carpeta))
        throw Fallo(Fallo::Tipo::sistemaDeArchivos, QStringLiteral("No se pudo crear la carpeta ") + carpeta);
}

void escribirAtomico(const QString& ruta, const QByteArray& datos, Modo modo,
                     const std::function<bool(const QByteArray&)>& verificar) {
    const QString carpeta = carpetaDe(ruta);
    const QString nombre = QFileInfo(ruta).fileName();
    // The hidden name ".<name>.tmp-XXXXXX" keeps the temporary in the target's folder, so the
    // later rename or link stays on one file system.
    QByteArray plantilla = QFile::encodeName(carpeta + QStringLiteral("/.") + nombre + QStringLiteral(".tmp-XXXXXX"));
    // mkstemp creates the file exclusively with mode 0600 before anything is written.
    Descriptor fd(::mkstemp(plantilla.data()));
    if (fd.get() < 0)
        fallarConErrno(QStringLiteral("No se pudo crear un archivo temporal en"), carpeta, errno);
    // mkstemp has replaced the X's in plantilla, so this is the real temporary name, used in
    // messages.
    const QString temporal = QFile::decodeName(plantilla);
    try {
        escribirTodo(fd.get(), datos, temporal);
        if (::fsync(fd.get()) != 0)
            fallarConErrno(QStringLiteral("No se pudo sincronizar"), temporal, errno);
        // Closing through soltar lets a close error be thrown; the Descriptor then has nothing
        // left to close.
        if (::close(fd.soltar()) != 0)
            fallarConErrno(QStringLiteral("No se pudo cerrar"), temporal, errno);

        // Reading back from the file system checks what was actually stored, not the buffer in
        // memory.
        const QByteArray leido = leerTodo(temporal);
        if (leido != datos || (verificar && !verificar(leido)))
            throw Fallo(Fallo::Tipo::sistemaDeArchivos,
                        QStringLiteral("La copia escrita en ") + temporal + QStringLiteral(" no coincide"));

        avisarEtapa(Etapa::antesDeRenombrar);
        const QByteArray destino = QFile::encodeName(ruta);
        // rename replaces any existing target in one step. link instead fails with EEXIST when the
        // target exists, which is what makes crearExclusivo exclusive, and the temporary name is
        // then unlinked.
        if (modo == Modo::reemplazar) {
            if (::rename(plantilla.constData(), destino.constData()) != 0)
                fallarConErrno(QStringLiteral("No se pudo reemplazar"), ruta, errno);
        } else {
            if (::link(plantilla.constData(), destino.constData()) != 0)
                fallarConErrno(QStringLiteral("No se pudo crear"), ruta, errno);
            ::unlink(plantilla.constData());
        }
    } catch (...) {
        ::unlink(plantilla.constData());
        // Any failure, including one thrown by the hook, unlinks the temporary and rethrows the
        // same exception.
        throw;
    }
    // Syncing the folder after the rename makes the new directory entry durable; a failure here is
    // thrown as Fallo.
    sincronizarCarpeta(carpeta);
}

// Installs the given hook and returns the previous one so a test can restore it; an empty Gancho
// turns the hook off.
Gancho establecerGanchoDePrueba(Gancho gancho) { return std::exchange(ganchoActual(), std::move(gancho)); }

} // namespace archivo
