// Throughput of the cipher service beside OpenSSL's own AES-256-CTR, which is the limit. Each
// iteration runs ours and then OpenSSL on the same bytes, so that a busy machine slows both alike;
// "frente_a_openssl" is OpenSSL's time divided by ours (1 means as fast as OpenSSL).
//
// cifrar and descifrar take and give UTF-16 text, so their UTF-8 conversion is counted. The store
// itself uses the byte forms, measured as well, with the caller keeping its plaintext as
// guardarEnDisco does.
#include "datos_bench.h"
#include "servicios/cifrado.h"

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

namespace {

const QString clave = QStringLiteral("una contraseña maestra bastante larga, de más de 48 bytes");

using Reloj = std::chrono::steady_clock;

double segundosDesde(Reloj::time_point inicio) {
    return std::chrono::duration<double>(Reloj::now() - inicio).count();
}

// AES-256-CTR straight through EVP, in place, with the key and IV that cifrado derives.
void aesCtrOpenSsl(const cifrado::ClaveYVector& kv, QByteArray& datos) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    auto* p = reinterpret_cast<unsigned char*>(datos.data());
    if (!ctx ||
        EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr,
                           reinterpret_cast<const unsigned char*>(kv.clave.constData()),
                           reinterpret_cast<const unsigned char*>(kv.vector.constData())) != 1 ||
        EVP_EncryptUpdate(ctx, p, &n, p, static_cast<int>(datos.size())) != 1)
        throw std::runtime_error("EVP AES-256-CTR");
    EVP_CIPHER_CTX_free(ctx);
}

// Times "nuestro" and OpenSSL on "limite" (the same bytes, padded) in turn, iteration by iteration.
template <class Nuestro> void comparar(benchmark::State& estado, QByteArray limite, Nuestro&& nuestro) {
    const cifrado::ClaveYVector kv = cifrado::claveYVector(clave);
    double tNuestro = 0;
    double tOpenSsl = 0;
    for (auto _ : estado) {
        const auto t0 = Reloj::now();
        benchmark::DoNotOptimize(nuestro());
        const double t = segundosDesde(t0);
        estado.SetIterationTime(t);
        tNuestro += t;

        const auto t1 = Reloj::now();
        aesCtrOpenSsl(kv, limite);
        benchmark::DoNotOptimize(limite.data());
        tOpenSsl += segundosDesde(t1);
    }
    const auto bytes = estado.iterations() * limite.size();
    estado.SetBytesProcessed(bytes);
    estado.counters["openssl_B/s"] = benchmark::Counter(static_cast<double>(bytes) / tOpenSsl,
                                                        benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    estado.counters["frente_a_openssl"] = tOpenSsl / tNuestro;
}

QByteArray rellenado(QByteArray datos) {
    const int p = 16 - static_cast<int>(datos.size() % 16);
    datos.append(p, static_cast<char>(p));
    return datos;
}

void Cifrar(benchmark::State& estado) {
    const QString texto = datos_bench::texto(estado.range(0));
    comparar(estado, rellenado(texto.toUtf8()), [&] { return cifrado::cifrar(clave, texto); });
}

void CifrarBytes(benchmark::State& estado) {
    const QByteArray claro = datos_bench::texto(estado.range(0)).toUtf8();
    comparar(estado, rellenado(claro), [&] { return cifrado::cifrarBytes(clave, claro); });
}

void Descifrar(benchmark::State& estado) {
    const QString texto = datos_bench::texto(estado.range(0));
    const QByteArray datos = cifrado::cifrar(clave, texto);
    if (cifrado::descifrar(clave, datos) != texto)
        throw std::logic_error("descifrar does not give back the encrypted text");
    comparar(estado, datos, [&] { return cifrado::descifrar(clave, datos); });
}

void DescifrarBytes(benchmark::State& estado) {
    const QByteArray datos = cifrado::cifrar(clave, datos_bench::texto(estado.range(0)));
    comparar(estado, datos, [&] { return cifrado::descifrarBytes(clave, datos); });
}

void tamanos(benchmark::internal::Benchmark* b) {
    b->Arg(1 << 20)->Arg(16 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(Cifrar)->Apply(tamanos);
BENCHMARK(CifrarBytes)->Apply(tamanos);
BENCHMARK(Descifrar)->Apply(tamanos);
BENCHMARK(DescifrarBytes)->Apply(tamanos);

BENCHMARK_MAIN();
