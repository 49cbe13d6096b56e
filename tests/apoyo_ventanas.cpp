/*
 * Shows a window, waiting for it to be exposed and then active, in that order, and waits until
 * every bottom sheet is gone.
 */
#include "apoyo_ventanas.h"

#include "ui/hoja_inferior.h"

#include <QApplication>
#include <QTest>

bool mostrarYActivar(QWidget& ventana) {
    ventana.show();
    if (!QTest::qWaitForWindowExposed(&ventana))
        return false;
    QApplication::setActiveWindow(&ventana);
    return QTest::qWaitForWindowActive(&ventana);
}

bool sinHojas(const QWidget& ventana) {
    return QTest::qWaitFor([&ventana] { return ventana.findChildren<HojaInferior*>().isEmpty(); });
}
