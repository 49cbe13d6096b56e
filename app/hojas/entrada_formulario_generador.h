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
// always stays chosen. "Generar", or Enter anywhere in the panel, emits generacionPedida() and closes the panel;
// Escape or a click elsewhere only closes it. The panel deletes itself once closed.
//
// Keys: Up and Down go to the option above or below (a mode, the length, each kind, the number of words,
// "Generar"), skipping those that are off; Left and Right choose the mode on a mode's choice and take one from
// or add one to a number; Page Up and Page Down change a number by ten, and digits type one.
class PanelDelGenerador : public QFrame {
    Q_OBJECT

public:
    // "palabrasEnLaLista": the words a passphrase draws from; 0 when the list cannot be read, which leaves the
    // passphrase mode off, with a message that says why.
    PanelDelGenerador(OpcionesDeClave& opciones, qsizetype palabrasEnLaLista, QWidget* parent);

    // Shows the panel next to the fields it fills, which it never covers: the field that holds "ancla" and,
    // when the panel's parent has one, its field named "confirmacion". Below them, their right edges lined up
    // with ancla's, when it fits inside ancla's window; else above them, else beside them; else the scrolling
    // area that holds them is scrolled to bring them to its top and the panel goes below them. Where nothing
    // fits in the window, the screen is the limit.
    void mostrarBajo(const QWidget* ancla);

    // Why the passphrase mode is off when the word list cannot be read.
    static inline const QString sinListaDePalabras =
        QStringLiteral("No se encontró la lista de palabras en español (paquete wspanish): la frase de palabras no "
                       "está disponible.");

signals:
    void generacionPedida();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void _generar();
    // Gives the focus to the option "paso" places down (up when negative) from "desde", skipping those that are
    // off; stays when there is none.
    void _mover(QWidget* desde, int paso);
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
    // The options from top to bottom, as Up and Down visit them.
    QList<QWidget*> _orden;
};
