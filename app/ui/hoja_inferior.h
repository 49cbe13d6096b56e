// Modal bottom sheet over a whole top-level window: it dims what is behind it, slides up from the bottom edge and
// holds one content: a ContenidoDeHoja as it is, any other widget as the scrolling body of one. UI thread.
//
// While it is open, nothing behind it receives mouse or key events and Tab cycles inside it. It closes without
// saving on Escape, on a click on the dimmed strip above it and when dragged down far or fast enough, each time
// unless its content refuses (see abrir); then it stays where it was. A sheet may be opened over another: the
// last opened stays on top and keeps the focus until it closes. Once it has begun to close, its content
// receives no more input. Application shortcuts (QShortcut, QAction) of the window are not blocked.
#pragma once

#include <QEasingCurve>
#include <QList>
#include <QPointer>
#include <QWidget>

class ContenidoDeHoja;
class QPropertyAnimation;

class HojaInferior : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal progreso READ progreso WRITE establecerProgreso)

public:
    // Opens a sheet over the window that holds "ventana" and shows "contenido" in it. The sheet takes ownership of
    // "contenido". The keyboard focus goes to the widget that "contenido" chose with setFocus(), else to its first
    // widget that takes Tab focus; it returns to the previous focus widget when the sheet closes.
    // Before Escape, a click above it or a drag dismisses it, the sheet sends "contenido" a QCloseEvent, and stays
    // open if the content ignores it.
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

    // The widget at the bottom of which this sheet's message bars are shown (see BarraDeMensajes): just above the
    // content's row of buttons.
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
    // Raises the window's sheets in the order they were opened, the last on top.
    void subirHojas();
    QList<QWidget*> cadenaDeFoco() const;
    void enfocarInterior();
    void terminarCierre();
    // Whether the content lets the sheet be dismissed now (see abrir).
    bool contenidoLoPermite();

    bool empezarArrastre(QMouseEvent* evento);
    bool seguirArrastre(QMouseEvent* evento);
    bool soltarArrastre(QMouseEvent* evento);

    QPointer<QWidget> _contenido;
    QWidget* _superficie;
    ContenidoDeHoja* _columna;
    QPropertyAnimation* _animacion;
    QPointer<QWidget> _focoAnterior;
    qreal _progreso = 0.0;
    quint64 _orden = 0; // when it was opened, among the sheets of the run
    bool _cerrando = false;
    bool _pulsadoFuera = false;
    bool _arrastrando = false;
    qreal _inicioArrastre = 0.0;
    QList<Muestra> _muestras;
    QMetaObject::Connection _vigilanciaDeFoco;
};
