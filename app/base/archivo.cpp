/*
 * Implements whole-file reads and crash-safe writes on top of SistemaDeArchivos, whose calls
 * return 0 or an errno value that fallarConErrno turns into a Fallo. A write first resolves
 * symbolic links with resolverEnlaces, so the link's target is replaced and the link itself stays.
 * The temporary file is named from that target by prefijoTemporal, then written, synced, closed,
 * read back and compared. It is put in place by renombrar or, for exclusive creation, by
 * colocarExclusivo and its fallbacks. borrarTemporalesAbandonados finds the same names again
 * through esNombreTemporal, and Lectura keeps a shared file system and an open descriptor for
 * reading pieces.
 */
#include "base/archivo.h"

#include "base/fallo.h"
#include "base/registro.h"
#include "base/sistema_de_archivos.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace archivo {
namespace {

// Symbolic links followed at most, as the system does.
constexpr int saltosMaximos = 40;
// Age in seconds that a temporary file must exceed before borrarTemporalesAbandonados removes it,
// so a write still in progress elsewhere is left alone.
constexpr qint64 segundosDeGracia = 60;
const QString marcaDeTemporal = QStringLiteral(".tmp-");
// Matches the six X's that escribirAtomico appends to the template, so the suffix length that
// esNombreTemporal checks equals what crearTemporal fills in.
constexpr qsizetype letrasAleatorias = 6;

QString textoDeErrno(int numero) {
    return QString::fromLocal8Bit(std::strerror(numero));
}

// ENOENT becomes noExiste and every other errno becomes sistemaDeArchivos, with the text "accion
// ruta: message".
[[noreturn]] void fallarConErrno(const QString& accion, const QString& ruta, int numero) {
    const QString texto = accion + QStringLiteral(" ") + ruta + QStringLiteral(": ") + textoDeErrno(numero);
    throw Fallo(numero == ENOENT ? Fallo::Tipo::noExiste : Fallo::Tipo::sistemaDeArchivos, texto);
}

// "a/b.txt" gives "a", "/b.txt" gives "/", and a name with no slash gives ".".
QString carpetaDe(const QString& ruta) {
    const qsizetype barra = ruta.lastIndexOf(QLatin1Char('/'));
    if (barra < 0)
        return QStringLiteral(".");
    if (barra == 0)
        return QStringLiteral("/");
    return ruta.left(barra);
}

// The file that "ruta" finally names: "ruta" itself unless it is a symbolic link. A missing file or
// folder ends the search there.
QString resolverEnlaces(SistemaDeArchivos& sistema, const QString& ruta) {
    // Each pass reads the current path as a link: EINVAL (no link), ENOENT or ENOTDIR (missing)
    // end the search at that path. A relative target is joined to the link's own folder, so
    // "/home/u/a" pointing to "b/c" continues at "/home/u/b/c". After saltosMaximos hops the
    // search fails with ELOOP.
    QString actual = ruta;
    for (int saltos = 0; saltos < saltosMaximos; ++saltos) {
        QString destino;
        const int error = sistema.leerEnlace(actual, destino);
        if (error == EINVAL || error == ENOENT || error == ENOTDIR)
            return actual;
        if (error != 0)
            fallarConErrno(QStringLiteral("No se pudo leer el enlace"), actual, error);
        actual = destino.startsWith(QLatin1Char('/')) ? destino : carpetaDe(actual) + QStringLiteral("/") + destino;
    }
    fallarConErrno(QStringLiteral("No se pudo seguir el enlace"), ruta, ELOOP);
}

// The temporary-file name prefix for the file "destino".
QString prefijoTemporal(const QString& destino) {
    // "/d/clave.json" gives ".clave.json.tmp-": a hidden name tied to the target's file name.
    return QStringLiteral(".") + QFileInfo(destino).fileName() + marcaDeTemporal;
}

// Accepts exactly the prefix followed by six ASCII letters or digits. With prefix ".a.tmp-", the
// name ".a.tmp-x1Y2z3" matches, but ".a.tmp-abc" (too short) and ".a.tmp-abc-12" (a dash) do not.
bool esNombreTemporal(const QString& nombre, const QString& prefijo) {
    if (nombre.size() != prefijo.size() + letrasAleatorias || !nombre.startsWith(prefijo))
        return false;
    for (qsizetype i = prefijo.size(); i < nombre.size(); ++i) {
        const char16_t c = nombre[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

// An open descriptor of the file system, closed on scope exit unless released.
class Descriptor {
public:
    Descriptor(SistemaDeArchivos& sistema, int fd) : _sistema(sistema), _fd(fd) {}
    ~Descriptor() {
        // Closes through the file system the descriptor came from; a close error cannot be
        // reported from a destructor and is dropped.
        if (_fd >= 0)
            static_cast<void>(_sistema.cerrar(_fd));
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }
    int soltar() { return std::exchange(_fd, -1); }

private:
    SistemaDeArchivos& _sistema;
    int _fd;
};

// errno values meaning no hard link can be made here, EXDEV included; colocarExclusivo then moves
// on to a rename that does not replace.
bool sinEnlacesDuros(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV;
}

// errno values meaning a rename that does not replace is not available, which leads
// colocarExclusivo to its last fallback.
bool sinRenombradoExclusivo(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// Puts the complete temporary file in place as "destino", failing if "destino" exists.
void colocarExclusivo(SistemaDeArchivos& sistema, const QString& temporal, const QString& destino) {
    // First choice: a hard link fails with EEXIST when destino exists. On success the temporary
    // name is removed and the content stays under destino. Any error other than a lack of hard
    // links is thrown.
    int error = sistema.enlazar(temporal, destino);
    if (error == 0) {
        static_cast<void>(sistema.borrar(temporal));
        return;
    }
    if (!sinEnlacesDuros(error))
        fallarConErrno(QStringLiteral("No se pudo crear"), destino, error);
    // Second choice: a rename that refuses to replace an existing destino.
    error = sistema.renombrarSinReemplazar(temporal, destino);
    if (error == 0)
        return;
    if (!sinRenombradoExclusivo(error))
        fallarConErrno(QStringLiteral("No se pudo crear"), destino, error);
    // Neither: the name is taken exclusively by an empty file, then replaced by the complete one.
    error = sistema.crearVacioExclusivo(destino);
    if (error != 0)
        fallarConErrno(QStringLiteral("No se pudo crear"), destino, error);
    // The replacing rename is meant to overwrite only the empty file just made. If it fails, that
    // empty file is removed so no empty destino is left behind.
    error = sistema.renombrar(temporal, destino);
    if (error != 0) {
        static_cast<void>(sistema.borrar(destino));
        fallarConErrno(QStringLiteral("No se pudo crear"), destino, error);
    }
}

} // namespace

// SistemaDeArchivos::leer does the whole read; here a non-zero errno only becomes a Fallo.
QByteArray leerTodo(SistemaDeArchivos& sistema, const QString& ruta) {
    QByteArray datos;
    const int error = sistema.leer(ruta, datos);
    if (error != 0)
        fallarConErrno(QStringLiteral("No se pudo leer"), ruta, error);
    return datos;
}

Lectura::Lectura(std::shared_ptr<SistemaDeArchivos> sistema, QString ruta)
    : _sistema(std::move(sistema)), _ruta(std::move(ruta)) {
    // Opening also records the file's size at that moment, which tamano reports later.
    if (const int error = _sistema->abrirParaLeer(_ruta, _descriptor, _tamano); error != 0)
        fallarConErrno(QStringLiteral("No se pudo leer"), _ruta, error);
}

// Closes without checking the descriptor: when the open fails the constructor throws, so no
// Lectura exists, and a constructed one always holds an open descriptor.
Lectura::~Lectura() {
    static_cast<void>(_sistema->cerrar(_descriptor));
}

void Lectura::leer(qint64 desde, qint64 cuantos, QByteArray& datos) {
    if (const int error = _sistema->leerEn(_descriptor, desde, cuantos, datos); error != 0)
        fallarConErrno(QStringLiteral("No se pudo leer"), _ruta, error);
    // A short read means the file ended before the requested range, so it is reported instead of
    // returning fewer bytes.
    if (datos.size() != cuantos)
        throw Fallo(Fallo::Tipo::sistemaDeArchivos,
                    QStringLiteral("El archivo ") + _ruta + QStringLiteral(" cambió mientras se leía"));
}

QString destinoFinal(SistemaDeArchivos& sistema, const QString& ruta) {
    return resolverEnlaces(sistema, ruta);
}

QString carpetaDeDestino(SistemaDeArchivos& sistema, const QString& ruta) {
    return carpetaDe(resolverEnlaces(sistema, ruta));
}

// A path that cannot be examined, or that is not a folder, returns true and leaves the verdict to
// whoever uses it next. Otherwise the owner must be this effective user or root (uid 0), and
// neither group nor others may write: mode 0755 passes and 0775 fails.
bool carpetaSegura(SistemaDeArchivos& sistema, const QString& carpeta) {
    SistemaDeArchivos::Informacion informacion;
    if (sistema.consultar(carpeta, informacion) != 0 || !informacion.esCarpeta)
        return true;
    const bool propia = informacion.propietario == ::geteuid() || informacion.propietario == 0;
    return propia && (informacion.permisos & (S_IWGRP | S_IWOTH)) == 0;
}

bool existe(SistemaDeArchivos& sistema, const QString& ruta) {
    SistemaDeArchivos::Informacion informacion;
    return sistema.consultar(ruta, informacion) == 0;
}

bool noEsArchivoRegular(int error) {
    return error == EISDIR || error == ENXIO || error == ENODEV;
}

// Only the folder part is created: for "/a/b/c.txt", "/a/b" and any missing folder above it.
void crearCarpetasPadre(SistemaDeArchivos& sistema, const QString& ruta) {
    const QString carpeta = carpetaDe(ruta);
    const int error = sistema.crearCarpetas(carpeta);
    if (error != 0)
        fallarConErrno(QStringLiteral("No se pudo crear la carpeta"), carpeta, error);
}

void escribirAtomico(SistemaDeArchivos& sistema, const QString& ruta, const QByteArray& datos, Modo modo,
                     const std::function<bool(const QByteArray&)>& verificar) {
    // Links are resolved first so the rename replaces the target file and the link stays. The
    // temporary goes in the target's folder so the rename stays on one file system.
    const QString destino = resolverEnlaces(sistema, ruta);
    const QString carpeta = carpetaDe(destino);
    QByteArray plantilla = QFile::encodeName(carpeta + QStringLiteral("/") + prefijoTemporal(destino) +
                                             QString(letrasAleatorias, QLatin1Char('X')));
    int fd = -1;
    if (const int error = sistema.crearTemporal(plantilla, fd); error != 0)
        fallarConErrno(QStringLiteral("No se pudo crear un archivo temporal en"), carpeta, error);
    // From here on the descriptor is closed on every exit path unless it is released.
    Descriptor descriptor(sistema, fd);
    const QString temporal = QFile::decodeName(plantilla);
    try {
        if (const int error = sistema.escribir(descriptor.get(), datos); error != 0)
            fallarConErrno(QStringLiteral("No se pudo escribir"), temporal, error);
        if (const int error = sistema.sincronizar(descriptor.get()); error != 0)
            fallarConErrno(QStringLiteral("No se pudo sincronizar"), temporal, error);
        // soltar hands the descriptor to cerrar so its result can be checked, and the Descriptor
        // does not close it a second time.
        if (const int error = sistema.cerrar(descriptor.soltar()); error != 0)
            fallarConErrno(QStringLiteral("No se pudo cerrar"), temporal, error);

        // Reading back through the file system compares what was stored with what was meant, and
        // lets verificar refuse it.
        const QByteArray leido = leerTodo(sistema, temporal);
        if (leido != datos || (verificar && !verificar(leido)))
            throw Fallo(Fallo::Tipo::sistemaDeArchivos,
                        QStringLiteral("La copia escrita en ") + temporal + QStringLiteral(" no coincide"));

        if (modo == Modo::crearExclusivo) {
            colocarExclusivo(sistema, temporal, destino);
        } else if (const int error = sistema.renombrar(temporal, destino); error != 0) {
            fallarConErrno(QStringLiteral("No se pudo reemplazar"), destino, error);
        }
    } catch (...) {
        // The result of the removal is ignored so that the original exception is the one rethrown.
        static_cast<void>(sistema.borrar(temporal));
        throw;
    }
    // The new content is already in place, so a failed folder sync is only logged.
    if (const int error = sistema.sincronizarCarpeta(carpeta); error != 0)
        REGISTRO(QStringLiteral("[2690417358] Archivo guardado sin poder sincronizar la carpeta ") + carpeta +
                 QStringLiteral(": ") + textoDeErrno(error));
}

void borrarTemporalesAbandonados(SistemaDeArchivos& sistema, const QString& ruta) {
    // Uses the same link resolution and prefix as escribirAtomico, so the search looks in the
    // folder where its temporaries were made.
    const QString destino = resolverEnlaces(sistema, ruta);
    const QString carpeta = carpetaDe(destino);
    const QString prefijo = prefijoTemporal(destino);
    QStringList nombres;
    const int error = sistema.listar(carpeta, nombres);
    if (error == ENOENT)
        return;
    if (error != 0)
        fallarConErrno(QStringLiteral("No se pudo listar la carpeta"), carpeta, error);
    // Files modified at or before now minus 60 seconds qualify: at time 1000 the limit is 940, so
    // a file modified at 940 goes and one modified at 941 stays.
    const qint64 limite = static_cast<qint64>(std::time(nullptr)) - segundosDeGracia;
    for (const QString& nombre : nombres) {
        const QString temporal = carpeta + QStringLiteral("/") + nombre;
        SistemaDeArchivos::Informacion informacion;
        // Every condition must hold before a removal: the exact name pattern, an examinable
        // regular file, ownership by this effective user, and enough age.
        if (!esNombreTemporal(nombre, prefijo) || sistema.consultar(temporal, informacion) != 0 ||
            !informacion.esArchivoRegular || informacion.propietario != ::geteuid() || informacion.modificado > limite)
            continue;
        // A failed removal is logged and the loop goes on with the next name.
        if (const int fallo = sistema.borrar(temporal); fallo != 0)
            REGISTRO(QStringLiteral("[8305126947] No se pudo borrar el archivo temporal ") + temporal +
                     QStringLiteral(": ") + textoDeErrno(fallo));
    }
}

} // namespace archivo
