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
    for (const auto& elemento : estado.baseDeDatosActual().elementos()) {
        if (const Entrada* e = elemento->entrada.get()) {
            csv::escribirFila(
                texto, {e->titulo, e->nombreDeUsuario, e->clave, e->correoElectronico, e->url, e->notas, e->grupo});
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
    terminal::escribir(QStringLiteral("Exportadas: ") + QString::number(cantidad) + QLatin1Char('\n'));
}
