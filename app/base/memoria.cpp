#include "base/memoria.h"

#include <openssl/crypto.h>

// Any C library header names the library (__GLIBC__).
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memoria {

void borrar(void* datos, std::size_t longitud) {
    if (longitud > 0)
        OPENSSL_cleanse(datos, longitud);
}

void borrar(QByteArray& datos) {
    if (!datos.isEmpty())
        borrar(datos.data(), static_cast<std::size_t>(datos.size()));
}

void borrar(QString& texto) {
    if (!texto.isEmpty())
        borrar(texto.data(), static_cast<std::size_t>(texto.size()) * sizeof(QChar));
}

void conservarLoLiberado() {
#if defined(__GLIBC__)
    // The free memory at the top of the heap is trimmed only past 512 MiB, and blocks below 32 MiB
    // (glibc's largest threshold) come from the heap instead of a mapping of their own.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}

} // namespace memoria
