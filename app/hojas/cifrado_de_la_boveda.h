// The sheet "Cifrado de la base de datos": which format the vault uses, what each format protects, and one
// button that converts it with one atomic save. Back to the compatible format goes through a second sheet
// that names what is lost and asks for the master password, which a reinforced vault does not keep. UI thread.
#pragma once

#include "ui/contenido_de_hoja.h"

class CampoDeTexto;
class EstadoGeneral;
class LineaDeError;

class CifradoDeLaBaseDeDatos : public ContenidoDeHoja {
    Q_OBJECT

public:
    // Opens the sheet over the window of "pantalla"; a conversion's outcome shows in a bar on "pantalla".
    static void abrir(EstadoGeneral& estado, QWidget* pantalla);

    CifradoDeLaBaseDeDatos(EstadoGeneral& estado, QWidget* pantalla, QWidget* parent = nullptr);

private:
    void _aceptar();

    EstadoGeneral& _estado;
    QWidget* _pantalla;
    LineaDeError* _lineaDeError;
};

// The confirmation before going back to the compatible format: what is lost, and the master password.
class VueltaAlFormatoCompatible : public ContenidoDeHoja {
    Q_OBJECT

public:
    VueltaAlFormatoCompatible(EstadoGeneral& estado, QWidget* pantalla, QWidget* parent = nullptr);

private:
    void _aceptar();

    EstadoGeneral& _estado;
    QWidget* _pantalla;
    CampoDeTexto* _clave;
    LineaDeError* _lineaDeError;
};
