// The password report and the offline breach lookup.
//
// Report: the UI thread's part, salud::cuentasDe (copies of the 10,000 generated entries of the usual
// vault), and the worker's part, salud::calcular on them. Every generated password is distinct and
// random, so every one is scored: the worst case for zxcvbn. Each iteration of Informe also scores the
// same passwords with zxcvbn alone; "frente_a_zxcvbn" is our time divided by that limit's.
//
// Lookup: one hash in a sorted "HASH:VECES" file of 23 million lines (1.06 GB) that the benchmark
// writes once as $TMPDIR/norvalia-bench/filtraciones-1GB.txt (/tmp without TMPDIR) and keeps for later
// runs; half of the hashes looked up are in it. Warm: the whole file is in the page cache. Cold: before
// each lookup its pages are dropped (posix_fadvise), so every block comes from the disk. Each
// iteration also times the least any lookup must do, one 4 KiB pread at a random offset of the same
// file in the same state; "frente_a_un_bloque" is our time divided by that.
#include "basededatos.h"
#include "datos_bench.h"
#include "servicios/filtraciones.h"
#include "servicios/salud.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zxcvbn.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <random>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;

double segundosDesde(Reloj::time_point inicio) {
    return std::chrono::duration<double>(Reloj::now() - inicio).count();
}

constexpr int entradas = 10'000;

// The usual vault of generated entries, loaded once.
BaseDeDatos& boveda() {
    static QTemporaryDir carpeta;
    static std::unique_ptr<BaseDeDatos> bd = [] {
        auto cargada = datos_bench::bovedaCargada(carpeta.path(), entradas);
        return cargada;
    }();
    return *bd;
}

void Copias(benchmark::State& estado) {
    BaseDeDatos& bd = boveda();
    for (auto _ : estado) {
        std::vector<salud::Cuenta> cuentas = salud::cuentasDe(bd);
        benchmark::DoNotOptimize(cuentas.data());
    }
    estado.SetItemsProcessed(estado.iterations() * entradas);
}

void Informe(benchmark::State& estado) {
    const std::vector<salud::Cuenta> cuentas = salud::cuentasDe(boveda());
    std::vector<QByteArray> utf8;
    for (const salud::Cuenta& c : cuentas)
        utf8.push_back(c.clave.left(salud::caracteresEvaluados).toUtf8());
    double nuestro = 0;
    double limite = 0;
    for (auto _ : estado) {
        const auto t0 = Reloj::now();
        const salud::Informe informe = salud::calcular(cuentas);
        const double t = segundosDesde(t0);
        estado.SetIterationTime(t);
        nuestro += t;
        benchmark::DoNotOptimize(informe.hallazgos());

        const auto t1 = Reloj::now();
        double total = 0;
        for (const QByteArray& clave : utf8)
            total += ZxcvbnMatch(clave.constData(), nullptr, nullptr);
        limite += segundosDesde(t1);
        benchmark::DoNotOptimize(total);
    }
    estado.counters["frente_a_zxcvbn"] = nuestro / limite;
    estado.SetItemsProcessed(estado.iterations() * entradas);
}

// The breach file: line k holds a hash whose first 64 bits are k times an even step, so the lines are
// in order and a hash whose first 64 bits fall between two lines' is absent.
constexpr qint64 lineas = 23'000'000;
constexpr quint64 paso = ~quint64{0} / lineas;

quint64 mezclar(quint64 x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

QByteArray huella(qint64 k, bool presente) {
    char texto[48];
    std::snprintf(texto, sizeof texto, "%016llX%016llX%08X",
                  static_cast<unsigned long long>(static_cast<quint64>(k) * paso + (presente ? 0 : 1)),
                  static_cast<unsigned long long>(mezclar(static_cast<quint64>(k))),
                  static_cast<unsigned>(mezclar(~static_cast<quint64>(k)) >> 32));
    return QByteArray(texto, 40);
}

const QString& archivoDeFiltraciones() {
    static const QString ruta = [] {
        const QString carpeta = QDir::tempPath() + QStringLiteral("/norvalia-bench");
        const QString destino = carpeta + QStringLiteral("/filtraciones-1GB.txt");
        if (QFileInfo(destino).size() > 1'000'000'000)
            return destino;
        QDir().mkpath(carpeta);
        const QByteArray temporal = QFile::encodeName(destino + QStringLiteral(".tmp"));
        std::FILE* f = std::fopen(temporal.constData(), "wb");
        if (!f)
            throw std::runtime_error("no se pudo crear el archivo de filtraciones");
        std::vector<char> memoria(8 << 20);
        std::setvbuf(f, memoria.data(), _IOFBF, memoria.size());
        for (qint64 k = 0; k < lineas; ++k) {
            const QByteArray h = huella(k, true);
            std::fprintf(f, "%s:%u\r\n", h.constData(),
                         static_cast<unsigned>(mezclar(static_cast<quint64>(k)) % 1000 + 1));
        }
        if (std::fclose(f) != 0 || std::rename(temporal.constData(), QFile::encodeName(destino).constData()) != 0)
            throw std::runtime_error("no se pudo escribir el archivo de filtraciones");
        return destino;
    }();
    return ruta;
}

// The file's descriptor for the limit's reads and for dropping or loading its pages.
struct Descriptor {
    int fd;
    qint64 tamano;
    Descriptor() : fd(::open(QFile::encodeName(archivoDeFiltraciones()).constData(), O_RDONLY)) {
        if (fd < 0)
            throw std::runtime_error("no se pudo abrir el archivo de filtraciones");
        tamano = ::lseek(fd, 0, SEEK_END);
    }
    ~Descriptor() { ::close(fd); }
    void soltarPaginas() const { ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }
    // Reads the whole file once, so that all of it is in the page cache.
    void cargarPaginas() const {
        std::vector<char> bloque(1 << 20);
        off_t desde = 0;
        ssize_t leidos = 0;
        while ((leidos = ::pread(fd, bloque.data(), bloque.size(), desde)) > 0)
            desde += leidos;
    }
};

void Busqueda(benchmark::State& estado) {
    const bool fria = estado.range(0) != 0;
    const Descriptor descriptor;
    ListaDeFiltraciones lista(archivoDeFiltraciones());
    if (!fria)
        descriptor.cargarPaginas();
    std::mt19937_64 azar(42);
    std::vector<char> bloque(4096);
    double nuestro = 0;
    double limite = 0;
    qint64 halladas = 0;
    for (auto _ : estado) {
        const auto k = static_cast<qint64>(azar() % lineas);
        const bool presente = (azar() & 1) != 0;
        const QByteArray buscada = huella(k, presente);
        if (fria)
            descriptor.soltarPaginas();
        const auto t0 = Reloj::now();
        const qint64 veces = lista.vecesDeHuella(buscada);
        const double t = segundosDesde(t0);
        estado.SetIterationTime(t);
        nuestro += t;
        if ((veces > 0) != presente)
            throw std::runtime_error("búsqueda equivocada");
        halladas += veces > 0;

        if (fria)
            descriptor.soltarPaginas();
        const auto desde = static_cast<off_t>(azar() % static_cast<quint64>(descriptor.tamano - 4096));
        const auto t1 = Reloj::now();
        benchmark::DoNotOptimize(::pread(descriptor.fd, bloque.data(), bloque.size(), desde));
        limite += segundosDesde(t1);
    }
    estado.counters["frente_a_un_bloque"] = nuestro / limite;
    estado.counters["halladas"] = static_cast<double>(halladas);
    estado.counters["GB"] = static_cast<double>(descriptor.tamano) / 1e9;
}

} // namespace

BENCHMARK(Copias)->Unit(benchmark::kMillisecond);
BENCHMARK(Informe)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(Busqueda)->ArgName("fria")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

BENCHMARK_MAIN();
