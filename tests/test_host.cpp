#include "app_delegate.h"
#include "main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Norvalia, ArrancaCreaLaConfiguracionYSigueAbierto) {
    QTemporaryDir dir;
    QProcess proceso;
    proceso.setWorkingDirectory(dir.path());
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    proceso.setProcessEnvironment(entorno);
    proceso.start(QStringLiteral(NORVALIA_BINARIO), {});
    ASSERT_TRUE(proceso.waitForStarted());
    const QString configuracion = dir.path() + QStringLiteral("/datos/norvalia.nrvcf");
    EXPECT_TRUE(QTest::qWaitFor([&] { return leer(configuracion) == "{\"basesDeDatos\":[]}"; }, 20000));
    EXPECT_FALSE(proceso.waitForFinished(1500));
    EXPECT_EQ(proceso.state(), QProcess::Running);
    proceso.terminate();
    EXPECT_TRUE(proceso.waitForFinished(10000));
}

TEST(Norvalia, SinPantallaLoDiceYTermina) {
    QTemporaryDir dir;
    QProcess proceso;
    proceso.setWorkingDirectory(dir.path());
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        entorno.remove(QString::fromLatin1(variable));
    proceso.setProcessEnvironment(entorno);
    proceso.start(QStringLiteral(NORVALIA_BINARIO), {});
    ASSERT_TRUE(proceso.waitForFinished(10000));
    EXPECT_EQ(proceso.exitCode(), 1);
    EXPECT_TRUE(proceso.readAllStandardError().contains("no hay ninguna pantalla"));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/datos")));
}

TEST(MainWindow, CargaAppYConservaElMarco) {
    QTemporaryDir dir;
    const QString anterior = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        MainWindow ventana;
        ventana.setGeometry(100, 120, 640, 480);
        const QRect marco = ventana.geometry();
        ventana.awakeFromNib(QStringLiteral(NORVALIA_APP));
        ASSERT_NE(ventana.centralWidget(), nullptr);
        EXPECT_EQ(ventana.windowTitle(), QStringLiteral("Norvalia"));
        EXPECT_EQ(ventana.geometry(), marco);
    }
    QDir::setCurrent(anterior);
}

// Started at its size, with the title and icon the desktop shows, and placed by the window manager.
TEST(MainWindow, ConservaElTamanoSinFijarLaPosicion) {
    QTemporaryDir dir;
    const QString anterior = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        MainWindow ventana;
        ventana.resize(1000, 720);
        ventana.awakeFromNib(QStringLiteral(NORVALIA_APP));
        EXPECT_EQ(ventana.size(), QSize(1000, 720));
        EXPECT_FALSE(ventana.testAttribute(Qt::WA_Moved));
        EXPECT_EQ(ventana.windowTitle(), QStringLiteral("Norvalia"));
        const QList<QSize> tamanos = ventana.windowIcon().availableSizes();
        for (const int lado : {16, 32, 48, 128, 256})
            EXPECT_TRUE(tamanos.contains(QSize(lado, lado))) << lado;
        EXPECT_FALSE(ventana.windowIcon().pixmap(16).toImage().isNull());
    }
    QDir::setCurrent(anterior);
}

// The window's minimum follows its content's until the content asks for more than the window has.
TEST(MainWindow, ElMinimoSigueAlContenidoSinAgrandarLaVentana) {
    MainWindow ventana;
    ventana.resize(1000, 720);
    auto* contenido = new QWidget;
    contenido->setMinimumSize(300, 200);
    ventana.instalarContenido(contenido);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    EXPECT_EQ(ventana.minimumSize(), QSize(300, 200));

    contenido->setMinimumSize(500, 400);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ventana.minimumSize() == QSize(500, 400); }));
    contenido->setMinimumSize(1400, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ventana.minimumSize() == QSize(1000, 720); }));
    EXPECT_EQ(ventana.size(), QSize(1000, 720));
    EXPECT_FALSE(ventana.testAttribute(Qt::WA_Moved));
}

TEST(MainWindow, BibliotecaAusenteEsUnError) {
    MainWindow ventana;
    EXPECT_THROW(ventana.awakeFromNib(QStringLiteral("/no/existe/libApp.so")), std::runtime_error);
}

TEST(AppDelegate, CerrarLaUltimaVentanaTerminaLaAplicacion) {
    AppDelegate delegado(*qApp);
    EXPECT_TRUE(delegado.applicationShouldTerminateAfterLastWindowClosed(*qApp));
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    MainWindow ventana;
    ventana.show();
    QSignalSpy ultima(qApp, &QGuiApplication::lastWindowClosed);
    QTimer::singleShot(0, &ventana, &QWidget::close);
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(ultima.count(), 1);
}
