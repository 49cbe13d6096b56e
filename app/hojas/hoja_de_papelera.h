// The sheet "Papelera": the entries removed from a reinforced vault, the latest first, each with its title,
// its user name and when it was removed, "Restaurar" and "Eliminar definitivamente"; and "Vaciar papelera".
// Every removal for good asks first, with "Cancelar" as the default. A compatible vault keeps no bin: the
// sheet says why and offers "Usar cifrado reforzado", the encryption sheet's conversion, after which it
// shows the (empty) bin. Outcomes show in a bar in the sheet. UI thread.
#pragma once

#include "ui/contenido_de_hoja.h"

#include <memory>

class BotonRelleno;
class Entrada;
class EstadoGeneral;
class LineaDeError;
class QLabel;
class QVBoxLayout;

class HojaDePapelera : public ContenidoDeHoja {
    Q_OBJECT

public:
    // Opens the sheet over the window of "pantalla".
    static void abrir(EstadoGeneral& estado, QWidget* pantalla);

    explicit HojaDePapelera(EstadoGeneral& estado, QWidget* parent = nullptr);

private:
    // Shows the bin as it is now, or the compatible vault's explanation.
    void _mostrar();
    // _mostrar once the button pressed has returned: its row goes, and the focus it had goes to "Cerrar".
    void _mostrarDespues();
    void _restaurar(const std::shared_ptr<Entrada>& entrada);
    // Asks, then removes "entrada" for good, or every entry when it is null.
    void _eliminarDefinitivamente(const std::shared_ptr<Entrada>& entrada);
    void _usarCifradoReforzado();

    EstadoGeneral& _estado;
    QLabel* _explicacion;
    QVBoxLayout* _lista;
    LineaDeError* _lineaDeError;
    BotonRelleno* _vaciar;
    BotonRelleno* _usarReforzado;
    BotonRelleno* _cerrar;
};
