// The application's side of the browser link: it serves the host program over the local socket, tells
// the browsers when the vault locks or unlocks, and brings their questions to the window as sheets, one
// at a time, in the order asked. A question never shares the window with another sheet: it waits until
// none is open, and one that opens over it sends it back to the head of the queue, to come again once
// that sheet has gone. Questions go without an answer when the vault locks. UI thread.
#pragma once

#include "navegador/protocolo.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <deque>
#include <functional>
#include <memory>

class EstadoGeneral;
class HojaInferior;
class NavegadoresConectados;
class ServidorDelNavegador;
class QWidget;

class EnlaceConElNavegador : public QObject, public AplicacionParaElNavegador {
    Q_OBJECT

public:
    // Serves the vault of "estado" and asks over the window that holds "ventana", for as long as it lives.
    // "bloquear" is the window's lock: it locks the vault, or returns false when the vault stays open
    // (unsaved work in a form). Starts listening at once (see ServidorDelNavegador::escuchar); nothing is
    // written to the data folder until a browser asks for something.
    EnlaceConElNavegador(EstadoGeneral& estado, QWidget* ventana, std::function<bool()> bloquear);
    ~EnlaceConElNavegador() override;

    const ServidorDelNavegador& servidor() const { return *_servidor; }
    // The one record of the connected browsers, shared with whoever shows them.
    const std::shared_ptr<NavegadoresConectados>& registro() const { return _conectados; }

    bool bovedaAbierta() const override;
    void mostrarDesbloqueo() override;
    bool bloquear() override;
    std::vector<std::shared_ptr<Entrada>> entradas() const override;
    QString generarClave() override;
    NavegadoresConectados& conectados() override;
    bool pedirConexion(const QObject* dueno, std::function<void(std::optional<QString>)> respuesta) override;
    bool pedirPermiso(const QObject* dueno, const QString& titulo, const QString& sitio,
                      std::function<void(std::optional<bool>)> respuesta) override;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    struct Pregunta;

    // Queues "pregunta" unless its asker has one unanswered or the vault is locked; false then.
    bool _encolar(const std::shared_ptr<Pregunta>& pregunta);
    // Withdraws the questions of "dueno": dropped from the queue, its sheet closed, nobody told.
    void _retirar(const QObject* dueno);
    // Runs _revisar once the events at hand have been handled.
    void _pedirRevision();
    // Ends every question when the vault is locked; moves an open question out of the way of another
    // sheet; opens the next question's sheet when no other sheet is open.
    void _revisar();
    // A sheet other than the question's open in the window.
    bool _otraHojaAbierta() const;
    void _traerVentana();

    EstadoGeneral& _estado;
    QPointer<QWidget> _ventana;
    std::function<bool()> _bloquear;
    std::shared_ptr<NavegadoresConectados> _conectados;
    ServidorDelNavegador* _servidor;
    // Waiting for their sheet, in the order asked.
    std::deque<std::shared_ptr<Pregunta>> _preguntas;
    // The question on screen and its sheet.
    std::shared_ptr<Pregunta> _actual;
    QPointer<HojaInferior> _hoja;
    // The askers whose end is watched.
    QSet<const QObject*> _vigilados;
    bool _revisionPedida = false;
    // The vault's state last told to the browsers.
    bool _abierta = false;
};
