// The list view of the home screen's elements, and the clock its rows draw after the title of an entry with a
// two-factor code. UI thread.
#pragma once

#include <QColor>
#include <QListView>

class QPainter;

// The small clock that follows the title of an entry with a two-factor code in the list's rows.
namespace marca_de_codigo {

// The room it takes after the title, the gap before it included.
inline constexpr int ancho = 22;

// Draws it in "color" at the left end of "espacio", centred vertically.
void dibujar(QPainter& pintor, const QRect& espacio, const QColor& color);

} // namespace marca_de_codigo

// A list view that shows its keyboard focus only while the keyboard is in use: the current row's
// ring is drawn (State_KeyboardFocusChange with State_HasFocus) from a key press or a focus by Tab,
// Backtab or shortcut until the next mouse press. The first row becomes current when the list takes
// the focus without one. Rows are as wide as the list, which never scrolls sideways, and the current
// row stays in view when the list is resized.
class ListaDeElementos : public QListView {
    Q_OBJECT

public:
    explicit ListaDeElementos(QWidget* parent = nullptr);

    bool anilloDeFoco() const { return _anilloDeFoco; }
    void mostrarAnilloDeFoco(bool mostrar);

protected:
    void initViewItemOption(QStyleOptionViewItem* opcion) const override;
    void focusInEvent(QFocusEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    bool _anilloDeFoco = false;
};
