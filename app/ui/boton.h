// Material filled button: a pill in the primary colour, or in a light colour for secondary actions. UI thread.
#pragma once

#include <QPushButton>

// Colours, radius and padding come from the application style sheet (tema::aplicar), which reads the dynamic
// properties "variante" ("relleno" or "claro") and "anillo" (true while focus came from the keyboard).
class BotonRelleno : public QPushButton {
    Q_OBJECT

public:
    enum class Variante { relleno, claro };

    explicit BotonRelleno(const QString& texto, Variante variante = Variante::relleno, QWidget* parent = nullptr);

    Variante variante() const { return _variante; }

protected:
    // Enter and Return press the focused button, as Space does.
    void keyPressEvent(QKeyEvent* evento) override;
    void focusInEvent(QFocusEvent* evento) override;
    void focusOutEvent(QFocusEvent* evento) override;

private:
    void mostrarAnillo(bool mostrar);

    Variante _variante;
};
