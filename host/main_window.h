// The one main window, titled "Norvalia", with the application icon. Its set-up loads the App library at run
// time and makes App's root widget its content. It keeps the size it was given before; its position is left to
// the window manager. UI thread.
#pragma once

#include <QMainWindow>
#include <QString>

class QIcon;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Loads App from "rutaDeApp" and installs its root widget (see instalarContenido). Throws std::runtime_error
    // when the library or its entry point cannot be loaded.
    void awakeFromNib(const QString& rutaDeApp = rutaPredeterminadaDeApp());

    // Makes "contenido" the window's content; the window takes ownership. The window keeps its size and does not
    // pin its position. From then on the window's minimum size follows the content's minimum, bounded by the
    // window's size: a content that asks for more than the window has does not make the window grow.
    void instalarContenido(QWidget* contenido);

    // App's path relative to the executable: the private folder ../lib/norvalia on Linux, the bundle's
    // Frameworks on macOS.
    static QString rutaPredeterminadaDeApp();

    // The application icon, rendered at 16, 32, 48, 128 and 256 px.
    static QIcon icono();

protected:
    bool event(QEvent* evento) override;

private:
    void ajustarMinimo();
};
