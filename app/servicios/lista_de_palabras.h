// The word list that passphrases are drawn from: the system's Spanish list, one word a line, reduced to plain
// words. Any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class SistemaDeArchivos;

// Where Debian's package wspanish puts the list.
inline const QString rutaDeListaDePalabras = QStringLiteral("/usr/share/dict/spanish");

// Whether "palabra" is plain: 3 to 9 letters, each one of a to z. Capitals (names), accents, "ñ", apostrophes and
// any other sign leave a word out, so that a passphrase can be typed on any keyboard and reads the same in any
// encoding.
bool esPalabraSencilla(const QString& palabra);

// The plain words of "contenido", UTF-8 with one word a line ("\n" or "\r\n"), each once, in the list's order.
QStringList palabrasSencillas(const QByteArray& contenido);

// The plain words of the list at "ruta", read whole through "sistema". Absent when the file cannot be read or holds
// no plain word; the cause goes to the developer log, tagged.
std::optional<QStringList> leerListaDePalabras(SistemaDeArchivos& sistema, const QString& ruta = rutaDeListaDePalabras);
