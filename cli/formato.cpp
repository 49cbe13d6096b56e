/*
 * Reports or changes the vault file's format. mostrarFormato reads only the file's header through
 * the store and describes its cipher, and for a reinforced file the key derivation's passes and
 * memory. convertirFormato compares the requested format with the current one. When going back to
 * compatible, it warns that the bin is emptied and asks for confirmation. It then calls the
 * state's conversion and reports the outcome.
 */
#include "formato.h"

#include "argumentos.h"
#include "terminal.h"

#include "base/fallo.h"
#include "base/registro.h"
#include "estado.h"

namespace {

// The one argument value that selects the reinforced format; any other value, as this file checks
// it, means compatible.
const QString nombreReforzado = QStringLiteral("reforzado");

} // namespace

void mostrarFormato(const EstadoGeneral& estado) {
    BaseDeDatos::ArchivoLeido archivo;
    try {
        archivo = estado.baseDeDatosActual().leerArchivo();
    } catch (const Fallo& f) {
        // Only the unread header's text is about the format; a short file's "Contraseña no válida", for
        // one, is not, with no password asked for.
        if (f.tipo() == Fallo::Tipo::formato)
            throw;
        // The cause goes only to the developer log, while the user gets a fixed text carrying the
        // same tag.
        REGISTRO(QStringLiteral("[2750394816] ") + f.texto());
        throw Fallo::paraElUsuario(QStringLiteral("[2750394816] No se pudo leer la base de datos."));
    }
    // A header with no derivation parameters is the compatible format, and nothing more is taken
    // from it.
    if (!archivo.derivacion) {
        terminal::escribir(QStringLiteral("Formato: compatible\n"
                                          "Cifrado: AES-256-CTR, con la propia contraseña como clave (sin derivación)\n"
                                          "Integridad: no se comprueba\n"));
        return;
    }
    const reforzado::Parametros& p = archivo.derivacion->parametros;
    terminal::escribir(QStringLiteral("Formato: reforzado\n"
                                      "Derivación de la clave: Argon2id 1.3, t = %1 pasadas, m = %2 KiB, p = 1\n"
                                      "Cifrado: XChaCha20-Poly1305\n"
                                      "Integridad: se comprueba al abrir (Poly1305)\n")
                           .arg(p.pasadas)
                           .arg(p.memoriaKiB));
}

void convertirFormato(EstadoGeneral& estado, const Invocacion& invocacion, const QString& clave) {
    const bool aReforzado = invocacion.argumento == nombreReforzado;
    const FormatoDeArchivo destino = aReforzado ? FormatoDeArchivo::reforzado : FormatoDeArchivo::compatible;
    if (estado.formato() == destino) {
        terminal::escribir(QStringLiteral("La base de datos ya usa el formato ") + invocacion.argumento +
                           QStringLiteral(".\n"));
        return;
    }
    // The compatible format keeps no bin: its entries are removed for good.
    const auto enPapelera = static_cast<qsizetype>(estado.baseDeDatosActual().papelera().size());
    // Empty unless a non-empty bin is about to be lost: converting to compatible with 3 entries in
    // the bin gives the sentence with (3), which goes into the question and, after success, into a
    // note on standard error.
    const QString papeleraPerdida = aReforzado || enPapelera == 0
                                        ? QString()
                                        : QStringLiteral("Se vacía la papelera: sus entradas (%1) se eliminan "
                                                         "definitivamente.")
                                              .arg(enPapelera);
    if (!aReforzado && !invocacion.sinPreguntar) {
        QString pregunta = QStringLiteral("¿Volver al formato compatible? Se pierden la derivación lenta de la "
                                          "clave y la comprobación de integridad.");
        if (!papeleraPerdida.isEmpty())
            pregunta += QLatin1Char(' ') + papeleraPerdida;
        // No answer at the end of the input becomes an empty string, so it counts as a no.
        const QString respuesta = terminal::leerLinea(pregunta + QStringLiteral(" (s/N) "), false).value_or(QString());
        if (respuesta != QLatin1String("s") && respuesta != QLatin1String("S"))
            throw Fallo::paraElUsuario(QStringLiteral("No se cambió nada."));
    }
    // Only the compatible direction takes the password, which main kept from the unlock for this
    // command.
    const std::optional<QString> error =
        aReforzado ? estado.usarCifradoReforzado() : estado.volverAlFormatoCompatible(clave);
    if (error)
        throw Fallo::paraElUsuario(*error);
    terminal::escribir(QStringLiteral("Base de datos convertida al formato ") + invocacion.argumento +
                       QStringLiteral(".\n"));
    if (!papeleraPerdida.isEmpty())
        terminal::escribir(
            QStringLiteral("Papelera vaciada (entradas eliminadas definitivamente: %1).\n").arg(enPapelera), true);
}
