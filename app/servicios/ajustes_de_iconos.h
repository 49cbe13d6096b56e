// Tunables of the site icon service: the clock of the cache timestamps, the limits of a fetch and the
// file system of the cache. The defaults are the application's; tests shorten them or hand in a faulty
// file system. Plain values, copied to the workers.
#pragma once

#include "sistema_de_archivos.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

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
    // Used from several workers at once.
    std::shared_ptr<SistemaDeArchivos> sistemaDeArchivos = SistemaDeArchivos::real();
};
