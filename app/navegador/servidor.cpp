/*
 * Serves the browser's host program over a local socket, one protocol per connection. escuchar
 * first probes the path to learn whether another running instance already answers there, and only
 * then replaces a leftover socket and listens. Each accepted connection is checked with
 * enlace::mismoUsuario and gets its own ProtocoloDelNavegador, a child of the socket, and a shared
 * marco::Lector. Incoming bytes go through the reader to the protocol one whole message at a time,
 * and the protocol's replies are framed and written back. avisarBloqueo reaches the protocols by
 * searching the server's children recursively, since accepted sockets are children of the
 * QLocalServer.
 */
#include "navegador/servidor.h"

#include "base/registro.h"
#include "base/sistema_de_archivos.h"
#include "navegador/compartido/enlace.h"
#include "navegador/compartido/marco.h"
#include "navegador/protocolo.h"

#include <QLocalServer>
#include <QLocalSocket>

ServidorDelNavegador::ServidorDelNavegador(AplicacionParaElNavegador& aplicacion, QObject* parent)
    : QObject(parent), _aplicacion(aplicacion), _servidor(new QLocalServer(this)) {
    connect(_servidor, &QLocalServer::newConnection, this, [this] {
        // One newConnection signal can stand for several pending sockets, so all of them are
        // drained here.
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
        QLocalSocket prueba;
        prueba.connectToServer(ruta);
        // connectToServer may already have connected by the time it returns. waitForConnected(0)
        // checks without blocking, so a path that nobody answers is never waited on.
        if (prueba.state() == QLocalSocket::ConnectedState || prueba.waitForConnected(0)) {
            REGISTRO(QStringLiteral("[2718093646] Otra Norvalia atiende ya al navegador en ") + ruta);
            return false;
        }
    }
    // Removes a socket file left by a process that is gone; listen would otherwise fail on that
    // path.
    QLocalServer::removeServer(ruta);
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
    // The socket is freed on disconnect, and with it the protocol parented to it.
    connect(conexion, &QLocalSocket::disconnected, conexion, &QObject::deleteLater);
    if (!enlace::mismoUsuario(int(conexion->socketDescriptor()))) {
        REGISTRO(QStringLiteral("[2718093648] Conexión de otro usuario rechazada"));
        // The connection is dropped before any of its bytes are read.
        conexion->abort();
        conexion->deleteLater();
        return;
    }
    // Both live as long as the connection.
    auto* protocolo = new ProtocoloDelNavegador(_aplicacion, conexion);
    // Held by shared pointer so that every readyRead call adds to the same buffer, which keeps
    // partial frames across reads.
    auto lector = std::make_shared<marco::Lector>();
    connect(protocolo, &ProtocoloDelNavegador::respuesta, conexion, [conexion](const QByteArray& texto) {
        // Replies that arrive after an abort or a disconnect are dropped rather than written.
        if (conexion->state() != QLocalSocket::ConnectedState)
            return;
        conexion->write(marco::enmarcar(texto));
        // The check runs after the write, so the reply that crosses salidaMaxima is still queued
        // before the connection is aborted.
        if (conexion->bytesToWrite() > salidaMaxima) {
            REGISTRO(QStringLiteral("[2718093650] El navegador no lee sus respuestas (más de 4 MiB pendientes): "
                                    "conexión cerrada"));
            conexion->abort();
        }
    });
    connect(conexion, &QLocalSocket::readyRead, protocolo, [conexion, protocolo, lector] {
        lector->agregar(conexion->readAll());
        // The state is checked again before each message, because handling one message may abort
        // the connection (see the reply limit above).
        while (conexion->state() == QLocalSocket::ConnectedState) {
            const std::optional<QByteArray> mensaje = lector->siguiente();
            if (!mensaje)
                break;
            protocolo->atender(*mensaje);
        }
        // Checked after the complete messages have been handled, so those are served before an
        // oversized one closes the connection.
        if (lector->excedido()) {
            REGISTRO(QStringLiteral("[2718093649] Mensaje del navegador demasiado largo: conexión cerrada"));
            conexion->abort();
        }
    });
}
