// A small HTTP/1.1 server on 127.0.0.1 for tests. It lives on the thread that makes it and answers
// while that thread runs its event loop (QTest::qWaitFor does). A path it has not been told about
// answers 404 with an empty body. Connections are kept open between requests.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

class ServidorHttpPrueba {
public:
    struct Respuesta {
        int codigo = 200;
        QByteArray cuerpo;
        QByteArray ubicacion;     // Location header, for redirects
        bool sinLongitud = false; // no Content-Length: the body ends when the server closes the connection
        bool silencio = false;    // the request is read and held without an answer

        static Respuesta con(int codigo, const QByteArray& cuerpo = {});
        // 302 to "ubicacion", with a short body of its own.
        static Respuesta redireccion(const QByteArray& ubicacion);
        // 200 without Content-Length.
        static Respuesta cerrandoAlFinal(const QByteArray& cuerpo);
        static Respuesta muda();
    };

    ServidorHttpPrueba();

    // "http://127.0.0.1:" and the port.
    QString origen() const;

    void responder(const QByteArray& ruta, Respuesta respuesta);

    // Answers the held requests with the answers now in force.
    void soltarRetenidas();

    // Requests received for "ruta", held ones included.
    int peticiones(const QByteArray& ruta = "/favicon.ico") const { return _peticiones.value(ruta); }

private:
    void _atender(QTcpSocket* conexion);
    void _contestar(QTcpSocket* conexion, const QByteArray& ruta);

    QTcpServer _servidor;
    QHash<QByteArray, Respuesta> _respuestas;
    QHash<QByteArray, int> _peticiones;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> _retenidas;
};
