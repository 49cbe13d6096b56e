// The hint shown on the home screen while the database holds no element. UI thread.
#pragma once

#include <QWidget>

class PaginaInicialSinElementos : public QWidget {
    Q_OBJECT

public:
    explicit PaginaInicialSinElementos(QWidget* parent = nullptr);
};
