// The two questions a browser brings to the window: connecting it, and letting it use one entry on one
// site. Each is shown in a HojaInferior and answers only to the user who sees it: a key or click counts
// while its sheet is shown, the top one of the active window, and holds the keyboard focus; otherwise it
// does nothing. An auto-repeated Enter counts for nothing either. UI thread.
#pragma once

#include "ui/contenido_de_hoja.h"

class CampoDeTexto;

// "Conectar un navegador": a name field ("Navegador" to start with), "Cancelar" and "Conectar"; Enter
// connects. A name left blank is "Navegador".
class ConexionDeNavegador : public ContenidoDeHoja {
    Q_OBJECT

public:
    explicit ConexionDeNavegador(QWidget* parent = nullptr);

signals:
    // "Conectar" or Enter: the sheet closes after this.
    void conectar(const QString& nombre);

protected:
    void keyPressEvent(QKeyEvent* evento) override;

private:
    void _conectar();

    CampoDeTexto* _nombre;
};

// "¿Permitir que el navegador use «TÍTULO» en SITIO?" with "Denegar" and "Permitir"; Enter allows. Both
// buttons close the sheet after their signal.
class PermisoDeNavegador : public ContenidoDeHoja {
    Q_OBJECT

public:
    PermisoDeNavegador(const QString& titulo, const QString& sitio, QWidget* parent = nullptr);

signals:
    void respondida(bool permitido);

protected:
    void keyPressEvent(QKeyEvent* evento) override;

private:
    void _responder(bool permitido);
};
