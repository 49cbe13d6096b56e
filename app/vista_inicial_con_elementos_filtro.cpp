#include "vista_inicial_con_elementos_filtro.h"

#include "plegado.h"
#include "vista_inicial_con_elementos_modelo.h"

FiltroDeElementos::FiltroDeElementos(ModeloDeElementos& modelo, QObject* parent)
    : QSortFilterProxyModel(parent), _modelo(modelo) {
    setSourceModel(&modelo);
    // The folded texts change only when the source resets; a repainted icon never refilters.
    setDynamicSortFilter(false);
}

void FiltroDeElementos::establecerBusqueda(const QString& busqueda) {
    if (busqueda == _busqueda)
        return;
    _busqueda = busqueda;
    _plegada = plegar(busqueda);
    // One layout change for the whole list, rather than one removal or insertion per run of rows.
    invalidate();
}

bool FiltroDeElementos::filterAcceptsRow(int fila, const QModelIndex&) const {
    return _plegada.isEmpty() || _modelo.textoPlegado(fila).contains(_plegada);
}
