/*
 * Runs the import and export flows for one screen. An import goes: file chosen by the selector,
 * read and prepared under a try, review sheet, then intercambio::importar on "Importar". A shared
 * pointer to the prepared import is held by the accept handler and by the sheet's cerrada handler,
 * which discards it however the sheet ends. An export goes: warning sheet first, then the save
 * chooser, then the plain text built and written to a new file. A scope guard wipes that text on
 * every way out. Every outcome goes out through mensaje().
 */
#include "hojas/importacion_exportacion.h"

#include "base/fallo.h"
#include "base/memoria.h"
#include "entrada.h"
#include "estado.h"
#include "hojas/confirmacion.h"
#include "hojas/revision_de_importacion.h"
#include "intercambio/intercambio.h"
#include "ui/hoja_inferior.h"

#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

// Each lambda gets the empty string back from the dialog when the user cancels it.
ImportacionYExportacion::SelectorDeArchivos selectorDelSistema() {
    return {[](QWidget* padre) {
                return QFileDialog::getOpenFileName(padre, QStringLiteral("Importar"), QDir::homePath(),
                                                    QStringLiteral("CSV (*.csv);;Todos los archivos (*)"));
            },
            [](QWidget* padre) {
                // Nothing is ever replaced: a name that exists is refused after the dialog.
                return QFileDialog::getSaveFileName(
                    padre, QStringLiteral("Exportar"), QDir::homePath() + QStringLiteral("/norvalia.csv"),
                    QStringLiteral("CSV (*.csv)"), nullptr, QFileDialog::DontConfirmOverwrite);
            }};
}

} // namespace

// The object is a child of "pantalla", so it goes when the screen does.
ImportacionYExportacion::ImportacionYExportacion(EstadoGeneral& estado, QWidget* pantalla)
    : QObject(pantalla), _estado(estado), _pantalla(pantalla), _selector(selectorDelSistema()) {}

void ImportacionYExportacion::importar() {
    const QString ruta = _selector.abrir(_pantalla->window());
    if (ruta.isEmpty())
        return;
    // The sheet's one holder of what would be added: wiped when the sheet goes without adding it, on
    // "Cancelar", Escape or the lock, which deletes the sheet.
    std::shared_ptr<intercambio::Importacion> importacion;
    try {
        const intercambio::ArchivoAImportar archivo = intercambio::leerArchivo(ruta);
        // Preparation compares the file's rows with the current vault and uses the icon
        // directory's path.
        importacion = std::make_shared<intercambio::Importacion>(
            intercambio::preparar(_estado.baseDeDatosActual(), _estado.rutaDeDirectorioDeIconos(), archivo));
    } catch (const Fallo& f) {
        emit mensaje(textoParaMostrar(f, QStringLiteral("[3817502946] No se pudo leer el archivo.")),
                     BarraDeMensajes::Tipo::alerta);
        return;
    }
    auto* revision = new RevisionDeImportacion(*importacion);
    connect(revision, &Confirmacion::aceptada, this, [this, revision, importacion] {
        // The user's choices are read when "Importar" is pressed, not when the sheet opens.
        const intercambio::Cambiadas cambiadas = revision->cambiadas();
        // The count text is built before the import runs, from the prepared entries and those
        // choices.
        const QString recuento = intercambio::recuento(*importacion, cambiadas, false);
        // The entries stay here until the vault holds them: a failed save can be tried again.
        if (const std::optional<QString> fallo = intercambio::importar(_estado, *importacion, cambiadas)) {
            revision->mostrarError(*fallo);
            return;
        }
        if (HojaInferior* hoja = HojaInferior::de(revision))
            hoja->cerrar();
        emit mensaje(recuento, BarraDeMensajes::Tipo::informacion);
    });
    HojaInferior* hoja = HojaInferior::abrir(_pantalla->window(), revision);
    // Runs on every close, after a successful import as well as on "Cancelar", Escape or the lock.
    connect(hoja, &HojaInferior::cerrada, this, [importacion] { importacion->descartar(); });
}

void ImportacionYExportacion::exportar() {
    auto* confirmacion = new Confirmacion(
        QStringLiteral("Exportar"),
        QStringLiteral("El archivo tendrá todas las contraseñas sin cifrar. Guárdelo en un lugar seguro y bórrelo "
                       "cuando ya no lo necesite."),
        QStringLiteral("Continuar"));
    connect(confirmacion, &Confirmacion::aceptada, this, [this, confirmacion] {
        // The warning sheet is closed before the save dialog opens. Giving up in the dialog then
        // ends the export with no message.
        if (HojaInferior* hoja = HojaInferior::de(confirmacion))
            hoja->cerrar();
        const QString ruta = _selector.guardar(_pantalla->window());
        if (ruta.isEmpty())
            return;
        intercambio::Exportacion exportacion = intercambio::exportar(_estado.baseDeDatosActual());
        // Wipes the exported plain text on every way out: after a write failure and after success.
        const auto borrarTexto = qScopeGuard([&] { memoria::borrar(exportacion.texto); });
        try {
            intercambio::escribirArchivoNuevo(ruta, exportacion.texto);
        } catch (const Fallo& f) {
            emit mensaje(textoParaMostrar(f, QStringLiteral("[6093814275] No se pudo escribir el archivo.")),
                         BarraDeMensajes::Tipo::alerta);
            return;
        }
        const QString exportadas =
            QStringLiteral("Exportadas: ") + QString::number(exportacion.entradas) + QLatin1Char('.');
        // For example, 12 entries with 2 formulas give "Exportadas: 12. " followed by
        // avisoDeFormulas(2), as an alert. With no formulas it is just "Exportadas: 12.", as
        // information.
        if (exportacion.formulas > 0)
            emit mensaje(exportadas + QLatin1Char(' ') + intercambio::avisoDeFormulas(exportacion.formulas),
                         BarraDeMensajes::Tipo::alerta);
        else
            emit mensaje(exportadas, BarraDeMensajes::Tipo::informacion);
    });
    HojaInferior::abrir(_pantalla->window(), confirmacion);
}
