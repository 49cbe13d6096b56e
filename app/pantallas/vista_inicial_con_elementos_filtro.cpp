/*
 * Turns a search text into folded sought and excluded words, tests each row's folded text against
 * them, and ranks every passed row by how its title answers the sought words. The setters store a
 * new search, group or order and call _aplicar, which invalidates once and turns sorting on or
 * off. Qt then calls filterAcceptsRow, which writes each passed row's rank into _rangos, and
 * lessThan reads those stored ranks, so the ranks must be written before any comparison. The
 * constructor's connections keep _rangos indexed by the model's rows as rows come, go or reset.
 */
#include "pantallas/vista_inicial_con_elementos_filtro.h"

#include "base/plegado.h"
#include "pantallas/vista_inicial_con_elementos_modelo.h"
#include "rutas_de_grupo.h"

#include <algorithm>

namespace {

// Returns the first non-blank index at or after "desde", or texto.size() when only blanks remain.
qsizetype saltarBlancos(QStringView texto, qsizetype desde) {
    while (desde < texto.size() && texto[desde].isSpace())
        ++desde;
    return desde;
}

// Whether "titulo" is "buscadas" (exacto) or starts with them.
enum class Comienzo { no, prefijo, exacto };

// Matches the words in order, each after skipping blanks. Example: title "mi banco" with
// ["mi","ban"]: "mi" ends at 2 before a blank, "ban" ends at 6 leaving "co", so prefijo;
// ["mi","banco"] leaves nothing, so exacto; ["m","banco"] stops before "i", which is not blank, so
// no.
Comienzo comienzo(QStringView titulo, const QStringList& buscadas) {
    qsizetype i = 0;
    for (qsizetype p = 0; p < buscadas.size(); ++p) {
        i = saltarBlancos(titulo, i);
        const QString& palabra = buscadas[p];
        if (!titulo.sliced(i).startsWith(palabra))
            return Comienzo::no;
        i += palabra.size();
        // Every word but the last is one of the title's whole.
        if (p + 1 < buscadas.size() && i < titulo.size() && !titulo[i].isSpace())
            return Comienzo::no;
    }
    return saltarBlancos(titulo, i) == titulo.size() ? Comienzo::exacto : Comienzo::prefijo;
}

// Tries every occurrence; one counts only if it starts with a letter or digit that has none before
// it. Example: "bank" in "mybank" fails (after "y"), in "my-bank" succeeds.
bool empiezaUnaPalabra(QStringView titulo, const QString& buscada) {
    for (qsizetype i = titulo.indexOf(buscada); i >= 0; i = titulo.indexOf(buscada, i + 1)) {
        if (titulo[i].isLetterOrNumber() && (i == 0 || !titulo[i - 1].isLetterOrNumber()))
            return true;
    }
    return false;
}

} // namespace

// Words are runs of non-blanks in the folded text; a lone "-" is sought as itself, while "-x"
// excludes "x".
PalabrasDeBusqueda palabrasDeBusqueda(const QString& busqueda) {
    const QString plegada = plegar(busqueda);
    PalabrasDeBusqueda palabras;
    for (qsizetype i = saltarBlancos(plegada, 0); i < plegada.size(); i = saltarBlancos(plegada, i)) {
        qsizetype fin = i;
        while (fin < plegada.size() && !plegada[fin].isSpace())
            ++fin;
        const QString palabra = plegada.sliced(i, fin - i);
        if (palabra.size() > 1 && palabra.front() == QLatin1Char('-'))
            palabras.excluidas << palabra.sliced(1);
        else
            palabras.buscadas << palabra;
        i = fin;
    }
    return palabras;
}

// With no words at all every text answers.
bool coincide(QStringView plegado, const PalabrasDeBusqueda& palabras) {
    for (const QString& palabra : palabras.buscadas) {
        if (!plegado.contains(palabra))
            return false;
    }
    for (const QString& palabra : palabras.excluidas) {
        if (plegado.contains(palabra))
            return false;
    }
    return true;
}

// Ranks are tried best first; no sought words means no title rank, only the lowest.
RangoDeBusqueda rangoDe(QStringView tituloPlegado, const QStringList& buscadas) {
    if (buscadas.isEmpty())
        return RangoDeBusqueda::enOtrosCampos;
    switch (comienzo(tituloPlegado, buscadas)) {
    case Comienzo::exacto:
        return RangoDeBusqueda::tituloExacto;
    case Comienzo::prefijo:
        return RangoDeBusqueda::inicioDelTitulo;
    case Comienzo::no:
        break;
    }
    bool enElTitulo = false;
    for (const QString& palabra : buscadas) {
        if (empiezaUnaPalabra(tituloPlegado, palabra))
            return RangoDeBusqueda::inicioDePalabraDelTitulo;
        enElTitulo = enElTitulo || tituloPlegado.contains(palabra);
    }
    return enElTitulo ? RangoDeBusqueda::enElTitulo : RangoDeBusqueda::enOtrosCampos;
}

FiltroDeElementos::FiltroDeElementos(ModeloDeElementos& modelo, QObject* parent)
    : QSortFilterProxyModel(parent), _modelo(modelo) {
    setSourceModel(&modelo);
    // A changed row is tested and placed again (the model then signals every role); a repainted icon,
    // which signals its role only, is not.
    setDynamicSortFilter(true);
    // The ranks follow the model's rows before this filter places added rows, which compares them.
    connect(&modelo, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int primera, int ultima) {
                // One slot per added row keeps later ranks at their model rows; when _rangos has
                // not grown that far yet, nothing is inserted and filterAcceptsRow grows it
                // instead.
                if (static_cast<std::size_t>(primera) <= _rangos.size())
                    _rangos.insert(_rangos.begin() + primera, static_cast<std::size_t>(ultima - primera + 1),
                                   RangoDeBusqueda::enOtrosCampos);
            });
    // The erased span is clamped to the vector's end, since the ranks may cover fewer rows than
    // the model.
    connect(&modelo, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int primera, int ultima) {
        if (static_cast<std::size_t>(primera) < _rangos.size())
            _rangos.erase(_rangos.begin() + primera,
                          _rangos.begin() + std::min(static_cast<std::size_t>(ultima) + 1, _rangos.size()));
    });
    // After a reset the rows are ranked again as the filter passes them.
    connect(&modelo, &QAbstractItemModel::modelReset, this, [this] { _rangos.clear(); });
}

void FiltroDeElementos::establecerBusqueda(const QString& busqueda) {
    if (busqueda == _busqueda)
        return;
    _busqueda = busqueda;
    _palabras = palabrasDeBusqueda(busqueda);
    _aplicar();
}

void FiltroDeElementos::establecerGrupo(const QString& ruta) {
    if (ruta == _grupo)
        return;
    _grupo = ruta;
    _aplicar();
}

void FiltroDeElementos::establecerOrden(OrdenDeLaLista orden) {
    if (orden == _orden)
        return;
    _orden = orden;
    _aplicar();
}

void FiltroDeElementos::_aplicar() {
    // Sorting is needed only when there are ranks to compare or the order is by title; otherwise
    // the model's order stands.
    const bool ordenar = !_palabras.buscadas.isEmpty() || _orden == OrdenDeLaLista::titulo;
    // Back to the model's order before filtering again, which would otherwise sort by the old ranks.
    if (!ordenar && sortColumn() >= 0)
        sort(-1);
    // One layout change for the whole list, rather than one removal or insertion per run of rows.
    invalidate();
    // Column 0 turns on sorting through lessThan, now that filterAcceptsRow has stored fresh
    // ranks.
    if (ordenar && sortColumn() < 0)
        sort(0);
}

bool FiltroDeElementos::filterAcceptsRow(int fila, const QModelIndex&) const {
    // The group test comes first, so rows outside the chosen group never reach the search.
    if (!_grupo.isEmpty() && !rutas_de_grupo::dentroDe(_modelo.grupo(fila), _grupo))
        return false;
    if (_busqueda.isEmpty())
        return true;
    if (!coincide(_modelo.textoPlegado(fila), _palabras))
        return false;
    // A search of exclusions only passes the row without ranking it.
    if (_palabras.buscadas.isEmpty())
        return true;
    // Rows seen before the model's insert signal reached _rangos would be out of range; growing to
    // the model's row count covers them.
    if (static_cast<std::size_t>(fila) >= _rangos.size())
        _rangos.resize(static_cast<std::size_t>(_modelo.rowCount()), RangoDeBusqueda::enOtrosCampos);
    _rangos[static_cast<std::size_t>(fila)] = rangoDe(_modelo.tituloPlegado(fila), _palabras.buscadas);
    return true;
}

bool FiltroDeElementos::lessThan(const QModelIndex& izquierda, const QModelIndex& derecha) const {
    const int a = izquierda.row();
    const int b = derecha.row();
    if (!_palabras.buscadas.isEmpty()) {
        const auto rango = [this](int fila) {
            return static_cast<std::size_t>(fila) < _rangos.size() ? _rangos[static_cast<std::size_t>(fila)]
                                                                   : RangoDeBusqueda::enOtrosCampos;
        };
        if (rango(a) != rango(b))
            return rango(a) < rango(b);
    }
    if (_orden == OrdenDeLaLista::titulo) {
        // Folded titles are compared, so case and the folding's differences do not split equal
        // titles.
        if (const int comparacion = _modelo.tituloPlegado(a).compare(_modelo.tituloPlegado(b)))
            return comparacion < 0;
    }
    // Ties keep the model's order, however the rows come to be compared.
    return a < b;
}
