// The sheet that changes the master password: the current one, the new one twice. UI thread.
#pragma once

#include "ui/contenido_de_hoja.h"

#include <optional>

class BotonRelleno;
class CampoDeTexto;
class EstadoGeneral;
class LineaDeError;

// "Guardar" (or Enter in the last field) checks the current password ("Contraseña no válida" under it)
// and the new one with the first-use screen's checks and texts (under the last field), then has the
// state write the vault under the new password; a new password weaker than 50 bits first opens, over this
// sheet, the question of validacion::preguntaPorClaveDebil ("Elegir otra", the default, or "Usarla", which
// goes on). On success it closes its sheet and emits cambiada();
// on failure it says so in its own error line and everything stays as it was. "Cancelar" closes it.
class CambioDeClave : public ContenidoDeHoja {
    Q_OBJECT

public:
    explicit CambioDeClave(EstadoGeneral& estado, QWidget* parent = nullptr);

signals:
    // The vault is written under the new password.
    void cambiada();

private:
    void _guardar();
    // Has the state write the vault under the new password; closes the sheet on success.
    void _cambiar();

    EstadoGeneral& _estado;
    CampoDeTexto* _actual;
    CampoDeTexto* _nueva;
    CampoDeTexto* _repeticion;
    LineaDeError* _lineaDeError;
    bool _cambiada = false;
};
