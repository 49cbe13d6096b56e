#include "main_window.h"

#include <QCoreApplication>
#include <QLibrary>

#include <stdexcept>

MainWindow::MainWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {}

QString MainWindow::rutaPredeterminadaDeApp() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/") + QStringLiteral(NORVALIA_RUTA_APP);
}

void MainWindow::awakeFromNib(const QString& rutaDeApp) {
    // The library stays loaded for the rest of the process.
    QLibrary app(rutaDeApp);
    using PuntoDeEntrada = QWidget* (*)();
    const auto puntoDeEntrada = reinterpret_cast<PuntoDeEntrada>(app.resolve("norvalia_main"));
    if (!puntoDeEntrada)
        throw std::runtime_error(app.errorString().toStdString());
    QWidget* contenido = puntoDeEntrada();

    const QRect marco = geometry();
    setCentralWidget(contenido);
    setWindowTitle(contenido->windowTitle());
    setGeometry(marco);
}
