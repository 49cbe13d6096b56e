// How this process treats memory that held secrets: wiping before freeing, and what the heap keeps of
// freed memory. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace memoria {

// Overwrite memory that held secrets before it is freed, in a way the compiler keeps. A buffer shared
// with another QByteArray or QString is detached first, so only a buffer that the caller holds alone
// is really wiped.
void borrar(void* datos, std::size_t longitud);
void borrar(QByteArray& datos);
void borrar(QString& texto);

// Keeps freed heap memory in the process instead of handing it back to the system at once. A vault's
// records, about 2.6 times its JSON text, are freed at each lock and made again at the next unlock;
// memory handed back would have to be faulted in again a page at a time (at 100,000 entries that was
// most of an unlock). Every block that held a secret is wiped before it is freed, so what stays is
// zeros. Does nothing where the C library has no such setting.
// Call once, at start.
void conservarLoLiberado();

} // namespace memoria
