/*
 * Writes each log line under one process-wide mutex, to the installed sink when there is one and
 * otherwise to standard error as UTF-8; swapping the sink takes the same lock.
 */
#include "base/registro.h"

#include <QMutex>

#include <cstdio>

namespace registro {
namespace {

QMutex& cerrojo() {
    static QMutex m;
    return m;
}

Sumidero& sumideroActual() {
    static Sumidero s;
    return s;
}

} // namespace

void escribir(const QString& linea) {
    QMutexLocker bloqueo(&cerrojo());
    if (sumideroActual()) {
        sumideroActual()(linea);
        return;
    }
    const QByteArray utf8 = linea.toUtf8();
    std::fprintf(stderr, "%s\n", utf8.constData());
}

Sumidero establecerSumidero(Sumidero sumidero) {
    QMutexLocker bloqueo(&cerrojo());
    // The old sink is handed back so that a caller can put it back afterwards.
    return std::exchange(sumideroActual(), std::move(sumidero));
}

} // namespace registro
