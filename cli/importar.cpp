#include "importar.h"

#include "terminal.h"

#include "base/fallo.h"
#include "entrada.h"
#include "estado.h"

void importar(EstadoGeneral& estado, const intercambio::ArchivoAImportar& archivo, bool prueba) {
    intercambio::Importacion importacion =
        intercambio::preparar(estado.baseDeDatosActual(), estado.rutaDeDirectorioDeIconos(), archivo);
    terminal::escribir(QStringLiteral("Formato: ") + importacion.formato + QLatin1Char('\n'));
    if (prueba) {
        QString lista;
        for (const auto& entrada : importacion.nuevas)
            lista += entrada->titulo + QLatin1Char('\n');
        terminal::escribir(lista + intercambio::recuento(importacion, true) +
                           QStringLiteral(" No se ha escrito nada.\n"));
        return;
    }
    const QString recuento = intercambio::recuento(importacion, false);
    // Until the vault holds them the entries are the import's, which wipes them however it ends.
    if (!importacion.nuevas.empty()) {
        if (const std::optional<QString> error = estado.agregarEntradas(importacion.nuevas))
            throw Fallo::paraElUsuario(*error);
    }
    importacion.nuevas.clear();
    terminal::escribir(recuento + QLatin1Char('\n'));
}
