// The read-only line under an entry form's notes with the two-factor code that the notes carry, as
// typed: "Código de verificación: 123 456 (cambia en N s)", the code in groups of three. Read again
// each whole second while it exists, and whenever actualizar() is called; hidden, taking no room,
// while the notes carry no code. UI thread.
#pragma once

#include <QLabel>

#include <functional>

class QTimer;

class LineaDeCodigo : public QLabel {
    Q_OBJECT

public:
    // "notas" gives the notes' current text; the copy it returns is wiped after each reading.
    explicit LineaDeCodigo(std::function<QString()> notas, QWidget* parent = nullptr);

    void actualizar();

private:
    std::function<QString()> _notas;
    QTimer* _temporizador;
};
