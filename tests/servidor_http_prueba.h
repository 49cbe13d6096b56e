// A small HTTP/1.1 server on a loopback address for tests, over TLS when given a configuration. It
// lives on the thread that makes it and answers while that thread runs its event loop (QTest::qWaitFor
// does). A path it has not been told about answers 404 with an empty body. Connections are kept open
// between requests.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <utility>

class ServidorHttpPrueba {
public:
    struct Respuesta {
        int codigo = 200;
        QByteArray cuerpo;
        QByteArray ubicacion;      // Location header, for redirects
        bool sinLongitud = false;  // no Content-Length: the body ends when the server closes the connection
        bool silencio = false;     // the request is read and held without an answer
        QByteArray cabeceras;      // further header lines, each ending in "\r\n"
        int goteoMs = 0;           // when set: a long announced body, one byte every goteoMs milliseconds
        bool interminable = false; // a chunked body that never ends, sent as fast as the client reads

        static Respuesta con(int codigo, const QByteArray& cuerpo = {});
        // 302 to "ubicacion", with a short body of its own.
        static Respuesta redireccion(const QByteArray& ubicacion);
        // 200 without Content-Length.
        static Respuesta cerrandoAlFinal(const QByteArray& cuerpo);
        static Respuesta muda();
        // 200 announcing a gzip body that is not gzip.
        static Respuesta gzipRoto();
        static Respuesta goteo(int intervaloMs);
        static Respuesta sinFin();
    };

    // Listens on "direccion", a loopback address, at a free port; speaks TLS with "tls" when given.
    explicit ServidorHttpPrueba(const QHostAddress& direccion = QHostAddress(QHostAddress::LocalHost),
                                const std::optional<QSslConfiguration>& tls = std::nullopt);

    // "http://" or "https://", the address, ":" and the port.
    QString origen() const;
    quint16 puerto() const { return _servidor->serverPort(); }

    void responder(const QByteArray& ruta, Respuesta respuesta);

    // Answers the held requests with the answers now in force.
    void soltarRetenidas();

    // Connections that the clients have not closed yet.
    int conexionesAbiertas() const { return _abiertas; }

    // Requests received for "ruta", held ones included.
    int peticiones(const QByteArray& ruta = "/favicon.ico") const { return _peticiones.value(ruta); }

    // The value of the header "nombre" in the last request received for "ruta"; empty when there is none.
    QByteArray cabecera(const QByteArray& nombre, const QByteArray& ruta = "/favicon.ico") const;

private:
    void _atender(QTcpSocket* conexion);
    void _contestar(QTcpSocket* conexion, const QByteArray& ruta);
    static void _gotear(QTcpSocket* conexion, int intervaloMs);
    static void _inundar(QTcpSocket* conexion);

    std::unique_ptr<QTcpServer> _servidor;
    QHash<QByteArray, Respuesta> _respuestas;
    QHash<QByteArray, int> _peticiones;
    QHash<QByteArray, QByteArray> _cabeceras; // the header lines of the last request for each path
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> _retenidas;
    int _abiertas = 0;
};
