#include "pantallas/vista_inicial_con_elementos_filtro.h"

#include "base/plegado.h"
#include "pantallas/vista_inicial_con_elementos_modelo.h"

FiltroDeElementos::FiltroDeElementos(ModeloDeElementos& modelo, QObject* parent)
    : QSortFilterProxyModel(parent), _modelo(modelo) {
    setSourceModel(&modelo);
    // A changed row is tested again (the model then signals every role); a repainted icon, which signals
    // its role only, is not.
    setDynamicSortFilter(true);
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
