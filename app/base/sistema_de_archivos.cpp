#include "base/sistema_de_archivos.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray nativo(const QString& ruta) {
    return QFile::encodeName(ruta);
}

int errorDe(int resultado) {
    return resultado == 0 ? 0 : errno;
}

// Opens "ruta" for reading without waiting for a writer or a device (O_NONBLOCK) and keeps it open only
// when it is a regular file: EISDIR for a folder, ENXIO for a named pipe, a socket or a device.
int abrirRegular(const QString& ruta, int& descriptor, qint64& tamano) {
    const int fd = ::open(nativo(ruta).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat info {};
    int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    if (error == 0 && S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (error == 0 && !S_ISREG(info.st_mode))
        error = ENXIO;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    descriptor = fd;
    tamano = info.st_size;
    return 0;
}

} // namespace

Bloqueo::~Bloqueo() {
    ::close(_descriptor);
}

const std::shared_ptr<SistemaDeArchivos>& SistemaDeArchivos::real() {
    static const auto sistema = std::make_shared<SistemaDeArchivos>();
    return sistema;
}

SistemaDeArchivos::~SistemaDeArchivos() = default;

int SistemaDeArchivos::leer(const QString& ruta, QByteArray& datos) {
    int fd = -1;
    qint64 tamano = 0;
    if (const int error = abrirRegular(ruta, fd, tamano); error != 0)
        return error;
    datos = QByteArray(static_cast<qsizetype>(tamano), Qt::Uninitialized);
    qint64 leidos = 0;
    int error = 0;
    while (leidos < tamano) {
        const ssize_t n = ::read(fd, datos.data() + leidos, static_cast<size_t>(tamano - leidos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        leidos += n;
    }
    // Shrinking keeps the buffer: nothing read is copied or freed here.
    datos.resize(static_cast<qsizetype>(leidos));
    ::close(fd);
    return error;
}

int SistemaDeArchivos::abrirParaLeer(const QString& ruta, int& descriptor, qint64& tamano) {
    return abrirRegular(ruta, descriptor, tamano);
}

int SistemaDeArchivos::leerEn(int descriptor, qint64 desplazamiento, qint64 cuantos, QByteArray& datos) {
    datos.resize(static_cast<qsizetype>(cuantos));
    qint64 leidos = 0;
    while (leidos < cuantos) {
        const ssize_t n = ::pread(descriptor, datos.data() + leidos, static_cast<size_t>(cuantos - leidos),
                                  static_cast<off_t>(desplazamiento + leidos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        leidos += n;
    }
    datos.resize(static_cast<qsizetype>(leidos));
    return 0;
}

int SistemaDeArchivos::consultar(const QString& ruta, Informacion& informacion) {
    struct stat info {};
    if (::stat(nativo(ruta).constData(), &info) != 0)
        return errno;
    informacion.esCarpeta = S_ISDIR(info.st_mode);
    informacion.esArchivoRegular = S_ISREG(info.st_mode);
    informacion.propietario = info.st_uid;
    informacion.permisos = info.st_mode & 07777;
    informacion.modificado = info.st_mtime;
    return 0;
}

int SistemaDeArchivos::leerEnlace(const QString& ruta, QString& destino) {
    QByteArray bytes(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(nativo(ruta).constData(), bytes.data(), static_cast<size_t>(bytes.size()));
    if (n < 0)
        return errno;
    if (n == bytes.size())
        return ENAMETOOLONG;
    destino = QFile::decodeName(bytes.left(n));
    return 0;
}

int SistemaDeArchivos::listar(const QString& carpeta, QStringList& nombres) {
    DIR* dir = ::opendir(nativo(carpeta).constData());
    if (!dir)
        return errno;
    nombres.clear();
    errno = 0;
    while (const dirent* entrada = ::readdir(dir)) {
        const QString nombre = QFile::decodeName(entrada->d_name);
        if (nombre != QStringLiteral(".") && nombre != QStringLiteral(".."))
            nombres << nombre;
    }
    const int error = errno;
    ::closedir(dir);
    return error;
}

int SistemaDeArchivos::crearCarpetas(const QString& carpeta) {
    // Each missing folder is made owner-only, whatever the umask: nobody else may add or swap files there.
    const QByteArray ruta = nativo(QDir::cleanPath(carpeta));
    for (qsizetype fin = 1; fin <= ruta.size(); ++fin) {
        if (fin < ruta.size() && ruta[fin] != '/')
            continue;
        if (::mkdir(ruta.left(fin).constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat info {};
    if (::stat(ruta.constData(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

int SistemaDeArchivos::crearTemporal(QByteArray& plantilla, int& descriptor) {
    // mkstemp creates the file exclusively with mode 0600 before anything is written.
    descriptor = ::mkostemp(plantilla.data(), O_CLOEXEC);
    return descriptor < 0 ? errno : 0;
}

int SistemaDeArchivos::escribir(int descriptor, const QByteArray& datos) {
    const char* p = datos.constData();
    qsizetype restante = datos.size();
    while (restante > 0) {
        const ssize_t n = ::write(descriptor, p, static_cast<size_t>(restante));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        p += n;
        restante -= n;
    }
    return 0;
}

int SistemaDeArchivos::sincronizar(int descriptor) {
    return errorDe(::fsync(descriptor));
}

int SistemaDeArchivos::cerrar(int descriptor) {
    return errorDe(::close(descriptor));
}

int SistemaDeArchivos::renombrar(const QString& de, const QString& a) {
    return errorDe(::rename(nativo(de).constData(), nativo(a).constData()));
}

int SistemaDeArchivos::enlazar(const QString& de, const QString& a) {
    return errorDe(::link(nativo(de).constData(), nativo(a).constData()));
}

int SistemaDeArchivos::renombrarSinReemplazar(const QString& de, const QString& a) {
#if defined(__linux__)
    return errorDe(::renameat2(AT_FDCWD, nativo(de).constData(), AT_FDCWD, nativo(a).constData(), RENAME_NOREPLACE));
#elif defined(__APPLE__)
    return errorDe(::renamex_np(nativo(de).constData(), nativo(a).constData(), RENAME_EXCL));
#else
    Q_UNUSED(de);
    Q_UNUSED(a);
    return ENOSYS;
#endif
}

int SistemaDeArchivos::crearNuevo(const QString& ruta, int& descriptor) {
    // O_EXCL fails on any name that exists, a symbolic link included, whatever it points to.
    descriptor = ::open(nativo(ruta).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return descriptor < 0 ? errno : 0;
}

int SistemaDeArchivos::crearVacioExclusivo(const QString& ruta) {
    const int fd = ::open(nativo(ruta).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    return errorDe(::close(fd));
}

int SistemaDeArchivos::borrar(const QString& ruta) {
    return errorDe(::unlink(nativo(ruta).constData()));
}

int SistemaDeArchivos::sincronizarCarpeta(const QString& carpeta) {
    const int fd = ::open(nativo(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Some file systems cannot sync a folder and say so with EINVAL; their entries are as safe as it gets.
    const int error = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
    ::close(fd);
    return error;
}

int SistemaDeArchivos::bloquear(const QString& ruta, std::unique_ptr<Bloqueo>& bloqueo) {
    short tipo = F_WRLCK;
    int fd = ::open(nativo(ruta).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Nothing can be written on a read-only file system, so a shared lock is enough there.
    if (fd < 0 && errno == EROFS) {
        tipo = F_RDLCK;
        fd = ::open(nativo(ruta).constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        return errno;
    // A record lock rather than flock(): it works on network file systems too, and the system drops it
    // when the process ends, so it is never stale.
    struct flock cerrojo {};
    cerrojo.l_type = tipo;
    cerrojo.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &cerrojo) != 0) {
        const int error = errno == EACCES ? EAGAIN : errno;
        ::close(fd);
        return error;
    }
    bloqueo = std::make_unique<Bloqueo>(fd);
    return 0;
}
