#include "relevo.h"

#include "navegador_enlace.h"
#include "navegador_marco.h"
#include "servicios/protocolo_navegador.h"
#include "sistema_de_archivos.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace relevo {

namespace {

bool escribirTodo(int descriptor, const QByteArray& datos) {
    qsizetype escritos = 0;
    while (escritos < datos.size()) {
        const ssize_t n = ::write(descriptor, datos.constData() + escritos, std::size_t(datos.size() - escritos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        escritos += n;
    }
    return true;
}

// Bytes now readable on "descriptor": empty at its end or on failure.
QByteArray leerLoQueHaya(int descriptor) {
    QByteArray bloque(64 * 1024, Qt::Uninitialized);
    ssize_t n;
    do
        n = ::read(descriptor, bloque.data(), std::size_t(bloque.size()));
    while (n < 0 && errno == EINTR);
    bloque.resize(n > 0 ? n : 0);
    return bloque;
}

void cerrar(int& descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

} // namespace

int conectarConLaAplicacion() {
    const std::optional<QString> carpeta = enlace::carpeta(*SistemaDeArchivos::real());
    if (!carpeta)
        return -1;
    const QByteArray ruta = enlace::ruta(*carpeta).toLocal8Bit();
    sockaddr_un direccion{};
    if (std::size_t(ruta.size()) >= sizeof direccion.sun_path)
        return -1;
    direccion.sun_family = AF_UNIX;
    std::copy(ruta.begin(), ruta.end(), direccion.sun_path);
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) != 0 ||
        !enlace::mismoUsuario(descriptor))
        cerrar(descriptor);
    return descriptor;
}

int relevar(int entrada, int salida, const Conectar& conectar) {
    marco::Lector delNavegador;
    marco::Lector deLaAplicacion;
    int aplicacion = -1;
    for (;;) {
        pollfd vigilados[2] = {{entrada, POLLIN, 0}, {aplicacion, POLLIN, 0}};
        if (::poll(vigilados, aplicacion >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (aplicacion >= 0 && vigilados[1].revents) {
            const QByteArray bytes = leerLoQueHaya(aplicacion);
            if (bytes.isEmpty()) {
                cerrar(aplicacion);
                deLaAplicacion = {};
            } else {
                deLaAplicacion.agregar(bytes);
                while (const std::optional<QByteArray> respuesta = deLaAplicacion.siguiente())
                    if (!escribirTodo(salida, marco::enmarcar(*respuesta)))
                        return 1;
                if (deLaAplicacion.excedido()) {
                    cerrar(aplicacion);
                    deLaAplicacion = {};
                }
            }
        }
        if (!vigilados[0].revents)
            continue;
        const QByteArray bytes = leerLoQueHaya(entrada);
        if (bytes.isEmpty())
            return 0;
        delNavegador.agregar(bytes);
        while (const std::optional<QByteArray> pedido = delNavegador.siguiente()) {
            if (aplicacion < 0)
                aplicacion = conectar();
            if (aplicacion >= 0 && !escribirTodo(aplicacion, marco::enmarcar(*pedido))) {
                cerrar(aplicacion);
                deLaAplicacion = {};
            }
            if (aplicacion < 0) {
                const QJsonObject error = ProtocoloDelNavegador::error(QJsonDocument::fromJson(*pedido).object(),
                                                                       ProtocoloDelNavegador::baseDeDatosCerrada);
                if (!escribirTodo(salida, marco::enmarcar(QJsonDocument(error).toJson(QJsonDocument::Compact))))
                    return 1;
            }
        }
        if (delNavegador.excedido()) {
            std::fputs("norvalia-navegador: el navegador envió un mensaje de más de 1 MiB\n", stderr);
            return 1;
        }
    }
}

} // namespace relevo
