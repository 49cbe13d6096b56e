// Crash-safety test. Starts the helper "guardador", which adds and saves one entry after another,
// kills it with SIGKILL at a random moment, and then checks that the database file still
// decrypts under the right password to a complete document: n entries titled 0 .. n-1, where n is
// the count the helper last announced or one more (a save that finished just before the kill),
// and never fewer than before. The next helper starts on whatever the kill left behind, so a
// stray temporary file that broke loading or saving would fail the following round.
//
// Usage: prueba_choque --auxiliar RUTA [--muertes N] [--segundos S] [--semilla X]
// Stops after N kills or S seconds, whichever comes first. Exit status 0 when every check held.
#include "basededatos.h"
#include "fallo.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString clave = QStringLiteral("  clave de choque ñ ");
const QString iconos = QStringLiteral("/tmp/icn");
const QString nombreDeBase = QStringLiteral("principal.nrvbd");
const QString prefijoTemporal = QStringLiteral(".principal.nrvbd.tmp-");

using Reloj = std::chrono::steady_clock;

struct Opciones {
    std::string auxiliar;
    int muertes = 40;
    double segundos = 20;
    unsigned semilla = std::random_device{}();
};

Opciones leerOpciones(int argc, char** argv) {
    Opciones o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string nombre = argv[i];
        const char* valor = argv[i + 1];
        if (nombre == "--auxiliar")
            o.auxiliar = valor;
        else if (nombre == "--muertes")
            o.muertes = std::stoi(valor);
        else if (nombre == "--segundos")
            o.segundos = std::stod(valor);
        else if (nombre == "--semilla")
            o.semilla = static_cast<unsigned>(std::stoul(valor));
        else
            throw std::invalid_argument("unknown option: " + nombre);
    }
    if (o.auxiliar.empty() || argc % 2 != 1)
        throw std::invalid_argument("usage: prueba_choque --auxiliar PATH [--muertes N] [--segundos S] [--semilla X]");
    return o;
}

// One running helper, its standard output read through a pipe.
class Guardador {
public:
    Guardador(const std::string& auxiliar, const QString& ruta) {
        int tubo[2];
        if (::pipe(tubo) != 0)
            throw std::runtime_error("pipe");
        const QByteArray rutaLocal = QFile::encodeName(ruta);
        const QByteArray claveUtf8 = clave.toUtf8();
        _pid = ::fork();
        if (_pid < 0)
            throw std::runtime_error("fork");
        if (_pid == 0) {
            ::dup2(tubo[1], STDOUT_FILENO);
            ::close(tubo[0]);
            ::close(tubo[1]);
            ::execl(auxiliar.c_str(), auxiliar.c_str(), rutaLocal.constData(), claveUtf8.constData(), nullptr);
            std::perror("execl");
            std::_Exit(127);
        }
        ::close(tubo[1]);
        _lectura = tubo[0];
    }
    ~Guardador() {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        ::close(_lectura);
    }
    Guardador(const Guardador&) = delete;
    Guardador& operator=(const Guardador&) = delete;

    // Waits up to "limite" for the first announced count.
    std::optional<long> esperarPrimerAnuncio(std::chrono::milliseconds limite) {
        const auto fin = Reloj::now() + limite;
        while (!_ultimo && Reloj::now() < fin) {
            pollfd p{_lectura, POLLIN, 0};
            const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(fin - Reloj::now());
            if (::poll(&p, 1, static_cast<int>(std::max<long>(1, resto.count()))) > 0 && !leer())
                break;
        }
        return _ultimo;
    }

    // Kills the helper and reads what it announced before dying. Returns its wait status.
    int matar() {
        ::kill(_pid, SIGKILL);
        int estado = 0;
        ::waitpid(_pid, &estado, 0);
        _pid = -1;
        while (leer()) {
        }
        return estado;
    }

    std::optional<long> ultimoAnuncio() const { return _ultimo; }

private:
    // Reads what is available; false at the end of the output.
    bool leer() {
        char bloque[4096];
        const ssize_t n = ::read(_lectura, bloque, sizeof bloque);
        if (n <= 0)
            return false;
        _pendiente.append(bloque, static_cast<size_t>(n));
        for (size_t fin; (fin = _pendiente.find('\n')) != std::string::npos; _pendiente.erase(0, fin + 1))
            _ultimo = std::stol(_pendiente.substr(0, fin));
        return true;
    }

    pid_t _pid = -1;
    int _lectura = -1;
    std::string _pendiente;
    std::optional<long> _ultimo;
};

// The number of entries in the file at "ruta"; throws when it does not load under "clave" or an
// entry is out of place.
long entradasEnElArchivo(const QString& ruta) {
    claveMaestra() = clave;
    BaseDeDatos bd(ruta);
    bd.inicializar(iconos);
    const auto& elementos = bd.elementos();
    for (size_t i = 0; i < elementos.size(); ++i) {
        if (elementos[i]->titulo() != QString::number(i))
            throw std::runtime_error("entry " + std::to_string(i) + " is titled \"" +
                                     elementos[i]->titulo().toStdString() + "\"");
    }
    return static_cast<long>(elementos.size());
}

// The temporary files left in the folder; throws on any other file or on one readable by others.
int temporalesSobrantes(const QString& carpeta) {
    int cuenta = 0;
    for (const QFileInfo& f : QDir(carpeta).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (f.fileName() == nombreDeBase)
            continue;
        struct stat info {};
        if (!f.fileName().startsWith(prefijoTemporal) ||
            ::stat(QFile::encodeName(f.filePath()).constData(), &info) != 0 || (info.st_mode & 0077) != 0)
            throw std::runtime_error("unexpected file: " + f.fileName().toStdString());
        ++cuenta;
    }
    return cuenta;
}

struct Recuento {
    int muertes = 0;
    int enArranque = 0;             // killed before its first announced save
    int trasGuardarSinAnunciar = 0; // the file held one entry more than announced
    int conTemporalNuevo = 0;       // killed while a temporary file was being written
};

void comprobarRonda(Guardador& g, const QString& ruta, long& entradas, int& temporales, Recuento& r) {
    const int estado = g.matar();
    if (!WIFSIGNALED(estado) || WTERMSIG(estado) != SIGKILL)
        throw std::runtime_error("the helper ended by itself with wait status " + std::to_string(estado));
    const long anunciadas = g.ultimoAnuncio().value_or(entradas);
    const long enArchivo = entradasEnElArchivo(ruta);
    if (enArchivo < entradas || (enArchivo != anunciadas && enArchivo != anunciadas + 1))
        throw std::runtime_error("the file holds " + std::to_string(enArchivo) + " entries; it held " +
                                 std::to_string(entradas) + " before and the helper announced " +
                                 std::to_string(anunciadas));
    const int ahora = temporalesSobrantes(QFileInfo(ruta).path());
    ++r.muertes;
    r.enArranque += g.ultimoAnuncio() ? 0 : 1;
    r.trasGuardarSinAnunciar += enArchivo == anunciadas + 1 ? 1 : 0;
    r.conTemporalNuevo += ahora > temporales ? 1 : 0;
    entradas = enArchivo;
    temporales = ahora;
}

} // namespace

int main(int argc, char** argv) {
    Opciones o;
    try {
        o = leerOpciones(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    char plantilla[] = "/tmp/norvalia-choque-XXXXXX";
    if (!::mkdtemp(plantilla)) {
        std::perror("mkdtemp");
        return 2;
    }
    const QString carpeta = QFile::decodeName(plantilla);
    const QString ruta = carpeta + QStringLiteral("/datos/") + nombreDeBase;
    const auto inicio = Reloj::now();
    const auto plazo = inicio + std::chrono::duration<double>(o.segundos);
    const auto limiteDeAnuncio = std::chrono::milliseconds(30'000);
    std::mt19937 azar(o.semilla);
    Recuento r;
    long entradas = 0;
    int temporales = 0;
    std::chrono::microseconds arranque{0};
    try {
        claveMaestra() = clave;
        BaseDeDatos(ruta).guardarEnDisco();
        while (r.muertes < o.muertes && Reloj::now() < plazo) {
            const auto lanzado = Reloj::now();
            Guardador g(o.auxiliar, ruta);
            // One kill in five lands anywhere in start-up and loading; the rest in the saving loop.
            if (arranque.count() > 0 && azar() % 5 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(azar() % arranque.count()));
            } else {
                if (!g.esperarPrimerAnuncio(limiteDeAnuncio))
                    throw std::runtime_error("the helper saved nothing in 30 s");
                arranque = std::chrono::duration_cast<std::chrono::microseconds>(Reloj::now() - lanzado);
                std::this_thread::sleep_for(std::chrono::microseconds(azar() % 25'000));
            }
            comprobarRonda(g, ruta, entradas, temporales, r);
        }
        // Whatever the last kill left behind must not stop the next start from loading and saving.
        Guardador ultimo(o.auxiliar, ruta);
        if (!ultimo.esperarPrimerAnuncio(limiteDeAnuncio))
            throw std::runtime_error("after the last kill the helper saved nothing in 30 s");
        comprobarRonda(ultimo, ruta, entradas, temporales, r);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "choque: FAILED after %d kills (seed %u): %s\nfolder kept: %s\n", r.muertes, o.semilla,
                     textoDeError(e).toUtf8().constData(), plantilla);
        return 1;
    }
    QDir(carpeta).removeRecursively();
    const double segundos = std::chrono::duration<double>(Reloj::now() - inicio).count();
    std::printf("choque: %d kills in %.1f s (seed %u), every check held; %ld entries saved; killed %d times "
                "during start-up, %d times after a save it had not announced yet, %d times during a write "
                "(%d stray temporary files left)\n",
                r.muertes, segundos, o.semilla, entradas, r.enArranque, r.trasGuardarSinAnunciar, r.conTemporalNuevo,
                temporales);
    if (r.muertes - 1 < o.muertes)
        std::printf("choque: the %.0f s limit came before %d kills\n", o.segundos, o.muertes);
    return 0;
}
