// Modal bottom sheet over a whole top-level window: it dims what is behind it, slides up from the bottom edge,
// holds one content widget in a scrolling column and has its own area for message bars. UI thread.
//
// While it is open, nothing behind it receives mouse or key events and Tab cycles inside it. It closes without
// saving on a click on the dimmed strip above it, when dragged down far or fast enough, and on Escape unless its
// content refuses (see abrir). Once it has begun to close, its content receives no more input.
// Application shortcuts (QShortcut, QAction) of the window are not blocked.
//
// While a message bar is shown in its message area, the scrolling column ends above the bar, so that all of the
// content can still be scrolled into view and clicked; what was in view at the column's bottom stays in view, as
// does the focused widget.
#pragma once

#include <QEasingCurve>
#include <QList>
#include <QPointer>
#include <QWidget>

class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

class HojaInferior : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal progreso READ progreso WRITE establecerProgreso)

public:
    // Opens a sheet over the window that holds "ventana" and shows "contenido" in it. The sheet takes ownership of
    // "contenido". The keyboard focus goes to the widget that "contenido" chose with setFocus(), else to its first
    // widget that takes Tab focus; it returns to the previous focus widget when the sheet closes.
    // On Escape the sheet first sends "contenido" a QCloseEvent, and stays open if the content ignores it.
    // Screen readers see the sheet as a dialog named after the content's window title or, without one, after the
    // content's first own QLabel, its heading.
    // Returns at once; the sheet deletes itself after it has closed.
    static HojaInferior* abrir(QWidget* ventana, QWidget* contenido);

    // The sheet that holds "descendiente", or nullptr when it is not inside one.
    static HojaInferior* de(QWidget* descendiente);

    ~HojaInferior() override;

    // Slides the sheet out, then emits cerrada() and deletes it later. Further calls do nothing.
    // Receivers of cerrada() must not delete the sheet themselves.
    void cerrar();

    // The widget at the bottom of which this sheet's message bars are shown (see BarraDeMensajes).
    QWidget* areaDeMensajes() const;

signals:
    void cerrada();

protected:
    bool event(QEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    bool focusNextPrevChild(bool siguiente) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    // One pointer position of a drag, for the release speed.
    struct Muestra {
        quint64 instante;
        qreal y;
    };

    HojaInferior(QWidget* ventana, QWidget* contenido);

    // 0: below the window's bottom edge; 1: fully open.
    qreal progreso() const { return _progreso; }
    void establecerProgreso(qreal progreso);

    void animarHasta(qreal destino, int milisegundos, QEasingCurve::Type curva);
    void cerrarCon(QEasingCurve::Type curva);
    void colocarSuperficie();
    QList<QWidget*> cadenaDeFoco() const;
    void enfocarInterior();
    void terminarCierre();
    // Ends the scrolling column above the message bar shown, or at the bottom when there is none.
    void dejarSitioALosMensajes();

    bool empezarArrastre(QMouseEvent* evento);
    bool seguirArrastre(QMouseEvent* evento);
    bool soltarArrastre(QMouseEvent* evento);

    QPointer<QWidget> _contenido;
    QWidget* _superficie;
    QVBoxLayout* _disposicionDeSuperficie;
    QScrollArea* _desplazamiento;
    QPropertyAnimation* _animacion;
    QPointer<QWidget> _focoAnterior;
    qreal _progreso = 0.0;
    bool _cerrando = false;
    bool _pulsadoFuera = false;
    bool _arrastrando = false;
    qreal _inicioArrastre = 0.0;
    QList<Muestra> _muestras;
    QMetaObject::Connection _vigilanciaDeFoco;
};
