// Helper of the crash-safety test. Opens the vault of the data folder argv[1] through the app's state
// (EstadoGeneral) under the password argv[3] and repeats the operation argv[2] (see etapas.h) forever:
// "guardar" adds an entry titled with the number of entries before it (0, 1, ...) and saves;
// "cambiar-clave" changes the password to argv[4], then back, and so on; "convertir" switches the format.
// New keys take the quickest parameters. It announces on standard output, one line each, every stage
// of every operation (see etapas.h) and, after the K-th operation returns, "hecho K". Given a stage
// argv[5] and a count argv[6] (from 1), it stops right after that stage is reached for that time,
// announces "parado" and waits to be killed. It is meant to be killed; it never ends by itself except on
// a failure, a developer-log line included, with a message and exit status 1.
#include "base/fallo.h"
#include "base/registro.h"
#include "estado.h"
#include "etapas.h"

#include <QFile>
#include <QHash>

#include <cerrno>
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
    e->url = QStringLiteral("http://127.0.0.%1:9/acceso").arg(1 + n % 254);
    e->notas = QStringLiteral("Pregunta de seguridad: ¿ciudad natal? Respuesta: Málaga.\nPIN %1.").arg(n);
    return e;
}

void anunciar(std::string_view texto) {
    const std::string linea = std::string(texto) + '\n';
    // One write per line: the parent reads whole lines even if this process dies right after.
    if (::write(STDOUT_FILENO, linea.data(), linea.size()) != static_cast<ssize_t>(linea.size()))
        throw std::runtime_error("cannot write to standard output");
}

// The real file system, announcing each stage of an operation once its call has returned, and refusing
// hard links into the backup folder when told to, as a file system without them does.
class SistemaQueAnuncia : public SistemaDeArchivos {
public:
    SistemaQueAnuncia(const QString& carpetaDeDatos, bool sinEnlaces, std::string parada, int vez)
        : _copias(carpetaDeDatos + QStringLiteral("/copias/")),
          _boveda(carpetaDeDatos + QStringLiteral("/principal.nrvbd")),
          _temporalDeBoveda(carpetaDeDatos + QStringLiteral("/.principal.nrvbd.tmp-")), _sinEnlaces(sinEnlaces),
          _parada(std::move(parada)), _vez(vez) {}

    // An operation begins: a backup removed from now until the vault's file is replaced is pruned.
    void empezarOperacion() { _renombrada = false; }

    int crearTemporal(QByteArray& plantilla, int& descriptor) override {
        const int error = SistemaDeArchivos::crearTemporal(plantilla, descriptor);
        if (error != 0)
            return error;
        const Archivo archivo = archivoDe(QFile::decodeName(plantilla));
        _abiertos.insert(descriptor, archivo);
        return pasar(archivo, "temporal", "copia.temporal");
    }
    int escribir(int descriptor, const QByteArray& datos) override {
        return pasar(_abiertos.value(descriptor), "escrito", "copia.escrita",
                     SistemaDeArchivos::escribir(descriptor, datos));
    }
    int sincronizar(int descriptor) override {
        return pasar(_abiertos.value(descriptor), "sincronizado", "copia.sincronizada",
                     SistemaDeArchivos::sincronizar(descriptor));
    }
    int cerrar(int descriptor) override {
        _abiertos.remove(descriptor);
        return SistemaDeArchivos::cerrar(descriptor);
    }
    int renombrar(const QString& de, const QString& a) override {
        const Archivo archivo = archivoDe(de);
        pasar(archivo, "verificado", "copia.verificada");
        const int error = SistemaDeArchivos::renombrar(de, a);
        if (error == 0) {
            _ultimo = archivo;
            _renombrada = _renombrada || archivo == Archivo::boveda;
        }
        return pasar(archivo, "renombrado", "copia.colocada", error);
    }
    int enlazar(const QString& de, const QString& a) override {
        if (!a.startsWith(_copias))
            return SistemaDeArchivos::enlazar(de, a);
        if (_sinEnlaces) {
            // A copy that was read back and checked is put in place by a link first.
            if (archivoDe(de) == Archivo::copia)
                pasar(Archivo::copia, {}, choque::etapasDeLaCopia[3]);
            return EXDEV;
        }
        return pasar(de == _boveda ? Archivo::copia : Archivo::otro, {}, choque::enlazada,
                     SistemaDeArchivos::enlazar(de, a));
    }
    int renombrarSinReemplazar(const QString& de, const QString& a) override {
        const int error = SistemaDeArchivos::renombrarSinReemplazar(de, a);
        if (error == 0)
            _ultimo = archivoDe(de);
        return pasar(archivoDe(de), "renombrado", "copia.colocada", error);
    }
    int sincronizarCarpeta(const QString& carpeta) override {
        const Archivo ultimo = std::exchange(_ultimo, Archivo::otro);
        return pasar(ultimo, "carpeta", "copia.carpeta", SistemaDeArchivos::sincronizarCarpeta(carpeta));
    }
    int borrar(const QString& ruta) override {
        const bool copia = ruta.startsWith(_copias) && !ruta.contains(QStringLiteral(".tmp-"));
        return pasar(copia ? Archivo::copia : Archivo::otro, {}, _renombrada ? choque::borrada : choque::podada,
                     SistemaDeArchivos::borrar(ruta));
    }

private:
    enum class Archivo { otro, boveda, copia };

    Archivo archivoDe(const QString& ruta) const {
        if (ruta.startsWith(_temporalDeBoveda))
            return Archivo::boveda;
        return ruta.startsWith(_copias) ? Archivo::copia : Archivo::otro;
    }

    // Announces "deBoveda" or "deCopia" for a call about that file that returned "error" 0, and stops
    // there when told to. Calls about any other file (the configuration's) announce nothing.
    int pasar(Archivo archivo, std::string_view deBoveda, std::string_view deCopia, int error = 0) {
        const std::string_view etapa = archivo == Archivo::boveda  ? deBoveda
                                       : archivo == Archivo::copia ? deCopia
                                                                   : std::string_view();
        if (error != 0 || etapa.empty())
            return error;
        anunciar(etapa);
        if (etapa == _parada && ++_vistas == _vez) {
            anunciar(choque::parado);
            for (;;)
                ::pause();
        }
        return 0;
    }

    const QString _copias;
    const QString _boveda;
    const QString _temporalDeBoveda;
    const bool _sinEnlaces;
    const std::string _parada;
    const int _vez;
    int _vistas = 0;
    QHash<int, Archivo> _abiertos;
    // The kind of the file last put in place, whose folder the next folder sync is for.
    Archivo _ultimo = Archivo::otro;
    bool _renombrada = false;
};

// Runs one operation; throws with the text the state gave on failure.
void operar(EstadoGeneral& estado, std::string_view operacion, QString& clave, QString& otra) {
    std::optional<QString> error;
    if (operacion == "guardar" || operacion == "guardar-sin-enlaces") {
        error = estado.guardarEntrada(entradaNumero(estado.baseDeDatosActual().cantidad()));
    } else if (operacion == "cambiar-clave") {
        error = estado.cambiarClaveMaestra(clave, otra);
        if (!error)
            std::swap(clave, otra);
    } else if (estado.formato() == FormatoDeArchivo::compatible) {
        error = estado.usarCifradoReforzado();
    } else {
        error = estado.volverAlFormatoCompatible(clave);
    }
    if (error)
        throw std::runtime_error(error->toStdString());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER OPERATION PASSWORD OTHER_PASSWORD [STAGE COUNT]\n", argv[0]);
        return 2;
    }
    try {
        const QString carpeta = QFile::decodeName(argv[1]);
        const std::string_view operacion = argv[2];
        if (std::find(choque::operaciones.begin(), choque::operaciones.end(), operacion) == choque::operaciones.end())
            throw std::invalid_argument("unknown operation");
        QString clave = QString::fromUtf8(argv[3]);
        QString otra = QString::fromUtf8(argv[4]);
        // Every line of the developer log tells of a failure, a backup's included, which a save only logs.
        registro::establecerSumidero([](const QString& linea) {
            std::fprintf(stderr, "guardador: %s\n", linea.toUtf8().constData());
            std::_Exit(1);
        });
        auto sistema = std::make_shared<SistemaQueAnuncia>(
            carpeta, operacion == "guardar-sin-enlaces", argc == 7 ? argv[5] : "", argc == 7 ? std::atoi(argv[6]) : 0);
        EstadoGeneral estado(carpeta, sistema);
        if (estado.mensajeDeError())
            throw std::runtime_error(estado.mensajeDeError()->toStdString());
        estado.ajustarParametrosReforzados(choque::parametrosRapidos);
        if (const std::optional<QString> error = estado.abrirBaseDeDatos(clave))
            throw std::runtime_error(error->toStdString());
        for (long hechas = 1;; ++hechas) {
            sistema->empezarOperacion();
            operar(estado, operacion, clave, otra);
            anunciar(std::string(choque::hecho) + ' ' + std::to_string(hechas));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "guardador: %s\n", textoDeError(e).toUtf8().constData());
        return 1;
    }
}
