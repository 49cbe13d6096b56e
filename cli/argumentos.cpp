#include "argumentos.h"

#include "entrada.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// One command: its word on the command line, the Orden it selects, how many positional arguments
// must follow it (0 or 1 in the table), and whether that one argument may be left out.
struct DescripcionDeOrden {
    const char* nombre;
    Orden orden;
    qsizetype argumentos;
    bool argumentoOpcional = false;
};

// Only formato has an optional argument, so "formato" alone is valid, and "formato compatible" is
// too.
constexpr std::array<DescripcionDeOrden, 9> ordenes = {{
    {"ls", Orden::listar, 0},
    {"show", Orden::mostrar, 1},
    {"add", Orden::agregar, 0},
    {"import", Orden::importar, 1},
    {"export", Orden::exportar, 1},
    {"rm", Orden::eliminar, 1},
    {"cambiar-clave", Orden::cambiarClave, 0},
    {"salud", Orden::salud, 0},
    {"formato", Orden::formato, 1, true},
}};

// Exact, case-sensitive comparison with the table's names; null for an unknown word.
const DescripcionDeOrden* buscarOrden(const QString& nombre) {
    const auto it = std::find_if(ordenes.begin(), ordenes.end(),
                                 [&](const DescripcionDeOrden& d) { return nombre == QLatin1String(d.nombre); });
    return it == ordenes.end() ? nullptr : &*it;
}

// Shown in the general help and at the end of each command's help.
const QString notaDeClave =
    QStringLiteral("La contraseña maestra se pide en el terminal sin mostrarla o, cuando la entrada estándar no es un\n"
                   "terminal, se lee de su primera línea. Nunca se acepta como argumento.\n");

const QString opcionesComunes = QStringLiteral(
    "  --datos CARPETA     Usa la carpeta de datos CARPETA (la que contiene norvalia.nrvcf) en lugar de\n"
    "                      la carpeta \"datos\" bajo el directorio de trabajo.\n"
    "  -h, --help          Muestra esta ayuda.\n");

} // namespace

Analisis analizar(const QStringList& argumentos, bool entradaEnTerminal) {
    Analisis analisis;
    Invocacion& invocacion = analisis.invocacion;
    // Records the message and returns the whole Analisis by value, so each "return error(...)"
    // both reports the problem and stops parsing; fields set before it stay set in the returned
    // copy.
    const auto error = [&](const QString& texto) {
        analisis.errorDeUso = texto;
        return analisis;
    };

    QStringList posicionales;
    std::optional<QString> campo;
    // The options given that belong to some commands, each with those commands.
    std::vector<std::pair<QString, std::vector<Orden>>> opcionesDeOrden;
    // Set by "--"; after it every argument, even "-h" or "--datos", is a positional.
    bool soloPosicionales = false;
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        const QString& a = argumentos[i];
        // A lone "-" and any word without a leading '-' are positional, so "-" can be given as a
        // file argument.
        if (soloPosicionales || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            posicionales.append(a);
        } else if (a == QLatin1String("--")) {
            soloPosicionales = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            // -h may come anywhere; parsing goes on, so a command word next to it selects that
            // command's help.
            invocacion.ayuda = true;
        } else if (a == QLatin1String("--datos") || a.startsWith(QLatin1String("--datos="))) {
            QString carpeta;
            if (a == QLatin1String("--datos")) {
                if (i + 1 == argumentos.size())
                    return error(QStringLiteral("falta la carpeta tras --datos"));
                // The next argument is taken as the folder even when it starts with '-': in
                // "--datos -x", "-x" is the folder.
                carpeta = argumentos[++i];
            } else {
                // "--datos=" is eight characters; "--datos=" alone leaves "", which is refused
                // just below.
                carpeta = a.mid(8);
            }
            if (carpeta.isEmpty())
                return error(QStringLiteral("--datos necesita una carpeta"));
            // Made absolute against the working directory at parse time.
            invocacion.carpetaDeDatos = QFileInfo(carpeta).absoluteFilePath();
        } else if (a == QLatin1String("--filtraciones") || a.startsWith(QLatin1String("--filtraciones="))) {
            if (a == QLatin1String("--filtraciones")) {
                if (i + 1 == argumentos.size())
                    return error(QStringLiteral("falta el archivo tras --filtraciones"));
                invocacion.filtraciones = argumentos[++i];
            } else {
                // "--filtraciones=" is fifteen characters.
                invocacion.filtraciones = a.mid(15);
            }
            if (invocacion.filtraciones.isEmpty())
                return error(QStringLiteral("--filtraciones necesita un archivo"));
            // Options may come before the command word, so whether the command accepts this one is
            // checked only once that word is known.
            opcionesDeOrden.push_back({QStringLiteral("--filtraciones"), {Orden::salud}});
        } else if (a == QLatin1String("-a")) {
            if (i + 1 == argumentos.size())
                return error(QStringLiteral("falta el campo tras -a"));
            // Kept as typed until the end, where it is matched against the known fields; a later
            // -a replaces an earlier one.
            campo = argumentos[++i];
            opcionesDeOrden.push_back({a, {Orden::mostrar}});
        } else if (a == QLatin1String("--mostrar-clave")) {
            invocacion.mostrarClave = true;
            opcionesDeOrden.push_back({a, {Orden::mostrar}});
        } else if (a == QLatin1String("--prueba")) {
            invocacion.prueba = true;
            opcionesDeOrden.push_back({a, {Orden::importar}});
        } else if (a == QLatin1String("--actualizar")) {
            invocacion.actualizar = true;
            opcionesDeOrden.push_back({a, {Orden::importar}});
        } else if (a == QLatin1String("--si")) {
            invocacion.sinPreguntar = true;
            // One option shared by three commands: rm, formato and cambiar-clave.
            opcionesDeOrden.push_back({a, {Orden::eliminar, Orden::formato, Orden::cambiarClave}});
        } else {
            // Any other argument that starts with '-' is refused here, even when help was asked
            // for.
            return error(QStringLiteral("opción desconocida: ") + a);
        }
    }

    // With no command word, -h alone gives the general help, with orden left empty; without -h, a
    // run with nothing to do is a usage error.
    if (posicionales.isEmpty())
        return invocacion.ayuda ? analisis : error(QStringLiteral("falta la orden"));
    // The first positional is always the command; only the ones after it are its arguments.
    const DescripcionDeOrden* orden = buscarOrden(posicionales.first());
    if (!orden)
        return error(QStringLiteral("orden desconocida: ") + posicionales.first());
    invocacion.orden = orden->orden;
    // With help, the command's option and argument checks are skipped: "rm --help" needs no TEXTO,
    // and "ls --prueba -h" gives ls's help instead of an error.
    if (invocacion.ayuda)
        return analisis;

    // Example: "ls --prueba" fails because ls is not in --prueba's list, which holds only
    // importar, and the message is "la opción --prueba no es válida con ls".
    for (const auto& [opcion, suyas] : opcionesDeOrden) {
        if (std::find(suyas.begin(), suyas.end(), orden->orden) == suyas.end())
            return error(QStringLiteral("la opción ") + opcion + QStringLiteral(" no es válida con ") +
                         QLatin1String(orden->nombre));
    }
    // The positionals after the command word must number exactly argumentos, except that a command
    // with an optional argument may have none. Example: "formato" alone has size 1 and passes;
    // "show" alone has 0 against 1 and gets " espera un argumento", as does "show a b".
    if (posicionales.size() - 1 != orden->argumentos && !(orden->argumentoOpcional && posicionales.size() == 1))
        return error(QLatin1String(orden->nombre) + (orden->argumentos == 0 ? QStringLiteral(" no admite argumentos")
                                                                            : QStringLiteral(" espera un argumento")));
    // At most two positionals pass the count check, so index 1 is the only possible argument.
    if (posicionales.size() == 2)
        invocacion.argumento = posicionales[1];
    // show may look for any text, "" included; a file needs a name, and rm a text: its "" (an unset
    // variable in a script) would match the first entry.
    if (orden->orden == Orden::formato) {
        // Only the two format names are accepted; with size 1 the argument stays "" and the format
        // is only shown.
        if (posicionales.size() == 2 && invocacion.argumento != QLatin1String("reforzado") &&
            invocacion.argumento != QLatin1String("compatible"))
            return error(QStringLiteral("formato espera reforzado o compatible"));
        // Compatible is confirmed by a question on a terminal; without one, --si must be on the
        // command line, and the refusal comes here as a usage error.
        if (invocacion.argumento == QLatin1String("compatible") && !invocacion.sinPreguntar && !entradaEnTerminal)
            return error(QStringLiteral("sin un terminal en el que preguntar, formato compatible necesita --si"));
    }
    // Matches import, export and rm, the commands with one required argument other than show;
    // formato's argument is optional, so it is left out. Of these, only rm takes a text rather
    // than a file name.
    if (orden->argumentos == 1 && !orden->argumentoOpcional && orden->orden != Orden::mostrar &&
        invocacion.argumento.isEmpty())
        return error(QLatin1String(orden->nombre) + (orden->orden == Orden::eliminar
                                                         ? QStringLiteral(" espera un texto no vacío")
                                                         : QStringLiteral(" espera el nombre de un archivo")));
    // The same rule as formato compatible: where no question can be asked, rm needs --si.
    if (orden->orden == Orden::eliminar && !invocacion.sinPreguntar && !entradaEnTerminal)
        return error(QStringLiteral("sin un terminal en el que preguntar, rm necesita --si"));

    // Set only when -a was given, and by now only with show, since the other commands refused it
    // above.
    if (campo) {
        QStringList campos;
        // The stored fields in camposDeEntrada's order, then campoDeCodigo. The same list is shown
        // in the error message.
        for (const CampoDeEntrada& c : camposDeEntrada)
            campos << QLatin1String(c.clave);
        campos << QLatin1String(campoDeCodigo);
        // Case-insensitive: "-a URL" matches "url".
        const auto conocido = std::find_if(campos.begin(), campos.end(), [&](const QString& c) {
            return c.compare(*campo, Qt::CaseInsensitive) == 0;
        });
        if (conocido == campos.end())
            return error(QStringLiteral("campo desconocido: ") + *campo + QStringLiteral(" (campos: ") +
                         campos.join(QStringLiteral(", ")) + QLatin1Char(')'));
        // The stored spelling is kept, not the typed one, so mostrar's exact comparisons against
        // field names and campoDeCodigo match.
        invocacion.campo = *conocido;
    }
    return analisis;
}

// Without a command: the general text, listing every command and the exit codes. With one: that
// command's text, then the password note and the common options.
QString ayuda(std::optional<Orden> orden) {
    if (!orden)
        return QStringLiteral("Uso: norvalia-cli [--datos CARPETA] ORDEN [OPCIONES] [ARGUMENTO]\n"
                              "\n"
                              "Compañero de Norvalia en la línea de órdenes: trabaja con la misma base de datos\n"
                              "cifrada que la aplicación, en la carpeta \"datos\" bajo el directorio de trabajo.\n") +
               notaDeClave +
               QStringLiteral(
                   "\n"
                   "Órdenes:\n"
                   "  ls                  Lista los elementos, un título por línea; un grupo acaba en \"/\".\n"
                   "  show TEXTO          Muestra los campos de una entrada.\n"
                   "  add                 Agrega una entrada, pidiendo sus campos.\n"
                   "  import ARCHIVO.csv  Importa entradas de un CSV de KeePassXC, Bitwarden, Chromium,\n"
                   "                      Firefox o Norvalia.\n"
                   "  export ARCHIVO.csv  Exporta todas las entradas a un CSV nuevo, sin cifrar.\n"
                   "  rm TEXTO            Elimina la entrada que mostraría show, tras preguntar.\n"
                   "  cambiar-clave       Cambia la contraseña maestra.\n"
                   "  salud               Informa de contraseñas débiles, repetidas o filtradas y de\n"
                   "                      direcciones sin cifrar.\n"
                   "  formato [reforzado | compatible]\n"
                   "                      Muestra el formato del archivo, o lo convierte.\n"
                   "\n"
                   "Opciones:\n") +
               opcionesComunes +
               QStringLiteral("\n"
                              "\"norvalia-cli ORDEN --help\" muestra la ayuda de cada orden.\n"
                              "Códigos de salida: 0 éxito; 1 contraseña no válida u operación fallida; 2 uso "
                              "incorrecto.\n");

    QString texto;
    // Each Orden value has its own case, and each text starts with that command's usage line.
    switch (*orden) {
    case Orden::listar:
        texto = QStringLiteral("Uso: norvalia-cli ls [--datos CARPETA]\n"
                               "\n"
                               "Escribe un elemento por línea, en el orden de la base de datos: el título de cada\n"
                               "entrada, y el de cada grupo seguido de \"/\".\n");
        break;
    case Orden::mostrar:
        texto = QStringLiteral(
            "Uso: norvalia-cli show [--datos CARPETA] [--mostrar-clave | -a CAMPO] TEXTO\n"
            "\n"
            "Muestra los campos de la primera entrada cuyo título o identificador es igual a TEXTO o, si\n"
            "ninguno lo es, de la primera que lo contiene, sin distinguir mayúsculas ni acentos. Escribe\n"
            "un \"campo: valor\" por línea, con la contraseña oculta. Si una línea de las notas lleva un\n"
            "secreto de verificación en dos pasos (otpauth://totp/... o \"TOTP: ...\"), añade\n"
            "\"codigo: 123456 (cambia en N s)\" con el código de ese momento.\n"
            "\n"
            "  --mostrar-clave     Muestra la contraseña.\n"
            "  -a CAMPO            Escribe solo el valor de CAMPO, tal cual (para guiones; en un terminal,\n"
            "                      con los caracteres de control escapados). Campos: identificador,\n"
            "                      grupo, titulo, nombreDeUsuario, clave, correoElectronico, url, notas,\n"
            "                      y codigo: el código de verificación, solo sus cifras (sin código, falla).\n");
        break;
    case Orden::agregar:
        texto = QStringLiteral(
            "Uso: norvalia-cli add [--datos CARPETA]\n"
            "\n"
            "Pide los campos de una entrada nueva: título, nombre de usuario, contraseña (dos veces, sin\n"
            "mostrarla), dirección de correo electrónico, dirección URL y notas, y la guarda con las\n"
            "mismas comprobaciones que el formulario de la aplicación. Sin terminal, lee una línea por\n"
            "campo de la entrada estándar, tras la de la contraseña maestra.\n");
        break;
    case Orden::importar:
        texto = QStringLiteral(
            "Uso: norvalia-cli import [--datos CARPETA] [--prueba] [--actualizar] ARCHIVO.csv\n"
            "\n"
            "Agrega una entrada por fila de un CSV exportado por KeePassXC, Bitwarden, Chromium, Firefox\n"
            "o Norvalia; el formato se reconoce por la fila de cabecera. Omite las filas de otros tipos\n"
            "(tarjetas, notas, identidades de Bitwarden), las que ya están guardadas tal cual y las que\n"
            "repiten el título, nombre de usuario, contraseña y URL de una fila anterior. Una fila con el\n"
            "título, nombre de usuario y URL de una entrada guardada, pero otros datos, es una fila con\n"
            "cambios: se nombra, con los campos que cambian, y se omite. Lo guarda todo de una vez: si\n"
            "algo falla, la base de datos queda como estaba. El archivo ha de estar en UTF-8.\n"
            "\n"
            "  --prueba            Muestra lo que se importaría, sin escribir nada.\n"
            "  --actualizar        Pone los datos de cada fila con cambios en su entrada guardada.\n");
        break;
    case Orden::exportar:
        texto = QStringLiteral(
            "Uso: norvalia-cli export [--datos CARPETA] ARCHIVO.csv\n"
            "\n"
            "Escribe todas las entradas en un CSV nuevo con la cabecera\n"
            "titulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo. El archivo contiene todas las\n"
            "contraseñas sin cifrar; se crea legible solo por su dueño y nunca sustituye a uno que exista.\n");
        break;
    case Orden::eliminar:
        texto = QStringLiteral(
            "Uso: norvalia-cli rm [--datos CARPETA] [--si] TEXTO\n"
            "\n"
            "Elimina la entrada que mostraría \"norvalia-cli show TEXTO\", que no puede estar vacío, y\n"
            "escribe su identificador; no se puede deshacer. En un terminal antes pregunta \"¿Eliminar\n"
            "«TÍTULO»? (s/N)\" y solo la elimina con \"s\" o \"S\"; con cualquier otra respuesta, o ninguna,\n"
            "escribe \"No se eliminó nada.\" y termina con 1. Cuando la entrada estándar no es un terminal,\n"
            "no hay a quién preguntar: sin --si no elimina nada y termina con 2.\n"
            "\n"
            "  --si                Elimina sin preguntar (para guiones).\n");
        break;
    case Orden::cambiarClave:
        texto = QStringLiteral(
            "Uso: norvalia-cli cambiar-clave [--datos CARPETA] [--si]\n"
            "\n"
            "Tras la contraseña maestra actual, pide la nueva dos veces, sin mostrarla; sin terminal, lee\n"
            "una línea para cada una de la entrada estándar. La nueva pasa las comprobaciones de la\n"
            "pantalla de primer uso, con sus mensajes: al menos 8 caracteres, y las dos iguales. Si es\n"
            "débil (menos de 50 bits según zxcvbn), en un terminal pregunta \"Esta contraseña se adivina\n"
            "... ¿Usarla de todos modos? [s/N]\" y solo la usa con \"s\" o \"S\"; sin terminal necesita\n"
            "--si. Si no, escribe \"No se cambió nada.\" y termina con 1. Un solo guardado escribe la base\n"
            "de datos con la nueva; si falla, sigue valiendo la anterior. Una copia de la base de datos\n"
            "hecha antes del cambio se sigue abriendo con la contraseña anterior.\n"
            "\n"
            "  --si                Usa una contraseña débil sin preguntar (para guiones).\n");
        break;
    case Orden::salud:
        texto = QStringLiteral(
            "Uso: norvalia-cli salud [--datos CARPETA] [--filtraciones ARCHIVO]\n"
            "\n"
            "Escribe una línea por problema, sin mostrar nunca una contraseña, y al final el recuento:\n"
            "  débil: TÍTULO (ESTIMACIÓN)    la contraseña, según zxcvbn, tiene menos de 50 bits (se\n"
            "                                puntúan sus primeros 256 caracteres);\n"
            "  repetida (N): TÍTULO          N entradas tienen exactamente la misma contraseña;\n"
            "  sin cifrar: TÍTULO            la dirección URL empieza por http://;\n"
            "  filtrada (N veces): TÍTULO    la contraseña aparece N veces en ARCHIVO.\n"
            "Termina con 0 aunque encuentre problemas.\n"
            "\n"
            "  --filtraciones ARCHIVO\n"
            "                      Busca cada contraseña en una copia local de la lista \"Pwned Passwords\"\n"
            "                      de SHA-1 ordenada por hash (líneas HASH:VECES), por búsqueda binaria:\n"
            "                      lee unos pocos bloques, nunca el archivo entero, y no usa la red. Un\n"
            "                      archivo sin esa forma o sin ese orden se rechaza.\n");
        break;
    case Orden::formato:
        texto = QStringLiteral(
            "Uso: norvalia-cli formato [--datos CARPETA] [reforzado | compatible [--si]]\n"
            "\n"
            "Sin argumento, muestra el formato del archivo de la base de datos (y los parámetros del\n"
            "formato reforzado) sin pedir la contraseña maestra.\n"
            "\n"
            "\"reforzado\" lo convierte al formato reforzado: la clave se deriva de la contraseña con\n"
            "Argon2id, lo que hace lento cada intento de adivinarla, y el archivo se cifra con\n"
            "XChaCha20-Poly1305, que detecta cualquier cambio. Cada guardado guarda antes el archivo anterior\n"
            "en datos/copias (las 10 copias más recientes).\n"
            "\n"
            "\"compatible\" lo devuelve al formato compatible, el de siempre: la clave es la propia\n"
            "contraseña y el archivo no se protege contra cambios. En un terminal antes pregunta \"(s/N)\" y\n"
            "solo sigue con \"s\" o \"S\"; cuando la entrada estándar no es un terminal necesita --si.\n"
            "\n"
            "Cada conversión es un solo guardado: si falla, la base de datos queda como estaba.\n"
            "\n"
            "  --si                Vuelve al formato compatible sin preguntar (para guiones).\n");
        break;
    }
    // A blank line separates the command's own text from the password note, and the common options
    // follow under their own heading.
    return texto + QLatin1Char('\n') + notaDeClave + QStringLiteral("\nOpciones comunes:\n") + opcionesComunes;
}
