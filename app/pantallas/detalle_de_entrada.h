// The read-only view of one entry, beside the home screen's list on a wide window or in a bottom sheet
// (Space) on a narrow one. UI thread.
//
// It shows the title, then one row per field that holds a value: user name, password, e-mail, URL, notes,
// and the two-factor code with the seconds it has left. A row without a value takes no room. The password
// stays hidden until the eye shows it: only then is it in a label's text, and hiding it, another entry,
// the placeholder or the view going out of sight take it out again. The notes go without the line their code comes from (the code has a
// row of its own); the stored notes keep it. A click on a value (or Enter or Space on it) copies it as the
// list's menu does, the code as Ctrl+T does; a click on the URL opens it in the browser, and the button
// beside it copies it. A group, no entry, or a vault that is no longer loaded (a lock) show a quiet
// placeholder and leave no field's text in the view. The code's timer runs only while the code is shown.
#pragma once

#include "opcionmenucontextual.h"

#include <QWidget>

#include <functional>

class BaseDeDatos;
class BotonRelleno;
class QHBoxLayout;
class QLabel;
class QTimer;
class QToolButton;

class DetalleDeEntrada : public QWidget {
    Q_OBJECT

public:
    // What the list does for the element at "indice" (its place in the elements); each shows its own
    // message bar.
    struct Acciones {
        std::function<void(int indice, OpcionDeMenuContextualValor valor)> copiar;
        std::function<void(int indice)> copiarCodigo;
        std::function<void(int indice)> abrirDireccion;
        std::function<void(int indice)> editar;
    };
    // Milliseconds since 1970-01-01 UTC.
    using Reloj = std::function<qint64()>;

    // The texts it shows are read from "baseDeDatos", which must outlive it.
    DetalleDeEntrada(const BaseDeDatos& baseDeDatos, Acciones acciones, QWidget* parent = nullptr);

    // Shows the element at "indice": an entry's fields, or the placeholder for a group or an index out of
    // range (-1). The same entry again (by identifier) keeps its password shown or hidden; another one
    // starts hidden.
    void mostrar(int indice);
    // The element shown, or -1 with the placeholder.
    int indice() const { return _indice; }
    // The identifier of the entry shown, or empty.
    const QString& identificador() const { return _identificador; }

    bool claveVisible() const { return _claveVisible; }
    // Shows or hides the password, as the eye does; nothing on the placeholder.
    void mostrarClave(bool visible);

    // The system clock unless replaced; the code is read again at once.
    void establecerReloj(Reloj reloj);
    // Reads the code again from the clock; its timer calls this just after each whole second.
    void actualizarCodigo();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void hideEvent(QHideEvent* evento) override;

private:
    // One field: its caption over its value, which copies on click, and the line that holds the value
    // and what follows it; hidden while it has no value.
    struct Fila {
        QWidget* fila = nullptr;
        QLabel* valor = nullptr;
        QHBoxLayout* linea = nullptr;
    };
    Fila _crearFila(const QString& nombre, const QString& etiqueta);
    void _mostrarMarcador();
    // Its values and buttons take Tab focus only while it is shown: a hidden view's would take the focus
    // from the list when the window is activated.
    void _enfocables(bool si);
    void _ponerClave();
    // What a click or a key on the value "valor" does.
    void _activar(QLabel* valor);

    const BaseDeDatos& _baseDeDatos;
    Acciones _acciones;
    Reloj _reloj;
    int _indice = -1;
    QString _identificador;
    bool _claveVisible = false;

    QLabel* _marcador;
    QWidget* _contenido;
    QLabel* _titulo;
    BotonRelleno* _editar;
    Fila _usuario;
    Fila _clave;
    QToolButton* _ojo;
    Fila _correo;
    Fila _url;
    Fila _notas;
    Fila _codigo;
    QLabel* _restantes;
    QTimer* _temporizador;
};
