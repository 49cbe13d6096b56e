// Looks up the site icons of 1,000 entries spread over 50 local origins, none of them cached, and
// reports the time until every display is final, the fetches the servers saw and the longest time
// the UI thread's event loop was held up meanwhile.
#include "entrada.h"
#include "servicios/icono_entrada.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr int numeroDeEntradas = 1000;
constexpr int numeroDeOrigenes = 50;
constexpr int esperaMaxima = 120000;

double enMilisegundos(qint64 nanosegundos) {
    return static_cast<double>(nanosegundos) / 1e6;
}

// HTTP servers on 127.0.0.1, one port per origin, on a thread of their own so that serving does not
// count as UI work. Every request gets the same small body.
class Servidores {
public:
    explicit Servidores(int cantidad) {
        _raiz.moveToThread(&_hilo);
        _hilo.start();
        QMetaObject::invokeMethod(
            &_raiz,
            [this, cantidad] {
                for (int i = 0; i < cantidad; ++i) {
                    auto* servidor = new QTcpServer(&_raiz);
                    servidor->listen(QHostAddress::LocalHost);
                    _puertos.push_back(servidor->serverPort());
                    QObject::connect(servidor, &QTcpServer::newConnection, servidor, [this, servidor] {
                        while (QTcpSocket* conexion = servidor->nextPendingConnection())
                            _atender(conexion);
                    });
                }
            },
            Qt::BlockingQueuedConnection);
    }

    ~Servidores() {
        QMetaObject::invokeMethod(
            &_raiz, [this] { qDeleteAll(_raiz.children()); }, Qt::BlockingQueuedConnection);
        _hilo.quit();
        _hilo.wait();
    }

    Servidores(const Servidores&) = delete;
    Servidores& operator=(const Servidores&) = delete;

    const std::vector<quint16>& puertos() const { return _puertos; }
    int peticiones() const { return _peticiones.load(); }

private:
    void _atender(QTcpSocket* conexion) {
        QObject::connect(conexion, &QTcpSocket::disconnected, conexion, &QObject::deleteLater);
        auto recibido = std::make_shared<QByteArray>();
        QObject::connect(conexion, &QTcpSocket::readyRead, conexion, [this, conexion, recibido] {
            recibido->append(conexion->readAll());
            for (qsizetype fin = recibido->indexOf("\r\n\r\n"); fin >= 0; fin = recibido->indexOf("\r\n\r\n")) {
                recibido->remove(0, fin + 4);
                ++_peticiones;
                conexion->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(_cuerpo.size()) +
                                "\r\n\r\n" + _cuerpo);
            }
        });
    }

    const QByteArray _cuerpo = QByteArray(1024, 'i');
    QThread _hilo;
    QObject _raiz;
    std::vector<quint16> _puertos;
    std::atomic<int> _peticiones{0};
};

void BM_IconosDeMilEntradas(benchmark::State& estado) {
    Servidores servidores(numeroDeOrigenes);
    double muro = 0;
    double construccion = 0;
    double bloqueoMaximo = 0;
    double descargas = 0;
    double imagenes = 0;

    for (auto _ : estado) {
        estado.PauseTiming();
        QTemporaryDir temporal;
        const QString carpeta = temporal.path() + QStringLiteral("/datos/icn");
        std::vector<std::unique_ptr<Entrada>> entradas;
        for (int i = 0; i < numeroDeEntradas; ++i) {
            auto entrada = std::make_unique<Entrada>(carpeta);
            const quint16 puerto = servidores.puertos()[static_cast<size_t>(i % numeroDeOrigenes)];
            entrada->url = QStringLiteral("http://127.0.0.1:%1/entrar/%2").arg(puerto).arg(i);
            entradas.push_back(std::move(entrada));
        }
        const int peticionesAntes = servidores.peticiones();
        estado.ResumeTiming();

        // The first build of the list: every row reads its entry's icon at once.
        QEventLoop bucle;
        int pendientes = numeroDeEntradas;
        QElapsedTimer reloj;
        reloj.start();
        std::vector<std::shared_ptr<IconoEntrada>> iconos;
        for (const auto& entrada : entradas) {
            std::shared_ptr<IconoEntrada> icono = entrada->icono();
            QObject::connect(icono.get(), &IconoEntrada::cambiado, &bucle, [&] {
                if (--pendientes == 0)
                    bucle.quit();
            });
            iconos.push_back(std::move(icono));
        }
        const qint64 finDeLaConstruccion = reloj.nsecsElapsed();

        // A 1 ms tick: the longest gap between ticks is the longest the loop was held up.
        qint64 hueco = 0;
        QElapsedTimer desdeElUltimoTic;
        desdeElUltimoTic.start();
        QTimer tic;
        tic.setTimerType(Qt::PreciseTimer);
        tic.setInterval(1);
        QObject::connect(&tic, &QTimer::timeout, [&] {
            hueco = std::max(hueco, desdeElUltimoTic.nsecsElapsed());
            desdeElUltimoTic.restart();
        });
        tic.start();
        QTimer::singleShot(esperaMaxima, &bucle, &QEventLoop::quit);
        bucle.exec();
        const qint64 fin = reloj.nsecsElapsed();

        if (pendientes != 0) {
            estado.SkipWithError("some displays never became final");
            break;
        }
        muro += enMilisegundos(fin);
        construccion += enMilisegundos(finDeLaConstruccion);
        bloqueoMaximo = std::max(bloqueoMaximo, enMilisegundos(hueco));
        descargas += servidores.peticiones() - peticionesAntes;
        imagenes += static_cast<double>(std::count_if(iconos.begin(), iconos.end(), [](const auto& icono) {
            return icono->estado() == IconoEntrada::Estado::imagen;
        }));
    }

    using benchmark::Counter;
    estado.counters["muro_ms"] = Counter(muro, Counter::kAvgIterations);
    estado.counters["construccion_ms"] = Counter(construccion, Counter::kAvgIterations);
    estado.counters["descargas"] = Counter(descargas, Counter::kAvgIterations);
    estado.counters["imagenes"] = Counter(imagenes, Counter::kAvgIterations);
    estado.counters["bloqueo_max_ms"] = bloqueoMaximo;
}

BENCHMARK(BM_IconosDeMilEntradas)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication aplicacion(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
