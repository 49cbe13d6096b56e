// Home screen: the element list or, for an empty database, a hint; and the floating add button,
// which Ctrl+N also presses while the focus is on the home screen. UI thread.
#pragma once

#include <QWidget>

#include <memory>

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

private:
    // Shows the list or the hint for the elements the database holds now.
    void _construir();

    EstadoGeneral& _estado;
    PaginaInicialConElementos* _conElementos = nullptr;
    PaginaInicialSinElementos* _sinElementos = nullptr;
    BotonFlotante* _agregar;
};
