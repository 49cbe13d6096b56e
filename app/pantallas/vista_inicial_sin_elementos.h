// The hint shown on the home screen while the database holds no element, or while a search finds
// nothing. UI thread.
#pragma once

#include <QString>
#include <QWidget>

class PaginaInicialSinElementos : public QWidget {
    Q_OBJECT

public:
    // The hint for an empty database.
    explicit PaginaInicialSinElementos(QWidget* parent = nullptr);
    // "texto" in the same style.
    PaginaInicialSinElementos(const QString& texto, QWidget* parent);
};
