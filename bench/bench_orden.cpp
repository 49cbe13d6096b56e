// The home screen's list of 100,000 generated entries in twenty groups (paths two deep), without a
// view: sorting it by title (the first time with the folding of every title, then with the titles
// folded), filtering it by a group, both under a search, and counting the groups for the column.
#include "basededatos.h"
#include "datos_bench.h"
#include "pantallas/vista_inicial_con_elementos_filtro.h"
#include "pantallas/vista_inicial_con_elementos_modelo.h"
#include "rutas_de_grupo.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int entradas = 100'000;

// The vault, loaded once; every entry gets a group and loses its URL (no icon lookups).
BaseDeDatos& boveda() {
    static QTemporaryDir carpeta;
    static std::unique_ptr<BaseDeDatos> bd = [] {
        auto cargada = datos_bench::bovedaCargada(carpeta.path(), entradas);
        for (int fila = 0; fila < cargada->cantidad(); ++fila) {
            Entrada& entrada = *cargada->elemento(fila).entrada;
            entrada.url.clear();
            entrada.grupo = QStringLiteral("Grupo %1/Sub %2").arg(fila % 5).arg(fila % 4);
        }
        return cargada;
    }();
    return *bd;
}

void PrimerOrdenPorTitulo(benchmark::State& estado) {
    for (auto _ : estado) {
        estado.PauseTiming();
        ModeloDeElementos modelo(boveda());
        FiltroDeElementos filtro(modelo);
        estado.ResumeTiming();
        filtro.establecerOrden(OrdenDeLaLista::titulo);
        benchmark::DoNotOptimize(filtro.rowCount());
    }
}

void OrdenPorTitulo(benchmark::State& estado) {
    ModeloDeElementos modelo(boveda());
    FiltroDeElementos filtro(modelo);
    filtro.establecerBusqueda(estado.range(0) ? QStringLiteral("a") : QString());
    filtro.establecerOrden(OrdenDeLaLista::titulo);
    for (auto _ : estado) {
        estado.PauseTiming();
        filtro.establecerOrden(OrdenDeLaLista::anadidas);
        estado.ResumeTiming();
        filtro.establecerOrden(OrdenDeLaLista::titulo);
        benchmark::DoNotOptimize(filtro.rowCount());
    }
    estado.counters["filas"] = filtro.rowCount();
}

void FiltroPorGrupo(benchmark::State& estado) {
    ModeloDeElementos modelo(boveda());
    FiltroDeElementos filtro(modelo);
    filtro.establecerOrden(estado.range(0) ? OrdenDeLaLista::titulo : OrdenDeLaLista::anadidas);
    for (auto _ : estado) {
        filtro.establecerGrupo(QStringLiteral("Grupo 3"));
        benchmark::DoNotOptimize(filtro.rowCount());
        filtro.establecerGrupo(QString());
    }
    filtro.establecerGrupo(QStringLiteral("Grupo 3"));
    estado.counters["filas"] = filtro.rowCount();
}

void ContarGrupos(benchmark::State& estado) {
    for (auto _ : estado) {
        const rutas_de_grupo::Grupos grupos = rutas_de_grupo::listar(boveda());
        benchmark::DoNotOptimize(grupos.lista.data());
    }
}

} // namespace

BENCHMARK(PrimerOrdenPorTitulo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OrdenPorTitulo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FiltroPorGrupo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ContarGrupos)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicacion(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
