// Norvalia: starts the application, opens the one window with App's content, and ends when that
// window is closed.

#include "app_delegate.h"
#include "main_window.h"

#include <QApplication>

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
    ventana.resize(1000, 720);
    try {
        ventana.awakeFromNib();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norvalia: no se pudo cargar la biblioteca App: %s\n", e.what());
        return 1;
    }
    ventana.show();
    aplicacion.exec();
    return 0;
}
