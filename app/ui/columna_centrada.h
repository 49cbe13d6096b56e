// A column of fixed width, centred both ways in the space it is given, that scrolls vertically when that
// space is too low. Screens put their title, fields and buttons in it. UI thread.
#pragma once

#include <QWidget>

class QVBoxLayout;

// The column keeps its width in a wider window and narrows to the window in a narrower one; it never
// scrolls horizontally. Its background is transparent.
class ColumnaCentrada : public QWidget {
    Q_OBJECT

public:
    explicit ColumnaCentrada(int ancho, QWidget* parent = nullptr);

    // Appends "widget" "espacioAntes" pixels below the previous item; without an alignment it takes the
    // column's whole width.
    void agregar(QWidget* widget, int espacioAntes = 0, Qt::Alignment alineacion = {});

    // The column's own layout, for rows and other layouts.
    QVBoxLayout* disposicion() const { return _disposicion; }

private:
    QVBoxLayout* _disposicion;
};
