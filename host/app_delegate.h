// The application's delegate: decides that closing the one window ends the program.
#pragma once

#include <QObject>

class QApplication;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QApplication& aplicacion);

    bool applicationShouldTerminateAfterLastWindowClosed(const QApplication& aplicacion) const;
};
