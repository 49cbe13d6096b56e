#include "ui/linea_secreta.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringView>

namespace {

// Whether the primary selection is this application's and holds the field's selected text. Compared in
// place: no copy of the secret is made.
bool publicada(const QLineEdit& linea) {
    const QClipboard* portapapeles = QGuiApplication::clipboard();
    if (!linea.hasSelectedText() || !portapapeles->ownsSelection())
        return false;
    const QMimeData* datos = portapapeles->mimeData(QClipboard::Selection);
    if (!datos || !datos->hasText())
        return false;
    const QString texto = linea.text();
    return datos->text() == QStringView(texto).sliced(linea.selectionStart(), linea.selectionLength());
}

} // namespace

bool LineaSecreta::event(QEvent* evento) {
    const bool resultado = QLineEdit::event(evento);
    if (QGuiApplication::clipboard()->supportsSelection() && publicada(*this))
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
    return resultado;
}
