// Crash-safety test. Starts the helper "guardador", which adds and saves one entry after another,
// kills it with SIGKILL, and then checks that the database file still decrypts under the right
// password to a complete document: n entries titled 0 .. n-1, where n is the count the helper last
// announced or one more (a save that had renamed its file), and never fewer than before. Most kills
// are aimed: the helper is told to stop right after a given stage of a given save (see etapas.h),
// and the file must then hold exactly the old document (before the rename) or the new one (after).
// The rest land at random moments, during start-up or while saving. The next helper starts on
// whatever the kill left behind, so a stray temporary file that broke loading or saving would fail
// the following round. At the end it reports where the kills landed.
//
// Usage: prueba_choque --auxiliar RUTA [--muertes N] [--segundos S] [--semilla X]
// Fails when S seconds pass before N kills, or when fewer than half of the kills landed inside a
// save. Exit status 0 when every check held.
#include "basededatos.h"
#include "etapas.h"
#include "base/fallo.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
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
    // Without a stage the helper saves until killed; with one it stops in save "guardado" after it.
    Guardador(const std::string& auxiliar, const QString& ruta, std::optional<std::size_t> etapa = std::nullopt,
              int guardado = 1) {
        int tubo[2];
        if (::pipe(tubo) != 0)
            throw std::runtime_error("pipe");
        const QByteArray rutaLocal = QFile::encodeName(ruta);
        const QByteArray claveUtf8 = clave.toUtf8();
        const std::string etapaTexto = etapa ? std::to_string(*etapa) : std::string();
        const std::string guardadoTexto = std::to_string(guardado);
        _pid = ::fork();
        if (_pid < 0)
            throw std::runtime_error("fork");
        if (_pid == 0) {
            ::dup2(tubo[1], STDOUT_FILENO);
            ::close(tubo[0]);
            ::close(tubo[1]);
            if (etapa)
                ::execl(auxiliar.c_str(), auxiliar.c_str(), rutaLocal.constData(), claveUtf8.constData(),
                        etapaTexto.c_str(), guardadoTexto.c_str(), nullptr);
            else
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
    bool esperarPrimerAnuncio(std::chrono::milliseconds limite) {
        return esperar(limite, [&] { return _ultimo.has_value(); });
    }

    // Waits up to "limite" until the helper has stopped where it was told.
    bool esperarParada(std::chrono::milliseconds limite) {
        return esperar(limite, [&] { return _parado; });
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
    // Where the helper was when it died: "arranque" before any stage or save, a stage of a save, or
    // "entreGuardados" after a save returned and before the next one touched a file.
    std::string lugar() const { return _lugar; }

private:
    template <typename Condicion> bool esperar(std::chrono::milliseconds limite, Condicion hecho) {
        const auto fin = Reloj::now() + limite;
        while (!hecho() && Reloj::now() < fin) {
            pollfd p{_lectura, POLLIN, 0};
            const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(fin - Reloj::now());
            if (::poll(&p, 1, static_cast<int>(std::max<long>(1, resto.count()))) > 0 && !leer())
                break;
        }
        return hecho();
    }

    void anotar(const std::string& linea) {
        if (linea == choque::parado) {
            _parado = true;
        } else if (linea.rfind(choque::guardado, 0) == 0) {
            _ultimo = std::stol(linea.substr(choque::guardado.size() + 1));
            _lugar = "entreGuardados";
        } else if (std::find(choque::etapas.begin(), choque::etapas.end(), linea) != choque::etapas.end()) {
            _lugar = linea;
        } else {
            throw std::runtime_error("the helper announced \"" + linea + "\"");
        }
    }

    // Reads what is available; false at the end of the output.
    bool leer() {
        char bloque[4096];
        const ssize_t n = ::read(_lectura, bloque, sizeof bloque);
        if (n <= 0)
            return false;
        _pendiente.append(bloque, static_cast<size_t>(n));
        for (size_t fin; (fin = _pendiente.find('\n')) != std::string::npos; _pendiente.erase(0, fin + 1))
            anotar(_pendiente.substr(0, fin));
        return true;
    }

    pid_t _pid = -1;
    int _lectura = -1;
    std::string _pendiente;
    std::optional<long> _ultimo;
    std::string _lugar = "arranque";
    bool _parado = false;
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
    int apuntadas = 0;              // stopped at a stage on purpose
    int trasGuardarSinAnunciar = 0; // the file held one entry more than announced
    int conTemporalNuevo = 0;       // a new temporary file was left behind
    std::map<std::string, int> porLugar;

    int dentroDeUnGuardado() const {
        int n = 0;
        for (const auto etapa : choque::etapas) {
            const auto it = porLugar.find(std::string(etapa));
            n += it == porLugar.end() ? 0 : it->second;
        }
        return n;
    }
};

// Kills the helper and checks the file. "apuntada" is the stage the helper was told to stop after.
void comprobarRonda(Guardador& g, const QString& ruta, std::optional<std::size_t> apuntada, long& entradas,
                    int& temporales, Recuento& r) {
    const int estado = g.matar();
    if (!WIFSIGNALED(estado) || WTERMSIG(estado) != SIGKILL)
        throw std::runtime_error("the helper ended by itself with wait status " + std::to_string(estado));
    const long anunciadas = g.ultimoAnuncio().value_or(entradas);
    const long enArchivo = entradasEnElArchivo(ruta);
    if (enArchivo < entradas || (enArchivo != anunciadas && enArchivo != anunciadas + 1))
        throw std::runtime_error("the file holds " + std::to_string(enArchivo) + " entries; it held " +
                                 std::to_string(entradas) + " before and the helper announced " +
                                 std::to_string(anunciadas));
    if (apuntada) {
        const std::string etapa(choque::etapas[*apuntada]);
        if (g.lugar() != etapa)
            throw std::runtime_error("the helper stopped at \"" + g.lugar() + "\", not at \"" + etapa + "\"");
        const long esperadas = *apuntada >= choque::primeraTrasRenombrar ? anunciadas + 1 : anunciadas;
        if (enArchivo != esperadas)
            throw std::runtime_error("killed after \"" + etapa + "\" the file holds " + std::to_string(enArchivo) +
                                     " entries, not " + std::to_string(esperadas));
    }
    const int ahora = temporalesSobrantes(QFileInfo(ruta).path());
    ++r.muertes;
    r.apuntadas += apuntada ? 1 : 0;
    ++r.porLugar[g.lugar()];
    r.trasGuardarSinAnunciar += enArchivo == anunciadas + 1 ? 1 : 0;
    r.conTemporalNuevo += ahora > temporales ? 1 : 0;
    entradas = enArchivo;
    temporales = ahora;
}

std::string lugares(const Recuento& r) {
    std::string texto;
    for (const char* lugar :
         {"arranque", "temporal", "escrito", "sincronizado", "verificado", "renombrado", "carpeta", "entreGuardados"}) {
        const auto it = r.porLugar.find(lugar);
        texto += std::string(texto.empty() ? "" : ", ") + lugar + " " +
                 std::to_string(it == r.porLugar.end() ? 0 : it->second);
    }
    return texto;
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
            const unsigned tirada = azar() % 20;
            if (tirada >= 6) {
                // Seven kills in ten stop the helper right after a stage of its first, second or third save.
                const std::size_t etapa = azar() % choque::etapas.size();
                Guardador g(o.auxiliar, ruta, etapa, 1 + static_cast<int>(azar() % 3));
                if (!g.esperarParada(limiteDeAnuncio))
                    throw std::runtime_error("the helper did not stop at \"" + std::string(choque::etapas[etapa]) +
                                             "\" within 30 s");
                comprobarRonda(g, ruta, etapa, entradas, temporales, r);
                continue;
            }
            const auto lanzado = Reloj::now();
            Guardador g(o.auxiliar, ruta);
            // The rest land at a random moment: half in start-up and loading, half in the saving loop.
            if (arranque.count() > 0 && tirada < 3) {
                std::this_thread::sleep_for(std::chrono::microseconds(azar() % arranque.count()));
            } else {
                if (!g.esperarPrimerAnuncio(limiteDeAnuncio))
                    throw std::runtime_error("the helper saved nothing in 30 s");
                arranque = std::chrono::duration_cast<std::chrono::microseconds>(Reloj::now() - lanzado);
                std::this_thread::sleep_for(std::chrono::microseconds(azar() % 25'000));
            }
            comprobarRonda(g, ruta, std::nullopt, entradas, temporales, r);
        }
        if (r.muertes < o.muertes)
            throw std::runtime_error("the " + std::to_string(std::lround(o.segundos)) + " s limit came after " +
                                     std::to_string(r.muertes) + " of " + std::to_string(o.muertes) + " kills");
        // Whatever the last kill left behind must not stop the next start from loading and saving.
        Guardador ultimo(o.auxiliar, ruta);
        if (!ultimo.esperarPrimerAnuncio(limiteDeAnuncio))
            throw std::runtime_error("after the last kill the helper saved nothing in 30 s");
        comprobarRonda(ultimo, ruta, std::nullopt, entradas, temporales, r);
        if (2 * r.dentroDeUnGuardado() < r.muertes)
            throw std::runtime_error("only " + std::to_string(r.dentroDeUnGuardado()) + " of " +
                                     std::to_string(r.muertes) + " kills landed inside a save (" + lugares(r) + ")");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "choque: FAILED after %d kills (seed %u): %s\nfolder kept: %s\n", r.muertes, o.semilla,
                     textoDeError(e).toUtf8().constData(), plantilla);
        return 1;
    }
    QDir(carpeta).removeRecursively();
    const double segundos = std::chrono::duration<double>(Reloj::now() - inicio).count();
    std::printf("choque: %d kills in %.1f s (seed %u), every check held; %ld entries saved; %d aimed at a stage, "
                "%d inside a save; landed: %s; %d after a save it had not announced yet; %d left a new temporary "
                "file (%d stray temporary files left)\n",
                r.muertes, segundos, o.semilla, entradas, r.apuntadas, r.dentroDeUnGuardado(), lugares(r).c_str(),
                r.trasGuardarSinAnunciar, r.conTemporalNuevo, temporales);
    return 0;
}
