/*
 * Runs ls, show, add and rm on an EstadoGeneral that is already loaded, and writes their output
 * through terminal::escribir. show and rm both find their entry with buscar, so rm removes exactly
 * the entry that show would display. Refusals and failures are thrown as Fallo with a text for the
 * user. Password text that the commands hold, such as show's output or add's confirmation, is
 * wiped by scope guards on every exit.
 */
#include "comandos.h"

#include "argumentos.h"
#include "terminal.h"

#include "base/fallo.h"
#include "base/memoria.h"
#include "base/plegado.h"
#include "estado.h"
#include "servicios/totp.h"
#include "validacion_de_entrada.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Shown in place of the password unless --mostrar-clave is given; it is always eight asterisks,
// whatever the password's length.
const QString claveOculta = QStringLiteral("********");

// The stored fields of "entrada" by their names, in the order of camposDeEntrada.
std::vector<std::pair<QString, QString>> campos(const Entrada& entrada) {
    std::vector<std::pair<QString, QString>> lista;
    for (const CampoDeEntrada& campo : camposDeEntrada)
        lista.emplace_back(QLatin1String(campo.clave), entrada.*campo.miembro);
    return lista;
}

// The entry that show and rm work on (see mostrar). Throws Fallo for the user when none matches.
const Entrada& buscar(const EstadoGeneral& estado, const QString& texto) {
    const auto& elementos = estado.baseDeDatosActual().elementos();
    // Returns the first entry in the elements' order that matches, skipping elements with no
    // entrada, such as groups.
    const auto primera = [&](const auto& coincide) -> const Entrada* {
        const auto it = std::find_if(elementos.begin(), elementos.end(),
                                     [&](const auto& el) { return el->entrada && coincide(*el->entrada); });
        return it == elementos.end() ? nullptr : (*it)->entrada.get();
    };
    // The exact pass covers every entry before the folded pass starts, so an exact match later in
    // the list wins over a partial one earlier. Example: with "Correo viejo" listed before
    // "Correo", "show Correo" finds "Correo".
    const Entrada* entrada = primera([&](const Entrada& e) { return e.titulo == texto || e.identificador == texto; });
    if (!entrada) {
        // Both sides are folded with plegar. An empty text is contained in every title, so ""
        // finds the first entry, which is why analizar refuses "" for rm.
        const QString plegado = plegar(texto);
        entrada = primera([&](const Entrada& e) {
            return plegar(e.titulo).contains(plegado) || plegar(e.identificador).contains(plegado);
        });
    }
    if (!entrada)
        throw Fallo(Fallo::Tipo::noExiste, QStringLiteral("Ninguna entrada coincide con el texto dado."),
                    Fallo::Texto::paraElUsuario);
    return *entrada;
}

// Asks for one field; the end of the input before every field was given is a failure.
QString pedir(const QString& etiqueta, bool secreta) {
    std::optional<QString> texto = terminal::leerLinea(etiqueta + QStringLiteral(": "), secreta);
    if (!texto)
        throw Fallo::paraElUsuario(QStringLiteral("La entrada estándar terminó antes de dar todos los campos."));
    return std::move(*texto);
}

} // namespace

void listar(const EstadoGeneral& estado) {
    QString salida;
    for (const auto& elemento : estado.baseDeDatosActual().elementos()) {
        salida += elemento->titulo();
        if (elemento->tipo() == ElementoInicialTipo::grupoDeEntradas)
            salida += QLatin1Char('/');
        salida += QLatin1Char('\n');
    }
    terminal::escribir(salida);
}

void mostrar(const EstadoGeneral& estado, const Invocacion& invocacion) {
    const Entrada& entrada = buscar(estado, invocacion.argumento);
    const std::optional<totp::Codigo> codigo = totp::codigoDeNotas(entrada.notas, QDateTime::currentSecsSinceEpoch());
    // -a codigo writes only the code's digits, and fails with noExiste when the notes hold no
    // secret.
    if (invocacion.campo == QLatin1String(campoDeCodigo)) {
        if (!codigo)
            throw Fallo(Fallo::Tipo::noExiste, QStringLiteral("La entrada no tiene código de verificación."),
                        Fallo::Texto::paraElUsuario);
        terminal::escribir(codigo->texto + QLatin1Char('\n'));
        return;
    }
    QString salida;
    // The output may hold the password, so it is wiped whether the function returns or throws.
    const auto borrarSalida = qScopeGuard([&] { memoria::borrar(salida); });
    for (const auto& [nombre, valor] : campos(entrada)) {
        // With -a, only that field's raw value is written, without its name or indentation.
        if (!invocacion.campo.isEmpty()) {
            if (nombre == invocacion.campo)
                salida = valor + QLatin1Char('\n');
            continue;
        }
        const QString mostrado = nombre == QLatin1String("clave") && !invocacion.mostrarClave ? claveOculta : valor;
        // The further lines of a value are indented under its first one.
        const QString sangria(nombre.size() + 2, QLatin1Char(' '));
        salida += nombre + QLatin1Char(':');
        if (!mostrado.isEmpty())
            salida += QLatin1Char(' ') + QString(mostrado).replace(QLatin1Char('\n'), QLatin1Char('\n') + sangria);
        salida += QLatin1Char('\n');
    }
    // The code line is part of the full listing only; with -a and some other field, it is left
    // out.
    if (codigo && invocacion.campo.isEmpty())
        salida += QStringLiteral("codigo: %1 (cambia en %2 s)\n").arg(codigo->texto).arg(codigo->segundosRestantes);
    terminal::escribir(salida);
}

void agregar(EstadoGeneral& estado) {
    auto entrada = std::make_shared<Entrada>(estado.rutaDeDirectorioDeIconos());
    entrada->titulo = pedir(QStringLiteral("Título"), false);
    entrada->nombreDeUsuario = pedir(QStringLiteral("Nombre de usuario"), false);
    entrada->clave = pedir(QStringLiteral("Contraseña"), true);
    QString confirmacion = pedir(QStringLiteral("Confirmación de contraseña"), true);
    // Only the confirmation is wiped here; the password itself stays in the entry that is saved.
    const auto borrarConfirmacion = qScopeGuard([&] { memoria::borrar(confirmacion); });
    entrada->correoElectronico = pedir(QStringLiteral("Dirección de correo electrónico"), false);
    entrada->url = pedir(QStringLiteral("Dirección URL"), false);
    entrada->notas = pedir(QStringLiteral("Notas"), false);

    // The first failing check, in the form's order.
    std::optional<QString> mensaje = validacion::validarTitulo(entrada->titulo);
    if (!mensaje)
        mensaje = validacion::validarClaves(entrada->clave, confirmacion);
    if (!mensaje)
        mensaje = validacion::validarCorreoElectronico(entrada->correoElectronico);
    if (mensaje)
        throw Fallo::paraElUsuario(*mensaje);

    // Copied before the move, since entrada is empty once it is moved into guardarEntrada.
    const QString identificador = entrada->identificador;
    if (const std::optional<QString> error = estado.guardarEntrada(std::move(entrada)))
        throw Fallo::paraElUsuario(*error);
    terminal::escribir(QStringLiteral("Entrada guardada: ") + identificador + QLatin1Char('\n'));
}

void eliminar(EstadoGeneral& estado, const Invocacion& invocacion) {
    const Entrada& entrada = buscar(estado, invocacion.argumento);
    // Kept as a copy so it stays usable after the entry is removed.
    const QString identificador = entrada.identificador;
    // analizar already refuses rm without --si when standard input is not a terminal, so this
    // question is asked only on a terminal.
    if (!invocacion.sinPreguntar) {
        const QString respuesta =
            terminal::leerLinea(QStringLiteral("¿Eliminar «") + entrada.titulo + QStringLiteral("»? (s/N) "), false)
                .value_or(QString());
        // Only "s" or "S" goes on; the end of the input, or any other answer, counts as no.
        if (respuesta != QLatin1String("s") && respuesta != QLatin1String("S"))
            throw Fallo::paraElUsuario(QStringLiteral("No se eliminó nada."));
    }
    if (const std::optional<QString> error = estado.eliminarEntrada(identificador))
        throw Fallo::paraElUsuario(*error);
    // The companion offers no undo: the removed entry is wiped now, or at the end with the bin it went to.
    estado.olvidarEliminada();
    // On success only the removed entry's identifier is written, one line, for scripts.
    terminal::escribir(identificador + QLatin1Char('\n'));
}
