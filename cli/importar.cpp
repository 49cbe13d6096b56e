/*
 * Builds the import plan against the loaded vault and writes what it found. It then either stops
 * for a trial run or applies the plan with intercambio::importar and writes the counts.
 */
#include "importar.h"

#include "terminal.h"

#include "base/fallo.h"
#include "entrada.h"
#include "estado.h"

void importar(EstadoGeneral& estado, const intercambio::ArchivoAImportar& archivo, bool prueba, bool actualizar) {
    intercambio::Importacion importacion =
        intercambio::preparar(estado.baseDeDatosActual(), estado.rutaDeDirectorioDeIconos(), archivo);
    const intercambio::Cambiadas cambiadas =
        actualizar ? intercambio::Cambiadas::actualizar : intercambio::Cambiadas::omitir;
    // Everything before the counts is gathered into one string and written once; new titles are
    // listed only on a trial run, while changed rows are always listed.
    QString lista = QStringLiteral("Formato: ") + importacion.formato + QLatin1Char('\n');
    if (prueba) {
        for (const auto& entrada : importacion.nuevas)
            lista += entrada->titulo + QLatin1Char('\n');
    }
    for (const intercambio::Importacion::Cambio& cambio : importacion.cambiadas)
        lista += QStringLiteral("Con cambios: ") + cambio.fila->titulo + QStringLiteral(" (") +
                 cambio.diferencias.join(QStringLiteral(", ")) + QStringLiteral(")\n");
    // The hint appears only when changed rows exist and would otherwise be skipped.
    if (!importacion.cambiadas.empty() && !actualizar)
        lista += QStringLiteral("Con --actualizar, los datos de cada fila con cambios pasan a su entrada.\n");
    terminal::escribir(lista);
    // The counts depend on the chosen handling of changed rows and on whether this is a trial.
    const QString recuento = intercambio::recuento(importacion, cambiadas, prueba);
    if (prueba) {
        terminal::escribir(recuento + QStringLiteral(" No se ha escrito nada.\n"));
        return;
    }
    // Until the vault holds them the entries are the import's, which wipes them however it ends.
    if (const std::optional<QString> error = intercambio::importar(estado, importacion, cambiadas))
        throw Fallo::paraElUsuario(*error);
    terminal::escribir(recuento + QLatin1Char('\n'));
}
