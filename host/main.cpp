// Norvalia: starts the application, opens the one window with App's content, and ends when that
// window is closed.

#include "app_delegate.h"
#include "main_window.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <exception>

#if defined(NDEBUG) && defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif
#if defined(NDEBUG) && defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif

namespace {

// The master password stays in memory for the whole run: a core dump must never store it.
void desactivarVolcadosDeMemoria() {
#if defined(NDEBUG) && defined(Q_OS_UNIX)
    const rlimit sinVolcado{0, 0};
    setrlimit(RLIMIT_CORE, &sinVolcado);
#endif
#if defined(NDEBUG) && defined(Q_OS_LINUX)
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

bool hayPantalla() {
#if defined(Q_OS_LINUX)
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// The size the window opens at, unless the screen is smaller: then it opens maximised, and where no window
// manager maximises it, as large as the screen's free area less room for a frame.
constexpr QSize tamanoPreferido(1000, 720);
constexpr QSize margenDelMarco(40, 60);

QSize tamanoInicial() {
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    return pantalla ? tamanoPreferido.boundedTo(pantalla->availableSize() - margenDelMarco) : tamanoPreferido;
}

} // namespace

int main(int argc, char** argv) {
    desactivarVolcadosDeMemoria();
    if (!hayPantalla()) {
        std::fprintf(stderr, "norvalia: no hay ninguna pantalla disponible (DISPLAY y WAYLAND_DISPLAY están vacías).\n"
                             "Inicie Norvalia en una sesión gráfica, o con xvfb-run para una pantalla virtual.\n");
        return 1;
    }
    QApplication aplicacion(argc, argv);
    // Lets the desktop match the window with its launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.norvalia.Norvalia"));
    AppDelegate delegado(aplicacion);
    MainWindow ventana;
    const QSize tamano = tamanoInicial();
    ventana.resize(tamano);
    try {
        ventana.awakeFromNib();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norvalia: no se pudo cargar la biblioteca App: %s\n", e.what());
        return 1;
    }
    if (tamano == tamanoPreferido)
        ventana.show();
    else
        ventana.showMaximized();
    aplicacion.exec();
    return 0;
}
