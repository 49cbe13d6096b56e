// Helper of the crash-safety test: loads the database at argv[1] under the password argv[2] and
// saves forever, one new entry per save, titled with the number of entries before it (0, 1, ...).
// It announces on standard output, one line each, every stage of every save (see etapas.h) and,
// after each save returns, "guardado N" with the new count. Given a stage number argv[3] and a save
// number argv[4] (from 1), it stops in that save right after that stage, announces "parado" and waits
// to be killed. It is meant to be killed; it never ends by itself except on a failure, with a
// message and exit status 1.
#include "basededatos.h"
#include "etapas.h"
#include "base/fallo.h"

#include <cstdio>
#include <cstdlib>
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

void anunciar(const std::string& texto) {
    const std::string linea = texto + '\n';
    // One write per line: the parent reads whole lines even if this process dies right after.
    if (::write(STDOUT_FILENO, linea.data(), linea.size()) != static_cast<ssize_t>(linea.size()))
        throw std::runtime_error("cannot write to standard output");
}

// The real file system, announcing each stage of a save once its call has returned.
class SistemaQueAnuncia : public SistemaDeArchivos {
public:
    SistemaQueAnuncia(int etapaDeParada, int guardadoDeParada)
        : _etapaDeParada(etapaDeParada), _guardadoDeParada(guardadoDeParada) {}

    int crearTemporal(QByteArray& plantilla, int& descriptor) override {
        ++_guardado;
        return pasar(0, SistemaDeArchivos::crearTemporal(plantilla, descriptor));
    }
    int escribir(int descriptor, const QByteArray& datos) override {
        return pasar(1, SistemaDeArchivos::escribir(descriptor, datos));
    }
    int sincronizar(int descriptor) override { return pasar(2, SistemaDeArchivos::sincronizar(descriptor)); }
    int renombrar(const QString& de, const QString& a) override {
        pasar(3, 0);
        return pasar(4, SistemaDeArchivos::renombrar(de, a));
    }
    int sincronizarCarpeta(const QString& carpeta) override {
        return pasar(5, SistemaDeArchivos::sincronizarCarpeta(carpeta));
    }

private:
    int pasar(int etapa, int error) {
        if (error != 0)
            return error;
        anunciar(std::string(choque::etapas[static_cast<std::size_t>(etapa)]));
        if (etapa == _etapaDeParada && _guardado == _guardadoDeParada) {
            anunciar(std::string(choque::parado));
            for (;;)
                ::pause();
        }
        return 0;
    }

    int _etapaDeParada;
    int _guardadoDeParada;
    int _guardado = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s DATABASE PASSWORD [STAGE SAVE]\n", argv[0]);
        return 2;
    }
    try {
        const int etapa = argc == 5 ? std::atoi(argv[3]) : -1;
        const int guardado = argc == 5 ? std::atoi(argv[4]) : -1;
        claveMaestra() = QString::fromUtf8(argv[2]);
        BaseDeDatos bd(QString::fromLocal8Bit(argv[1]), std::make_shared<SistemaQueAnuncia>(etapa, guardado));
        bd.inicializar(iconos);
        for (;;) {
            bd.guardarEntrada(iconos, entradaNumero(static_cast<qsizetype>(bd.elementos().size())));
            anunciar(std::string(choque::guardado) + ' ' + std::to_string(bd.elementos().size()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "guardador: %s\n", textoDeError(e).toUtf8().constData());
        return 1;
    }
}
