// The sheet "Informe de contraseñas": the entries of the main database under three headings, those
// with weak passwords (each with its estimate in words), those that share a password (group by group,
// with the group's size) and those whose address starts with "http://". The report is computed away
// from the UI thread, on copies of the entries taken when the sheet is made; meanwhile the sheet shows
// that it is working. UI thread.
#pragma once

#include <QString>
#include <QWidget>

template <typename T> class QFutureWatcher;
class EstadoGeneral;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QLabel;

namespace salud {
struct Informe;
}

class InformeDeClaves : public QWidget {
    Q_OBJECT

public:
    // Starts computing at once. Once the report is shown, the row of the entry "enfocar", if listed, or
    // else the first entry's row is the current one, and the list has the focus.
    explicit InformeDeClaves(EstadoGeneral& estado, const QString& enfocar = {}, QWidget* parent = nullptr);
    ~InformeDeClaves() override;

    bool calculando() const;

    static inline const QString sinProblemas = QStringLiteral("No se encontraron problemas.");

signals:
    // Enter or a click on a listed entry: the screen that opened the sheet opens its form.
    void entradaElegida(const QString& identificador);

private:
    void _mostrar(const salud::Informe& informe);
    void _elegir(const QListWidgetItem* fila);

    QString _enfocar;
    QFutureWatcher<salud::Informe>* _calculo;
    QProgressBar* _progreso;
    QListWidget* _lista;
    QLabel* _sinProblemas;
    bool _elegida = false;
};
