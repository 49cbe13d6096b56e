#include "cambiar_clave.h"

#include "fallo_de_orden.h"
#include "terminal.h"

#include "basededatos.h"
#include "estado.h"
#include "servicios/cifrado.h"
#include "validacion_de_entrada.h"

#include <QScopeGuard>

#include <utility>

namespace {

// Reads one secret line; the end of the input before it is a failure.
QString pedirSecreto(const QString& indicacion) {
    std::optional<QString> texto = terminal::leerLinea(indicacion, true);
    if (!texto)
        throw FalloDeOrden(QStringLiteral("No se ha recibido la nueva contraseña maestra."));
    return std::move(*texto);
}

} // namespace

void cambiarClave(EstadoGeneral& estado) {
    QString nueva;
    QString repeticion;
    // The current password, which opened the vault, as cambiarClaveMaestra takes it: a copy in a buffer of
    // its own rather than a reference to claveMaestra, which the change replaces.
    QString actual(claveMaestra().constData(), claveMaestra().size());
    const auto borrar = qScopeGuard([&] {
        cifrado::borrar(nueva);
        cifrado::borrar(repeticion);
        cifrado::borrar(actual);
    });
    nueva = pedirSecreto(QStringLiteral("Nueva contraseña maestra: "));
    repeticion = pedirSecreto(QStringLiteral("Escriba nuevamente la nueva contraseña: "));
    if (const std::optional<QString> mensaje = validacion::validarClaveMaestra(nueva, repeticion))
        throw FalloDeOrden(*mensaje);
    if (const std::optional<QString> error = estado.cambiarClaveMaestra(actual, nueva))
        throw FalloDeOrden(*error);
    terminal::escribir(QStringLiteral("Contraseña maestra cambiada.\n"));
}
