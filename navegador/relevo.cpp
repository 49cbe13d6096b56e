/*
 * Runs a poll() loop over the browser's input and, once connected, the application's socket,
 * feeding each side's bytes into that side's own marco::Lector. Each piece the reader yields is
 * either framed again and written whole to the other side, or, when over the limit, handed to
 * Lado::saltar, which answers the browser instead. The socket is opened through the injected
 * Conectar only when a browser message needs it. Whenever the socket is dropped, its descriptor
 * and its Lado are reset together.
 */
#include "relevo.h"

#include "base/json.h"
#include "base/sistema_de_archivos.h"
#include "navegador/compartido/enlace.h"
#include "navegador/compartido/errores.h"
#include "navegador/compartido/marco.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace relevo {

namespace {

// write() may accept only part of the buffer, so it loops: 100 bytes taken as 60 and then 40 give
// true. EINTR is retried; an error or a zero-byte write gives false.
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
    // At most 64 KiB per call. Resizing to max(n, 0) turns both end of stream and a failed read
    // into the empty array that callers take as "closed".
    QByteArray bloque(64 * 1024, Qt::Uninitialized);
    ssize_t n;
    do
        n = ::read(descriptor, bloque.data(), std::size_t(bloque.size()));
    while (n < 0 && errno == EINTR);
    bloque.resize(n > 0 ? n : 0);
    return bloque;
}

// Setting -1 is what the relay's "aplicacion >= 0" tests rely on, and it makes a second call
// harmless.
void cerrar(int& descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

// One side's messages as they arrive, those over 1 MiB passed over.
struct Lado {
    // "quien" names the side on standard error.
    explicit Lado(const char* quien) : quien(quien) {}

    // Starts again, as for a new connection.
    void reiniciar() {
        // A new reader drops any half-read frame, so leftover bytes of a dropped connection never
        // prefix the next connection's first message.
        lector = marco::Lector();
        saltado.reset();
    }

    // Reads "pieza" of a message over 1 MiB; once its last piece has gone, answers the browser on "salida"
    // with error 7 for it and says why. False when the output cannot be written.
    bool saltar(const marco::Lector::Pieza& pieza, int salida) {
        // The first piece of an oversized message creates the collector, which keeps only these
        // two members across all of the message's pieces.
        if (!saltado)
            saltado = std::make_unique<json::Miembros>(std::vector<std::string>{"action", "requestID"});
        saltado->agregar({pieza.bytes.constData(), std::size_t(pieza.bytes.size())});
        if (!pieza.ultima)
            return true;
        std::fprintf(stderr,
                     "norvalia-navegador: [8613541121] %s envió un mensaje de %lld bytes, más de 1 MiB: no se "
                     "entrega y el navegador recibe el error 7 en su lugar\n",
                     quien, static_cast<long long>(pieza.longitud));
        const QByteArray error = errores::respuesta(saltado->texto("action").value_or(QString()),
                                                    saltado->texto("requestID"), errores::mensajeDemasiadoLargo);
        // Cleared before the write, so the next oversized message starts afresh even when this
        // answer cannot be written.
        saltado.reset();
        return escribirTodo(salida, marco::enmarcar(error));
    }

    const char* quien;
    marco::Lector lector;
    // The members of the message being passed over that its error repeats.
    std::unique_ptr<json::Miembros> saltado;
};

} // namespace

int conectarConLaAplicacion() {
    const std::optional<QString> carpeta = enlace::carpeta(*SistemaDeArchivos::real());
    if (!carpeta)
        return -1;
    const QByteArray ruta = enlace::ruta(*carpeta).toLocal8Bit();
    sockaddr_un direccion{};
    // The path and sun_path's terminating zero, supplied by the zero-initialized struct, must fit,
    // so a path as long as sun_path is refused.
    if (std::size_t(ruta.size()) >= sizeof direccion.sun_path)
        return -1;
    direccion.sun_family = AF_UNIX;
    std::copy(ruta.begin(), ruta.end(), direccion.sun_path);
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    // A failed connect and a peer of another user both end here; cerrar leaves -1 as the return
    // value.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) != 0 ||
        !enlace::mismoUsuario(descriptor))
        cerrar(descriptor);
    return descriptor;
}

int relevar(int entrada, int salida, const Conectar& conectar) {
    Lado navegador("el navegador");
    Lado deLaAplicacion("la aplicación");
    int aplicacion = -1;
    for (;;) {
        // With no application the second entry is -1, and passing a count of 1 keeps poll() to the
        // browser alone. The timeout of -1 waits without limit.
        pollfd vigilados[2] = {{entrada, POLLIN, 0}, {aplicacion, POLLIN, 0}};
        if (::poll(vigilados, aplicacion >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // Any revents, hang-up and error included, leads to a read; an empty result is treated as
        // the application closing.
        if (aplicacion >= 0 && vigilados[1].revents) {
            const QByteArray bytes = leerLoQueHaya(aplicacion);
            if (bytes.isEmpty()) {
                cerrar(aplicacion);
                deLaAplicacion.reiniciar();
            } else {
                deLaAplicacion.lector.agregar(bytes);
                // Drains every piece the bytes complete. The application's oversized messages are
                // answered on "salida" too, since only the browser gets errors.
                while (const std::optional<marco::Lector::Pieza> pieza = deLaAplicacion.lector.siguientePieza())
                    if (pieza->excedida ? !deLaAplicacion.saltar(*pieza, salida)
                                        : !escribirTodo(salida, marco::enmarcar(pieza->bytes)))
                        return 1;
            }
        }
        // The application's side is served first in each round, so its replies go out before the
        // next request is forwarded.
        if (!vigilados[0].revents)
            continue;
        const QByteArray bytes = leerLoQueHaya(entrada);
        if (bytes.isEmpty())
            return 0;
        navegador.lector.agregar(bytes);
        while (const std::optional<marco::Lector::Pieza> pieza = navegador.lector.siguientePieza()) {
            if (pieza->excedida) {
                if (!navegador.saltar(*pieza, salida))
                    return 1;
                continue;
            }
            // Connects lazily, so a relay started before the application runs connects at the
            // first request after it starts.
            if (aplicacion < 0)
                aplicacion = conectar();
            // A failed write drops the connection, leaving aplicacion at -1, so the check below
            // answers this same request with error 1.
            if (aplicacion >= 0 && !escribirTodo(aplicacion, marco::enmarcar(pieza->bytes))) {
                cerrar(aplicacion);
                deLaAplicacion.reiniciar();
            }
            // Reached both when no connection could be made and when the write just failed; the
            // answer is built from the request's own bytes.
            if (aplicacion < 0 &&
                !escribirTodo(salida, marco::enmarcar(errores::respuesta(pieza->bytes, errores::baseDeDatosCerrada))))
                return 1;
        }
    }
}

} // namespace relevo
