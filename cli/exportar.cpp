#include "exportar.h"

#include "texto_csv.h"
#include "fallo_de_orden.h"
#include "formatos_csv.h"
#include "terminal.h"

#include "estado.h"
#include "registro.h"
#include "servicios/cifrado.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

FalloDeOrden yaExiste(const QString& ruta) {
    return FalloDeOrden(QStringLiteral("El archivo ") + ruta + QStringLiteral(" ya existe: no se sustituye."));
}

[[maybe_unused]] QString textoDeErrno(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of "datos" to "descriptor" and flushes it to the device; the errno value of a failure, or 0.
int escribirTodo(int descriptor, const QByteArray& datos) {
    qsizetype escritos = 0;
    while (escritos < datos.size()) {
        const ssize_t n =
            write(descriptor, datos.constData() + escritos, static_cast<std::size_t>(datos.size() - escritos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        escritos += n;
    }
    return fsync(descriptor) == 0 ? 0 : errno;
}

// Whether a spreadsheet that opens the file takes "campo" for a formula, which could read the other
// cells, the passwords among them.
bool pareceFormula(const QString& campo) {
    return campo.startsWith(QLatin1Char('=')) || campo.startsWith(QLatin1Char('+')) ||
           campo.startsWith(QLatin1Char('-')) || campo.startsWith(QLatin1Char('@'));
}

// The warning for "cantidad" fields, at least one, that a spreadsheet takes for formulas.
QString avisoDeFormulas(int cantidad) {
    const QString campos = cantidad == 1 ? QStringLiteral("1 campo empieza")
                                         : QString::number(cantidad) + QStringLiteral(" campos empiezan");
    return QStringLiteral("Aviso: ") + campos +
           QStringLiteral(" por =, +, - o @, como una fórmula.\n"
                          "No abra el archivo con una hoja de cálculo: una fórmula puede leer las contraseñas.\n");
}

} // namespace

void prepararExportacion(const QString& ruta) {
    if (QFileInfo(ruta).exists() || QFileInfo(ruta).isSymLink())
        throw yaExiste(ruta);
    terminal::escribir(QStringLiteral("Aviso: ") + ruta +
                           QStringLiteral(" tendrá todas las contraseñas sin cifrar. Guárdelo en un lugar seguro y "
                                          "bórrelo cuando ya no lo necesite.\n"),
                       true);
}

void exportar(const EstadoGeneral& estado, const QString& ruta) {
    QByteArray texto(cabeceraDeNorvalia);
    texto.append('\n');
    const auto borrarTexto = qScopeGuard([&] { cifrado::borrar(texto); });
    int cantidad = 0;
    int formulas = 0;
    for (const auto& elemento : estado.baseDeDatosActual().elementos()) {
        if (const Entrada* e = elemento->entrada.get()) {
            const QStringList campos = {e->titulo, e->nombreDeUsuario, e->clave, e->correoElectronico,
                                        e->url,    e->notas,           e->grupo};
            csv::escribirFila(texto, campos);
            formulas += static_cast<int>(std::count_if(campos.begin(), campos.end(), pareceFormula));
            ++cantidad;
        }
    }

    const QByteArray nombre = QFile::encodeName(ruta);
    const int descriptor = open(nombre.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno == EEXIST)
        throw yaExiste(ruta);
    if (descriptor < 0) {
        REGISTRO(QStringLiteral("[1946027385] No se pudo crear el archivo de exportación: ") + textoDeErrno(errno));
        throw FalloDeOrden(QStringLiteral("[1946027385] No se pudo crear el archivo ") + ruta + QLatin1Char('.'));
    }
    int error = escribirTodo(descriptor, texto);
    if (close(descriptor) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        unlink(nombre.constData());
        REGISTRO(QStringLiteral("[5820461937] No se pudo escribir el archivo de exportación: ") + textoDeErrno(error));
        throw FalloDeOrden(QStringLiteral("[5820461937] No se pudo escribir el archivo ") + ruta +
                           QStringLiteral("; se ha borrado."));
    }
    // The fields stay exact, so that the file imports back unchanged: the user is warned instead.
    if (formulas > 0)
        terminal::escribir(avisoDeFormulas(formulas), true);
    terminal::escribir(QStringLiteral("Exportadas: ") + QString::number(cantidad) + QLatin1Char('\n'));
}
