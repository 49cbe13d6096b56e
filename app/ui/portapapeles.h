// Copying secrets to the system clipboard, and taking them off again. UI thread; needs the QGuiApplication.
//
// A copied secret is taken off the clipboard "permanencia" after the last copy (the user's preference, see
// seguir), at a lock (retirarSecreto) and when the application is about to quit; each time only while the
// clipboard still holds exactly that text with its hints. Whatever was copied since, here or in another
// program, stays.
#pragma once

#include "preferencias.h"
#include "ui/reloj_monotono.h"

#include <QString>

#include <chrono>

namespace portapapeles {

// How long a copied secret stays on the clipboard until preferences are followed.
inline constexpr std::chrono::milliseconds permanenciaPredeterminada = Preferencias::permanenciaPredeterminada;

// Copies made from now on stay as long as "preferencias" say, read again after each of their changes;
// a secret already copied keeps its time. Replaces the preferences followed before. The home screen's
// lock hands it the shared state's.
void seguir(const Preferencias& preferencias);

// Puts "texto" on the clipboard as plain text, exactly as given, with the hints that ask clipboard
// managers and history tools not to record it, and starts its time again.
void copiarSecreto(const QString& texto);

// True while the clipboard holds the secret copied last: its text and its hints.
bool tieneNuestroSecreto();

// Clears the clipboard now if it holds the secret copied last; nothing is pending afterwards.
void retirarSecreto();

// Takes the secret off once its time is up by the clock; the timer calls this. Stops waiting when the
// clipboard no longer holds it.
void revisar();

// True from a copy until its secret has been taken off or found replaced.
bool pendiente();

// For tests: how long a secret stays, measured on "reloj". Applies to copies made afterwards.
void ajustar(std::chrono::milliseconds permanencia, RelojMonotono reloj = relojMonotono);

} // namespace portapapeles
