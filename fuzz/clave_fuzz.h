// The fixed master password of the fuzz targets and of the seeds made for them.
#pragma once

#include <QString>

inline QString claveDeFuzzing() {
    return QStringLiteral("clave de fuzzing ñ");
}
