// Which entries a browser page may be offered. QtCore only; any thread.
//
// An entry is offered to a page when its URL (read as the home list opens it: "https://" in front of
// one without a scheme) has the page's host, compared in ASCII form (IDN names as "xn--") and without
// case, and, when the entry's URL names a port, the page's port. A subdomain is another host. An entry
// saved for https is never offered to an http page; an http entry is offered to the same host's https
// page. Only http and https pages are served.
#pragma once

#include <QString>

#include <optional>

namespace coincidencia {

// A page as the browser names it.
struct Pagina {
    bool segura = false; // https
    QString anfitrion;   // ASCII, lowercase
    int puerto = 0;      // the scheme's default when the URL names none
};

// The page of "url", or nothing when it is not an http or https address with a host.
std::optional<Pagina> paginaDe(const QString& url);

// The site a page belongs to, as the permission question shows it and its answer is kept: the host, and
// the port when it is not the scheme's default.
QString sitio(const Pagina& pagina);

// Whether the entry saved with "urlDeEntrada" is offered to "pagina".
bool ofrecer(const QString& urlDeEntrada, const Pagina& pagina);

} // namespace coincidencia
