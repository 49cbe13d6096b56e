#include "vista_inicial_con_elementos_filtro.h"

#include "ui/plegado.h"
#include "vista_inicial_con_elementos_modelo.h"

FiltroDeElementos::FiltroDeElementos(QObject* parent) : QSortFilterProxyModel(parent) {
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

bool FiltroDeElementos::filterAcceptsRow(int fila, const QModelIndex& padre) const {
    if (_plegada.isEmpty())
        return true;
    const QModelIndex celda = sourceModel()->index(fila, 0, padre);
    return sourceModel()->data(celda, ModeloDeElementos::rolTextoPlegado).toString().contains(_plegada);
}
