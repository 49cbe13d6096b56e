// salud: the password health report of the vault, and optionally an offline breach-file check. Main
// thread only.
#pragma once

class EstadoGeneral;
class ListaDeFiltraciones;

// Writes one line per finding, never a password: "débil: TÍTULO (ESTIMACIÓN)", "repetida (N): TÍTULO",
// "sin cifrar: TÍTULO" and, with "filtraciones", "filtrada (N veces): TÍTULO", each kind in the order of
// the entries (the reused ones group by group), then "Problemas encontrados: N." or "No se encontraron
// problemas.". Throws the breach list's Fallo for the user when the breach file turns out out of form
// or out of order.
void informarDeSalud(const EstadoGeneral& estado, ListaDeFiltraciones* filtraciones);
