// The password generator's options, in a small panel that pops up under the form's password field: characters
// (their number and the four kinds) or a passphrase (its number of words), and the entropy of that choice in bits.
// UI thread.
#pragma once

#include "servicios/generador_de_claves.h"

#include <QFrame>

class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;

// Every change the user makes goes straight into "opciones", which must outlive the panel. One kind of character
// always stays chosen. "Generar" emits generacionPedida() and closes the panel; Escape or a click elsewhere only
// closes it. The panel deletes itself once closed.
class PanelDelGenerador : public QFrame {
    Q_OBJECT

public:
    // "palabrasEnLaLista": the words a passphrase draws from; 0 when the list cannot be read, which leaves the
    // passphrase mode off, with a message that says why.
    PanelDelGenerador(OpcionesDeClave& opciones, qsizetype palabrasEnLaLista, QWidget* parent);

    // Shows the panel just below "ancla", their right edges lined up, inside ancla's window where it fits there,
    // else inside the screen.
    void mostrarBajo(const QWidget* ancla);

    // Why the passphrase mode is off when the word list cannot be read.
    static inline const QString sinListaDePalabras =
        QStringLiteral("No se encontró la lista de palabras en español (paquete wspanish): la frase de palabras no "
                       "está disponible.");

signals:
    void generacionPedida();

private:
    // Shows "opciones" in the controls: which are enabled, and the entropy.
    void actualizar();

    OpcionesDeClave& _opciones;
    qsizetype _palabrasEnLaLista;
    QRadioButton* _caracteres;
    QRadioButton* _palabras;
    QSpinBox* _longitud;
    QList<QCheckBox*> _tipos; // upper case, lower case, digits, symbols
    QSpinBox* _numeroDePalabras;
    QLabel* _entropia;
};
