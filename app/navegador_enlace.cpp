/*
 * Sets up the local socket the host program connects to, and serves each connection on it.
 * enlace::carpeta picks and checks the folder. escuchar refuses to start when another instance
 * already answers there, and otherwise replaces a leftover socket. _atender rejects peers that run
 * as another user. Each accepted connection gets a ProtocoloDelNavegador and a shared
 * marco::Lector: incoming bytes are cut into frames for the protocol, and the protocol's replies
 * are framed and written back. A cap on each direction aborts the connection when exceeded.
 */
#include "navegador_enlace.h"

#include "navegador_marco.h"
#include "registro.h"
#include "servicios/protocolo_navegador.h"
#include "sistema_de_archivos.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace enlace {

std::optional<QString> carpeta(SistemaDeArchivos& sistema) {
    const QString tiempoDeEjecucion = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the folder name carries the numeric user id; for example, uid 1000
    // gives /tmp/norvalia-1000, so users sharing /tmp get separate folders.
    const QString ruta = tiempoDeEjecucion.isEmpty() ? QStringLiteral("/tmp/norvalia-%1").arg(::getuid())
                                                     : tiempoDeEjecucion + QStringLiteral("/norvalia");
    const auto rechazar = [&](const QString& motivo) -> std::optional<QString> {
        REGISTRO(QStringLiteral("[2718093645] Carpeta del enlace con el navegador %1: %2").arg(ruta, motivo));
        return std::nullopt;
    };
    if (const int error = sistema.crearCarpetas(ruta))
        return rechazar(QString::fromLocal8Bit(std::strerror(error)));
    QString destino;
    // Any result from leerEnlace other than EINVAL is refused, success included, so a symbolic
    // link at ruta is never used as the folder.
    if (sistema.leerEnlace(ruta, destino) != EINVAL)
        return rechazar(QStringLiteral("es un enlace simbólico"));
    SistemaDeArchivos::Informacion informacion;
    if (const int error = sistema.consultar(ruta, informacion))
        return rechazar(QString::fromLocal8Bit(std::strerror(error)));
    // These checks run whether the folder was just made or was already there. A folder owned by
    // another user, or one with mode 0755, is refused.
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
    // A failed credentials query counts as another user.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credenciales, &longitud) != 0)
        return false;
    // A short answer is refused too, so a partly filled ucred is never compared.
    return longitud == sizeof credenciales && credenciales.uid == ::getuid();
}

} // namespace enlace

ServidorDelNavegador::ServidorDelNavegador(AplicacionParaElNavegador& aplicacion, QObject* parent)
    : QObject(parent), _aplicacion(aplicacion), _servidor(new QLocalServer(this)) {
    // Every pending connection is drained on each signal, because one newConnection may stand for
    // several connections.
    connect(_servidor, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* conexion = _servidor->nextPendingConnection())
            _atender(conexion);
    });
}

ServidorDelNavegador::~ServidorDelNavegador() = default;

bool ServidorDelNavegador::escuchar(SistemaDeArchivos& sistema) {
    const std::optional<QString> carpeta = enlace::carpeta(sistema);
    if (!carpeta)
        return false;
    const QString ruta = enlace::ruta(*carpeta);
    {
        // A connection that succeeds at once, or within a zero wait, means a live server owns the
        // path. That path is then left untouched so the other instance keeps serving.
        QLocalSocket prueba;
        prueba.connectToServer(ruta);
        if (prueba.state() == QLocalSocket::ConnectedState || prueba.waitForConnected(0)) {
            REGISTRO(QStringLiteral("[2718093646] Otra Norvalia atiende ya al navegador en ") + ruta);
            return false;
        }
    }
    // This is reached only when nobody answered, so any socket file at ruta is a leftover. Without
    // removing it, listen would fail on the existing file.
    QLocalServer::removeServer(ruta);
    // UserAccessOption limits the socket file to this user, on top of the 0700 folder and the peer
    // check in _atender.
    _servidor->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_servidor->listen(ruta)) {
        REGISTRO(QStringLiteral("[2718093647] No se pudo escuchar al navegador en %1: %2")
                     .arg(ruta, _servidor->errorString()));
        return false;
    }
    return true;
}

QString ServidorDelNavegador::ruta() const {
    return _servidor->fullServerName();
}

void ServidorDelNavegador::avisarBloqueo(bool bloqueada) {
    for (ProtocoloDelNavegador* protocolo : _servidor->findChildren<ProtocoloDelNavegador*>())
        protocolo->avisarBloqueo(bloqueada);
}

void ServidorDelNavegador::_atender(QLocalSocket* conexion) {
    // This is connected before the user check, so any connection is freed once the peer hangs up.
    connect(conexion, &QLocalSocket::disconnected, conexion, &QObject::deleteLater);
    if (!enlace::mismoUsuario(int(conexion->socketDescriptor()))) {
        REGISTRO(QStringLiteral("[2718093648] Conexión de otro usuario rechazada"));
        // abort drops the connection without flushing, and the deleteLater below frees it without
        // waiting for disconnected.
        conexion->abort();
        conexion->deleteLater();
        return;
    }
    // Both live as long as the connection.
    auto* protocolo = new ProtocoloDelNavegador(_aplicacion, conexion);
    // Shared with the readyRead handler, the reader keeps the bytes of a frame that arrives split
    // across several reads.
    auto lector = std::make_shared<marco::Lector>();
    connect(protocolo, &ProtocoloDelNavegador::respuesta, conexion, [conexion](const QByteArray& texto) {
        // A reply that arrives after an abort or a disconnect is dropped.
        if (conexion->state() != QLocalSocket::ConnectedState)
            return;
        conexion->write(marco::enmarcar(texto));
        // The check runs after each write, so bytesToWrite counts every reply still queued for a
        // peer that does not read.
        if (conexion->bytesToWrite() > salidaMaxima) {
            REGISTRO(QStringLiteral("[2718093650] El navegador no lee sus respuestas (más de 4 MiB pendientes): "
                                    "conexión cerrada"));
            conexion->abort();
        }
    });
    connect(conexion, &QLocalSocket::readyRead, protocolo, [conexion, protocolo, lector] {
        lector->agregar(conexion->readAll());
        // Hands over no more messages once a reply's abort has closed the connection, even if
        // whole frames are still buffered.
        while (conexion->state() == QLocalSocket::ConnectedState) {
            const std::optional<QByteArray> mensaje = lector->siguiente();
            if (!mensaje)
                break;
            protocolo->atender(*mensaje);
        }
        // With the default Exceso::parar, an oversized length makes the reader clear its buffer
        // and give nothing more, so the connection cannot continue.
        if (lector->excedido()) {
            REGISTRO(QStringLiteral("[2718093649] Mensaje del navegador demasiado largo: conexión cerrada"));
            conexion->abort();
        }
    });
}
