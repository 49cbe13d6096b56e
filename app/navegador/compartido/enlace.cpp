/*
 * Finds the folder that holds the local socket between the host program and the application, and
 * checks that the process on the other end of a connection runs as this user. carpeta creates the
 * folder through the file system seam, then turns it down unless it is a real folder owned by this
 * user with mode 0700. ruta adds the socket's own name to that folder.
 */
#include "navegador/compartido/enlace.h"

#include "base/registro.h"
#include "base/sistema_de_archivos.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace enlace {

std::optional<QString> carpeta(SistemaDeArchivos& sistema) {
    const QString tiempoDeEjecucion = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the user id keeps users' folders apart: uid 1000 gives
    // /tmp/norvalia-1000.
    const QString ruta = tiempoDeEjecucion.isEmpty() ? QStringLiteral("/tmp/norvalia-%1").arg(::getuid())
                                                     : tiempoDeEjecucion + QStringLiteral("/norvalia");
    const auto rechazar = [&](const QString& motivo) -> std::optional<QString> {
        REGISTRO(QStringLiteral("[2718093645] Carpeta del enlace con el navegador %1: %2").arg(ruta, motivo));
        return std::nullopt;
    };
    if (const int error = sistema.crearCarpetas(ruta))
        return rechazar(QString::fromLocal8Bit(std::strerror(error)));
    QString destino;
    // readlink fails with EINVAL on a path that exists but is not a link; success or any other
    // error is refused.
    if (sistema.leerEnlace(ruta, destino) != EINVAL)
        return rechazar(QStringLiteral("es un enlace simbólico"));
    SistemaDeArchivos::Informacion informacion;
    if (const int error = sistema.consultar(ruta, informacion))
        return rechazar(QString::fromLocal8Bit(std::strerror(error)));
    // A folder that already exists with another owner or a wider mode is refused, not changed.
    if (!informacion.esCarpeta || informacion.propietario != ::getuid() || informacion.permisos != 0700)
        return rechazar(QStringLiteral("no es una carpeta solo de este usuario (0700)"));
    return ruta;
}

QString ruta(const QString& carpeta) {
    return carpeta + QStringLiteral("/navegador");
}

bool mismoUsuario(int descriptor) {
    ucred credenciales{};
    socklen_t longitud = sizeof credenciales;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credenciales, &longitud) != 0)
        return false;
    // A length shorter than ucred means the credentials were not filled in whole, and the peer
    // counts as another user.
    return longitud == sizeof credenciales && credenciales.uid == ::getuid();
}

} // namespace enlace
