/*
 * Implements the length-prefixed framing. enmarcar writes the length as a native-order 32-bit
 * value ahead of the bytes. Lector::siguiente reads that length back from its buffer and gives one
 * whole message per call.
 */
#include "navegador_marco.h"

#include <cstdint>
#include <cstring>

namespace marco {

QByteArray enmarcar(const QByteArray& mensaje) {
    // For example, a 5-byte message gets 4 length bytes holding 5, making 9 bytes in all.
    const auto longitud = static_cast<std::uint32_t>(mensaje.size());
    QByteArray marco(sizeof longitud, Qt::Uninitialized);
    std::memcpy(marco.data(), &longitud, sizeof longitud);
    return marco + mensaje;
}

void Lector::agregar(const QByteArray& bytes) {
    if (!_excedido)
        _pendiente.append(bytes);
}

std::optional<QByteArray> Lector::siguiente() {
    std::uint32_t longitud = 0;
    if (_excedido || _pendiente.size() < qsizetype(sizeof longitud))
        return std::nullopt;
    std::memcpy(&longitud, _pendiente.constData(), sizeof longitud);
    // The length is checked before waiting for the body, so an oversized header never makes the
    // buffer grow toward it. Clearing the buffer and setting _excedido also makes agregar drop
    // every later byte.
    if (longitud > tamanoMaximo) {
        _excedido = true;
        _pendiente.clear();
        return std::nullopt;
    }
    const qsizetype total = qsizetype(sizeof longitud) + qsizetype(longitud);
    if (_pendiente.size() < total)
        return std::nullopt;
    QByteArray mensaje = _pendiente.mid(sizeof longitud, longitud);
    _pendiente.remove(0, total);
    return mensaje;
}

} // namespace marco
