// Where the host program finds the running application: a local socket in a folder that only this user
// may open, $XDG_RUNTIME_DIR/norvalia/ or else /tmp/norvalia-UID/. Shared by the application and the host
// program; QtCore only; any thread.
#pragma once

#include <QString>

#include <optional>

class SistemaDeArchivos;

namespace enlace {

// The socket's folder, created owner-only when missing, once checked: a folder, not a symbolic link,
// owned by this user, with mode 0700. Nothing (and a log line) when it cannot be made or fails a check.
std::optional<QString> carpeta(SistemaDeArchivos& sistema);

// The socket's path in "carpeta".
QString ruta(const QString& carpeta);

// Whether the peer of the connected local socket "descriptor" runs as this user (SO_PEERCRED).
bool mismoUsuario(int descriptor);

} // namespace enlace
