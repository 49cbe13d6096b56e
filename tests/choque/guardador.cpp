// Helper of the crash-safety test: loads the database at argv[1] under the password argv[2] and
// saves forever, one new entry per save, titled with the number of entries before it (0, 1, ...).
// After each save returns it writes the new count as one line to standard output. It is meant to
// be killed; it never ends by itself except on a failure, with a message and exit status 1.
#include "basededatos.h"
#include "fallo.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

const QString iconos = QStringLiteral("/tmp/icn");

std::shared_ptr<Entrada> entradaNumero(qsizetype n) {
    auto e = std::make_shared<Entrada>(iconos);
    e->titulo = QString::number(n);
    e->nombreDeUsuario = QStringLiteral("usuario.%1").arg(n);
    e->clave = QStringLiteral("Zq9-%1-ñandú-€").arg(n);
    e->correoElectronico = QStringLiteral("josé.garcía%1@correo.es").arg(n);
    e->url = QStringLiteral("https://www.sitio-%1.example.com/acceso").arg(n);
    e->notas = QStringLiteral("Pregunta de seguridad: ¿ciudad natal? Respuesta: Málaga.\nPIN %1.").arg(n);
    return e;
}

void anunciar(qsizetype cantidad) {
    const std::string linea = std::to_string(cantidad) + '\n';
    // One write per line: the parent reads whole lines even if this process dies right after.
    if (::write(STDOUT_FILENO, linea.data(), linea.size()) != static_cast<ssize_t>(linea.size()))
        throw std::runtime_error("cannot write to standard output");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATABASE PASSWORD\n", argv[0]);
        return 2;
    }
    try {
        claveMaestra() = QString::fromUtf8(argv[2]);
        BaseDeDatos bd(QString::fromLocal8Bit(argv[1]));
        bd.inicializar(iconos);
        for (;;) {
            bd.guardarEntrada(iconos, entradaNumero(static_cast<qsizetype>(bd.elementos().size())));
            anunciar(static_cast<qsizetype>(bd.elementos().size()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "guardador: %s\n", textoDeError(e).toUtf8().constData());
        return 1;
    }
}
