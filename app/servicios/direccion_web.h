// Which address an entry's URL opens in the system's browser. QtCore only.
#pragma once

#include <QString>
#include <QUrl>

namespace direccion_web {

// The address to hand to the browser for "url", an entry's stored URL, trimmed: one without a scheme
// gets "https://" in front ("host:8080/ruta" has none); only http and https are opened, with a host.
// Throws Fallo with the text the user sees for any other scheme or an address that is not valid.
QUrl paraAbrir(const QString& url);

} // namespace direccion_web
