#include "copias.h"

#include "archivo.h"
#include "fallo.h"
#include "servicios/cifrado_reforzado.h"
#include "sistema_de_archivos.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace copias {
namespace {

constexpr unsigned soloElPropietario = 0600;

[[noreturn]] void fallar(const QString& accion, const QString& ruta, int error) {
    throw Fallo(Fallo::Tipo::sistemaDeArchivos, accion + QStringLiteral(" ") + ruta + QStringLiteral(": ") +
                                                    QString::fromLocal8Bit(std::strerror(error)));
}

// "principal-20260102-030405.nrvbd" for the vault "principal.nrvbd".
QRegularExpression patron(const QString& rutaDeBoveda) {
    const QFileInfo boveda(rutaDeBoveda);
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(boveda.completeBaseName()) +
                              QStringLiteral("-\\d{8}-\\d{6}\\.") + QRegularExpression::escape(boveda.suffix()) +
                              QStringLiteral("$"));
}

// Whether the file "ruta" may become a backup as it is: a regular, owner-only file of this user.
bool enlazable(SistemaDeArchivos& sistema, const QString& ruta) {
    SistemaDeArchivos::Informacion informacion;
    return sistema.consultar(ruta, informacion) == 0 && informacion.esArchivoRegular &&
           informacion.propietario == ::geteuid() && informacion.permisos == soloElPropietario;
}

} // namespace

QString carpeta(const QString& rutaDeBoveda) {
    return QFileInfo(rutaDeBoveda).path() + QStringLiteral("/copias");
}

QStringList listar(SistemaDeArchivos& sistema, const QString& rutaDeBoveda) {
    const QString donde = carpeta(rutaDeBoveda);
    QStringList nombres;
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
    std::sort(copias.begin(), copias.end());
    return copias;
}

void guardar(SistemaDeArchivos& sistema, const QString& rutaDeBoveda, const QDateTime& momento) {
    const QString origen = archivo::destinoFinal(sistema, rutaDeBoveda);
    if (!archivo::existe(sistema, origen))
        return;
    const QString donde = carpeta(rutaDeBoveda);
    if (const int error = sistema.crearCarpetas(donde); error != 0)
        fallar(QStringLiteral("No se pudo crear la carpeta"), donde, error);
    const QFileInfo boveda(rutaDeBoveda);
    const QString copia = donde + QLatin1Char('/') + boveda.completeBaseName() + QLatin1Char('-') +
                          momento.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('.') +
                          boveda.suffix();
    if (!archivo::existe(sistema, copia)) {
        const int enlace = enlazable(sistema, origen) ? sistema.enlazar(origen, copia) : EPERM;
        if (enlace != 0 && enlace != EEXIST) {
            const QByteArray actual = archivo::leerTodo(sistema, origen);
            if (reforzado::esReforzado(actual))
                archivo::escribirAtomico(sistema, copia, actual, archivo::Modo::crearExclusivo);
        }
    }
    const QStringList todas = listar(sistema, rutaDeBoveda);
    for (qsizetype i = 0; i < todas.size() - conservadas; ++i)
        if (const int error = sistema.borrar(todas[i]); error != 0 && error != ENOENT)
            fallar(QStringLiteral("No se pudo borrar"), todas[i], error);
}

void borrarTodas(SistemaDeArchivos& sistema, const QString& rutaDeBoveda) {
    for (const QString& copia : listar(sistema, rutaDeBoveda))
        if (const int error = sistema.borrar(copia); error != 0 && error != ENOENT)
            fallar(QStringLiteral("No se pudo borrar"), copia, error);
}

} // namespace copias
