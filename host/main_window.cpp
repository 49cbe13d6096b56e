#include "main_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QLayout>
#include <QLibrary>

#include <stdexcept>

MainWindow::MainWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
    setWindowTitle(QStringLiteral("Norvalia"));
    setWindowIcon(icono());
}

QString MainWindow::rutaPredeterminadaDeApp() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/") + QStringLiteral(NORVALIA_RUTA_APP);
}

QIcon MainWindow::icono() {
    QIcon icono;
    for (const int lado : {16, 32, 48, 128, 256})
        icono.addFile(QStringLiteral(":/icono/%1.png").arg(lado), QSize(lado, lado));
    return icono;
}

void MainWindow::awakeFromNib(const QString& rutaDeApp) {
    // The library stays loaded for the rest of the process.
    QLibrary app(rutaDeApp);
    using PuntoDeEntrada = QWidget* (*)();
    const auto puntoDeEntrada = reinterpret_cast<PuntoDeEntrada>(app.resolve("norvalia_main"));
    if (!puntoDeEntrada)
        throw std::runtime_error(app.errorString().toStdString());
    instalarContenido(puntoDeEntrada());
}

// Only the size is set again: a geometry set before showing would mark the window as placed by the program, and
// the window manager would leave it where it was put.
void MainWindow::instalarContenido(QWidget* contenido) {
    const QSize tamano = size();
    setCentralWidget(contenido);
    resize(tamano);
    ajustarMinimo();
}

bool MainWindow::event(QEvent* evento) {
    if (evento->type() == QEvent::LayoutRequest)
        ajustarMinimo();
    return QMainWindow::event(evento);
}

// An explicit minimum keeps the layout from raising the window's own minimum, and with it the window's size, to
// the content's.
void MainWindow::ajustarMinimo() {
    if (centralWidget())
        setMinimumSize(layout()->totalMinimumSize().boundedTo(size()));
}
