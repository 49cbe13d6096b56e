// salud: the password health report of the vault, and optionally an offline breach-file check. Main
// thread only.
#pragma once

#include <QString>

#include <memory>

class EstadoGeneral;
class ListaDeFiltraciones;

// Opens and checks the breach file at "ruta" before the vault is unlocked. Throws FalloDeOrden with
// the text to show for a file that cannot be read, is not of the form, or is not sorted.
std::unique_ptr<ListaDeFiltraciones> abrirFiltraciones(const QString& ruta);

// Writes one line per finding, never a password: "débil: TÍTULO (ESTIMACIÓN)", "repetida (N): TÍTULO",
// "sin cifrar: TÍTULO" and, with "filtraciones", "filtrada (N veces): TÍTULO", each kind in the order of
// the entries (the reused ones group by group), then "Problemas encontrados: N." or "No se encontraron
// problemas.". Throws FalloDeOrden when the breach file turns out out of form or out of order.
void informarDeSalud(const EstadoGeneral& estado, ListaDeFiltraciones* filtraciones);
