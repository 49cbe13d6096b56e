// A clock for timeouts measured against the user's activity: milliseconds that never go back. Tests hand
// in a clock of their own to move time by hand. Any thread.
#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

using RelojMonotono = std::function<qint64()>;

inline qint64 relojMonotono() {
    const auto ahora = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(ahora).count();
}
