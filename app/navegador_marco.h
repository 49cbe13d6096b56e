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

// Cuts a byte stream into messages.
class Lector {
public:
    // What becomes of a message over tamanoMaximo: "parar" ends the stream there; "saltar" passes it over
    // piece by piece, as its bytes arrive, never holding it whole, and goes on with the next message.
    enum class Exceso { parar, saltar };

    explicit Lector(Exceso exceso = Exceso::parar) : _exceso(exceso) {}

    // Appends bytes as they arrive.
    void agregar(const QByteArray& bytes);

    // The next whole message, or nothing until more bytes arrive. Once a length over tamanoMaximo is
    // read the stream cannot be followed any further: excedido() holds and nothing more is given.
    // Exceso::parar only.
    std::optional<QByteArray> siguiente();

    bool excedido() const { return _excedido; }

    // A piece of the stream: a whole message, or some bytes of one over tamanoMaximo.
    struct Pieza {
        QByteArray bytes;
        bool excedida = false; // of a message over tamanoMaximo; the next message starts after its last
        bool ultima = true;    // the last piece of its message
        qint64 longitud = 0;   // the whole message's length
    };
    // The next piece, or nothing until more bytes arrive. Exceso::saltar only.
    std::optional<Pieza> siguientePieza();

private:
    Exceso _exceso;
    QByteArray _pendiente;
    bool _excedido = false;
    // Bytes still to come of the message over tamanoMaximo being passed over, and its length.
    qint64 _porSaltar = 0;
    qint64 _longitudSaltada = 0;
};

} // namespace marco
