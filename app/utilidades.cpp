/*
 * Makes random entry identifiers.
 */
#include "utilidades.h"

#include <random>

QString aleatorio() {
    static constexpr char alfabeto[] = "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890";
    static_assert(sizeof alfabeto - 1 == 62);
    // Each thread seeds its own generator once from random_device, so threads never share
    // generator state.
    thread_local std::mt19937 generador{std::random_device{}()};
    std::uniform_int_distribution<int> indice(0, 61);
    QString identificador;
    identificador.reserve(6);
    for (int i = 0; i < 6; ++i)
        identificador.append(QLatin1Char(alfabeto[indice(generador)]));
    return identificador;
}
