/*
 * Implements the loopback test server. The constructor picks a plain or TLS listener and hands
 * each ready connection to _atender, which splits the incoming bytes into requests at the blank
 * line, counts them and keeps their headers per path, then calls _contestar. _contestar looks up
 * the Respuesta registered with responder (404 when there is none) and does one of four things:
 * holds the socket in _retenidas, drips bytes under a timer, streams an endless chunked body, or
 * writes a complete answer. Held requests are answered only when soltarRetenidas runs, with
 * whatever answers are registered by then.
 */
#include "servidor_http_prueba.h"

#include <QSslServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

// The other factories build on this one or on a default Respuesta. Fields they leave alone keep
// the struct's defaults: no extra headers, no dripping, answered at once.
ServidorHttpPrueba::Respuesta ServidorHttpPrueba::Respuesta::con(int codigo, const QByteArray& cuerpo) {
    Respuesta r;
    r.codigo = codigo;
    r.cuerpo = cuerpo;
    return r;
}

ServidorHttpPrueba::Respuesta ServidorHttpPrueba::Respuesta::redireccion(const QByteArray& ubicacion) {
    Respuesta r = con(302, "movido");
    r.ubicacion = ubicacion;
    return r;
}

// Connection: close is sent in place of a length, and _contestar disconnects after writing, so the
// client can find the body's end only when the connection closes.
ServidorHttpPrueba::Respuesta ServidorHttpPrueba::Respuesta::cerrandoAlFinal(const QByteArray& cuerpo) {
    Respuesta r = con(200, cuerpo);
    r.sinLongitud = true;
    return r;
}

// Only silencio matters here. _contestar checks it before writing anything, so the default 200 and
// the empty body are never sent.
ServidorHttpPrueba::Respuesta ServidorHttpPrueba::Respuesta::muda() {
    Respuesta r;
    r.silencio = true;
    return r;
}

ServidorHttpPrueba::Respuesta ServidorHttpPrueba::Respuesta::gzipRoto() {
    Respuesta r = con(200, "esto no es gzip");
    r.cabeceras = "Content-Encoding: gzip\r\n";
    return r;
}

// Keeps the default 200 and sets no body. _contestar announces a length of 1000000 and then a
// timer writes one "x" per interval, so the client sees a body that keeps arriving slowly.
ServidorHttpPrueba::Respuesta ServidorHttpPrueba::Respuesta::goteo(int intervaloMs) {
    Respuesta r;
    r.goteoMs = intervaloMs;
    return r;
}

ServidorHttpPrueba::Respuesta ServidorHttpPrueba::Respuesta::sinFin() {
    Respuesta r;
    r.interminable = true;
    return r;
}

// listen gets no port, so the system picks a free one; origen and puerto read it back from the
// listener.
ServidorHttpPrueba::ServidorHttpPrueba(const QHostAddress& direccion, const std::optional<QSslConfiguration>& tls) {
    if (tls) {
        auto servidorTls = std::make_unique<QSslServer>();
        servidorTls->setSslConfiguration(*tls);
        _servidor = std::move(servidorTls);
    } else {
        _servidor = std::make_unique<QTcpServer>();
    }
    EXPECT_TRUE(direccion.isLoopback());
    EXPECT_TRUE(_servidor->listen(direccion));
    // A TLS connection becomes pending only once its handshake is over.
    QObject::connect(_servidor.get(), &QTcpServer::pendingConnectionAvailable, _servidor.get(), [this] {
        // Drains every connection queued so far, since one signal may stand for several.
        while (QTcpSocket* conexion = _servidor->nextPendingConnection())
            _atender(conexion);
    });
}

QString ServidorHttpPrueba::origen() const {
    const bool conTls = qobject_cast<QSslServer*>(_servidor.get()) != nullptr;
    return QStringLiteral("%1://%2:%3")
        .arg(conTls ? QStringLiteral("https") : QStringLiteral("http"), _servidor->serverAddress().toString())
        .arg(_servidor->serverPort());
}

QByteArray ServidorHttpPrueba::cabecera(const QByteArray& nombre, const QByteArray& ruta) const {
    // Searches the stored header block of the path line by line, and names compare
    // case-insensitively. With "Accept-Encoding: gzip\r" stored, asking for "accept-encoding"
    // yields "gzip", because trimmed drops the \r left over from splitting on \n.
    const QList<QByteArray> lineas = _cabeceras.value(ruta).split('\n');
    for (const QByteArray& linea : lineas) {
        const qsizetype dosPuntos = linea.indexOf(':');
        if (dosPuntos > 0 && linea.left(dosPuntos).trimmed().compare(nombre, Qt::CaseInsensitive) == 0)
            return linea.mid(dosPuntos + 1).trimmed();
    }
    return {};
}

void ServidorHttpPrueba::responder(const QByteArray& ruta, Respuesta respuesta) {
    _respuestas.insert(ruta, std::move(respuesta));
}

void ServidorHttpPrueba::soltarRetenidas() {
    // The list is swapped out before it is walked. A request whose answer is still muda is
    // appended to the fresh list and stays held, and the QPointer skips connections that have
    // already been deleted.
    const auto retenidas = std::exchange(_retenidas, {});
    for (const auto& [conexion, ruta] : retenidas)
        if (conexion)
            _contestar(conexion, ruta);
}

void ServidorHttpPrueba::_atender(QTcpSocket* conexion) {
    // _abiertas counts a connection from acceptance until the client disconnects, and the socket
    // then deletes itself.
    ++_abiertas;
    QObject::connect(conexion, &QTcpSocket::disconnected, conexion, [this, conexion] {
        --_abiertas;
        conexion->deleteLater();
    });
    // The buffer is shared with the lambda and lives as long as the connection, so a request split
    // across several reads is joined before it is parsed.
    auto recibido = std::make_shared<QByteArray>();
    QObject::connect(conexion, &QTcpSocket::readyRead, conexion, [this, conexion, recibido] {
        recibido->append(conexion->readAll());
        // GET requests carry no body: each one ends at the blank line after its headers.
        for (qsizetype fin = recibido->indexOf("\r\n\r\n"); fin >= 0; fin = recibido->indexOf("\r\n\r\n")) {
            // For "GET /a HTTP/1.1\r\nHost: x\r\n\r\n", the first line is "GET /a HTTP/1.1" and
            // the stored headers are "Host: x". A request with no headers stores an empty block.
            const qsizetype finDeLaPrimera = recibido->indexOf("\r\n");
            const QByteArray primeraLinea = recibido->left(finDeLaPrimera);
            const QByteArray cabeceras = recibido->left(fin).mid(finDeLaPrimera + 2);
            // Removing the parsed request lets the loop find the next pipelined one already in the
            // buffer.
            recibido->remove(0, fin + 4);
            const QList<QByteArray> partes = primeraLinea.split(' ');
            // The path is the second space-separated word. A line with fewer words gives an empty
            // path, which is still counted and answered.
            const QByteArray ruta = partes.value(1);
            ++_peticiones[ruta];
            _cabeceras.insert(ruta, cabeceras);
            _contestar(conexion, ruta);
        }
    });
}

void ServidorHttpPrueba::_contestar(QTcpSocket* conexion, const QByteArray& ruta) {
    // value returns a copy, so a later responder call affects only later requests. Silence is
    // checked before anything is written. The dripping and endless cases return before Location
    // and length are added, so those fields do not apply to them.
    const Respuesta respuesta = _respuestas.value(ruta, Respuesta::con(404));
    if (respuesta.silencio) {
        _retenidas.append({conexion, ruta});
        return;
    }
    QByteArray cabecera = "HTTP/1.1 " + QByteArray::number(respuesta.codigo) + " Respuesta\r\n" + respuesta.cabeceras;
    if (respuesta.goteoMs > 0) {
        // The announced length is far above what the timer sends, so the client keeps waiting for
        // more.
        conexion->write(cabecera + "Content-Length: 1000000\r\n\r\n");
        _gotear(conexion, respuesta.goteoMs);
        return;
    }
    if (respuesta.interminable) {
        conexion->write(cabecera + "Transfer-Encoding: chunked\r\n\r\n");
        _inundar(conexion);
        return;
    }
    if (!respuesta.ubicacion.isEmpty())
        cabecera += "Location: " + respuesta.ubicacion + "\r\n";
    cabecera += respuesta.sinLongitud ? QByteArray("Connection: close\r\n")
                                      : "Content-Length: " + QByteArray::number(respuesta.cuerpo.size()) + "\r\n";
    conexion->write(cabecera + "\r\n" + respuesta.cuerpo);
    if (respuesta.sinLongitud)
        conexion->disconnectFromHost();
}

void ServidorHttpPrueba::_gotear(QTcpSocket* conexion, int intervaloMs) {
    // The timer is a child of the socket, so it stops and is deleted with the connection.
    auto* reloj = new QTimer(conexion);
    QObject::connect(reloj, &QTimer::timeout, conexion, [conexion] { conexion->write("x"); });
    reloj->start(intervaloMs);
}

void ServidorHttpPrueba::_inundar(QTcpSocket* conexion) {
    // 64 KiB chunks, topped up whenever little is left unsent, so the server itself holds little.
    const QByteArray trozo = "10000\r\n" + QByteArray(0x10000, 'z') + "\r\n";
    const auto rellenar = [conexion, trozo] {
        // Writes until four chunks are queued or the socket is no longer connected. It runs again
        // on every bytesWritten, so a slow reader keeps the queue at about that size.
        while (conexion->state() == QAbstractSocket::ConnectedState && conexion->bytesToWrite() < 4 * trozo.size())
            conexion->write(trozo);
    };
    QObject::connect(conexion, &QTcpSocket::bytesWritten, conexion, rellenar);
    rellenar();
}
