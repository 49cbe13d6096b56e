/*
 * Refuses an existing destination and warns before the vault is opened, then, after the unlock,
 * writes the CSV text built from the loaded database to the new file; the text's buffer is wiped
 * on every path out of exportar, a throw included.
 */
#include "exportar.h"

#include "terminal.h"

#include "base/fallo.h"
#include "base/memoria.h"
#include "estado.h"
#include "intercambio/intercambio.h"

#include <QFileInfo>
#include <QScopeGuard>

void prepararExportacion(const QString& ruta) {
    // Both checks are needed because exists() follows a symbolic link, so a link that points to
    // nothing would pass it alone.
    if (QFileInfo(ruta).exists() || QFileInfo(ruta).isSymLink())
        throw Fallo(Fallo::Tipo::yaExiste, intercambio::textoDeYaExiste(ruta), Fallo::Texto::paraElUsuario);
    terminal::escribir(intercambio::avisoDeTextoEnClaro(ruta) + QLatin1Char('\n'), true);
}

void exportar(const EstadoGeneral& estado, const QString& ruta) {
    intercambio::Exportacion exportacion = intercambio::exportar(estado.baseDeDatosActual());
    const auto borrarTexto = qScopeGuard([&] { memoria::borrar(exportacion.texto); });
    intercambio::escribirArchivoNuevo(ruta, exportacion.texto);
    // The fields stay exact, so that the file imports back unchanged: the user is warned instead.
    if (exportacion.formulas > 0)
        terminal::escribir(intercambio::avisoDeFormulas(exportacion.formulas) + QLatin1Char('\n'), true);
    terminal::escribir(QStringLiteral("Exportadas: ") + QString::number(exportacion.entradas) + QLatin1Char('\n'));
}
