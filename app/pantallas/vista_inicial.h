// The page selector: shows the error, first-use, home or unlock screen as the shared state says,
// and chooses again at every notification. UI thread.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class EstadoGeneral;
class NavegadoresConectados;

class PaginaInicial : public QWidget {
    Q_OBJECT

public:
    enum class Pantalla { ninguna, error, primerUso, inicializado, inicializar };

    // "navegadores" gives the record of the window's browser link, which the home screen's "Navegadores
    // conectados…" shows; without it, or while it gives none, that item opens nothing.
    PaginaInicial(EstadoGeneral& estado, QWidget* parent = nullptr,
                  std::function<std::shared_ptr<NavegadoresConectados>()> navegadores = {});

    Pantalla pantalla() const { return _pantalla; }
    QWidget* vista() const { return _vista; }

    // Locks the vault as the home screen's own lock does (closing its sheets and clearing the clipboard);
    // false when a form with unsaved changes keeps it open. Without the home screen, the state locks.
    bool bloquear();

    // The screen that the state calls for: the first rule that holds wins.
    static Pantalla elegir(const EstadoGeneral& estado);

private:
    // Swaps the screen only when the choice changed, so a screen keeps its state across notifications.
    void _construir();

    EstadoGeneral& _estado;
    std::function<std::shared_ptr<NavegadoresConectados>()> _navegadores;
    Pantalla _pantalla = Pantalla::ninguna;
    QWidget* _vista = nullptr;
};
