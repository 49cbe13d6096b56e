#include "vista_inicial_inicializado.h"

#include "estado.h"

PaginaInicialInicializado::PaginaInicialInicializado(EstadoGeneral&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PaginaInicialInicializado"));
}
