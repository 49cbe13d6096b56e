// Where the host program finds the running application: a local socket in a folder that only this user
// may open, $XDG_RUNTIME_DIR/norvalia/ or else /tmp/norvalia-UID/. QtCore and QtNetwork only; UI thread.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class AplicacionParaElNavegador;
class QLocalServer;
class QLocalSocket;
class SistemaDeArchivos;

namespace enlace {

// The socket's folder, created owner-only when missing, once checked: a folder, not a symbolic link,
// owned by this user, with mode 0700. Nothing (and a log line) when it cannot be made or fails a check.
std::optional<QString> carpeta(SistemaDeArchivos& sistema);

// The socket's path in "carpeta".
QString ruta(const QString& carpeta);

// Whether the peer of the connected local socket "descriptor" runs as this user (SO_PEERCRED).
bool mismoUsuario(int descriptor);

} // namespace enlace

// Listens on the socket and serves each connection with a ProtocoloDelNavegador of its own, which ends
// with the connection. A connection from another user is closed at once; so is one that sends a message
// over marco::tamanoMaximo, and one that leaves more than salidaMaxima bytes of replies unread.
class ServidorDelNavegador : public QObject {
    Q_OBJECT

public:
    // The most reply bytes a connection may leave waiting to be written: a client that does not read is
    // closed past it rather than grow the application.
    static constexpr qint64 salidaMaxima = 4 * 1024 * 1024;

    ServidorDelNavegador(AplicacionParaElNavegador& aplicacion, QObject* parent = nullptr);
    ~ServidorDelNavegador() override;

    // Starts listening in enlace::carpeta. A socket left by an application that is gone is replaced;
    // one that another running application answers on is left to it. False (and a log line) when it
    // does not listen.
    bool escuchar(SistemaDeArchivos& sistema);

    // The path it listens on, or "" before it does.
    QString ruta() const;

    // Tells every connection that the vault was locked or unlocked (ProtocoloDelNavegador::avisarBloqueo).
    void avisarBloqueo(bool bloqueada);

private:
    void _atender(QLocalSocket* conexion);

    AplicacionParaElNavegador& _aplicacion;
    QLocalServer* _servidor;
};
