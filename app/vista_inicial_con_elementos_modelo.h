// The list model and row painter of the home screen's element list. UI thread.
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class BaseDeDatos;
class IconoEntrada;

// One row per element of the document, in order. Building it reads every entry's icon display once,
// which starts the lookups; a display that changes its look repaints its row.
class ModeloDeElementos : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ModeloDeElementos(const BaseDeDatos& baseDeDatos, QObject* parent = nullptr);

    // Reads the document's elements again.
    void construir();

    int rowCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;

    // The entry's icon display at "fila", or nothing for a group.
    const IconoEntrada* icono(int fila) const;

private:
    const BaseDeDatos& _baseDeDatos;
    std::vector<std::shared_ptr<IconoEntrada>> _iconos;
};

// Paints a row: the leading icon (the entry's display, or the tree icon for a group) and the title.
class DelegadoDeElementos : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int altoDeFila = 56;

    explicit DelegadoDeElementos(const ModeloDeElementos& modelo, QObject* parent = nullptr);

    void paint(QPainter* pintor, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;
    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override;

private:
    const ModeloDeElementos& _modelo;
};
