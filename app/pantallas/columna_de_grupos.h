// The home screen's groups (see rutas_de_grupo): the choice of one group to filter the list by, and
// the way to the recycle bin. UI thread.
#pragma once

#include <QString>
#include <QWidget>

class BaseDeDatos;
class QAbstractItemModel;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;

// At window widths of anchoMinimoDeVentana and more, a column at the left of the list: "Todas" and
// each group of the vault, paths indented under their parents, each with its count of entries (in it
// or below it), and "Papelera" at its bottom. Narrower, the column hides and a chip above the list
// ("Grupo: Todas ▾") opens a menu of the same choices, "Papelera" last. Both follow the document as
// the list's model changes rows; a chosen group that is no longer there gives way to "Todas". While
// the vault has no group, neither shows.
class ColumnaDeGrupos : public QWidget {
    Q_OBJECT

public:
    static constexpr int anchoMinimoDeVentana = 1000;

    // Lists the groups of "baseDeDatos", again whenever "modelo" (the list's model over it) adds,
    // removes or changes rows; both must outlive the column. "parent" is the page that lays out the
    // column and franjaDelChip(): its resizes switch between them.
    ColumnaDeGrupos(const BaseDeDatos& baseDeDatos, const QAbstractItemModel& modelo, QWidget* parent);

    // The chosen group's path, "" for "Todas".
    QString grupoElegido() const { return _elegido; }
    // Chooses "ruta" (a listed path, or "" for "Todas"), and says so when it changes the choice.
    void elegir(const QString& ruta);

    // The column's list of choices, one row each, "Todas" first; a row's Qt::UserRole holds its path.
    QListWidget* lista() const { return _lista; }
    // The chip, and the strip above the list that holds it, for the page to lay out.
    QToolButton* chip() const { return _chip; }
    QWidget* franjaDelChip() const { return _franja; }

    // The column's list takes the keyboard focus; or, while the chip shows instead, the chip's menu
    // opens with the chosen group active; or, without groups, nothing.
    void enfocar();

signals:
    void grupoElegidoCambiado(const QString& ruta);
    // "Papelera" was chosen, in the column or in the chip's menu.
    void papeleraPedida();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    // Lists the document's groups again, the choice kept when its group is still there.
    void _actualizar();
    // The column or the chip, from the window's width.
    void _adaptar();
    void _mostrarMenu(bool desdeElTeclado);
    void _rotularChip();

    const BaseDeDatos& _baseDeDatos;
    QString _elegido;
    QListWidget* _lista;
    QPushButton* _papelera;
    QWidget* _franja;
    QToolButton* _chip;
    QMenu* _menu;
};
