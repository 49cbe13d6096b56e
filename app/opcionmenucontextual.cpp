/*
 * Maps each context-menu option value to how it looks in a menu: an icon, its tint and a Spanish
 * label, all chosen in one switch that the three accessors share. Each accessor runs that switch
 * again rather than storing the result, so an option object holds nothing but its value.
 */
#include "opcionmenucontextual.h"

#include "registro.h"
#include "ui/iconos.h"

#include <QColor>
#include <QIcon>

namespace {

struct Aspecto {
    iconos::Icono icono;
    QColor color;
    QString etiqueta;
};

// Every enumerator returns from inside the switch. The log line and the placeholder after it are
// reached only for a value outside the enum, such as one cast from an integer, which textoDe then
// prints by its number.
Aspecto aspectoDe(OpcionDeMenuContextualValor valor) {
    switch (valor) {
    case OpcionDeMenuContextualValor::copiarUsuario:
        return {iconos::Icono::persona, QColor(Qt::green), QStringLiteral("Copiar nombre de usuario")};
    case OpcionDeMenuContextualValor::copiarClave:
        return {iconos::Icono::llave, QColor::fromRgba(0xFFA37A00), QStringLiteral("Copiar contraseña")};
    case OpcionDeMenuContextualValor::copiarCorreo:
        return {iconos::Icono::arroba, QColor::fromRgba(0xFF5E07FF), QStringLiteral("Copiar correo electrónico")};
    case OpcionDeMenuContextualValor::copiarURL:
        return {iconos::Icono::enlace, QColor::fromRgba(0xFF07FFF3), QStringLiteral("Copiar dirección URL")};
    case OpcionDeMenuContextualValor::copiarNotas:
        return {iconos::Icono::notas, QColor::fromRgba(0xFF07FFC1), QStringLiteral("Copiar notas")};
    case OpcionDeMenuContextualValor::editarEntrada:
        return {iconos::Icono::lapiz, QColor::fromRgba(0xFF5E5E5E), QStringLiteral("Editar entrada")};
    case OpcionDeMenuContextualValor::editarGrupoDeEntradas:
        return {iconos::Icono::lapiz, QColor::fromRgba(0xFF5E5E5E), QStringLiteral("Editar grupo de entradas")};
    }
    REGISTRO(QStringLiteral("[94584367] Valor inesperado: ") + textoDe(valor));
    return {iconos::Icono::circulo, QColor(Qt::black), QStringLiteral("[94584367] ---")};
}

} // namespace

// Icons are drawn at 24 pixels in the option's own color.
QIcon OpcionDeMenuContextual::icono() const {
    const Aspecto a = aspectoDe(_valor);
    return iconos::icono(a.icono, a.color, 24);
}

QColor OpcionDeMenuContextual::color() const { return aspectoDe(_valor).color; }

QString OpcionDeMenuContextual::etiqueta() const { return aspectoDe(_valor).etiqueta; }
