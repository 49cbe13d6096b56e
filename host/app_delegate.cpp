/*
 * Makes closing the last window quit the application, taking the answer from the delegate's own
 * method.
 */
#include "app_delegate.h"

#include <QApplication>

AppDelegate::AppDelegate(QApplication& aplicacion) : QObject(&aplicacion) {
    aplicacion.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed(aplicacion));
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed(const QApplication&) const { return true; }
