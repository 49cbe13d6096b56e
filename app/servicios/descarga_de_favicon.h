// Fetching "/favicon.ico" from a site's origin. Every request runs on one network thread that owns
// its event loop, with a new HTTP client per request that is closed when the request ends, so no
// worker ever waits on the network. Callable from any thread.
#pragma once

#include "servicios/ajustes_de_iconos.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

namespace icono_entrada {

// GETs "origen" + "/favicon.ico", following up to 5 redirects but never from https to http, with the
// platform's TLS checks and the limits of "ajustes". Gives the whole body of a 2xx response, or
// nothing: for another status ("Favicon no encontrado" line), an empty body (no line) or any failure
// ("No se pudo obtener favicon" line). The future is cancelled if the application ends first.
QFuture<std::optional<QByteArray>> _obtenerIconoDesdeSitioWeb(const QString& origen, const AjustesDeIconos& ajustes);

} // namespace icono_entrada
