/*
 * Maps each context-menu option to its icon, colour and label. con paints the icon at 24 pixels in
 * the very colour it stores, so the icon and the color field always agree. The three items outside
 * the enumeration have their own functions.
 */
#include "ui/aspecto_de_opcion.h"

#include "base/registro.h"
#include "ui/iconos.h"
#include "ui/tema.h"

namespace {

constexpr int ladoDeIcono = 24;

AspectoDeOpcion con(iconos::Icono icono, const QColor& color, const QString& etiqueta) {
    return {iconos::icono(icono, color, ladoDeIcono), color, etiqueta};
}

} // namespace

// Every enumerator returns inside the switch. Only a value outside the enumeration, such as one
// cast from an integer, gets past it to the log line and the placeholder.
AspectoDeOpcion aspectoDe(OpcionDeMenuContextualValor valor) {
    switch (valor) {
    case OpcionDeMenuContextualValor::copiarUsuario:
        return con(iconos::Icono::persona, QColor(Qt::green), QStringLiteral("Copiar nombre de usuario"));
    case OpcionDeMenuContextualValor::copiarClave:
        return con(iconos::Icono::llave, QColor::fromRgba(0xFFA37A00), QStringLiteral("Copiar contraseña"));
    case OpcionDeMenuContextualValor::copiarCorreo:
        return con(iconos::Icono::arroba, QColor::fromRgba(0xFF5E07FF), QStringLiteral("Copiar correo electrónico"));
    case OpcionDeMenuContextualValor::copiarURL:
        return con(iconos::Icono::enlace, QColor::fromRgba(0xFF07FFF3), QStringLiteral("Copiar dirección URL"));
    case OpcionDeMenuContextualValor::copiarNotas:
        return con(iconos::Icono::notas, QColor::fromRgba(0xFF07FFC1), QStringLiteral("Copiar notas"));
    case OpcionDeMenuContextualValor::editarEntrada:
        return con(iconos::Icono::lapiz, QColor::fromRgba(0xFF5E5E5E), QStringLiteral("Editar entrada"));
    // Same pencil and grey as editarEntrada; only the label tells them apart.
    case OpcionDeMenuContextualValor::editarGrupoDeEntradas:
        return con(iconos::Icono::lapiz, QColor::fromRgba(0xFF5E5E5E), QStringLiteral("Editar grupo de entradas"));
    }
    REGISTRO(QStringLiteral("[94584367] Valor inesperado: ") + textoDe(valor));
    return con(iconos::Icono::circulo, QColor(Qt::black), QStringLiteral("[94584367] ---"));
}

AspectoDeOpcion aspectoDeAbrirURL() {
    return con(iconos::Icono::abrirFuera, QColor::fromRgba(0xFF07FFF3), QStringLiteral("Abrir dirección URL"));
}

AspectoDeOpcion aspectoDeCopiarCodigo() {
    return con(iconos::Icono::temporizador, QColor::fromRgba(0xFF7E57C2),
               QStringLiteral("Copiar código de verificación"));
}

AspectoDeOpcion aspectoDeEliminar() {
    // The colour is read from the current scheme on each call, so a menu built later follows
    // scheme changes.
    return con(iconos::Icono::papelera, tema::esquema().error, QStringLiteral("Eliminar entrada"));
}
