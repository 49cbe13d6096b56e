#include "servicios/direccion_web.h"

#include "base/fallo.h"

#include <QRegularExpression>

namespace direccion_web {

QUrl paraAbrir(const QString& url) {
    const QString texto = url.trimmed();
    // A scheme is letters, digits, "+", "-" and "." before a ":" that does not start a port.
    static const QRegularExpression conEsquema(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.\-]*:(?!\d+(?:[/?#]|$)))"));
    const bool tieneEsquema = conEsquema.match(texto).hasMatch();
    const QUrl direccion(tieneEsquema ? texto : QStringLiteral("https://") + texto, QUrl::StrictMode);
    const QString esquema = direccion.scheme().toLower();
    if (tieneEsquema && esquema != QLatin1String("http") && esquema != QLatin1String("https"))
        throw Fallo::paraElUsuario(QStringLiteral("[3318604527] Solo se abren direcciones http y https."));
    if (!direccion.isValid() || direccion.host().isEmpty())
        throw Fallo::paraElUsuario(QStringLiteral("[1690257314] La dirección URL no es válida."));
    return direccion;
}

} // namespace direccion_web
