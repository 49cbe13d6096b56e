// Export and import of the usual vault of 10,000 generated entries. Exportar: the export's text, as the
// companion and the home screen make it. Importar: a file of those entries read, mapped and prepared
// against an empty vault, as Norvalia's export (formato:0) and as KeePassXC's, with a TOTP line built
// into the notes (formato:1). The files live in a temporary folder and are read from the page cache.
#include "base/memoria.h"
#include "basededatos.h"
#include "datos_bench.h"
#include "intercambio/intercambio.h"
#include "intercambio/texto_csv.h"
#include "servicios/cifrado.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int entradas = 10'000;

QTemporaryDir& carpeta() {
    static QTemporaryDir c;
    return c;
}

QString iconos() {
    return carpeta().path() + QStringLiteral("/icn");
}

void escribir(const QString& ruta, const QByteArray& datos) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(datos) != datos.size())
        throw std::runtime_error("no se pudo escribir el archivo");
}

// The usual vault of generated entries, loaded once.
const BaseDeDatos& boveda() {
    static std::unique_ptr<BaseDeDatos> bd = [] {
        claveMaestra() = QStringLiteral("una contraseña maestra de prueba");
        const QString ruta = carpeta().path() + QStringLiteral("/principal.nrvbd");
        escribir(ruta, cifrado::cifrarBytes(claveMaestra(), datos_bench::documento(entradas)));
        auto cargada = std::make_unique<BaseDeDatos>(ruta);
        cargada->inicializar(iconos());
        return cargada;
    }();
    return *bd;
}

// The vault's entries as a file of the format "formato" (0 Norvalia, 1 KeePassXC), written once.
QString archivoDe(int formato) {
    const QString ruta = carpeta().path() + QStringLiteral("/formato%1.csv").arg(formato);
    if (QFile::exists(ruta))
        return ruta;
    QByteArray texto;
    if (formato == 0) {
        texto = intercambio::exportar(boveda()).texto;
    } else {
        csv::escribirFila(texto, QString::fromLatin1("Group,Title,Username,Password,URL,Notes,TOTP").split(','));
        for (const auto& elemento : boveda().elementos()) {
            if (const Entrada* e = elemento->entrada.get())
                csv::escribirFila(texto, {QStringLiteral("Root/") + e->grupo, e->titulo, e->nombreDeUsuario, e->clave,
                                          e->url, e->notas, QStringLiteral("otpauth://totp/x?secret=JBSWY3DP")});
        }
    }
    escribir(ruta, texto);
    memoria::borrar(texto);
    return ruta;
}

void Exportar(benchmark::State& estado) {
    const BaseDeDatos& bd = boveda();
    for (auto _ : estado) {
        intercambio::Exportacion exportacion = intercambio::exportar(bd);
        benchmark::DoNotOptimize(exportacion.texto.data());
        memoria::borrar(exportacion.texto);
    }
    estado.SetItemsProcessed(estado.iterations() * entradas);
}

void Importar(benchmark::State& estado) {
    const QString ruta = archivoDe(static_cast<int>(estado.range(0)));
    const BaseDeDatos vacia(carpeta().path() + QStringLiteral("/vacia.nrvbd"));
    for (auto _ : estado) {
        const intercambio::ArchivoAImportar archivo = intercambio::leerArchivo(ruta);
        const intercambio::Importacion importacion = intercambio::preparar(vacia, iconos(), archivo);
        if (importacion.nuevas.size() != static_cast<std::size_t>(entradas))
            estado.SkipWithError("no se importaron todas las entradas");
    }
    estado.SetItemsProcessed(estado.iterations() * entradas);
}

} // namespace

BENCHMARK(Exportar)->Unit(benchmark::kMillisecond);
BENCHMARK(Importar)->ArgName("formato")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
