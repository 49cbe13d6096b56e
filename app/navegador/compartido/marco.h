// The framing of browser messages: a 4-byte length in the machine's byte order, then that many bytes of
// UTF-8 JSON. The browser speaks it to the host program on its standard input and output, and the host
// program speaks it to the application over the local socket. Any thread; one reader per stream.
#pragma once

#include <QByteArray>

#include <optional>

namespace marco {

// The largest message either side accepts: 1 MiB, the browser's limit for what a host sends it.
inline constexpr qint64 tamanoMaximo = 1024 * 1024;

// "mensaje" with its length in front. "mensaje" is at most tamanoMaximo bytes.
QByteArray enmarcar(const QByteArray& mensaje);

// Cuts a byte stream into messages. A stream is read either with siguiente(), which stops at a message
// over tamanoMaximo, or with siguientePieza(), which passes over it and goes on; never with both.
class Lector {
public:
    // Appends bytes as they arrive.
    void agregar(const QByteArray& bytes);

    // The next whole message, or nothing until more bytes arrive. Once a length over tamanoMaximo is
    // read the stream cannot be followed any further: excedido() holds and nothing more is given.
    std::optional<QByteArray> siguiente();

    bool excedido() const { return _excedido; }

    // A piece of the stream: a whole message, or some bytes of one over tamanoMaximo, which is passed
    // over as its bytes arrive and never held whole.
    struct Pieza {
        QByteArray bytes;
        bool excedida = false; // of a message over tamanoMaximo; the next message starts after its last
        bool ultima = true;    // the last piece of its message
        qint64 longitud = 0;   // the whole message's length
    };
    // The next piece, or nothing until more bytes arrive.
    std::optional<Pieza> siguientePieza();

private:
    QByteArray _pendiente;
    bool _excedido = false;
    // Bytes still to come of the message over tamanoMaximo being passed over, and its length.
    qint64 _porSaltar = 0;
    qint64 _longitudSaltada = 0;
};

} // namespace marco
