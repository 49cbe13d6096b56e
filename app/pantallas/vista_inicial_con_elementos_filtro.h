// The filter between the home screen's list and its model: which rows a search and a group keep, and
// in what order. UI thread.
#pragma once

#include "preferencias.h"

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
// coincide()s with the search and, when a group is chosen, the entries in that group or below it
// (rutas_de_grupo::dentroDe; group elements are left out then). Rows come best rank first (rangoDe),
// rows of equal rank in the chosen order: the model's, or by folded title (ModeloDeElementos::
// tituloPlegado) with equal titles in the model's order. A search without sought words (empty, blank,
// or exclusions only) ranks nothing, and an empty one passes every row. Rows the model adds or
// changes are tested and placed as they come. Sorting compares stored ranks and folded titles: no
// comparison allocates. "modelo" must outlive the filter.
class FiltroDeElementos : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit FiltroDeElementos(ModeloDeElementos& modelo, QObject* parent = nullptr);

    // Filters by "busqueda", as typed.
    void establecerBusqueda(const QString& busqueda);
    QString busqueda() const { return _busqueda; }

    // Filters by the group "ruta", a path as rutas_de_grupo::normalizar gives it; "" passes every group.
    void establecerGrupo(const QString& ruta);
    QString grupo() const { return _grupo; }

    void establecerOrden(OrdenDeLaLista orden);
    OrdenDeLaLista orden() const { return _orden; }

protected:
    bool filterAcceptsRow(int fila, const QModelIndex& padre) const override;
    bool lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const override;

private:
    // Filters and sorts the whole list again, with one layout change.
    void _aplicar();

    const ModeloDeElementos& _modelo;
    QString _busqueda;
    PalabrasDeBusqueda _palabras;
    QString _grupo;
    OrdenDeLaLista _orden = OrdenDeLaLista::anadidas;
    // The rank of each of the model's rows that the search passed, by the model's row; what the
    // sorting compares. Follows the model's added and removed rows.
    mutable std::vector<RangoDeBusqueda> _rangos;
};
