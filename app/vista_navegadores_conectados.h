// The sheet "Navegadores conectados": the browsers connected with KeePassXC-Browser, each with its date and
// "Desconectar", and "Instalar en Firefox", which points Firefox's KeePassXC-Browser to the host program
// beside this one. Outcomes show in a bar in the sheet. UI thread.
#pragma once

#include "ui/contenido_de_hoja.h"

#include <memory>

class EstadoGeneral;
class NavegadoresConectados;
class QVBoxLayout;

class VistaNavegadoresConectados : public ContenidoDeHoja {
    Q_OBJECT

public:
    // Opens the sheet over the window of "pantalla".
    static void abrir(EstadoGeneral& estado, QWidget* pantalla);

    explicit VistaNavegadoresConectados(EstadoGeneral& estado, QWidget* parent = nullptr);
    ~VistaNavegadoresConectados() override;

private:
    // Lists the browsers again from the file.
    void _listar();
    void _desconectar(const QString& nombre);
    void _instalarEnFirefox();

    std::unique_ptr<NavegadoresConectados> _conectados;
    QVBoxLayout* _lista;
};
