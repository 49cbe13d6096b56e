// Start-up error screen: the state's error text, centred, and nothing else. UI thread.
#pragma once

#include <QWidget>

class EstadoGeneral;

class PaginaInicialError : public QWidget {
    Q_OBJECT

public:
    PaginaInicialError(const EstadoGeneral& estado, QWidget* parent = nullptr);
};
