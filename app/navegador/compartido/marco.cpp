/*
 * Frames browser messages with a four-byte length in native byte order and cuts an incoming byte
 * stream back into messages. Lector stores bytes in _pendiente until a whole frame is there.
 * siguiente stops for good at an oversized length. siguientePieza instead hands over an oversized
 * message in pieces as its bytes arrive, counting down _porSaltar until the message ends and
 * normal frames follow.
 */
#include "navegador/compartido/marco.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace marco {

QByteArray enmarcar(const QByteArray& mensaje) {
    // The size is narrowed to 32 bits, which is enough because callers keep a message within
    // tamanoMaximo.
    const auto longitud = static_cast<std::uint32_t>(mensaje.size());
    QByteArray marco(sizeof longitud, Qt::Uninitialized);
    std::memcpy(marco.data(), &longitud, sizeof longitud);
    return marco + mensaje;
}

void Lector::agregar(const QByteArray& bytes) {
    // Once the stream has gone past the limit, new bytes are dropped so nothing builds up behind
    // it.
    if (!_excedido)
        _pendiente.append(bytes);
}

std::optional<QByteArray> Lector::siguiente() {
    std::uint32_t longitud = 0;
    if (_excedido || _pendiente.size() < qsizetype(sizeof longitud))
        return std::nullopt;
    std::memcpy(&longitud, _pendiente.constData(), sizeof longitud);
    // The whole buffer is dropped: after an oversized length there is no telling where the next
    // frame starts.
    if (longitud > tamanoMaximo) {
        _excedido = true;
        _pendiente.clear();
        return std::nullopt;
    }
    const qsizetype total = qsizetype(sizeof longitud) + qsizetype(longitud);
    // A partial frame stays in _pendiente: with a length of 10 and 6 bytes held, the call returns
    // nothing and waits.
    if (_pendiente.size() < total)
        return std::nullopt;
    QByteArray mensaje = _pendiente.mid(sizeof longitud, longitud);
    _pendiente.remove(0, total);
    return mensaje;
}

std::optional<Lector::Pieza> Lector::siguientePieza() {
    if (_porSaltar == 0) {
        std::uint32_t longitud = 0;
        // With fewer than four bytes held the length stays 0, which leads into siguiente, and
        // siguiente waits for more bytes.
        if (_pendiente.size() >= qsizetype(sizeof longitud))
            std::memcpy(&longitud, _pendiente.constData(), sizeof longitud);
        if (longitud <= tamanoMaximo) {
            if (std::optional<QByteArray> mensaje = siguiente())
                return Pieza{*mensaje, false, true, mensaje->size()};
            return std::nullopt;
        }
        // Only the length is removed; the oversized message's body is then handed out as it
        // arrives and never held whole.
        _pendiente.remove(0, sizeof longitud);
        _porSaltar = _longitudSaltada = longitud;
    }
    if (_pendiente.isEmpty())
        return std::nullopt;
    // With 3,000,000 bytes to skip and 65,536 held, this piece takes 65,536; the piece that brings
    // _porSaltar to 0 is marked last.
    const qsizetype cuantos = std::min<qint64>(_porSaltar, _pendiente.size());
    Pieza pieza{_pendiente.left(cuantos), true, cuantos == _porSaltar, _longitudSaltada};
    _pendiente.remove(0, cuantos);
    _porSaltar -= cuantos;
    return pieza;
}

} // namespace marco
