// Qt's own texts (a text field's context menu, the file dialogs, the standard buttons) in Spanish, as
// the rest of the interface, whatever the system's language. UI thread.
#pragma once

class QCoreApplication;

namespace traduccion {

// Installs Qt's Spanish translation from Qt's translations folder (Debian: qt6-translations-l10n)
// into "aplicacion", once. Without the files Qt's texts stay in English; returns whether it loaded.
bool instalarLaDeQt(QCoreApplication& aplicacion);

} // namespace traduccion
