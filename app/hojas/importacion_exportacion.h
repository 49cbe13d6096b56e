// "Importar…" and "Exportar…": the file choosers, the sheets that ask before anything is added or
// written, and the texts that say how it went. The sheets and the choosers open over the window of the
// screen given; the outcome's text goes back to that screen by mensaje(), which shows it. UI thread.
//
// What an import read is wiped however it ends: the sheet's one holder of the prepared entries wipes
// those not added when the sheet goes, on "Cancelar", Escape or the lock, which deletes the sheet.
#pragma once

#include "ui/barra_mensajes.h"

#include <QObject>
#include <QString>

#include <functional>

class EstadoGeneral;
class QWidget;

class ImportacionYExportacion : public QObject {
    Q_OBJECT

public:
    // How the user picks the file to import from and the file to export to: the system's file dialogs
    // unless replaced, as a test does. An empty path means the user gave up.
    struct SelectorDeArchivos {
        std::function<QString(QWidget* padre)> abrir;
        std::function<QString(QWidget* padre)> guardar;
    };

    // Opens its sheets and choosers over the window that holds "pantalla", whose child it becomes.
    ImportacionYExportacion(EstadoGeneral& estado, QWidget* pantalla);

    void establecerSelectorDeArchivos(SelectorDeArchivos selector) { _selector = std::move(selector); }

    // The chosen CSV file's rows are reviewed in a sheet (RevisionDeImportacion: the new entries, those
    // stored already, those that would change a stored entry and what to do with them), and "Importar"
    // stores them as chosen with one save; a failed save shows in the sheet, which stays for another
    // try. A file that cannot be read or prepared asks nothing: its text goes to mensaje().
    void importar();

    // A warning sheet; "Continuar" closes it and, for the chosen file, which must not exist, writes every
    // entry in the clear. The count, with the formulas' warning if any, or the failure's text goes to
    // mensaje().
    void exportar();

signals:
    // The text for the screen's message bar, of the kind given.
    void mensaje(const QString& texto, BarraDeMensajes::Tipo tipo);

private:
    EstadoGeneral& _estado;
    QWidget* _pantalla;
    SelectorDeArchivos _selector;
};
