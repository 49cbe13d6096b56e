// A clock for timeouts measured against the user's activity: milliseconds that never go back and that
// keep counting while the computer sleeps, so that a laptop opened after an hour finds its timeouts
// passed. Tests hand in a clock of their own to move time by hand. Any thread.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>

using RelojMonotono = std::function<qint64()>;

inline qint64 relojMonotono() {
    timespec ahora{};
#ifdef CLOCK_BOOTTIME
    clock_gettime(CLOCK_BOOTTIME, &ahora);
#else
    // macOS's monotonic clock counts the time asleep.
    clock_gettime(CLOCK_MONOTONIC, &ahora);
#endif
    return qint64(ahora.tv_sec) * 1000 + ahora.tv_nsec / 1'000'000;
}

// How long a timer waits before it looks at the clock again when "faltan" milliseconds remain. Timers stand
// still while the computer sleeps, so a long wait is taken in steps of at most a minute.
inline std::chrono::milliseconds pasoDeEspera(qint64 faltan) {
    return std::chrono::milliseconds(std::clamp<qint64>(faltan, 0, 60'000));
}
