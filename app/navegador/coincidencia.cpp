/*
 * Turns a browser page's URL into a Pagina and decides whether an entry's saved URL may be offered
 * to it. paginaDe and ofrecer both pass hosts through anfitrionAscii, so a host written in Unicode
 * on one side and in "xn--" form on the other still compares equal. sitio gives the text under
 * which a permission answer for that page is kept.
 */
#include "navegador/coincidencia.h"

#include "base/fallo.h"
#include "servicios/direccion_web.h"

#include <QUrl>

namespace coincidencia {

namespace {

int puertoPorDefecto(bool segura) {
    return segura ? 443 : 80;
}

QString anfitrionAscii(const QUrl& url) {
    return QString::fromLatin1(QUrl::toAce(url.host())).toLower();
}

} // namespace

std::optional<Pagina> paginaDe(const QString& url) {
    // StrictMode makes malformed input invalid instead of repairing it, so the isValid check below
    // turns it away.
    const QUrl direccion(url.trimmed(), QUrl::StrictMode);
    const QString esquema = direccion.scheme().toLower();
    if (!direccion.isValid() || (esquema != QLatin1String("http") && esquema != QLatin1String("https")))
        return std::nullopt;
    Pagina pagina;
    pagina.segura = esquema == QLatin1String("https");
    pagina.anfitrion = anfitrionAscii(direccion);
    pagina.puerto = direccion.port(puertoPorDefecto(pagina.segura));
    if (pagina.anfitrion.isEmpty())
        return std::nullopt;
    return pagina;
}

QString sitio(const Pagina& pagina) {
    if (pagina.puerto == puertoPorDefecto(pagina.segura))
        return pagina.anfitrion;
    return pagina.anfitrion + QLatin1Char(':') + QString::number(pagina.puerto);
}

bool ofrecer(const QString& urlDeEntrada, const Pagina& pagina) {
    if (urlDeEntrada.trimmed().isEmpty())
        return false;
    QUrl entrada;
    try {
        // paraAbrir reads the entry's URL as the home list opens it; a Fallo means it cannot be
        // opened, so it is never offered.
        entrada = direccion_web::paraAbrir(urlDeEntrada);
    } catch (const Fallo&) {
        return false;
    }
    const bool segura = entrada.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Only this direction is refused: an http entry still reaches the same host's https page.
    if (segura && !pagina.segura)
        return false;
    if (anfitrionAscii(entrada) != pagina.anfitrion)
        return false;
    // -1 means the entry named no port, so the host alone decides.
    return entrada.port() == -1 || entrada.port() == pagina.puerto;
}

} // namespace coincidencia
