// A single-line field for a secret that never publishes its selection to the system's primary
// selection (X11 PRIMARY), shown or hidden. UI thread.
#pragma once

#include <QLineEdit>

// Selecting text in a shown QLineEdit (a drag, a double click, Ctrl+A) hands it to the primary
// selection, without the password-manager hint and for any program to read until something else is
// selected. Here every event that publishes the field's selection withdraws it again before control
// returns to the event loop, so no other program can ask for it. The clipboard (an explicit copy) is
// not touched.
class LineaSecreta : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent* evento) override;
};
