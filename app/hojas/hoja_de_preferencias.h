// The sheet "Preferencias": how long a copied secret stays on the clipboard, and after how long without
// input the vault locks, or "Nunca". UI thread.
#pragma once

#include "ui/contenido_de_hoja.h"

#include <optional>

class CampoDeTexto;
class LineaDeError;
class Preferencias;
class QCheckBox;

// Each field takes a whole number in its range; "Nunca" leaves the idle time aside. "Guardar" (or Enter
// in a field) refuses while a field it reads does not hold one, saying so under that field until it does;
// otherwise it saves the preferences, which apply at once, and closes the sheet. A failed save
// shows its text in the sheet's red line, and the sheet stays open with what was typed. "Cancelar" or
// Escape closes it without saving.
class HojaDePreferencias : public ContenidoDeHoja {
    Q_OBJECT

public:
    // Shows the values of "preferencias", which must outlive the sheet.
    explicit HojaDePreferencias(Preferencias& preferencias, QWidget* parent = nullptr);

private:
    // The number in "campo" when it is a whole one from "minimo" to "maximo"; otherwise nothing, and the
    // field's message says what it takes.
    static std::optional<int> _leer(CampoDeTexto* campo, int minimo, int maximo);
    void _guardar();

    Preferencias& _preferencias;
    CampoDeTexto* _permanencia;
    CampoDeTexto* _inactividad;
    QCheckBox* _nunca;
    LineaDeError* _lineaDeError;
};
