// The sheet "Navegadores conectados": the browsers connected with KeePassXC-Browser, each with its date,
// "Desconectar", and the answers the user gave it, one line each ("TÍTULO en SITIO: permitido" or
// "denegado") with "Olvidar"; and "Instalar en Firefox", which points Firefox's KeePassXC-Browser to the
// host program beside this one. Outcomes show in a bar in the sheet. UI thread.
#pragma once

#include "ui/contenido_de_hoja.h"

#include <functional>
#include <memory>

class EstadoGeneral;
class NavegadoresConectados;
class QPushButton;
class QVBoxLayout;

class VistaNavegadoresConectados : public ContenidoDeHoja {
    Q_OBJECT

public:
    // Opens the sheet over the window of "pantalla", on "conectados", the record of the window's browser
    // link (EnlaceConElNavegador::registro); opens nothing without one.
    static void abrir(EstadoGeneral& estado, QWidget* pantalla, std::shared_ptr<NavegadoresConectados> conectados);

    // Lists "conectados", with the titles of the entries of the vault open in "estado".
    VistaNavegadoresConectados(EstadoGeneral& estado, std::shared_ptr<NavegadoresConectados> conectados,
                               QWidget* parent = nullptr);
    ~VistaNavegadoresConectados() override;

private:
    // Lists the browsers again.
    void _listar();
    // Runs "cambio" on the record, then lists again; a failure shows in a bar.
    void _cambiar(const std::function<void()>& cambio);
    void _instalarEnFirefox();

    EstadoGeneral& _estado;
    std::shared_ptr<NavegadoresConectados> _conectados;
    QVBoxLayout* _lista;
    QPushButton* _cerrar;
};
