/*
 * Builds the health report from the vault's accounts and writes each finding on a line of its own,
 * then a total, all in a single write.
 */
#include "salud.h"

#include "terminal.h"

#include "estado.h"
#include "servicios/filtraciones.h"
#include "servicios/salud.h"

void informarDeSalud(const EstadoGeneral& estado, ListaDeFiltraciones* filtraciones) {
    const std::vector<salud::Cuenta> cuentas = salud::cuentasDe(estado.baseDeDatosActual());
    const salud::Informe informe = salud::calcular(cuentas);
    QString salida;
    for (const salud::ClaveDebil& debil : informe.debiles)
        salida += QStringLiteral("débil: %1 (%2)\n").arg(debil.entrada.titulo, debil.estimacion);
    // Each reused password group prints its size on every member's line, so a password shared by
    // three entries gives three lines with (3).
    for (const auto& grupo : informe.repetidas) {
        for (const salud::Referencia& r : grupo)
            salida += QStringLiteral("repetida (%1): %2\n").arg(grupo.size()).arg(r.titulo);
    }
    for (const salud::Referencia& r : informe.sinCifrar)
        salida += QStringLiteral("sin cifrar: %1\n").arg(r.titulo);
    // Breach matches are not in the report's own count, so each one is added here.
    int hallazgos = informe.hallazgos();
    if (filtraciones) {
        for (const salud::Filtrada& f : salud::filtradas(cuentas, *filtraciones)) {
            salida += QStringLiteral("filtrada (%1 veces): %2\n").arg(f.veces).arg(f.entrada.titulo);
            ++hallazgos;
        }
    }
    salida += hallazgos == 0 ? QStringLiteral("No se encontraron problemas.\n")
                             : QStringLiteral("Problemas encontrados: %1.\n").arg(hallazgos);
    terminal::escribir(salida);
}
