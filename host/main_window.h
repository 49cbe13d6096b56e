// The one main window. Its set-up loads the App library at run time and makes App's root widget
// its content, keeping the frame the window had before.
#pragma once

#include <QMainWindow>
#include <QString>

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Loads App from "rutaDeApp" and installs its root widget. Throws std::runtime_error when the
    // library or its entry point cannot be loaded.
    void awakeFromNib(const QString& rutaDeApp = rutaPredeterminadaDeApp());

    // App's path relative to the executable: ../lib on Linux, the bundle's Frameworks on macOS.
    static QString rutaPredeterminadaDeApp();
};
