// The application's end of the browser link: the local socket the host program connects to (see
// compartido/enlace.h). QtCore and QtNetwork only; UI thread.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class AplicacionParaElNavegador;
class QLocalServer;
class QLocalSocket;
class SistemaDeArchivos;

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
