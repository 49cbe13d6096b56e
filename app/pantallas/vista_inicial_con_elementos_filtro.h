// The search filter between the home screen's list and its model: which rows a search keeps, and in
// what order. UI thread.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class ModeloDeElementos;

// How well a row's title answers a search, best first (see FiltroDeElementos).
enum class RangoDeBusqueda : std::uint8_t {
    tituloExacto,
    inicioDelTitulo,
    inicioDePalabraDelTitulo,
    enElTitulo,
    enOtrosCampos,
};

// What a search looks for: the search text folded (see plegar) and split on white space into words;
// a word that starts with "-" and has more after it is an exclusion (the rest of it), any other word
// is sought.
struct PalabrasDeBusqueda {
    QStringList buscadas;
    QStringList excluidas;
};
PalabrasDeBusqueda palabrasDeBusqueda(const QString& busqueda);

// Whether a folded searchable text answers "palabras": every sought word and no excluded one occurs
// in it, anywhere.
bool coincide(QStringView plegado, const PalabrasDeBusqueda& palabras);

// The rank of a row that coincide() accepts, from its folded title and the sought words: the title is
// the words, one blank between each (blanks around them aside); it starts with them (the last one may
// be the start of a longer word); one of its words (a run of letters and digits) starts with one of
// them; one of them occurs in it; else the words occur in other fields only.
RangoDeBusqueda rangoDe(QStringView tituloPlegado, const QStringList& buscadas);

// Passes the rows of "modelo" whose folded searchable text (ModeloDeElementos::textoPlegado)
// coincide()s with the search, best rank first (rangoDe), rows of equal rank in the model's order. A
// search without sought words (empty, blank, or exclusions only) keeps the model's order, and an
// empty one passes every row. Rows the model adds or changes are tested and placed as they come, with
// the same search. "modelo" must outlive the filter.
class FiltroDeElementos : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit FiltroDeElementos(ModeloDeElementos& modelo, QObject* parent = nullptr);

    // Filters by "busqueda", as typed.
    void establecerBusqueda(const QString& busqueda);
    QString busqueda() const { return _busqueda; }

protected:
    bool filterAcceptsRow(int fila, const QModelIndex& padre) const override;
    bool lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const override;

private:
    const ModeloDeElementos& _modelo;
    QString _busqueda;
    PalabrasDeBusqueda _palabras;
    // The rank of each of the model's rows that the search passed, by the model's row; what the
    // sorting compares. Follows the model's added and removed rows.
    mutable std::vector<RangoDeBusqueda> _rangos;
};
