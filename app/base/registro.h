// Developer log: diagnostic lines for debug builds. Release builds compile every call out.
// Lines go to standard error unless a test has installed its own sink. UI thread and workers
// may both write; the sink is called under a lock.
#pragma once

#include <QString>

#include <functional>

namespace registro {

#ifdef NORVALIA_REGISTRO
inline constexpr bool activo = true;
#else
inline constexpr bool activo = false;
#endif

using Sumidero = std::function<void(const QString&)>;

// Writes one line to the current sink.
void escribir(const QString& linea);

// Replaces the sink and returns the previous one; an empty sink restores standard error.
Sumidero establecerSumidero(Sumidero sumidero);

} // namespace registro

// Writes one diagnostic line in debug builds; in release builds the expression is discarded unevaluated.
#define REGISTRO(linea)                                                                                                \
    do {                                                                                                               \
        if constexpr (registro::activo)                                                                                \
            registro::escribir(linea);                                                                                 \
    } while (false)
