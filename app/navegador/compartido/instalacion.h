// The browsers' native messaging manifests that point them to the host program norvalia-navegador
// under KeePassXC-Browser's host name, org.keepassxc.keepassxc_browser, which KeePassXC uses too. Files
// go through the file system seam. QtCore only; any thread.
#pragma once

#include <QString>

#include <optional>

class SistemaDeArchivos;

namespace instalacion {

enum class Navegador { firefox, chromium, chrome };

inline const QString nombreDelAnfitrion = QStringLiteral("org.keepassxc.keepassxc_browser");
inline const QString nombreDelPrograma = QStringLiteral("norvalia-navegador");

// "firefox", "chromium" or "chrome".
std::optional<Navegador> navegadorDe(const QString& nombre);

// The user's manifest of "navegador" below the home folder "inicio".
QString rutaDelManifiesto(Navegador navegador, const QString& inicio);

// The manifest's text for the program at the absolute path "programa".
QByteArray manifiesto(Navegador navegador, const QString& programa);

// Each call below returns the text that tells the user what was done, and throws Fallo for the user
// (Fallo::Texto::paraElUsuario, tagged) on a failure. Each refuses, changing nothing, a home folder
// "inicio" that is empty or not an absolute path, and a manifest path that is a symbolic link, which is
// never followed nor removed.

// Writes the manifest, owner-only, atomically, creating its folders. A manifest there that points to
// another program (one not named norvalia-navegador, or one that cannot be read) is left alone unless
// "reemplazar".
[[nodiscard]] QString instalar(SistemaDeArchivos& sistema, Navegador navegador, const QString& inicio,
                               const QString& programa, bool reemplazar);

// The same for the host program in the folder "carpeta" (the application's own), never replacing another
// program's manifest; a failure when the program is not there.
[[nodiscard]] QString instalarJuntoA(SistemaDeArchivos& sistema, Navegador navegador, const QString& inicio,
                                     const QString& carpeta);

// Removes the manifest when it points to a norvalia-navegador; another program's is left alone.
[[nodiscard]] QString desinstalar(SistemaDeArchivos& sistema, Navegador navegador, const QString& inicio);

} // namespace instalacion
