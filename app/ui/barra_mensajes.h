// Message bar (snack bar): one short text at the bottom of a host widget, with a close button. It slides in, hides
// by itself after a while and follows the host's size. A host shows one bar at a time. UI thread.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QPropertyAnimation;
class QTimer;

class BarraDeMensajes : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal visibilidad READ visibilidad WRITE establecerVisibilidad)

public:
    // Background presets: blue-grey for confirmations, red for form alerts.
    enum class Tipo { informacion, alerta };

    // Shows "texto" on "fondo" at the bottom of "anfitrion", replacing the bar that "anfitrion" shows already.
    // The bar belongs to "anfitrion" and deletes itself once it has hidden. Screen readers see it as an alert named
    // by its text, announced as it is shown.
    static BarraDeMensajes* mostrar(QWidget* anfitrion, const QString& texto, const QColor& fondo);
    static BarraDeMensajes* mostrar(QWidget* anfitrion, const QString& texto, Tipo tipo);

    // How long a bar stays before it hides by itself; 4 s unless changed. Affects bars shown afterwards.
    static std::chrono::milliseconds duracion();
    static void establecerDuracion(std::chrono::milliseconds duracion);

    QString texto() const;

    // Adds a text button "etiqueta" before the close button; a press runs "accion" and closes the bar.
    void agregarAccion(const QString& etiqueta, std::function<void()> accion);

    // This bar stays "duracion" from now, instead of duracion().
    void establecerPermanencia(std::chrono::milliseconds duracion);

    // The height of the strip at the bottom of the host that the bar covers once in place, the gaps above and
    // below it included. A host that keeps its own controls out of that strip keeps them visible and clickable.
    int altoReservado() const;

    // Slides the bar out and deletes it later. Further calls do nothing.
    void cerrar();
    // True from cerrar() on, while the bar slides out.
    bool cerrandose() const { return _cerrando; }

signals:
    // The bar has finished sliding in. Not emitted when it was closed before.
    void mostrada();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    BarraDeMensajes(QWidget* anfitrion, const QString& texto, const QColor& fondo);

    // 0: below the host's bottom edge; 1: in place.
    qreal visibilidad() const { return _visibilidad; }
    void establecerVisibilidad(qreal visibilidad);

    void colocar();

    QColor _fondo;
    QLabel* _texto;
    QTimer* _temporizador;
    QPropertyAnimation* _animacion;
    qreal _visibilidad = 0.0;
    bool _cerrando = false;
};
