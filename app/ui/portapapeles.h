// Copying secrets to the system clipboard. UI thread.
#pragma once

#include <QString>

namespace portapapeles {

// Puts "texto" on the clipboard as plain text, exactly as given, with the hints that ask clipboard
// managers and history tools not to record it.
void copiarSecreto(const QString& texto);

} // namespace portapapeles
