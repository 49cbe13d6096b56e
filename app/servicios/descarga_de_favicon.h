// Fetching "/favicon.ico" from a site's origin. Every request runs on one network thread that owns
// its event loop and one HTTP client shared by all requests. At most a few requests are in flight
// at once, the others wait in order; each connection is dropped as soon as its response has been
// read, so no connection outlives its fetch and no worker ever waits on the network. Callable from
// any thread, until _detenerDescargas ends the network thread for good.
#pragma once

#include "servicios/ajustes_de_iconos.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

namespace icono_entrada {

// Requests in flight at once; the others wait for a free place in the order they were made.
inline constexpr int descargasALaVez = 6;

// GETs "origen" + "/favicon.ico", following up to 5 redirects but never from https to http, nor
// from a public address into the user's own network (see AjustesDeIconos::esPublica), with the
// platform's TLS checks and the limits of "ajustes". Each request looks its host name up once
// (AjustesDeIconos::resolutor) and connects to the address it judged, sending the name as the Host
// header and to TLS; a name without addresses fails the fetch, and after a public address counts as
// the user's own network. Gives the whole body of a 2xx response that ended without error, or
// nothing: for another status ("Favicon no encontrado" line), an empty body (no line) or any failure
// ("No se pudo obtener favicon" line, never with a URL's user information). The future is cancelled
// if _detenerDescargas comes first.
QFuture<std::optional<QByteArray>> _obtenerIconoDesdeSitioWeb(const QString& origen, const AjustesDeIconos& ajustes);

// Ends the network thread for good: the requests in flight are aborted, those waiting are dropped, and
// their futures are cancelled, on the network thread, before it returns; a later request is cancelled at
// once. Any thread but the network thread; later calls do nothing.
void _detenerDescargas();

} // namespace icono_entrada
