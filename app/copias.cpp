/*
 * Makes time-stamped backups of a vault file in a "copias" folder beside it, lists them, prunes
 * them and deletes them. guardar refuses a linked folder, creates the folder, checks it with
 * carpetaSegura and names the backup by UTC time. It then hard-links an owner-only file, or copies
 * it when it is reinforced, and finally calls podar. podar and borrarTodas both rely on listar,
 * which keeps only names matching patron and sorts them so that the oldest comes first.
 * File-system calls return errno values, and fallar turns them into Fallo with the strerror text.
 */
#include "copias.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/registro.h"
#include "base/sistema_de_archivos.h"
#include "servicios/cifrado_reforzado.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace copias {
namespace {

// Compared for equality with the file's permission bits, so a 0400 file does not qualify.
constexpr unsigned soloElPropietario = 0600;
// "AAAAMMDD-HHMMSS": the time in a backup's name, which sorts as times do.
const QString formatoDeHora = QStringLiteral("yyyyMMdd-HHmmss");

[[noreturn]] void fallar(const QString& accion, const QString& ruta, int error) {
    throw Fallo(Fallo::Tipo::sistemaDeArchivos, accion + QStringLiteral(" ") + ruta + QStringLiteral(": ") +
                                                    QString::fromLocal8Bit(std::strerror(error)));
}

// "principal-20260102-030405.nrvbd" for the vault "principal.nrvbd", the time captured.
QRegularExpression patron(const QString& rutaDeBoveda) {
    // completeBaseName keeps everything before the last dot, so "a.b.nrvbd" gives "a.b" and
    // "nrvbd". Escaping makes dots in either part literal, and capture group 1 is the time.
    const QFileInfo boveda(rutaDeBoveda);
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(boveda.completeBaseName()) +
                              QStringLiteral("-(\\d{8}-\\d{6})\\.") + QRegularExpression::escape(boveda.suffix()) +
                              QStringLiteral("$"));
}

// Whether the file "ruta" is a regular, owner-only file of this user: one that may become a backup as it
// is, and the only kind of backup that pruning counts and removes.
bool soloDelPropietario(SistemaDeArchivos& sistema, const QString& ruta) {
    SistemaDeArchivos::Informacion informacion;
    return sistema.consultar(ruta, informacion) == 0 && informacion.esArchivoRegular &&
           informacion.propietario == ::geteuid() && informacion.permisos == soloElPropietario;
}

// Whether pruning may count and remove "ruta": an owner-only file of this user that is no symbolic link.
bool podable(SistemaDeArchivos& sistema, const QString& ruta) {
    QString destino;
    // Reading a link fails with EINVAL for an existing file that is not a symbolic link. A result
    // of 0 (a link) or ENOENT excludes the file.
    return sistema.leerEnlace(ruta, destino) == EINVAL && soloDelPropietario(sistema, ruta);
}

// Refuses a backup folder that is a symbolic link: what is written or removed there would be elsewhere.
void rechazarEnlace(SistemaDeArchivos& sistema, const QString& donde) {
    QString destino;
    const int error = sistema.leerEnlace(donde, destino);
    // Success means the folder path itself is a symbolic link.
    if (error == 0)
        throw Fallo(Fallo::Tipo::sistemaDeArchivos, QStringLiteral("[9081651112] La carpeta de copias ") + donde +
                                                        QStringLiteral(" es un enlace simbólico"));
    // EINVAL (an existing non-link) and ENOENT (the folder not yet created) both pass.
    if (error != EINVAL && error != ENOENT)
        fallar(QStringLiteral("No se pudo examinar la carpeta"), donde, error);
}

// Removes the oldest backups beyond "conservadas", the one of "hora" ("copia") always kept.
void podar(SistemaDeArchivos& sistema, const QString& rutaDeBoveda, const QString& copia, const QString& hora) {
    const QRegularExpression nombreDeCopia = patron(rutaDeBoveda);
    QStringList anteriores;
    QStringList futuras;
    // listar returns paths oldest first, so anteriores is also oldest first.
    for (const QString& ruta : listar(sistema, rutaDeBoveda)) {
        if (ruta == copia)
            continue;
        // Times are compared as text. Both strings have the same fixed digit layout, so the text
        // order is the time order. Every listed name matches, so capture 1 is never empty.
        if (nombreDeCopia.match(QFileInfo(ruta).fileName()).captured(1) > hora)
            futuras << ruta;
        else if (podable(sistema, ruta))
            anteriores << ruta;
    }
    if (!futuras.isEmpty())
        REGISTRO(QStringLiteral("[4306215571] Copias con fecha posterior a la de la copia nueva, que no se cuentan "
                                "ni se borran: ") +
                 futuras.join(QStringLiteral(", ")));
    // sitio is how many other backups may stay. The new backup takes a slot only if it counts
    // itself. For example, with conservadas at 10, a counted copy and 12 older files, sitio is 9
    // and the three oldest are removed. When sitio is at least the list size, the bound is zero or
    // negative and nothing is removed.
    const qsizetype sitio = podable(sistema, copia) ? conservadas - 1 : conservadas;
    // ENOENT is tolerated because the file is already gone.
    for (qsizetype i = 0; i < anteriores.size() - sitio; ++i)
        if (const int error = sistema.borrar(anteriores[i]); error != 0 && error != ENOENT)
            fallar(QStringLiteral("No se pudo borrar"), anteriores[i], error);
}

} // namespace

QString carpeta(const QString& rutaDeBoveda) {
    return QFileInfo(rutaDeBoveda).path() + QStringLiteral("/copias");
}

QStringList listar(SistemaDeArchivos& sistema, const QString& rutaDeBoveda) {
    const QString donde = carpeta(rutaDeBoveda);
    QStringList nombres;
    // A missing folder means no backups rather than a failure.
    if (const int error = sistema.listar(donde, nombres); error != 0) {
        if (error == ENOENT)
            return {};
        fallar(QStringLiteral("No se pudo listar la carpeta"), donde, error);
    }
    const QRegularExpression nombreDeCopia = patron(rutaDeBoveda);
    QStringList copias;
    for (const QString& nombre : nombres)
        if (nombreDeCopia.match(nombre).hasMatch())
            copias << donde + QLatin1Char('/') + nombre;
    // One prefix and one suffix: the names sort as their times do.
    std::sort(copias.begin(), copias.end());
    return copias;
}

void guardar(SistemaDeArchivos& sistema, const QString& rutaDeBoveda, const QDateTime& momento) {
    // The backup is taken from the path archivo::destinoFinal returns, while its folder and name
    // follow rutaDeBoveda.
    const QString origen = archivo::destinoFinal(sistema, rutaDeBoveda);
    if (!archivo::existe(sistema, origen))
        return;
    const QString donde = carpeta(rutaDeBoveda);
    // Checked before crearCarpetas so that nothing is created through a link.
    rechazarEnlace(sistema, donde);
    if (const int error = sistema.crearCarpetas(donde); error != 0)
        fallar(QStringLiteral("No se pudo crear la carpeta"), donde, error);
    if (!archivo::carpetaSegura(sistema, donde))
        throw Fallo(Fallo::Tipo::sistemaDeArchivos,
                    QStringLiteral("[4731631032] La carpeta de copias ") + donde +
                        QStringLiteral(" pertenece a otro usuario u otros pueden escribir en ella"));
    const QFileInfo boveda(rutaDeBoveda);
    // Converting to UTC keeps names and their order independent of the local time zone.
    const QString hora = momento.toUTC().toString(formatoDeHora);
    const QString copia = donde + QLatin1Char('/') + boveda.completeBaseName() + QLatin1Char('-') + hora +
                          QLatin1Char('.') + boveda.suffix();
    // A backup of the same second is left as it is, but pruning still runs.
    if (!archivo::existe(sistema, copia)) {
        // Only an owner-only file of this user is linked. Otherwise EPERM forces the read-and-copy
        // path. EEXIST means a file appeared at copia meanwhile, and it is kept.
        const int enlace = soloDelPropietario(sistema, origen) ? sistema.enlazar(origen, copia) : EPERM;
        if (enlace != 0 && enlace != EEXIST) {
            // When this fallback finds a file that is not reinforced, no backup is made and no
            // error is raised.
            const QByteArray actual = archivo::leerTodo(sistema, origen);
            if (reforzado::esReforzado(actual))
                archivo::escribirAtomico(sistema, copia, actual, archivo::Modo::crearExclusivo);
        }
    }
    // Runs whether or not a backup was made.
    podar(sistema, rutaDeBoveda, copia, hora);
}

void borrarTodas(SistemaDeArchivos& sistema, const QString& rutaDeBoveda) {
    // The link check comes before any removal. listar throws for listing errors other than ENOENT.
    rechazarEnlace(sistema, carpeta(rutaDeBoveda));
    for (const QString& copia : listar(sistema, rutaDeBoveda))
        if (const int error = sistema.borrar(copia); error != 0 && error != ENOENT)
            fallar(QStringLiteral("No se pudo borrar"), copia, error);
}

} // namespace copias
