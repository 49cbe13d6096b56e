// What a bottom sheet shows: a body that scrolls and, under it, a row of buttons that never scrolls, so the
// buttons stay in view at any window size, as a full-screen dialog's actions do. UI thread.
//
// Message bars shown in its message area sit just above the row of buttons, over the end of the body. A bar
// coming or going never moves what the body shows: while one is shown the body gets room below its end, so that
// all of it can still be scrolled into view above the bar, and that room goes again once it is out of view.
#pragma once

#include <QWidget>

class BotonRelleno;
class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

class ContenidoDeHoja : public QWidget {
    Q_OBJECT

public:
    // A content with an empty body and no buttons: the row of buttons shows once it has one.
    explicit ContenidoDeHoja(QWidget* parent = nullptr);

    // A content whose body is "cuerpo", with no buttons; it takes ownership of "cuerpo".
    static ContenidoDeHoja* envolver(QWidget* cuerpo);

    // The widget to lay the fields out in.
    QWidget* cuerpo() const { return _cuerpo; }

    // Where a button goes in the row: "final" buttons line up at the right end in the order added, "inicio"
    // ones at the left end.
    enum class Lado { inicio, final };
    // Adds "boton" to the row; the content takes ownership of it.
    void agregarBoton(QAbstractButton* boton, Lado lado = Lado::final);

    struct CancelarYAceptar {
        BotonRelleno* cancelar;
        BotonRelleno* aceptar;
    };
    // Adds "Cancelar" (named "cancelar"), which closes the sheet without asking, then the default button
    // "texto" named "nombre", at the right end of the row.
    CancelarYAceptar agregarCancelarYAceptar(const QString& texto, const QString& nombre);

    // Adds "Cerrar" (named "cerrar"), which closes the sheet, at the right end of the row,
    // and gives it the focus.
    BotonRelleno* agregarCerrar();

    // The widget at the bottom of which message bars are shown (see BarraDeMensajes).
    QWidget* areaDeMensajes() const;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    ContenidoDeHoja(QWidget* cuerpo, QWidget* parent);

    // Keeps room below the body's end for the message bar shown, and for as much of the room as is still in view.
    void dejarSitioALosMensajes();

    QWidget* _cuerpo;
    QScrollArea* _desplazamiento;
    QVBoxLayout* _disposicionDeColumna;
    QWidget* _pie;
    QHBoxLayout* _filaDeBotones;
    int _botonesAlInicio = 0;
    int _sitioExtra = 0; // room kept below the body's end, in pixels
};
