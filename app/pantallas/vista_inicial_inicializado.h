// Home screen: the element list or, for an empty database, a hint; and the floating add button,
// which Ctrl+N also presses while the focus is on the home screen. Ctrl+L and a long idle time lock
// the vault (see BloqueoDeSesion). UI thread.
#pragma once

#include "hojas/importacion_exportacion.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class BloqueoDeSesion;
class BotonFlotante;
class EstadoGeneral;
class Entrada;
class HojaInferior;
class NavegadoresConectados;
class PaginaInicialConElementos;
class PaginaInicialSinElementos;
class QMenu;
class QToolButton;
class BarraDeMensajes;

class PaginaInicialInicializado : public QWidget {
    Q_OBJECT

public:
    // "navegadores" gives the record that the menu's "Navegadores conectados…" shows (see PaginaInicial).
    PaginaInicialInicializado(EstadoGeneral& estado, QWidget* parent = nullptr,
                              std::function<std::shared_ptr<NavegadoresConectados>()> navegadores = {});

    // Opens the entry form in a bottom sheet, for "entrada" or, when null, for a new entry, and returns the sheet.
    // A new entry saved becomes the list's current row, in view (a search that hides it is cleared), and the bar
    // "Entrada guardada." shows.
    HojaInferior* abrirDialogo(std::shared_ptr<Entrada> entrada = nullptr);

    // Opens the form for the entry of the element at "indice".
    void editarEntrada(int indice);

    // Removes the entry of the element at "indice" with one save, and shows "Entrada eliminada." with
    // "Deshacer" for 10 s; "Deshacer", or Ctrl+Z while that bar shows, puts it back. A failure shows its
    // tagged text and removes nothing. A vault with a bin moves the entry there, and the bar says
    // "Entrada movida a la papelera.".
    void eliminarEntrada(int indice);

    // The menu's "Papelera": the bin's sheet (see HojaDePapelera).
    void abrirPapelera();

    // The app menu's button, at the top-right corner; F10 opens its menu.
    QToolButton* botonDeMenu() const { return _menu; }

    // How the user picks the file to import from and the file to export to: the system's file dialogs
    // unless replaced, as a test does (see ImportacionYExportacion).
    void establecerSelectorDeArchivos(ImportacionYExportacion::SelectorDeArchivos selector);

    // "Importar…" and "Exportar…" of the menu (see ImportacionYExportacion); their outcome shows in a
    // message bar on this screen.
    void importar();
    void exportar();

    // "Informe de contraseñas…": the report's sheet, with the breach list "filtraciones" if not empty. A
    // listed entry opens its form in its place; once the form closes, saved or not, the report comes back
    // computed afresh, with the breach list it had, on that entry's row.
    void abrirInformeDeClaves(const QString& enfocar = {}, const QString& filtraciones = {});

    // The list, while the database holds elements; otherwise null.
    PaginaInicialConElementos* conElementos() const { return _conElementos; }

    // Ctrl+L and the idle lock, for as long as this screen lives.
    BloqueoDeSesion* bloqueo() const { return _bloqueo; }

protected:
    bool focusNextPrevChild(bool siguiente) override;

private:
    // Shows the list or the hint for the elements the database holds now.
    void _construir();
    void _deshacerEliminacion();
    // Opens the app menu under its button, unless a sheet is shown; "desdeElTeclado" (F10) makes the
    // first item active.
    void _mostrarMenu(bool desdeElTeclado);
    void _cambiarClaveMaestra();

    EstadoGeneral& _estado;
    std::function<std::shared_ptr<NavegadoresConectados>()> _navegadores;
    PaginaInicialConElementos* _conElementos = nullptr;
    PaginaInicialSinElementos* _sinElementos = nullptr;
    BotonFlotante* _agregar;
    QToolButton* _menu;
    QMenu* _menuDeLaAplicacion;
    BloqueoDeSesion* _bloqueo;
    // The bar that offers to undo the last removal, while it shows.
    QPointer<BarraDeMensajes> _barraDeDeshacer;
    // Whether the last removal's offer still stands: when its bar goes, the kept entry is wiped.
    std::shared_ptr<bool> _ofertaVigente;
    ImportacionYExportacion* _importacionYExportacion;
};
