// The tests' main: makes the QApplication, runs the tests, then ends the icon lookups while the
// application object still exists, as the app does when its event loop quits, so that no lookup's
// worker, fetch or continuation is alive when the process exits. The host's tests, which link no
// App, are built with NORVALIA_PRUEBAS_SIN_APP and have no lookups to end.
#ifndef NORVALIA_PRUEBAS_SIN_APP
#include "servicios/icono_entrada.h"
#endif

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int resultado = RUN_ALL_TESTS();
#ifndef NORVALIA_PRUEBAS_SIN_APP
    icono_entrada::detenerBusquedas();
#endif
    return resultado;
}
