// The sheet "Informe de contraseñas": the entries of the main database under three headings, those
// with weak passwords (each with its estimate in words), those that share a password (group by group,
// with the group's size) and those whose address starts with "http://". "Comprobar filtraciones…" asks
// for a local breach list (ListaDeFiltraciones) and computes the report again with a fourth heading,
// first: the entries whose password the list holds, each with how often it was seen. The report is
// computed away from the UI thread, on copies of the entries taken when it starts, and the list is read
// there too; meanwhile the sheet shows that it is working. An entry's row shows under it, in grey, the
// entry's user name and group as the home list does, and the keys that move the current row land on
// entries, never on headings. UI thread.
#pragma once

#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

template <typename T> class QFutureWatcher;
class BotonRelleno;
class EstadoGeneral;
class LineaDeError;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QLabel;

class InformeDeClaves : public QWidget {
    Q_OBJECT

public:
    // How the user picks the breach list: the system's file dialog unless replaced, as a test does. An
    // empty path means the user gave up.
    using SelectorDeArchivo = std::function<QString(QWidget* padre)>;

    // Starts computing at once, with the breach list "filtraciones" when it is not empty. Once the report
    // is shown, the row of the entry "enfocar", if listed, or else the first entry's row is the current
    // one, and the list has the focus.
    explicit InformeDeClaves(EstadoGeneral& estado, const QString& enfocar = {}, const QString& filtraciones = {},
                             QWidget* parent = nullptr);
    // A computation still under way stops looking passwords up; its copies are wiped as it ends.
    ~InformeDeClaves() override;

    bool calculando() const;

    void establecerSelectorDeArchivo(SelectorDeArchivo selector) { _selector = std::move(selector); }

    // "Comprobar filtraciones…": the chosen list replaces the one in use, and the report is computed
    // again with it from the entries as they are now. A list that cannot be used (see ListaDeFiltraciones)
    // shows its text in the sheet's red line, under the report computed without it, and is dropped.
    void comprobarFiltraciones();

    // The breach list of the report shown or under way; empty when there is none.
    const QString& filtraciones() const { return _filtraciones; }

    static inline const QString sinProblemas = QStringLiteral("No se encontraron problemas.");

    // The role of an entry's row that holds its second line, "usuario · grupo" ("" for neither); the row's
    // identifier is under Qt::UserRole, which headings lack.
    static constexpr int rolDeDetalle = Qt::UserRole + 1;

signals:
    // Enter or a click on a listed entry: the screen that opened the sheet opens its form.
    void entradaElegida(const QString& identificador);

private:
    // What the worker gives back: the report and, with a breach list, what it found or why it could not.
    struct Resultado;

    // Computes the report afresh, with the breach list if there is one.
    void _calcular();
    void _mostrar(const Resultado& resultado);
    void _elegir(const QListWidgetItem* fila);

    EstadoGeneral& _estado;
    QString _enfocar;
    QString _filtraciones;
    SelectorDeArchivo _selector;
    QFutureWatcher<Resultado>* _calculo;
    // Set when the sheet goes: the worker then stops looking passwords up.
    std::shared_ptr<std::atomic<bool>> _abandonado = std::make_shared<std::atomic<bool>>(false);
    QProgressBar* _progreso;
    QListWidget* _lista;
    QLabel* _sinProblemas;
    QLabel* _resumenDeFiltraciones;
    LineaDeError* _lineaDeError;
    BotonRelleno* _comprobar;
    bool _elegida = false;
};
