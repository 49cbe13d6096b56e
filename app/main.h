// The library's entry point and its root component. UI thread.
#pragma once

#include <QWidget>

#include <memory>

class EnlaceConElNavegador;
class EstadoGeneral;

// Owns the one EstadoGeneral: creates it on the first request and hands the same object to every
// screen below it. The state is destroyed with the publisher.
class Publicador : public QWidget {
    Q_OBJECT

public:
    explicit Publicador(QWidget* parent = nullptr);
    ~Publicador() override;

    EstadoGeneral& estado();

private:
    std::unique_ptr<EstadoGeneral> _estado;
};

// The root component: the application frame (title, theme) around the publisher and the page
// selector, which it builds at once, and the link that serves the browser extension. When the
// application's event loop quits, it ends the icon lookups (icono_entrada::detenerBusquedas).
class Inicial : public QWidget {
    Q_OBJECT

public:
    explicit Inicial(QWidget* parent = nullptr);

private:
    // The browser link, a child of this object; the home screen shows its record.
    EnlaceConElNavegador* _enlace = nullptr;
};

// Entry point that the host resolves at run time: the root widget, to be the whole content of the
// application window. The caller takes ownership.
extern "C" Q_DECL_EXPORT QWidget* norvalia_main();
