#include "cambiar_clave.h"

#include "terminal.h"

#include "base/fallo.h"
#include "base/memoria.h"
#include "estado.h"
#include "validacion_de_entrada.h"

#include <QScopeGuard>

#include <utility>

namespace {

// Reads one secret line; the end of the input before it is a failure.
QString pedirSecreto(const QString& indicacion) {
    std::optional<QString> texto = terminal::leerLinea(indicacion, true);
    if (!texto)
        throw Fallo::paraElUsuario(QStringLiteral("No se ha recibido la nueva contraseña maestra."));
    return std::move(*texto);
}

} // namespace

void cambiarClave(EstadoGeneral& estado, const QString& actual) {
    QString nueva;
    QString repeticion;
    const auto borrar = qScopeGuard([&] {
        memoria::borrar(nueva);
        memoria::borrar(repeticion);
    });
    nueva = pedirSecreto(QStringLiteral("Nueva contraseña maestra: "));
    repeticion = pedirSecreto(QStringLiteral("Escriba nuevamente la nueva contraseña: "));
    if (const std::optional<QString> mensaje = validacion::validarClaveMaestra(nueva, repeticion))
        throw Fallo::paraElUsuario(*mensaje);
    if (const std::optional<QString> error = estado.cambiarClaveMaestra(actual, nueva))
        throw Fallo::paraElUsuario(*error);
    terminal::escribir(QStringLiteral("Contraseña maestra cambiada.\n"));
}
