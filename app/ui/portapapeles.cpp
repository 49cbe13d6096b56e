#include "ui/portapapeles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace portapapeles {

void copiarSecreto(const QString& texto) {
    auto* datos = new QMimeData;
    datos->setText(texto);
    // KDE's password-manager hint (Klipper and others) and macOS's concealed type.
    datos->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    datos->setData(QStringLiteral("application/x-nspasteboard-concealed-type"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(datos);
}

} // namespace portapapeles
