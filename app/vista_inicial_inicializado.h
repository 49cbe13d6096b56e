// Home screen: the element list or, for an empty database, a hint; and the floating add button,
// which Ctrl+N also presses while the focus is on the home screen. Ctrl+L and a long idle time lock
// the vault (see BloqueoDeSesion). UI thread.
#pragma once

#include <QWidget>

#include <memory>

class BloqueoDeSesion;
class BotonFlotante;
class EstadoGeneral;
class Entrada;
class PaginaInicialConElementos;
class PaginaInicialSinElementos;

class PaginaInicialInicializado : public QWidget {
    Q_OBJECT

public:
    PaginaInicialInicializado(EstadoGeneral& estado, QWidget* parent = nullptr);

    // Opens the entry form in a bottom sheet, for "entrada" or, when null, for a new entry.
    void abrirDialogo(std::shared_ptr<Entrada> entrada = nullptr);

    // Opens the form for the entry of the element at "indice".
    void editarEntrada(int indice);

    // The list, while the database holds elements; otherwise null.
    PaginaInicialConElementos* conElementos() const { return _conElementos; }

    // Ctrl+L and the idle lock, for as long as this screen lives.
    BloqueoDeSesion* bloqueo() const { return _bloqueo; }

private:
    // Shows the list or the hint for the elements the database holds now.
    void _construir();

    EstadoGeneral& _estado;
    PaginaInicialConElementos* _conElementos = nullptr;
    PaginaInicialSinElementos* _sinElementos = nullptr;
    BotonFlotante* _agregar;
    BloqueoDeSesion* _bloqueo;
};
