// The search filter between the home screen's list and its model. UI thread.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// Passes the rows whose folded searchable text (ModeloDeElementos::rolTextoPlegado) contains the
// folded search text, in the source's order; every row while the search is empty. The source is
// read again when it resets, with the same search.
class FiltroDeElementos : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit FiltroDeElementos(QObject* parent = nullptr);

    // Filters by "busqueda", as typed.
    void establecerBusqueda(const QString& busqueda);
    QString busqueda() const { return _busqueda; }

protected:
    bool filterAcceptsRow(int fila, const QModelIndex& padre) const override;

private:
    QString _busqueda;
    QString _plegada;
};
