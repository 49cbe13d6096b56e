// How this process's heap treats freed memory. Any thread; call once, at start.
#pragma once

namespace memoria {

// Keeps freed heap memory in the process instead of handing it back to the system at once. A vault's
// records, about 2.6 times its JSON text, are freed at each lock and made again at the next unlock;
// memory handed back would have to be faulted in again a page at a time (at 100,000 entries that was
// most of an unlock). Every block that held a secret is wiped before it is freed, so what stays is
// zeros. Does nothing where the C library has no such setting.
void conservarLoLiberado();

} // namespace memoria
