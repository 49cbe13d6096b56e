// A sheet that asks before an action: a heading, a text, and "Cancelar" beside a default button that
// Enter presses; or, for a question whose safe answer is the default, that answer as the default
// button and the action beside it. UI thread.
#pragma once

#include "ui/contenido_de_hoja.h"

class LineaDeError;

class Confirmacion : public ContenidoDeHoja {
    Q_OBJECT

public:
    Confirmacion(const QString& encabezado, const QString& texto, const QString& aceptar, QWidget* parent = nullptr);

    // The safe answer "segura" (named "cancelar") is the default: filled at the right end, with the focus;
    // it, Enter and Escape close the sheet and nothing else. "aceptar" (named "aceptar"), light, to its
    // left, emits aceptada().
    static Confirmacion* conRespuestaSegura(const QString& encabezado, const QString& texto, const QString& segura,
                                            const QString& aceptar, QWidget* parent = nullptr);

    // Shows "mensaje" in the sheet's red line, under the text; "" hides it.
    void mostrarError(const QString& mensaje);

signals:
    // The default button, or Enter. The sheet stays open: the receiver closes it.
    void aceptada();

protected:
    void keyPressEvent(QKeyEvent* evento) override;

private:
    // An empty sheet with its heading and text; the constructors add the buttons.
    Confirmacion(const QString& encabezado, const QString& texto, bool seguraPorDefecto, QWidget* parent);
    void _cerrar();

    LineaDeError* _lineaDeError;
    bool _seguraPorDefecto;
};
