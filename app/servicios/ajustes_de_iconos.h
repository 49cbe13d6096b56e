// Tunables of the site icon service: the clock of the cache timestamps and the limits of a fetch.
// The defaults are the application's; tests shorten them. Plain values, copied to the workers.
#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

// Microseconds since 1970-01-01 00:00 UTC. Called on worker threads.
using Reloj = std::function<qint64()>;

inline qint64 relojDelSistema() {
    const auto desdeEpoca = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(desdeEpoca).count();
}

struct AjustesDeIconos {
    Reloj reloj = relojDelSistema;
    // A response body longer than this many bytes, announced or received, fails the fetch.
    qint64 cuerpoMaximo = 1024 * 1024;
    // A connection or transfer that stays silent this long fails the fetch.
    std::chrono::milliseconds silencioMaximo{20000};
};
