// The program's input and output. Input is read from standard input without a buffer of its own, one
// line at a time: from the terminal when it is one (a prompt on standard error first, secrets
// without echo), otherwise lines as a script pipes them. Output is UTF-8, with control characters
// shown escaped on a terminal. Main thread only.
#pragma once

#include <QString>

#include <optional>

namespace terminal {

// Whether standard input is a terminal.
bool esTerminal();

// Reads one line and removes its final "\n" or "\r\n", nothing else; absent at the end of the input
// with nothing read. On a terminal "indicacion" is written to standard error first and, when
// "secreta", the typed text is not echoed: the terminal's settings come back before the return, and
// on every signal meanwhile that ends the program (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
// SIGALRM, SIGUSR1, SIGUSR2) or stops it (Ctrl+Z, SIGTTIN, SIGTTOU); once a stopped program is
// resumed in the foreground, echo goes off again and the read goes on. The bytes of a secret line
// are wiped once decoded.
std::optional<QString> leerLinea(const QString& indicacion, bool secreta);

// Writes "texto" to standard output, or to standard error with "aError": on a terminal with its control
// characters escaped (see escaparControles), elsewhere exactly. A failed write to standard output (a
// full disk, a closed file) throws Fallo for the user, so that a script never takes a cut result for a
// whole one.
void escribir(const QString& texto, bool aError = false);

} // namespace terminal
