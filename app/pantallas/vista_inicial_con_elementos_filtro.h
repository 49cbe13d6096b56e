// The search filter between the home screen's list and its model. UI thread.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class ModeloDeElementos;

// Passes the rows of "modelo" whose folded searchable text (ModeloDeElementos::textoPlegado)
// contains the folded search text, in the model's order; every row while the search is empty. Rows
// the model adds or changes are tested as they come, with the same search. "modelo" must outlive the
// filter.
class FiltroDeElementos : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit FiltroDeElementos(ModeloDeElementos& modelo, QObject* parent = nullptr);

    // Filters by "busqueda", as typed.
    void establecerBusqueda(const QString& busqueda);
    QString busqueda() const { return _busqueda; }

protected:
    bool filterAcceptsRow(int fila, const QModelIndex& padre) const override;

private:
    const ModeloDeElementos& _modelo;
    QString _busqueda;
    QString _plegada;
};
