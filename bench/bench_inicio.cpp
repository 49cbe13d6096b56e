// The home screen offscreen: from the state's notification to the first painted frame, one scroll
// step, and one keystroke in the search field with the repaint that follows, for lists of 100 and
// 10,000 entries whose icons are already cached; and from Enter on the unlock screen to the list's
// first frame, beside the companion's whole-process `ls` of the same vault.

#include "base/memoria.h"
#include "basededatos.h"
#include "datos_bench.h"
#include "estado.h"
#include "pantallas/vista_inicial.h"
#include "pantallas/vista_inicial_con_elementos.h"
#include "servicios/cifrado.h"
#include "ui/campo_texto.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <boost/json/value.hpp>

#include <array>
#include <utility>

namespace {

constexpr int origenes = 50;

// The site "o" of the scenario, on a loopback address and the closed port 9.
QString origen(int o) {
    return QStringLiteral("http://127.0.0.%1:9").arg(1 + o);
}

// A working directory holding a database of "cantidad" entries and a fresh cached icon per origin.
class Escenario {
public:
    explicit Escenario(int cantidad) : _anterior(QDir::currentPath()) {
        QDir::setCurrent(_dir.path());
        const RutasDeDatos rutas = rutasDeDatos(_dir.path());
        QDir().mkpath(rutas.directorioDeIconos);
        claveMaestra() = QStringLiteral("clave de prueba");
        boost::json::array lista;
        for (int n = 0; n < cantidad; ++n) {
            auto e = datos_bench::entrada(n, rutas.directorioDeIconos);
            e->url = origen(n % origenes) + QStringLiteral("/entrar");
            lista.push_back(
                boost::json::object{{"tipo", "entrada"}, {"entrada", e->toJson()}, {"grupoDeEntradas", nullptr}});
        }
        escribir(rutas.baseDeDatosPrincipal,
                 cifrado::cifrarBytes(claveMaestra(), json::serializar(boost::json::object{{"elementos", lista}})));
        escribir(rutas.archivoDeConfiguracion,
                 "{\"basesDeDatos\":[{\"ruta\":\"" + rutas.baseDeDatosPrincipal.toUtf8() + "\"}]}");
        QImage imagen(32, 32, QImage::Format_ARGB32);
        imagen.fill(QColor(0xFF1565C0));
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            imagen.save(&buffer, "PNG");
        }
        const QByteArray ahora = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        for (int o = 0; o < origenes; ++o) {
            const QString nombre =
                rutas.directorioDeIconos + QStringLiteral("/") +
                QString::fromLatin1(QCryptographicHash::hash(origen(o).toUtf8(), QCryptographicHash::Md5).toHex());
            escribir(nombre, bytes);
            escribir(nombre + QStringLiteral("f"), ahora);
        }
    }
    ~Escenario() { QDir::setCurrent(_anterior); }

private:
    static void escribir(const QString& ruta, const QByteArray& datos) {
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly) || f.write(datos) != datos.size())
            std::abort();
    }

    QTemporaryDir _dir;
    QString _anterior;
};

// The page selector over an unlocked but not yet shown database, in an 1000 × 720 window.
struct Pantalla {
    EstadoGeneral estado;
    PaginaInicial pagina{estado};
    Pantalla() {
        pagina.resize(1000, 720);
        pagina.show();
        estado.baseDeDatosActual().inicializar(estado.rutaDeDirectorioDeIconos());
        QApplication::processEvents();
    }
};

void esperarIconos() {
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void BM_PrimerCuadro(benchmark::State& state) {
    Escenario escenario(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto pantalla = std::make_unique<Pantalla>();
        state.ResumeTiming();
        pantalla->estado.notificar();
        pantalla->pagina.repaint();
        state.PauseTiming();
        esperarIconos();
        pantalla.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_PasoDeDesplazamiento(benchmark::State& state) {
    Escenario escenario(static_cast<int>(state.range(0)));
    Pantalla pantalla;
    pantalla.estado.notificar();
    esperarIconos();
    auto* lista = pantalla.pagina.findChild<QListView*>();
    QScrollBar* barra = lista->verticalScrollBar();
    const int paso = 3 * 56;
    for (auto _ : state) {
        barra->setValue(barra->value() + paso >= barra->maximum() ? 0 : barra->value() + paso);
        lista->viewport()->repaint();
    }
}

// From Enter in the unlock screen's password field to the first painted frame of the list: the file read,
// decrypted and parsed, the screen swapped and painted. Each iteration also runs the companion's `ls`
// on the same vault as a whole process (norvalia-cli, built beside this program), password on standard
// input; "frente_a_companero" is the app's time divided by the companion's.
void BM_DesbloqueoHastaPrimerCuadro(benchmark::State& state) {
    Escenario escenario(static_cast<int>(state.range(0)));
    const QString clave = claveMaestra();
    const QString companero = QCoreApplication::applicationDirPath() + QStringLiteral("/norvalia-cli");
    if (!QFileInfo(companero).isExecutable()) {
        state.SkipWithError("norvalia-cli is missing beside the benchmark: build it");
        return;
    }
    double app = 0;
    double cli = 0;
    for (auto _ : state) {
        {
            borrarClaveMaestra();
            EstadoGeneral estado;
            PaginaInicial pagina(estado);
            pagina.resize(1000, 720);
            pagina.show();
            QApplication::processEvents();
            auto* campo = qobject_cast<QLineEdit*>(pagina.findChild<CampoDeTexto*>()->editor());
            campo->setText(clave);
            QElapsedTimer reloj;
            reloj.start();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(campo, &enter);
            QCoreApplication::sendPostedEvents();
            pagina.repaint();
            const double t = static_cast<double>(reloj.nsecsElapsed()) / 1e9;
            state.SetIterationTime(t);
            app += t;
            if (!pagina.findChild<PaginaInicialConElementos*>()) {
                state.SkipWithError("the list did not open");
                return;
            }
            esperarIconos();
        }
        // The app's state holds the data folder's lock until it goes.
        QProcess ls;
        ls.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer reloj;
        reloj.start();
        ls.start(companero, {QStringLiteral("ls")});
        ls.write(clave.toUtf8() + '\n');
        ls.closeWriteChannel();
        if (!ls.waitForFinished() || ls.exitCode() != 0) {
            state.SkipWithError("norvalia-cli ls failed");
            return;
        }
        cli += static_cast<double>(reloj.nsecsElapsed()) / 1e9;
    }
    state.counters["frente_a_companero"] = app / cli;
    claveMaestra() = clave;
}

// Keystrokes that alternately add and remove the last character of a search: "banc" ↔ "banco"
// keeps about one row in eight, "" ↔ "a" swaps the whole list for nearly all of it (ranked), and
// the two words "banco usuario.1" ↔ "banco usuario.12" keep about one row in 70 and one in 700.
void BM_TeclaDeBusqueda(benchmark::State& state) {
    Escenario escenario(static_cast<int>(state.range(0)));
    Pantalla pantalla;
    pantalla.estado.notificar();
    esperarIconos();
    auto* lista = pantalla.pagina.findChild<PaginaInicialConElementos*>();
    const std::array<std::pair<QString, QString>, 3> casos = {
        std::pair{QStringLiteral("banc"), QStringLiteral("o")},
        std::pair{QString(), QStringLiteral("a")},
        std::pair{QStringLiteral("banco usuario.1"), QStringLiteral("2")},
    };
    const auto& [base, letra] = casos.at(static_cast<std::size_t>(state.range(1)));
    lista->abrirBusqueda(base);
    auto* campo = qobject_cast<QLineEdit*>(lista->busqueda()->editor());
    QCoreApplication::sendPostedEvents();
    pantalla.pagina.repaint();
    bool anadir = true;
    for (auto _ : state) {
        QKeyEvent tecla(QEvent::KeyPress, anadir ? Qt::Key_unknown : Qt::Key_Backspace, Qt::NoModifier,
                        anadir ? letra : QString());
        QApplication::sendEvent(campo, &tecla);
        QCoreApplication::sendPostedEvents();
        pantalla.pagina.repaint();
        anadir = !anadir;
    }
    state.counters["filas"] = lista->lista()->model()->rowCount();
}

// The first character typed into the list after the elements were read: it opens the search, folds
// every element's searchable text once and filters.
void BM_PrimeraTeclaDeBusqueda(benchmark::State& state) {
    Escenario escenario(static_cast<int>(state.range(0)));
    Pantalla pantalla;
    pantalla.estado.notificar();
    esperarIconos();
    auto* lista = pantalla.pagina.findChild<PaginaInicialConElementos*>();
    for (auto _ : state) {
        state.PauseTiming();
        lista->cerrarBusqueda();
        pantalla.estado.notificar();
        QCoreApplication::sendPostedEvents();
        pantalla.pagina.repaint();
        state.ResumeTiming();
        QKeyEvent tecla(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        QApplication::sendEvent(lista->lista(), &tecla);
        QCoreApplication::sendPostedEvents();
        pantalla.pagina.repaint();
    }
    state.counters["filas"] = lista->lista()->model()->rowCount();
}

} // namespace

BENCHMARK(BM_PrimeraTeclaDeBusqueda)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TeclaDeBusqueda)
    ->Args({100, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_PrimerCuadro)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DesbloqueoHastaPrimerCuadro)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PasoDeDesplazamiento)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the app and the companion run.
    memoria::conservarLoLiberado();
    QApplication aplicacion(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
