// The application's side of the browser link: it serves the host program over the local socket, tells
// the browsers when the vault locks or unlocks, and brings their questions to the window as sheets, one
// at a time, in the order asked. UI thread.
#pragma once

#include "servicios/protocolo_navegador.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

class EstadoGeneral;
class NavegadoresConectados;
class ServidorDelNavegador;
class QWidget;

class EnlaceConElNavegador : public QObject, public AplicacionParaElNavegador {
    Q_OBJECT

public:
    // Serves the vault of "estado" and asks over the window that holds "ventana", for as long as it lives.
    // Starts listening at once (see ServidorDelNavegador::escuchar); nothing is written to the data folder
    // until a browser asks for something.
    EnlaceConElNavegador(EstadoGeneral& estado, QWidget* ventana);
    ~EnlaceConElNavegador() override;

    const ServidorDelNavegador& servidor() const { return *_servidor; }

    bool bovedaAbierta() const override;
    void mostrarDesbloqueo() override;
    bool bloquear() override;
    std::vector<std::shared_ptr<Entrada>> entradas() const override;
    QString generarClave() override;
    NavegadoresConectados& conectados() override;
    void pedirConexion(std::function<void(std::optional<QString>)> respuesta) override;
    void pedirPermiso(const QString& titulo, const QString& sitio,
                      std::function<void(std::optional<bool>)> respuesta) override;

private:
    // Opens the next question's sheet when none is open.
    void _siguiente();
    void _traerVentana();

    EstadoGeneral& _estado;
    QPointer<QWidget> _ventana;
    std::unique_ptr<NavegadoresConectados> _conectados;
    ServidorDelNavegador* _servidor;
    // Each opens one sheet and returns it; the next waits until it has closed.
    std::deque<std::function<QWidget*()>> _preguntas;
    bool _preguntando = false;
    // The vault's state last told to the browsers.
    bool _abierta = false;
};
