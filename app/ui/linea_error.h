// The bold red line under a form's fields that shows its validation or failure message. UI thread.
#pragma once

#include <QLabel>

// Hidden, and so taking no room in its layout, while its text is "". Colour and weight come from the
// application style sheet (tema::aplicar).
class LineaDeError : public QLabel {
    Q_OBJECT

public:
    explicit LineaDeError(QWidget* parent = nullptr);

    // Use this rather than setText, which does not show or hide the line.
    void establecerTexto(const QString& texto);
};
