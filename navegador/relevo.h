// The host program's work: it carries the browser's messages from standard input to the running
// application's socket and the application's replies back to standard output, which carries nothing else.
// While no application answers, every request gets the protocol's error 1 ("database not opened") at once.
// No message is dropped unanswered: one over 1 MiB either way, which the browser or the application
// would refuse, is passed over as it arrives and the browser gets error 7 for it instead, with the
// message's action and requestID, and a line on standard error says why. Single-threaded, blocking on
// poll().
#pragma once

#include <functional>

namespace relevo {

// Connects to the application: a connected socket's descriptor, or -1.
using Conectar = std::function<int()>;

// The application's socket (enlace::carpeta, enlace::ruta), once it checks out as this user's; or -1.
int conectarConLaAplicacion();

// Relays between "entrada" and "salida" (the browser's side) until the browser closes "entrada". A
// connection that drops is made again at the next request. Returns 0 when the browser closed its side,
// 1 when the output cannot be written.
int relevar(int entrada, int salida, const Conectar& conectar);

} // namespace relevo
