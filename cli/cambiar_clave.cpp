/*
 * Turns norvalia-cli's arguments into an Invocacion and supplies the help texts. analizar walks
 * the arguments once and splits them into positionals and options. Options that belong to some
 * commands are recorded with those commands, and checked only after the first positional has
 * picked a command from the ordenes table. It then checks the argument count, the rules of
 * formato, of the file-taking commands and of rm, and finally matches -a against the known field
 * names. Each usage error ends parsing at once, with errorDeUso set. ayuda returns either the
 * general text, or one command's text followed by the shared password note and common options.
 */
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
    // The true argument reads without echo; an empty optional means the input ended.
    std::optional<QString> texto = terminal::leerLinea(indicacion, true);
    if (!texto)
        throw Fallo::paraElUsuario(QStringLiteral("No se ha recibido la nueva contraseña maestra."));
    return std::move(*texto);
}

} // namespace

void cambiarClave(EstadoGeneral& estado, const QString& actual, bool sinPreguntar) {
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
    // pregunta is set only for a weak password; with sinPreguntar the question is skipped
    // entirely.
    if (const std::optional<QString> pregunta = validacion::preguntaPorClaveDebil(nueva); pregunta && !sinPreguntar) {
        const QString sinCambios = QStringLiteral("No se cambió nada.");
        // As rm and formato compatible: with no terminal to ask on, only --si goes on.
        if (!terminal::esTerminal())
            throw Fallo::paraElUsuario(pregunta->left(pregunta->indexOf(QLatin1Char('.')) + 1) +
                                       QStringLiteral(" Sin un terminal en el que preguntar, cambiar-clave necesita "
                                                      "--si para usarla.\n") +
                                       sinCambios);
        // The end of the input counts as no.
        const QString respuesta = terminal::leerLinea(*pregunta + QStringLiteral(" [s/N] "), false).value_or(QString());
        if (respuesta != QLatin1String("s") && respuesta != QLatin1String("S"))
            throw Fallo::paraElUsuario(sinCambios);
    }
    // Reached only once every check and confirmation has passed.
    if (const std::optional<QString> error = estado.cambiarClaveMaestra(actual, nueva))
        throw Fallo::paraElUsuario(*error);
    terminal::escribir(QStringLiteral("Contraseña maestra cambiada.\n"));
}
