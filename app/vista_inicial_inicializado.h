// Home screen. UI thread.
#pragma once

#include <QWidget>

class EstadoGeneral;

class PaginaInicialInicializado : public QWidget {
    Q_OBJECT

public:
    PaginaInicialInicializado(EstadoGeneral& estado, QWidget* parent = nullptr);
};
