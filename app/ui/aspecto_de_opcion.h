// How a context-menu option looks in the menu: its icon, the icon's colour and its label. UI thread.
#pragma once

#include "opcionmenucontextual.h"

#include <QColor>
#include <QIcon>
#include <QString>

struct AspectoDeOpcion {
    QIcon icono;
    QColor color;
    QString etiqueta;
};

// The look of "valor" by the menu's table; a value outside it gets a black filled circle and the
// label "[94584367] ---", and writes a log line.
AspectoDeOpcion aspectoDe(OpcionDeMenuContextualValor valor);

// The look of the entry menu's "Abrir dirección URL", which follows the options after a separator.
AspectoDeOpcion aspectoDeAbrirURL();

// The look of the entry menu's "Eliminar entrada", the last item.
AspectoDeOpcion aspectoDeEliminar();

// The look of "Copiar código de verificación", offered after the separator for an entry with a code.
AspectoDeOpcion aspectoDeCopiarCodigo();
