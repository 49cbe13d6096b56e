// The lock of the home screen: Ctrl+L (Cmd+L on macOS) anywhere in the window, and a time without keyboard
// or pointer input anywhere in the application, as the user's preferences say (Preferencias; they may say
// never). It also has the clipboard follow those preferences. Locking closes the context menu, the sheet
// and the message bars at once, takes a copied secret off the clipboard and has EstadoGeneral lock the
// vault; its notification then makes the page selector show the unlock screen. Typed work is never discarded: while
// the sheet's entry form has unsaved changes, Ctrl+L only shows a bar in the sheet, and the idle lock waits
// until the sheet has closed and then counts the idle time again from there. UI thread.
#pragma once

#include "ui/reloj_monotono.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

class EntradaFormulario;
class EstadoGeneral;
class QWidget;

class BloqueoDeSesion : public QObject {
    Q_OBJECT

public:
    // Watches the input and the shortcut for as long as "pantalla", the home screen and its parent, lives.
    // The idle time is the state's preference; when it changes, the count starts again under the new one.
    BloqueoDeSesion(EstadoGeneral& estado, QWidget* pantalla);

    // Locks now. While the form has unsaved changes, shows "Guarde o cancele la entrada antes de bloquear."
    // in its sheet instead and returns false.
    bool bloquear();

    // Locks once the idle time is up by the clock, or waits for the form as above; the timer calls this.
    void revisar();

    // The entry form that the home screen has just opened in a sheet; the lock watches the last one handed.
    void vigilar(EntradaFormulario* formulario);

    // The idle time in force; nothing: the vault never locks by time.
    std::optional<std::chrono::milliseconds> inactividadMaxima() const { return _inactividadMaxima; }

    // For tests: the idle time (nothing: never) and the clock it is measured on, until the preferences
    // change. The count starts again now.
    void ajustar(std::optional<std::chrono::milliseconds> inactividadMaxima, RelojMonotono reloj = relojMonotono);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // The watched entry form while its sheet is shown, or null.
    EntradaFormulario* _formularioAbierto() const;
    // Counts from now, up to the idle time if there is one.
    void _reiniciarCuenta();
    void _cerrarYBloquear();

    EstadoGeneral& _estado;
    QWidget* _pantalla;
    QPointer<EntradaFormulario> _formulario;
    QTimer _temporizador;
    std::optional<std::chrono::milliseconds> _inactividadMaxima;
    RelojMonotono _reloj = relojMonotono;
    qint64 _ultimaEntrada = 0;
    bool _esperandoAlFormulario = false;
};
