// Looks up and draws the site icons of many entries against local HTTP servers, none of them cached,
// and reports the time until every display is final (looked up and, for an image, decoded and
// drawn), the fetches the servers saw, the peak number of threads and open descriptors meanwhile,
// and the longest time the UI thread's event loop was held up. Cases: 1,000 entries over 50 origins
// and over 1,000 origins, serving a 32-pixel PNG; and 10 entries of one origin serving a 5600 ×
// 5600 PNG, the kind of file that must never be decoded on the UI thread.
#include "entrada.h"
#include "servicios/icono_entrada.h"
#include "ui/decodificador_de_iconos.h"
#include "ui/dibujo_icono.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <time.h>

namespace {

constexpr int esperaMaxima = 300000;

double enMilisegundos(qint64 nanosegundos) {
    return static_cast<double>(nanosegundos) / 1e6;
}

QByteArray png(int lado) {
    QImage imagen(lado, lado, QImage::Format_ARGB32);
    imagen.fill(QColor(30, 120, 200));
    QByteArray datos;
    QBuffer buffer(&datos);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return datos;
}

// HTTP servers on 127.0.0.1, one port per origin, on a thread of their own so that serving does not
// count as UI work. Every request gets the same body.
class Servidores {
public:
    Servidores(int cantidad, QByteArray cuerpo) : _cuerpo(std::move(cuerpo)) {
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

    const QByteArray _cuerpo;
    QThread _hilo;
    QObject _raiz;
    std::vector<quint16> _puertos;
    std::atomic<int> _peticiones{0};
};

int contarEntradas(const char* carpeta) {
    return static_cast<int>(
        QDir(QString::fromLatin1(carpeta)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Samples the process's threads and open descriptors every millisecond on a thread of its own
// (which it leaves out of the count), keeping the highest of each.
class Muestreo {
public:
    Muestreo()
        : _hilo([this] {
              while (!_parar.load()) {
                  _hilos = std::max(_hilos.load(), contarEntradas("/proc/self/task") - 1);
                  _descriptores = std::max(_descriptores.load(), contarEntradas("/proc/self/fd"));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}

    ~Muestreo() {
        _parar = true;
        _hilo.join();
    }

    Muestreo(const Muestreo&) = delete;
    Muestreo& operator=(const Muestreo&) = delete;

    int hilos() const { return _hilos.load(); }
    int descriptores() const { return _descriptores.load(); }

private:
    std::atomic<bool> _parar{false};
    std::atomic<int> _hilos{0};
    std::atomic<int> _descriptores{0};
    std::thread _hilo;
};

// CPU time used by the calling thread, in nanoseconds.
qint64 cpuDelHilo() {
    timespec tiempo{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &tiempo);
    return qint64(tiempo.tv_sec) * 1'000'000'000 + tiempo.tv_nsec;
}

// Paints a display as a list row would; true once it is final.
bool pintar(const IconoEntrada& icono) {
    QImage lienzo(tamanoDeCeldaDeIcono, QImage::Format_ARGB32_Premultiplied);
    lienzo.fill(Qt::transparent);
    QPainter pintor(&lienzo);
    return dibujarIcono(pintor, QRect(QPoint(0, 0), tamanoDeCeldaDeIcono), icono);
}

// Args: entries, origins, side of the served PNG.
void BM_Iconos(benchmark::State& estado) {
    const int numeroDeEntradas = static_cast<int>(estado.range(0));
    const int numeroDeOrigenes = static_cast<int>(estado.range(1));
    Servidores servidores(numeroDeOrigenes, png(static_cast<int>(estado.range(2))));
    double muro = 0;
    double bloqueoMaximo = 0;
    double bloqueoDeCpuMaximo = 0;
    double descargas = 0;
    double imagenes = 0;
    int hilosBase = 0;
    int descriptoresBase = 0;
    int hilosPico = 0;
    int descriptoresPico = 0;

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
        hilosBase = contarEntradas("/proc/self/task");
        descriptoresBase = contarEntradas("/proc/self/fd");
        estado.ResumeTiming();

        auto muestreo = std::make_unique<Muestreo>();
        // The first build of the list: every row reads its entry's icon at once, and is drawn again
        // whenever its display or its image becomes ready, until it is final.
        QEventLoop bucle;
        int pendientes = numeroDeEntradas;
        QElapsedTimer reloj;
        reloj.start();
        std::vector<std::shared_ptr<IconoEntrada>> iconos;
        std::vector<bool> finales(static_cast<size_t>(numeroDeEntradas), false);
        const auto intentar = [&](size_t i) {
            if (finales[i] || !pintar(*iconos[i]))
                return;
            finales[i] = true;
            if (--pendientes == 0)
                bucle.quit();
        };
        for (const auto& entrada : entradas) {
            std::shared_ptr<IconoEntrada> icono = entrada->icono();
            const size_t i = iconos.size();
            QObject::connect(icono.get(), &IconoEntrada::cambiado, &bucle, [&, i] { intentar(i); });
            iconos.push_back(std::move(icono));
        }
        QObject::connect(&DecodificadorDeIconos::unico(), &DecodificadorDeIconos::decodificada, &bucle,
                         [&](const QString& ruta) {
                             for (size_t i = 0; i < iconos.size(); ++i)
                                 if (!finales[i] && iconos[i]->rutaDeImagen() == ruta)
                                     intentar(i);
                         });

        // A 1 ms tick: the longest gap between ticks is the longest the loop was held up, and the
        // most CPU time the UI thread used within one gap tells its own work from being preempted.
        qint64 hueco = 0;
        qint64 huecoDeCpu = 0;
        QElapsedTimer desdeElUltimoTic;
        desdeElUltimoTic.start();
        qint64 cpuAlUltimoTic = cpuDelHilo();
        QTimer tic;
        tic.setTimerType(Qt::PreciseTimer);
        tic.setInterval(1);
        QObject::connect(&tic, &QTimer::timeout, [&] {
            const qint64 cpu = cpuDelHilo();
            hueco = std::max(hueco, desdeElUltimoTic.nsecsElapsed());
            huecoDeCpu = std::max(huecoDeCpu, cpu - cpuAlUltimoTic);
            desdeElUltimoTic.restart();
            cpuAlUltimoTic = cpu;
        });
        tic.start();
        QTimer::singleShot(esperaMaxima, &bucle, &QEventLoop::quit);
        bucle.exec();
        const qint64 fin = reloj.nsecsElapsed();
        hilosPico = std::max(hilosPico, muestreo->hilos());
        descriptoresPico = std::max(descriptoresPico, muestreo->descriptores());
        muestreo.reset();

        if (pendientes != 0) {
            estado.SkipWithError("some displays never became final");
            break;
        }
        muro += enMilisegundos(fin);
        bloqueoMaximo = std::max(bloqueoMaximo, enMilisegundos(hueco));
        bloqueoDeCpuMaximo = std::max(bloqueoDeCpuMaximo, enMilisegundos(huecoDeCpu));
        descargas += servidores.peticiones() - peticionesAntes;
        imagenes += static_cast<double>(std::count_if(iconos.begin(), iconos.end(), [](const auto& icono) {
            return icono->estado() == IconoEntrada::Estado::imagen;
        }));
    }

    using benchmark::Counter;
    estado.counters["muro_ms"] = Counter(muro, Counter::kAvgIterations);
    estado.counters["descargas"] = Counter(descargas, Counter::kAvgIterations);
    estado.counters["imagenes"] = Counter(imagenes, Counter::kAvgIterations);
    estado.counters["bloqueo_max_ms"] = bloqueoMaximo;
    estado.counters["bloqueo_cpu_max_ms"] = bloqueoDeCpuMaximo;
    estado.counters["hilos_base"] = hilosBase;
    estado.counters["hilos_pico"] = hilosPico;
    estado.counters["descriptores_base"] = descriptoresBase;
    estado.counters["descriptores_pico"] = descriptoresPico;
}

BENCHMARK(BM_Iconos)
    ->Args({1000, 50, 32})
    ->Args({1000, 1000, 32})
    ->Args({10, 1, 5600})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication aplicacion(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
