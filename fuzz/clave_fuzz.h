// The fixed master password of the fuzz targets and of the seeds made for them, and the fixed key of
// the reinforced format: a derivation per input would cost a hundred milliseconds or more.
#pragma once

#include "servicios/cifrado_reforzado.h"

#include <QString>

inline QString claveDeFuzzing() {
    return QStringLiteral("clave de fuzzing ñ");
}

inline const reforzado::Clave& claveReforzadaDeFuzzing() {
    static const reforzado::Clave clave = reforzado::Clave::deBytes(
        QByteArray(reforzado::tamanoDeClave, '\x5a'),
        {{reforzado::pasadasMinimas, reforzado::memoriaMinimaKiB}, QByteArray(reforzado::tamanoDeSal, '\x11')});
    return clave;
}

// The magic of a reinforced file, which the fuzz target puts before a reinforced file's input bytes.
inline QByteArray magiaReforzada() {
    return QByteArray::fromHex("894E5256320D0A1A");
}
