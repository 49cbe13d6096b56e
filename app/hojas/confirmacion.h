// A sheet that asks before an action: a heading, a text, and "Cancelar" beside a default button that
// Enter presses. UI thread.
#pragma once

#include "ui/contenido_de_hoja.h"

class LineaDeError;

class Confirmacion : public ContenidoDeHoja {
    Q_OBJECT

public:
    Confirmacion(const QString& encabezado, const QString& texto, const QString& aceptar, QWidget* parent = nullptr);

    // Shows "mensaje" in the sheet's red line, under the text; "" hides it.
    void mostrarError(const QString& mensaje);

signals:
    // The default button, or Enter. The sheet stays open: the receiver closes it.
    void aceptada();

protected:
    void keyPressEvent(QKeyEvent* evento) override;

private:
    LineaDeError* _lineaDeError;
};
