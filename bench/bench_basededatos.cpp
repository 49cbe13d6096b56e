// The encrypted store at 100 to 100,000 realistic entries: unlocking a fresh document, saving one
// new entry, and the three stages of a save on their own; the same unlock and save of a reinforced
// vault of 10,000 entries beside them, and the reinforced key's derivation alone. Files live in a temporary folder on
// the disk that holds /tmp; reads come from the page cache, writes are synced.
//
// The limits beside them: an unlock against reading, decrypting and parsing the same file with
// simdjson's DOM parser alone; the serialise step against Boost.JSON's serialize of the same document
// already held as a tree. After the runs the program prints the goals as ratios measured in this
// same run.
#include "base/archivo.h"
#include "base/memoria.h"
#include "basededatos.h"
#include "datos_bench.h"
#include "lector_de_elementos.h"
#include "servicios/cifrado.h"
#include "servicios/cifrado_reforzado.h"

#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <malloc.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString clave = QStringLiteral("una contraseña maestra de prueba");
const QString iconos = QStringLiteral("/tmp/icn");

using Reloj = std::chrono::steady_clock;

double segundosDesde(Reloj::time_point inicio) {
    return std::chrono::duration<double>(Reloj::now() - inicio).count();
}

// The reinforced vaults' key, with the smallest parameters: its derivation stays out of the timed
// unlock, and the parameters change nothing else. ClaveDerivada times the real ones.
const reforzado::Derivacion derivacionDeBench = reforzado::derivacionNueva({1, reforzado::memoriaMinimaKiB});

std::unique_ptr<reforzado::Clave> claveReforzada() {
    QByteArray utf8 = cifrado::bytesDeClave(clave);
    auto resultado = std::make_unique<reforzado::Clave>(utf8, derivacionDeBench);
    memoria::borrar(utf8);
    return resultado;
}

// A database file of "cantidad" generated entries, compatible or reinforced, written once per size and
// kept for the run.
struct Almacen {
    QTemporaryDir carpeta;
    QString ruta;
    QByteArray claro;
    bool reforzada;
    QByteArray datosCifrados;
    std::unique_ptr<BaseDeDatos> cargada;

    Almacen(int cantidad, bool reforzada)
        : ruta(carpeta.path() + QStringLiteral("/datos/principal.nrvbd")), claro(datos_bench::documento(cantidad)),
          reforzada(reforzada),
          datosCifrados(reforzada ? reforzado::cifrar(*claveReforzada(), claro) : cifrado::cifrarBytes(clave, claro)) {
        archivo::crearCarpetasPadre(*SistemaDeArchivos::real(), ruta);
        restaurar();
    }

    // Loads the file into a new document: the unlock with its key already derived ("clave", null for a
    // compatible vault).
    std::unique_ptr<BaseDeDatos> abrir(std::unique_ptr<reforzado::Clave> clave) const {
        auto bd = std::make_unique<BaseDeDatos>(ruta);
        bd->inicializar(iconos, bd->leerArchivo(), std::move(clave));
        return bd;
    }

    // Puts the original file back and loads it into "cargada".
    void restaurar() {
        archivo::escribirAtomico(*SistemaDeArchivos::real(), ruta, datosCifrados, archivo::Modo::reemplazar);
        cargada = abrir(reforzada ? claveReforzada() : nullptr);
    }
};

Almacen& almacen(int cantidad, bool reforzada = false) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Almacen>> almacenes;
    auto& a = almacenes[{cantidad, reforzada}];
    if (!a)
        a = std::make_unique<Almacen>(cantidad, reforzada);
    return *a;
}

// Resident memory from /proc/self/status, in KiB.
double kib(const char* campo) {
    std::ifstream estado("/proc/self/status");
    std::string linea;
    const std::string prefijo = std::string(campo) + ':';
    while (std::getline(estado, linea)) {
        if (linea.rfind(prefijo, 0) == 0)
            return std::stod(linea.substr(prefijo.size()));
    }
    throw std::runtime_error(prefijo + " missing from /proc/self/status");
}

// The minor page faults of this process so far: memory touched for the first time.
long fallosDePagina() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_minflt;
}

// Runs "accion" once and notes how far resident memory rose above where it started (peak) and
// where it ended (kept), in MiB. Free heap is returned to the system first and the kernel's
// high-water mark reset, so the peak belongs to "accion" alone.
template <class Accion> void anotarMemoria(benchmark::State& estado, Accion&& accion) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double antes = kib("VmRSS");
    accion();
    estado.counters["pico_MiB"] = (kib("VmHWM") - antes) / 1024;
    estado.counters["retenida_MiB"] = (kib("VmRSS") - antes) / 1024;
}

// Decrypts "datos" in place with EVP AES-256-CTR under the benchmark's password and returns the
// plaintext's length, padding removed.
std::size_t descifrarEnSuSitio(char* datos, std::size_t tamano) {
    const cifrado::ClaveYVector kv = cifrado::claveYVector(clave);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    auto* p = reinterpret_cast<unsigned char*>(datos);
    int n = 0;
    if (!ctx ||
        EVP_DecryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr,
                           reinterpret_cast<const unsigned char*>(kv.clave.constData()),
                           reinterpret_cast<const unsigned char*>(kv.vector.constData())) != 1 ||
        EVP_DecryptUpdate(ctx, p, &n, p, static_cast<int>(tamano)) != 1)
        throw std::runtime_error("EVP AES-256-CTR");
    EVP_CIPHER_CTX_free(ctx);
    return tamano - static_cast<unsigned char>(datos[tamano - 1]);
}

// The limit for unlocking: read the file, decrypt it with EVP and parse it with simdjson's DOM
// parser, building nothing else. The parser is reused, as simdjson intends.
std::size_t leerConSimdjson(const QString& ruta, simdjson::dom::parser& analizador) {
    std::ifstream f(QFile::encodeName(ruta).toStdString(), std::ios::binary | std::ios::ate);
    const auto tamano = static_cast<std::size_t>(f.tellg());
    f.seekg(0);
    simdjson::padded_string datos(tamano);
    f.read(datos.data(), static_cast<std::streamsize>(tamano));
    const std::size_t claro = descifrarEnSuSitio(datos.data(), tamano);
    simdjson::dom::element documento;
    if (analizador.parse(datos.data(), claro, false).get(documento) != simdjson::SUCCESS)
        throw std::runtime_error("simdjson");
    return documento["elementos"].get_array().size();
}

// Unlock: a fresh document reads, decrypts and parses the file into its elements. Each iteration
// also runs the simdjson limit; "frente_a_simdjson" is our time divided by the limit's, and
// "fallos_de_pagina" the page faults of one unlock (memory met for the first time).
void Desbloquear(benchmark::State& estado) {
    Almacen& a = almacen(static_cast<int>(estado.range(0)));
    {
        LectorDeElementos lector(iconos);
        if (!lector.leer({a.claro.constData(), static_cast<std::size_t>(a.claro.size())}) || !lector.terminar()) {
            estado.SkipWithError("the load's fast path does not take the generated document");
            return;
        }
    }
    simdjson::dom::parser analizador;
    double nuestro = 0;
    double limite = 0;
    long fallos = 0;
    for (auto _ : estado) {
        auto bd = std::make_unique<BaseDeDatos>(a.ruta);
        const long antes = fallosDePagina();
        const auto t0 = Reloj::now();
        bd->inicializar(iconos);
        const double t = segundosDesde(t0);
        fallos += fallosDePagina() - antes;
        estado.SetIterationTime(t);
        nuestro += t;
        bd.reset();

        const auto t1 = Reloj::now();
        const std::size_t elementos = leerConSimdjson(a.ruta, analizador);
        limite += segundosDesde(t1);
        benchmark::DoNotOptimize(elementos);
    }
    estado.counters["frente_a_simdjson"] = nuestro / limite;
    estado.counters["fallos_de_pagina"] = static_cast<double>(fallos) / static_cast<double>(estado.iterations());
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
    std::unique_ptr<BaseDeDatos> bd;
    anotarMemoria(estado, [&] {
        bd = std::make_unique<BaseDeDatos>(a.ruta);
        bd->inicializar(iconos);
    });
    estado.counters["pico_frente_a_json"] = estado.counters["pico_MiB"].value * 1024 * 1024 / a.claro.size();
}

// The same unlock of a reinforced vault, its key derived beforehand: reading, checking the header,
// decrypting with authentication and parsing. Each iteration also unlocks the compatible vault of the
// same entries, so that both see the same load on the machine; "frente_a_compatible" is the reinforced
// time divided by the compatible one.
void DesbloquearReforzada(benchmark::State& estado) {
    const int cantidad = static_cast<int>(estado.range(0));
    const Almacen& reforzada = almacen(cantidad, true);
    const Almacen& compatible = almacen(cantidad);
    double nuestro = 0;
    double referencia = 0;
    for (auto _ : estado) {
        auto k = claveReforzada();
        const auto t0 = Reloj::now();
        benchmark::DoNotOptimize(reforzada.abrir(std::move(k)));
        const double t = segundosDesde(t0);
        estado.SetIterationTime(t);
        nuestro += t;
        const auto t1 = Reloj::now();
        benchmark::DoNotOptimize(compatible.abrir(nullptr));
        referencia += segundosDesde(t1);
    }
    estado.counters["frente_a_compatible"] = nuestro / referencia;
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
}

// The reinforced key's derivation alone, with the parameters of every new key (t = 3, 64 MiB).
void ClaveDerivada(benchmark::State& estado) {
    const reforzado::Derivacion derivacion = reforzado::derivacionNueva();
    QByteArray utf8 = cifrado::bytesDeClave(clave);
    for (auto _ : estado)
        benchmark::DoNotOptimize(reforzado::Clave(utf8, derivacion));
    memoria::borrar(utf8);
}

// Save: guardarEntrada of one new entry on a loaded document. The document is put back to its
// original size whenever the added entries would change it by more than 1%.
void Guardar(benchmark::State& estado) {
    const int cantidad = static_cast<int>(estado.range(0));
    Almacen& a = almacen(cantidad);
    int siguiente = cantidad;
    for (auto _ : estado) {
        auto e = datos_bench::entrada(siguiente++, iconos);
        const auto t0 = Reloj::now();
        a.cargada->guardarEntrada(iconos, std::move(e));
        estado.SetIterationTime(segundosDesde(t0));
        if (siguiente - cantidad > std::max(1, cantidad / 100)) {
            a.restaurar();
            siguiente = cantidad;
        }
    }
    anotarMemoria(estado, [&] { a.cargada->guardarEntrada(iconos, datos_bench::entrada(siguiente, iconos)); });
    estado.counters["pico_frente_a_json"] = estado.counters["pico_MiB"].value * 1024 * 1024 / a.claro.size();
    a.restaurar();
}

// The same save on a reinforced vault, its backup included, beside one on the compatible vault of the
// same entries in each iteration; "frente_a_compatible" is the reinforced time divided by the
// compatible one. Backups are named by the second: a save within the same second as the one before
// makes none, and only lists the folder.
void GuardarReforzada(benchmark::State& estado) {
    const int cantidad = static_cast<int>(estado.range(0));
    Almacen& reforzada = almacen(cantidad, true);
    Almacen& compatible = almacen(cantidad);
    int siguiente = cantidad;
    double nuestro = 0;
    double referencia = 0;
    for (auto _ : estado) {
        const auto t0 = Reloj::now();
        reforzada.cargada->guardarEntrada(iconos, datos_bench::entrada(siguiente, iconos));
        const double t = segundosDesde(t0);
        estado.SetIterationTime(t);
        nuestro += t;
        const auto t1 = Reloj::now();
        compatible.cargada->guardarEntrada(iconos, datos_bench::entrada(siguiente, iconos));
        referencia += segundosDesde(t1);
        if (++siguiente - cantidad > std::max(1, cantidad / 100)) {
            reforzada.restaurar();
            compatible.restaurar();
            siguiente = cantidad;
        }
    }
    estado.counters["frente_a_compatible"] = nuestro / referencia;
    reforzada.restaurar();
    compatible.restaurar();
}

// The three stages of guardarEnDisco, each on its own. Each iteration of the serialise step also
// runs Boost.JSON's serialize of the same document held as a tree; "frente_a_boost" is our time
// divided by that limit's.
void Serializar(benchmark::State& estado) {
    const Almacen& a = almacen(static_cast<int>(estado.range(0)));
    const boost::json::value arbol =
        boost::json::parse({a.claro.constData(), static_cast<std::size_t>(a.claro.size())});
    double nuestro = 0;
    double limite = 0;
    for (auto _ : estado) {
        const auto t0 = Reloj::now();
        QByteArray texto = a.cargada->serializar();
        const double t = segundosDesde(t0);
        estado.SetIterationTime(t);
        nuestro += t;
        benchmark::DoNotOptimize(texto);
        texto = QByteArray();

        const auto t1 = Reloj::now();
        std::string referencia = boost::json::serialize(arbol);
        limite += segundosDesde(t1);
        benchmark::DoNotOptimize(referencia);
    }
    estado.counters["frente_a_boost"] = nuestro / limite;
}

// Reference points on the plaintext of the same document: each library's parse alone, and
// Boost.JSON's serialize of a tree already built.
void AnalizarBoost(benchmark::State& estado) {
    const QByteArray& claro = almacen(static_cast<int>(estado.range(0))).claro;
    for (auto _ : estado)
        benchmark::DoNotOptimize(boost::json::parse({claro.constData(), static_cast<std::size_t>(claro.size())}));
}

void AnalizarSimdjson(benchmark::State& estado) {
    const simdjson::padded_string claro(almacen(static_cast<int>(estado.range(0))).claro.toStdString());
    simdjson::dom::parser analizador;
    for (auto _ : estado) {
        simdjson::dom::element documento;
        if (analizador.parse(claro).get(documento) != simdjson::SUCCESS)
            throw std::runtime_error("simdjson");
        benchmark::DoNotOptimize(documento);
    }
}

void SerializarBoost(benchmark::State& estado) {
    const QByteArray& claro = almacen(static_cast<int>(estado.range(0))).claro;
    const boost::json::value arbol = boost::json::parse({claro.constData(), static_cast<std::size_t>(claro.size())});
    for (auto _ : estado)
        benchmark::DoNotOptimize(boost::json::serialize(arbol));
}

void CifrarDocumento(benchmark::State& estado) {
    const QByteArray& claro = almacen(static_cast<int>(estado.range(0))).claro;
    for (auto _ : estado)
        benchmark::DoNotOptimize(cifrado::cifrarBytes(clave, claro));
    estado.SetBytesProcessed(estado.iterations() * claro.size());
}

// The atomic write with the same read-back check as guardarEnDisco (the ciphertext read back).
void EscribirYSincronizar(benchmark::State& estado) {
    const Almacen& a = almacen(static_cast<int>(estado.range(0)));
    for (auto _ : estado) {
        archivo::escribirAtomico(*SistemaDeArchivos::real(), a.ruta, a.datosCifrados, archivo::Modo::reemplazar,
                                 [&](const QByteArray& leido) { return leido == a.datosCifrados; });
    }
    estado.SetBytesProcessed(estado.iterations() * a.datosCifrados.size());
}

void tamanos(benchmark::internal::Benchmark* b) {
    for (int n : {100, 1'000, 10'000, 100'000})
        b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

// Two seconds each, so that even 100,000 entries get a few iterations for the ratios.
BENCHMARK(Desbloquear)->Apply(tamanos)->UseManualTime()->MinTime(2);
BENCHMARK(DesbloquearReforzada)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(ClaveDerivada)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Guardar)->Apply(tamanos)->UseManualTime()->MinTime(2);
BENCHMARK(GuardarReforzada)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(Serializar)->Apply(tamanos)->UseManualTime();
BENCHMARK(CifrarDocumento)->Apply(tamanos);
BENCHMARK(EscribirYSincronizar)->Apply(tamanos)->UseRealTime();
BENCHMARK(AnalizarBoost)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(AnalizarSimdjson)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SerializarBoost)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Keeps each run's real time per iteration and counters, by "name/argument".
class Resultados : public benchmark::ConsoleReporter {
public:
    Resultados() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& corridas) override {
        ConsoleReporter::ReportRuns(corridas);
        for (const Run& r : corridas) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                _corridas[r.run_name.function_name + '/' + r.run_name.args] = r;
        }
    }

    // The seconds per iteration of a run, or nothing when it was filtered out.
    std::optional<double> segundos(const std::string& nombre) const {
        const auto it = _corridas.find(nombre);
        if (it == _corridas.end())
            return std::nullopt;
        return it->second.real_accumulated_time / static_cast<double>(it->second.iterations);
    }

    std::optional<double> contador(const std::string& nombre, const std::string& contador) const {
        const auto it = _corridas.find(nombre);
        if (it == _corridas.end() || !it->second.counters.count(contador))
            return std::nullopt;
        return it->second.counters.at(contador).value;
    }

private:
    std::map<std::string, Run> _corridas;
};

void informar(const char* meta, std::optional<double> valor, double limite) {
    if (!valor)
        std::printf("%-58s (not measured)\n", meta);
    else
        std::printf("%-58s %6.2f  (goal <= %.1f: %s)\n", meta, *valor, limite, *valor <= limite ? "met" : "MISSED");
}

std::optional<double> cociente(std::optional<double> a, std::optional<double> b) {
    if (!a || !b)
        return std::nullopt;
    return *a / *b;
}

} // namespace

int main(int argc, char** argv) {
    // As the app and the companion run.
    memoria::conservarLoLiberado();
    claveMaestra() = clave;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Resultados resultados;
    benchmark::RunSpecifiedBenchmarks(&resultados);
    benchmark::Shutdown();

    std::printf("\n");
    informar("unlock, 100,000 entries / 10,000 entries",
             cociente(resultados.segundos("Desbloquear/100000"), resultados.segundos("Desbloquear/10000")), 11);
    informar("save, 100,000 entries / 10,000 entries",
             cociente(resultados.segundos("Guardar/100000"), resultados.segundos("Guardar/10000")), 11);
    informar("unlock of 10,000 entries / read+decrypt+simdjson DOM parse",
             resultados.contador("Desbloquear/10000", "frente_a_simdjson"), 3);
    informar("serialise of 10,000 entries / Boost.JSON serialize of the tree",
             resultados.contador("Serializar/10000", "frente_a_boost"), 2);
    informar("peak memory of an unlock of 10,000 entries / JSON size",
             resultados.contador("Desbloquear/10000", "pico_frente_a_json"), 3);
    informar("peak memory of an unlock of 100,000 entries / JSON size",
             resultados.contador("Desbloquear/100000", "pico_frente_a_json"), 3);
    informar("peak memory of a save of 100,000 entries / JSON size",
             resultados.contador("Guardar/100000", "pico_frente_a_json"), 4);
    informar("reinforced / compatible unlock of 10,000 entries, less derivation",
             resultados.contador("DesbloquearReforzada/10000", "frente_a_compatible"), 1.2);
    informar("reinforced / compatible save of 10,000 entries",
             resultados.contador("GuardarReforzada/10000", "frente_a_compatible"), 1.2);
    if (const std::optional<double> derivacion = resultados.segundos("ClaveDerivada/"))
        std::printf("%-58s %6.0f ms (t = 3, 64 MiB; reported, no goal)\n", "derivation of a reinforced key",
                    *derivacion * 1000);
    return 0;
}
