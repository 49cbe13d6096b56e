// Crash-safety test. Starts the helper "guardador", which repeats one operation of the app's state on a
// vault (adds and saves an entry, changes the master password back and forth, or switches between the
// compatible and the reinforced format), kills it with SIGKILL, and checks what the kill left. Each
// round is one of a table of cases: an operation and the vault's format (the driver converts the vault
// between rounds when the case needs the other one), a reinforced save also on a file system without
// hard links, where a backup is copied instead of linked, and with the backup folder topped up to the
// count kept, so that the save prunes one. Most kills are aimed: the helper stops right after a given
// stage (see etapas.h) and waits to be killed; the first ones go through every stage of every case once.
// The rest land at random moments, during start-up or while the helper works.
//
// After every kill the vault must open, under one of the two passwords, to a complete document (n
// entries titled 0 .. n-1) whose state (entries, format, password) is the one after the operations the
// helper announced, or after one more; for an aimed kill, exactly the old one before the vault's file
// was renamed and the new one from the rename on. Every backup must be a regular owner-only file of
// this user in the reinforced format that one of the passwords opens to a complete document of no more
// entries than the vault, and there may be at most one backup more than before, or than the count kept,
// since a save killed between its backup and the pruning leaves one for the next save; nothing else may
// lie in the data folder or the backup folder but the files the app keeps there and owner-only
// temporary files. The next helper starts on whatever the kill left behind, so a stray file that broke
// loading or saving would fail the following round. At the end it reports where the kills landed, by
// case and stage.
//
// Usage: prueba_choque --auxiliar RUTA [--muertes N] [--segundos S] [--semilla X]
// Fails when S seconds pass before N kills, or when fewer than half of the kills landed inside an
// operation. Exit status 0 when every check held.
#include "base/fallo.h"
#include "base/memoria.h"
#include "basededatos.h"
#include "copias.h"
#include "etapas.h"
#include "servicios/cifrado.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::array<QString, 2> claves{QStringLiteral("  clave de choque ñ "), QStringLiteral("otra clave € de choque")};
const QString iconos = QStringLiteral("/tmp/icn");
const QString nombreDeBase = QStringLiteral("principal.nrvbd");
const QRegularExpression nombreDeCopia(QStringLiteral("^principal-\\d{8}-\\d{6}\\.nrvbd$"));
const QRegularExpression temporalDeCopia(QStringLiteral("^\\.principal-\\d{8}-\\d{6}\\.nrvbd\\.tmp-[A-Za-z0-9]{6}$"));
const QRegularExpression
    temporalDeDatos(QStringLiteral("^\\.(principal\\.nrvbd|norvalia\\.nrvcf)\\.tmp-[A-Za-z0-9]{6}$"));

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

// What a check finds in the vault and an operation changes.
struct Estado {
    long entradas = 0;
    bool reforzado = false;
    int clave = 0; // which of "claves" opens it

    bool operator==(const Estado&) const = default;
};

std::string describir(const Estado& e) {
    return std::to_string(e.entradas) + " entries, " + (e.reforzado ? "reinforced" : "compatible") + ", password " +
           std::to_string(e.clave);
}

// The state after "veces" operations "operacion" from "inicio".
Estado tras(Estado inicio, std::string_view operacion, long veces) {
    if (operacion == "cambiar-clave")
        inicio.clave ^= static_cast<int>(veces % 2);
    else if (operacion == "convertir")
        inicio.reforzado = inicio.reforzado != (veces % 2 == 1);
    else
        inicio.entradas += veces;
    return inicio;
}

// A kind of round: the operation the helper repeats, the vault's format when it starts, whether its
// first operation keeps a backup, and the stages an aimed kill may stop after, each reached soon.
struct Caso {
    std::string nombre;
    std::string_view operacion;
    bool reforzado;
    bool conCopia;
    std::vector<std::string_view> etapas;
};

std::vector<Caso> casos() {
    const std::vector<std::string_view> archivo(choque::etapasDelArchivo.begin(), choque::etapasDelArchivo.end());
    const auto unir = [](std::vector<std::string_view> a, const std::vector<std::string_view>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<std::string_view> copia(choque::etapasDeLaCopia.begin(), choque::etapasDeLaCopia.end());
    copia.push_back(choque::podada);
    return {
        {"guardar compatible", "guardar", false, false, archivo},
        {"guardar reforzado", "guardar", true, true, unir({choque::enlazada, choque::podada}, archivo)},
        {"guardar reforzado sin enlaces", "guardar-sin-enlaces", true, true, unir(copia, archivo)},
        {"cambiar clave compatible", "cambiar-clave", false, false, archivo},
        {"cambiar clave reforzado", "cambiar-clave", true, true,
         unir(unir({choque::enlazada, choque::podada}, archivo), {choque::borrada})},
        {"a reforzado", "convertir", false, false, archivo},
        {"a compatible", "convertir", true, true, unir({choque::enlazada, choque::podada}, archivo)},
    };
}

// The name under which kills during an operation of "caso" are counted, when the vault was "estado"
// as it began: a conversion by its direction.
std::string nombreDeOperacion(const Caso& caso, const Estado& estado) {
    if (caso.operacion != "convertir")
        return caso.nombre;
    return estado.reforzado ? "a compatible" : "a reforzado";
}

// One running helper, its standard output read through a pipe.
class Guardador {
public:
    // Without a stage the helper works until killed; with one it stops the "vez"-th time it reaches it.
    Guardador(const std::string& auxiliar, const QString& carpeta, std::string_view operacion, const Estado& estado,
              std::optional<std::string_view> etapa = std::nullopt, int vez = 1) {
        std::vector<std::string> argumentos{auxiliar, QFile::encodeName(carpeta).toStdString(), std::string(operacion),
                                            claves[static_cast<std::size_t>(estado.clave)].toStdString(),
                                            claves[static_cast<std::size_t>(1 - estado.clave)].toStdString()};
        if (etapa) {
            argumentos.emplace_back(*etapa);
            argumentos.push_back(std::to_string(vez));
        }
        std::vector<char*> argv;
        for (std::string& a : argumentos)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int tubo[2];
        if (::pipe(tubo) != 0)
            throw std::runtime_error("pipe");
        _pid = ::fork();
        if (_pid < 0)
            throw std::runtime_error("fork");
        if (_pid == 0) {
            ::dup2(tubo[1], STDOUT_FILENO);
            ::close(tubo[0]);
            ::close(tubo[1]);
            ::execv(argv[0], argv.data());
            std::perror("execv");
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

    // Waits up to "limite" for the first operation to end.
    bool esperarPrimerAnuncio(std::chrono::milliseconds limite) {
        return esperar(limite, [&] { return _hechas > 0; });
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

    // The operations that ended, as announced.
    long hechas() const { return _hechas; }
    // Where the helper was when it died: "arranque" before any stage or operation, a stage, or
    // "entreOperaciones" after an operation ended and before the next one touched a file.
    const std::string& lugar() const { return _lugar; }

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
        } else if (linea.rfind(choque::hecho, 0) == 0) {
            _hechas = std::stol(linea.substr(choque::hecho.size() + 1));
            _lugar = "entreOperaciones";
        } else if (choque::esEtapa(linea)) {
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
    long _hechas = 0;
    std::string _lugar = "arranque";
    bool _parado = false;
};

// The entries of the database file at "ruta" opened under claves[clave]; throws when it does not open
// or an entry is out of place.
long entradasBajo(const QString& ruta, int clave) {
    claveMaestra() = claves[static_cast<std::size_t>(clave)];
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

// The state of the database file at "ruta"; throws when neither password opens it to a complete document.
Estado leerBase(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + ruta.toStdString());
    Estado estado;
    estado.reforzado = reforzado::esReforzado(archivo.read(8));
    std::string fallos;
    for (estado.clave = 0; estado.clave < 2; ++estado.clave) {
        try {
            estado.entradas = entradasBajo(ruta, estado.clave);
            return estado;
        } catch (const std::exception& e) {
            fallos += " [password " + std::to_string(estado.clave) + ": " + textoDeError(e).toStdString() + "]";
        }
    }
    throw std::runtime_error(QFileInfo(ruta).fileName().toStdString() + " does not open:" + fallos);
}

// The permission bits of the file "ruta" itself, a link not followed, or nothing when it is no regular
// file of this user.
std::optional<unsigned> permisosDeArchivoPropio(const QString& ruta) {
    struct stat info {};
    if (::lstat(QFile::encodeName(ruta).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid())
        return std::nullopt;
    return info.st_mode & 07777;
}

// What the checks of the backup folder keep: the backups checked already, by name, with the inode and
// size they had (a backup never changes), and how many there were at the last check.
struct CopiasVistas {
    std::map<QString, std::pair<ino_t, off_t>> comprobadas;
    int cuantas = 0;
};

// Checks the backup folder of the vault "ruta", whose state is "boveda" (see the top of the file). A
// save killed between its backup and the pruning leaves one backup more, which the next save prunes:
// there may be one more than at the last check, or than the count kept. Returns the temporary files of
// a copy left there.
int comprobarCopias(const QString& ruta, const Estado& boveda, CopiasVistas& vistas) {
    const QString carpeta = copias::carpeta(ruta);
    struct stat info {};
    if (::lstat(QFile::encodeName(carpeta).constData(), &info) != 0)
        return 0;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0)
        throw std::runtime_error("the backup folder is not an owner-only folder of this user");
    int copiasHay = 0;
    int temporales = 0;
    for (const QFileInfo& f : QDir(carpeta).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString nombre = f.fileName();
        const std::optional<unsigned> permisos = permisosDeArchivoPropio(f.filePath());
        if (temporalDeCopia.match(nombre).hasMatch() && permisos && (*permisos & 0077) == 0) {
            ++temporales;
            continue;
        }
        if (!nombreDeCopia.match(nombre).hasMatch() || permisos != 0600u)
            throw std::runtime_error("unexpected file in the backup folder: " + nombre.toStdString());
        ++copiasHay;
        ::lstat(QFile::encodeName(f.filePath()).constData(), &info);
        const std::pair<ino_t, off_t> identidad{info.st_ino, info.st_size};
        if (vistas.comprobadas.count(nombre) != 0 && vistas.comprobadas[nombre] == identidad)
            continue;
        const Estado copia = leerBase(f.filePath());
        if (!copia.reforzado || copia.entradas > boveda.entradas)
            throw std::runtime_error("the backup " + nombre.toStdString() + " holds " + describir(copia) +
                                     "; the vault holds " + describir(boveda));
        vistas.comprobadas[nombre] = identidad;
    }
    if (copiasHay > std::max(vistas.cuantas, copias::conservadas) + 1)
        throw std::runtime_error(std::to_string(copiasHay) + " backups are kept; there were " +
                                 std::to_string(vistas.cuantas));
    vistas.cuantas = copiasHay;
    return temporales;
}

// The temporary files left in the data folder and its backup folder; throws on any file that does not
// belong there or on a temporary file that others may read.
int comprobarCarpeta(const QString& ruta, const Estado& boveda, CopiasVistas& vistas) {
    int temporales = 0;
    for (const QFileInfo& f :
         QDir(QFileInfo(ruta).path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString nombre = f.fileName();
        if (nombre == nombreDeBase || nombre == QStringLiteral("norvalia.nrvcf") ||
            nombre == QStringLiteral(".norvalia.bloqueo") || nombre == QStringLiteral("copias"))
            continue;
        const std::optional<unsigned> permisos = permisosDeArchivoPropio(f.filePath());
        if (!temporalDeDatos.match(nombre).hasMatch() || !permisos || (*permisos & 0077) != 0)
            throw std::runtime_error("unexpected file: " + nombre.toStdString());
        ++temporales;
    }
    return temporales + comprobarCopias(ruta, boveda, vistas);
}

// A key for "clave" with a new salt and the quickest parameters.
std::unique_ptr<reforzado::Clave> claveNueva(int clave) {
    QByteArray utf8 = cifrado::bytesDeClave(claves[static_cast<std::size_t>(clave)]);
    auto nueva = std::make_unique<reforzado::Clave>(utf8, reforzado::derivacionNueva(choque::parametrosRapidos));
    memoria::borrar(utf8);
    return nueva;
}

// Saves the vault "ruta", now "estado", in the other format, as the app's conversion does (a reinforced
// file it replaces is kept as a backup). Returns the new state.
Estado convertir(const QString& ruta, Estado estado) {
    claveMaestra() = claves[static_cast<std::size_t>(estado.clave)];
    BaseDeDatos bd(ruta);
    bd.inicializar(iconos);
    bd.cambiarClave(estado.reforzado ? nullptr : claveNueva(estado.clave));
    claveMaestra() = claves[static_cast<std::size_t>(estado.clave)];
    bd.guardarEnDisco();
    estado.reforzado = !estado.reforzado;
    return estado;
}

// Tops the backups of the vault "ruta", now "estado", up to "cuantas" with reinforced copies of its
// document under its password, named by times before any real backup's ("sembradas" counts the names
// used so far).
void sembrarCopias(const QString& ruta, const Estado& estado, int cuantas, int& sembradas) {
    const int faltan = cuantas - static_cast<int>(copias::listar(*SistemaDeArchivos::real(), ruta).size());
    if (faltan <= 0)
        return;
    claveMaestra() = claves[static_cast<std::size_t>(estado.clave)];
    BaseDeDatos bd(ruta);
    bd.inicializar(iconos);
    QByteArray claro = bd.serializar();
    const QByteArray cifrados = reforzado::cifrar(*claveNueva(estado.clave), claro);
    memoria::borrar(claro);
    QDir().mkpath(copias::carpeta(ruta));
    QFile::setPermissions(copias::carpeta(ruta), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDateTime base(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < faltan; ++i) {
        QFile copia(copias::carpeta(ruta) + QStringLiteral("/principal-") +
                    base.addSecs(sembradas++).toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".nrvbd"));
        if (!copia.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            !copia.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || copia.write(cifrados) != cifrados.size())
            throw std::runtime_error("cannot write " + copia.fileName().toStdString());
    }
}

struct Recuento {
    int muertes = 0;
    int apuntadas = 0;             // stopped at a stage on purpose
    int trasOperarSinAnunciar = 0; // the vault held the outcome of an operation not announced yet
    int conTemporalNuevo = 0;      // a new temporary file was left behind
    std::map<std::string, std::map<std::string, int>> porOperacion; // by operation, then where it landed

    int dentroDeUnaOperacion() const {
        int n = 0;
        for (const auto& [operacion, lugares] : porOperacion)
            for (const auto& [lugar, cuantas] : lugares)
                n += choque::esEtapa(lugar) ? cuantas : 0;
        return n;
    }
};

// What a round works on and what it has found so far.
struct Ronda {
    QString ruta;
    Estado estado;
    int temporales = 0;
    CopiasVistas vistas;
    Recuento recuento;
};

// Kills the helper of a round of "caso" that started on "inicio" and checks what it left. "apuntada" is
// the stage the helper was told to stop after.
void comprobarRonda(Guardador& g, const Caso& caso, const Estado& inicio, std::optional<std::string_view> apuntada,
                    Ronda& ronda) {
    const int espera = g.matar();
    if (!WIFSIGNALED(espera) || WTERMSIG(espera) != SIGKILL)
        throw std::runtime_error("the helper ended by itself with wait status " + std::to_string(espera));
    const Estado anunciado = tras(inicio, caso.operacion, g.hechas());
    const Estado siguiente = tras(inicio, caso.operacion, g.hechas() + 1);
    const std::string operacion = nombreDeOperacion(caso, anunciado);
    const Estado hallado = leerBase(ronda.ruta);
    if (hallado != anunciado && hallado != siguiente)
        throw std::runtime_error(operacion + ": the vault holds " + describir(hallado) + "; after the " +
                                 std::to_string(g.hechas()) + " operations announced it held " + describir(anunciado));
    if (apuntada) {
        if (g.lugar() != *apuntada)
            throw std::runtime_error(operacion + ": the helper stopped at \"" + g.lugar() + "\", not at \"" +
                                     std::string(*apuntada) + "\"");
        const Estado esperado = choque::trasRenombrar(*apuntada) ? siguiente : anunciado;
        if (hallado != esperado)
            throw std::runtime_error(operacion + ": killed after \"" + std::string(*apuntada) + "\" the vault holds " +
                                     describir(hallado) + ", not " + describir(esperado));
    }
    const int ahora = comprobarCarpeta(ronda.ruta, hallado, ronda.vistas);
    Recuento& r = ronda.recuento;
    ++r.muertes;
    r.apuntadas += apuntada ? 1 : 0;
    ++r.porOperacion[operacion][g.lugar()];
    r.trasOperarSinAnunciar += hallado == siguiente && hallado != anunciado ? 1 : 0;
    r.conTemporalNuevo += ahora > ronda.temporales ? 1 : 0;
    ronda.estado = hallado;
    ronda.temporales = ahora;
}

std::string lugares(const Recuento& r) {
    std::string texto;
    for (const auto& [operacion, porLugar] : r.porOperacion) {
        texto += "\n  " + operacion + ":";
        std::string separador = " ";
        for (const auto& [lugar, cuantas] : porLugar) {
            texto += separador + lugar + " " + std::to_string(cuantas);
            separador = ", ";
        }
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
    const QString datos = carpeta + QStringLiteral("/datos");
    const auto inicio = Reloj::now();
    const auto plazo = inicio + std::chrono::duration<double>(o.segundos);
    const auto limiteDeAnuncio = std::chrono::milliseconds(30'000);
    std::mt19937 azar(o.semilla);
    const std::vector<Caso> tabla = casos();
    // First every stage of every case once, in a random order.
    std::vector<std::pair<std::size_t, std::string_view>> barrido;
    for (std::size_t c = 0; c < tabla.size(); ++c)
        for (const std::string_view etapa : tabla[c].etapas)
            barrido.emplace_back(c, etapa);
    std::shuffle(barrido.begin(), barrido.end(), azar);
    Ronda ronda;
    ronda.ruta = datos + QLatin1Char('/') + nombreDeBase;
    Recuento& r = ronda.recuento;
    int sembradas = 0;
    std::chrono::microseconds arranque{0};
    try {
        claveMaestra() = claves[0];
        BaseDeDatos(ronda.ruta).guardarEnDisco();
        while (r.muertes < o.muertes && Reloj::now() < plazo) {
            const std::size_t numero = static_cast<std::size_t>(r.muertes);
            const bool barriendo = numero < barrido.size();
            // Seven kills in ten are aimed; the rest land at random moments.
            const unsigned tirada = azar() % 20;
            const Caso& caso = tabla[barriendo ? barrido[numero].first : azar() % tabla.size()];
            std::optional<std::string_view> etapa;
            int vez = 1;
            if (barriendo) {
                etapa = barrido[numero].second;
            } else if (tirada >= 6) {
                etapa = caso.etapas[azar() % caso.etapas.size()];
                // The file's stages come in every operation. A backup is made once a second, and a
                // password change removes the others: only the first time of a backup's stage comes soon.
                if (std::find(choque::etapasDelArchivo.begin(), choque::etapasDelArchivo.end(), *etapa) !=
                    choque::etapasDelArchivo.end())
                    vez = 1 + static_cast<int>(azar() % 3);
            }
            if (ronda.estado.reforzado != caso.reforzado)
                ronda.estado = convertir(ronda.ruta, ronda.estado);
            // Half the rounds that keep a backup start with the backups at the count kept. A round aimed at
            // the pruning starts with one more, as a save killed before its pruning leaves them: its first
            // save prunes even when a backup of the same second is there already and none is made.
            if (etapa == choque::podada)
                sembrarCopias(ronda.ruta, ronda.estado, copias::conservadas + 1, sembradas);
            else if (caso.conCopia && azar() % 2 == 0)
                sembrarCopias(ronda.ruta, ronda.estado, copias::conservadas, sembradas);
            ronda.temporales = comprobarCarpeta(ronda.ruta, ronda.estado, ronda.vistas);
            const Estado antes = ronda.estado;
            if (etapa) {
                Guardador g(o.auxiliar, datos, caso.operacion, antes, etapa, vez);
                if (!g.esperarParada(limiteDeAnuncio))
                    throw std::runtime_error(caso.nombre + ": the helper did not stop at \"" + std::string(*etapa) +
                                             "\" within 30 s");
                comprobarRonda(g, caso, antes, etapa, ronda);
                continue;
            }
            const auto lanzado = Reloj::now();
            Guardador g(o.auxiliar, datos, caso.operacion, antes);
            // The rest land at a random moment: half in start-up and loading, half while it works.
            if (arranque.count() > 0 && tirada < 3) {
                std::this_thread::sleep_for(std::chrono::microseconds(azar() % arranque.count()));
            } else {
                if (!g.esperarPrimerAnuncio(limiteDeAnuncio))
                    throw std::runtime_error(caso.nombre + ": the helper ended no operation in 30 s");
                arranque = std::chrono::duration_cast<std::chrono::microseconds>(Reloj::now() - lanzado);
                std::this_thread::sleep_for(std::chrono::microseconds(azar() % 25'000));
            }
            comprobarRonda(g, caso, antes, std::nullopt, ronda);
        }
        if (r.muertes < o.muertes)
            throw std::runtime_error("the " + std::to_string(std::lround(o.segundos)) + " s limit came after " +
                                     std::to_string(r.muertes) + " of " + std::to_string(o.muertes) + " kills");
        // Whatever the last kill left behind must not stop the next start from loading and saving.
        const Caso& guardar = tabla[ronda.estado.reforzado ? 1 : 0];
        const Estado antes = ronda.estado;
        Guardador ultimo(o.auxiliar, datos, guardar.operacion, antes);
        if (!ultimo.esperarPrimerAnuncio(limiteDeAnuncio))
            throw std::runtime_error("after the last kill the helper saved nothing in 30 s");
        comprobarRonda(ultimo, guardar, antes, std::nullopt, ronda);
        if (2 * r.dentroDeUnaOperacion() < r.muertes)
            throw std::runtime_error("only " + std::to_string(r.dentroDeUnaOperacion()) + " of " +
                                     std::to_string(r.muertes) + " kills landed inside an operation:" + lugares(r));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "choque: FAILED after %d kills (seed %u): %s\nfolder kept: %s\n", r.muertes, o.semilla,
                     textoDeError(e).toUtf8().constData(), plantilla);
        return 1;
    }
    QDir(carpeta).removeRecursively();
    const double segundos = std::chrono::duration<double>(Reloj::now() - inicio).count();
    std::printf("choque: %d kills in %.1f s (seed %u), every check held; the vault ends with %s; %d aimed at a "
                "stage, %d inside an operation; %d after an operation it had not announced yet; %d left a new "
                "temporary file (%d stray temporary files left); landed, by operation:%s\n",
                r.muertes, segundos, o.semilla, describir(ronda.estado).c_str(), r.apuntadas, r.dentroDeUnaOperacion(),
                r.trasOperarSinAnunciar, r.conTemporalNuevo, ronda.temporales, lugares(r).c_str());
    return 0;
}
