// What the clipboard needs from the platform beyond Qt. UI thread.
#pragma once

#include <QtGlobal>

namespace portapapeles {

// Makes the clipboard hints reach the pasteboard under the names that the platform's tools look for.
// Called once, after the QGuiApplication exists. Nothing to do outside macOS.
#if defined(Q_OS_MACOS)
void registrarTiposDeLaPlataforma();
#else
inline void registrarTiposDeLaPlataforma() {}
#endif

} // namespace portapapeles
