// The modal bottom sheet, the message bar and the floating button, driven through the window as a user would.
#include "apoyo.h"
#include "ui/barra_mensajes.h"
#include "ui/boton_flotante.h"
#include "ui/contenido_de_hoja.h"
#include "ui/hoja_inferior.h"
#include "ui/tema.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages and test names.
void PrintTo(const QRect& r, std::ostream* salida) {
    *salida << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << "x" << r.height() << ")";
}

namespace {

using namespace std::chrono_literals;

// Matches the sheet's dimmed strip above its surface.
constexpr int franja = 24;

// Maps the widget's centre into its top-level window's coordinates, which is what the QTest mouse
// functions on the native window expect; a 100x40 widget at (10, 20) gives rect centre (49, 19)
// and so (59, 39).
QPoint centroEnVentana(const QWidget* w) {
    return w->mapTo(w->window(), w->rect().center());
}

// A shown, active top-level window with a button at its top edge and one at its bottom edge.
class VentanaDePrueba : public QWidget {
public:
    // The buttons are made without a parent and become the window's children when the layout
    // adopts them; the stretch between them pins one to the top edge and the other to the bottom,
    // so an open sheet covers both.
    VentanaDePrueba()
        : arriba(new QPushButton(QStringLiteral("Arriba"))), abajo(new QPushButton(QStringLiteral("Abajo"))) {
        setObjectName(QStringLiteral("ventana"));
        auto* disposicion = new QVBoxLayout(this);
        // With zero margins the top button starts at y 0, so a point inside the dimmed strip would
        // hit it if the sheet did not cover it.
        disposicion->setContentsMargins(0, 0, 0, 0);
        disposicion->addWidget(arriba);
        disposicion->addStretch(1);
        disposicion->addWidget(abajo);
        // 560 px of height leaves a 536 px sheet surface below the 24 px strip, the figure the
        // drag table's quarter is worked from.
        resize(480, 560);
    }

    // Key clicks sent to the native window only reach a widget once the window is active, so SetUp
    // asserts on the result of this wait.
    bool mostrarActiva() {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    // The QWindow that QTest clicks and key presses are sent to, so they go through Qt's normal
    // delivery as real input would.
    QWindow* nativa() { return windowHandle(); }

    QPushButton* arriba;
    QPushButton* abajo;
    QList<int> teclas; // keys that reached the window itself

protected:
    // Only keys that no child accepted propagate up to here, so an empty list means nothing leaked
    // past the sheet.
    void keyPressEvent(QKeyEvent* evento) override { teclas.append(evento->key()); }
};

// Two fields and a label, as a form would have.
QWidget* contenidoDePrueba() {
    // The widgets are returned without a parent; abrir takes them over, and the object names are
    // how tests find the fields again through findChild.
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenido"));
    auto* disposicion = new QVBoxLayout(contenido);
    auto* uno = new QLineEdit;
    uno->setObjectName(QStringLiteral("campoUno"));
    auto* dos = new QLineEdit;
    dos->setObjectName(QStringLiteral("campoDos"));
    auto* etiqueta = new QLabel(QStringLiteral("Agregando nueva entrada"));
    etiqueta->setObjectName(QStringLiteral("etiqueta"));
    disposicion->addWidget(etiqueta);
    disposicion->addWidget(uno);
    disposicion->addWidget(dos);
    return contenido;
}

class HojaInferiorPrueba : public ::testing::Test {
protected:
    // Focus starts on the top button so that closing tests can check it comes back there.
    void SetUp() override {
        ASSERT_TRUE(ventana.mostrarActiva());
        ventana.arriba->setFocus();
    }

    // Opens the sheet and waits until it has finished sliding in.
    HojaInferior* abrirAbierta(QWidget* contenido) {
        // EXPECT rather than ASSERT, because gtest's ASSERT can only be used in functions
        // returning void; the surface sitting at y 24 marks the end of the slide.
        HojaInferior* hoja = HojaInferior::abrir(&ventana, contenido);
        EXPECT_TRUE(esperar([&] { return superficie(hoja)->y() == franja; }));
        return hoja;
    }

    // findChild returns nullptr if the sheet has no child of that name.
    static QWidget* superficie(HojaInferior* hoja) {
        return hoja->findChild<QWidget*>(QStringLiteral("superficieHoja"));
    }

    // A fresh window per test; a sheet still open at the end is its child and goes with it.
    VentanaDePrueba ventana;
};

// With the 480x560 window the surface settles at QRect(0, 24, 480, 536); after resizing to 640x480
// it must become QRect(0, 24, 640, 456).
TEST_F(HojaInferiorPrueba, SubeDesdeElBordeYCubreLaVentanaAunqueCambieDeTamano) {
    HojaInferior* hoja = HojaInferior::abrir(&ventana, contenidoDePrueba());
    EXPECT_EQ(hoja->objectName(), QStringLiteral("hojaInferior"));
    EXPECT_EQ(hoja->geometry(), ventana.rect());
    EXPECT_GE(superficie(hoja)->y(), ventana.height() - 1) << "the sheet starts below the bottom edge";

    ASSERT_TRUE(esperar([&] { return superficie(hoja)->y() == franja; }));
    EXPECT_EQ(superficie(hoja)->geometry(), QRect(0, franja, 480, 560 - franja));
    // (240, 10) lies inside the 24 px strip, over the top button, so the sheet must be what
    // receives it.
    EXPECT_EQ(ventana.childAt(240, 10), hoja) << "the dimmed strip belongs to the sheet";

    ventana.resize(640, 480);
    // The sheet follows the window's new size asynchronously, hence the wait rather than an
    // immediate check.
    ASSERT_TRUE(esperar([&] { return hoja->geometry() == ventana.rect(); }));
    EXPECT_EQ(superficie(hoja)->geometry(), QRect(0, franja, 640, 480 - franja));
}

TEST_F(HojaInferiorPrueba, UnClicEnLaFranjaOscurecidaLaCierraYBorraElContenido) {
    // QPointer turns null when its object is deleted, which is how these tests see that the
    // content and the sheet were destroyed.
    QPointer<QWidget> contenido = contenidoDePrueba();
    QPointer<HojaInferior> hoja = abrirAbierta(contenido);
    QSignalSpy cerrada(hoja.data(), &HojaInferior::cerrada);
    QSignalSpy pulsado(ventana.arriba, &QPushButton::clicked);

    // (240, 12) is the middle of the dimmed strip.
    QTest::mouseClick(ventana.nativa(), Qt::LeftButton, {}, QPoint(240, franja / 2));

    ASSERT_TRUE(esperar([&] { return hoja.isNull(); }));
    EXPECT_EQ(cerrada.count(), 1);
    EXPECT_TRUE(contenido.isNull());
    EXPECT_EQ(pulsado.count(), 0) << "the click that dismissed the sheet reached the button behind";
}

TEST_F(HojaInferiorPrueba, EscapeLaCierraYDevuelveElFoco) {
    QPointer<HojaInferior> hoja = abrirAbierta(contenidoDePrueba());
    QSignalSpy cerrada(hoja.data(), &HojaInferior::cerrada);

    // The key goes to whichever widget has focus, which by now is a field inside the sheet.
    QTest::keyClick(ventana.nativa(), Qt::Key_Escape);

    ASSERT_TRUE(esperar([&] { return hoja.isNull(); }));
    EXPECT_EQ(cerrada.count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), ventana.arriba);
}

// Spies are attached before opening so that any stray click during the opening is counted too.
TEST_F(HojaInferiorPrueba, NadaDetrasRecibeClicsNiTeclas) {
    QSignalSpy pulsadoAbajo(ventana.abajo, &QPushButton::clicked);
    QSignalSpy pulsadoArriba(ventana.arriba, &QPushButton::clicked);
    QPointer<HojaInferior> hoja = abrirAbierta(contenidoDePrueba());
    auto* uno = hoja->findChild<QLineEdit*>(QStringLiteral("campoUno"));
    auto* dos = hoja->findChild<QLineEdit*>(QStringLiteral("campoDos"));
    EXPECT_EQ(QApplication::focusWidget(), uno) << "the focus moves into the sheet";

    // The bottom button lies under the sheet's surface, so the click must stop at the sheet.
    QTest::mouseClick(ventana.nativa(), Qt::LeftButton, {}, centroEnVentana(ventana.abajo));
    // Space would press a focused push button if focus had escaped to one behind.
    QTest::keyClick(ventana.nativa(), Qt::Key_Space);
    QTest::keyClick(ventana.nativa(), Qt::Key_Return); // a line edit lets it travel on to its parents
    EXPECT_EQ(pulsadoAbajo.count(), 0);
    EXPECT_EQ(pulsadoArriba.count(), 0);
    EXPECT_TRUE(ventana.teclas.isEmpty());

    // Tab and Backtab cycle through the sheet's fields only.
    QTest::keyClick(ventana.nativa(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dos);
    // The second Tab from the last field wraps to the first instead of leaving the sheet.
    QTest::keyClick(ventana.nativa(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), uno);
    QTest::keyClick(ventana.nativa(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), dos);

    // Focus moved behind the sheet by code comes back into it.
    ventana.abajo->setFocus();
    // The focus may be pulled back after the call returns, hence the wait; the sheet must stay
    // open while it does.
    EXPECT_TRUE(esperar([&] { return hoja->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_FALSE(hoja.isNull());
}

TEST_F(HojaInferiorPrueba, ElContenidoEstaEnUnaColumnaDesplazableConMargenesDe28) {
    QWidget* contenido = contenidoDePrueba();
    // 2000 px is far taller than the 536 px surface, so a vertical scroll bar must appear.
    contenido->setMinimumHeight(2000);
    HojaInferior* hoja = abrirAbierta(contenido);
    auto* desplazamiento = hoja->findChild<QScrollArea*>(QStringLiteral("desplazamientoHoja"));
    ASSERT_NE(desplazamiento, nullptr);
    QWidget* columna = desplazamiento->widget();
    ASSERT_TRUE(columna->isAncestorOf(contenido));
    ASSERT_TRUE(superficie(hoja)->isAncestorOf(desplazamiento));

    // geometry() is relative to the content's parent, so these margin checks against the column
    // hold as written when the column is that parent.
    const QRect zona = contenido->geometry();
    EXPECT_EQ(zona.left(), 28);
    EXPECT_EQ(zona.top(), 28);
    // QRect::right() is left + width - 1, hence the -1; a 460 px column with the content's right
    // edge at 431 leaves 460 - 431 - 1 = 28.
    EXPECT_EQ(columna->width() - zona.right() - 1, 28);
    EXPECT_EQ(columna->height() - zona.bottom() - 1, 28);
    EXPECT_EQ(columna->width(), desplazamiento->viewport()->width()) << "the content fills the sheet's width";
    // The viewport takes the whole surface width except the vertical scroll bar.
    EXPECT_EQ(desplazamiento->viewport()->width(),
              superficie(hoja)->width() - desplazamiento->verticalScrollBar()->width());
    EXPECT_GT(desplazamiento->verticalScrollBar()->maximum(), 0) << "a tall content scrolls";
}

// One row of the drag table: where the press starts, how far and how fast the pointer moves, and
// whether the sheet must close.
struct Arrastre {
    const char* nombre;
    bool desdeElContenido; // press on a label of the content instead of the drag handle
    int bajada;            // pixels moved down (negative: up)
    // Passed as the delay of each QTest mouse move and release, so a smaller value means a faster
    // gesture.
    int pausa;             // milliseconds between the pointer events: 1 is a fling
    bool cierra;
};

// gtest finds this through argument-dependent lookup, since it sits in the same namespace as
// Arrastre, and uses it to print the case's name.
void PrintTo(const Arrastre& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

// Combines the sheet fixture with a table parameter so each row gets its own window.
class ArrastreDeHoja : public HojaInferiorPrueba, public ::testing::WithParamInterface<Arrastre> {};

// With a 134 px quarter: 200 px closes even slowly, 60 px slowly springs back, the same 60 px as a
// fling closes, and an upward drag never closes.
TEST_P(ArrastreDeHoja, CierraSoloSiBajaLoBastanteORapido) {
    const Arrastre& caso = GetParam();
    QPointer<HojaInferior> hoja = abrirAbierta(contenidoDePrueba());
    QSignalSpy cerrada(hoja.data(), &HojaInferior::cerrada);
    // The label is inside the content; the other start point is 18 px into the surface at (240,
    // 42).
    const QPoint inicio = caso.desdeElContenido ? centroEnVentana(hoja->findChild<QLabel*>(QStringLiteral("etiqueta")))
                                                : QPoint(240, franja + 18);

    QTest::mousePress(ventana.nativa(), Qt::LeftButton, {}, inicio);
    QTest::mouseMove(ventana.nativa(), inicio + QPoint(0, caso.bajada), caso.pausa);
    // Downward drags move the surface by the same amount (200 px puts it at 224); upward ones are
    // clamped by max to leave it at 24.
    EXPECT_EQ(superficie(hoja)->y(), franja + std::max(0, caso.bajada)) << "the sheet follows the pointer";
    QTest::mouseRelease(ventana.nativa(), Qt::LeftButton, {}, inicio + QPoint(0, caso.bajada), caso.pausa);

    if (caso.cierra) {
        ASSERT_TRUE(esperar([&] { return hoja.isNull(); }));
        EXPECT_EQ(cerrada.count(), 1);
    } else {
        ASSERT_TRUE(esperar([&] { return superficie(hoja)->y() == franja; })) << "the sheet springs back";
        EXPECT_EQ(cerrada.count(), 0);
    }
}

// The sheet is 536 px high, so a quarter is 134 px.
INSTANTIATE_TEST_SUITE_P(Tabla, ArrastreDeHoja,
                         ::testing::Values(Arrastre{"LargoYLento", false, 200, 400, true},
                                           Arrastre{"LargoDesdeElContenido", true, 200, 400, true},
                                           Arrastre{"CortoYLento", false, 60, 400, false},
                                           Arrastre{"CortoYRapido", false, 60, 1, true},
                                           Arrastre{"HaciaArriba", false, -80, 1, false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The Cancel button closes the sheet from inside the content, as a form's own button would.
TEST_F(HojaInferiorPrueba, ElContenidoEncuentraSuHojaYLaCierra) {
    QWidget* contenido = contenidoDePrueba();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), contenido);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    contenido->layout()->addWidget(cancelar);
    // The connection's context is the button, so it ends with it; de() climbs from any widget to
    // the sheet holding it.
    QObject::connect(cancelar, &QPushButton::clicked, cancelar, [cancelar] { HojaInferior::de(cancelar)->cerrar(); });
    QPointer<HojaInferior> hoja = abrirAbierta(contenido);
    EXPECT_EQ(HojaInferior::de(contenido->findChild<QLineEdit*>(QStringLiteral("campoDos"))), hoja);
    // A widget outside any sheet yields nullptr.
    EXPECT_EQ(HojaInferior::de(ventana.abajo), nullptr);
    QSignalSpy cerrada(hoja.data(), &HojaInferior::cerrada);

    QTest::mouseClick(ventana.nativa(), Qt::LeftButton, {}, centroEnVentana(cancelar));

    ASSERT_TRUE(esperar([&] { return hoja.isNull(); }));
    EXPECT_EQ(cerrada.count(), 1);
}

TEST_F(HojaInferiorPrueba, SusMensajesSeMuestranAbajoDentroDeLaHoja) {
    HojaInferior* hoja = abrirAbierta(contenidoDePrueba());
    // The message area is the sheet itself or one of its descendants.
    QWidget* area = hoja->areaDeMensajes();
    ASSERT_TRUE(hoja == area || hoja->isAncestorOf(area));

    QPointer<BarraDeMensajes> barra =
        BarraDeMensajes::mostrar(area, QStringLiteral("Las contraseñas no coinciden"), BarraDeMensajes::Tipo::alerta);
    const QRect enSuperficie = superficie(hoja)->geometry();
    // Bar coordinates are mapped into the sheet; with the surface at (0, 24, 480, 536) its bottom
    // is 559, so the bar must end at 547.
    ASSERT_TRUE(esperar(
        [&] { return QRect(barra->mapTo(hoja, QPoint(0, 0)), barra->size()).bottom() == enSuperficie.bottom() - 12; }));
    const QRect enHoja(barra->mapTo(hoja, QPoint(0, 0)), barra->size());
    EXPECT_TRUE(enSuperficie.contains(enHoja)) << "the bar lies inside the sheet";
    // childAt returns the topmost widget at that point, so getting the bar or one of its children
    // shows the content is beneath it.
    QWidget* bajoElPuntero = ventana.childAt(centroEnVentana(barra));
    EXPECT_TRUE(bajoElPuntero == barra || barra->isAncestorOf(bajoElPuntero))
        << "the bar lies above the sheet's content";
}

// Refuses every dismissal, as a content with unsaved work may, and counts how often it was asked.
class ContenidoQueSeResiste : public QWidget {
public:
    // Only a reference to the counter is kept, so the int passed in must outlive this widget; in
    // the test it is a local of the test body.
    explicit ContenidoQueSeResiste(int& peticiones) : _peticiones(peticiones) {
        auto* disposicion = new QVBoxLayout(this);
        auto* campo = new QLineEdit;
        campo->setObjectName(QStringLiteral("campoUno"));
        disposicion->addWidget(campo);
    }

protected:
    // Each dismissal reaches the content as a close event; ignore() refuses it and keeps the sheet
    // open.
    void closeEvent(QCloseEvent* evento) override {
        ++_peticiones;
        evento->ignore();
    }

private:
    int& _peticiones;
};

enum class Descarte { escape, clicFuera, arrastre };

// Gives the parameter's readable name, used both when printing a case and as the instantiated
// test's suffix.
const char* nombreDe(Descarte forma) {
    switch (forma) {
    case Descarte::escape:
        return "escape";
    case Descarte::clicFuera:
        return "clicFuera";
    case Descarte::arrastre:
        return "arrastre";
    }
    // Reached only for a value outside the three listed, giving an empty name.
    return "";
}

void PrintTo(Descarte forma, std::ostream* salida) {
    *salida << nombreDe(forma);
}

class DescarteRechazado : public HojaInferiorPrueba, public ::testing::WithParamInterface<Descarte> {};

// Runs once for each way a user can dismiss the sheet.
TEST_P(DescarteRechazado, PreguntaAlContenidoYSiSeResisteSigueAbierta) {
    int peticiones = 0;
    QPointer<HojaInferior> hoja = abrirAbierta(new ContenidoQueSeResiste(peticiones));
    QSignalSpy cerrada(hoja.data(), &HojaInferior::cerrada);

    switch (GetParam()) {
    case Descarte::escape:
        QTest::keyClick(ventana.nativa(), Qt::Key_Escape);
        break;
    case Descarte::clicFuera:
        QTest::mouseClick(ventana.nativa(), Qt::LeftButton, {}, QPoint(240, franja / 2));
        break;
    case Descarte::arrastre:
        // A 200 px slow drag, the same gesture that closes an ordinary sheet in the drag table.
        QTest::mousePress(ventana.nativa(), Qt::LeftButton, {}, QPoint(240, franja + 18));
        QTest::mouseMove(ventana.nativa(), QPoint(240, franja + 18 + 200), 400);
        QTest::mouseRelease(ventana.nativa(), Qt::LeftButton, {}, QPoint(240, franja + 18 + 200), 400);
        break;
    }

    EXPECT_EQ(peticiones, 1);
    // The sheet may still be springing back after a drag, so its settling is awaited first.
    EXPECT_TRUE(esperar([&] { return hoja && superficie(hoja)->y() == franja; })) << "the sheet stays, or springs back";
    // The inverse wait must time out, which shows the sheet neither closes nor moves afterwards.
    EXPECT_FALSE(esperar([&] { return hoja.isNull() || superficie(hoja)->y() != franja; }));
    EXPECT_EQ(cerrada.count(), 0);

    // Closing it from code, as "Cancelar" does, asks nothing.
    hoja->cerrar();
    EXPECT_TRUE(esperar([&] { return hoja.isNull(); }));
    EXPECT_EQ(peticiones, 1);
}

INSTANTIATE_TEST_SUITE_P(Formas, DescarteRechazado,
                         ::testing::Values(Descarte::escape, Descarte::clicFuera, Descarte::arrastre),
                         [](const auto& info) { return std::string(nombreDe(info.param)); });

// Typing "ab" first shows the field accepted input before the close began.
TEST_F(HojaInferiorPrueba, MientrasSeCierraSuContenidoNoRecibeEntrada) {
    QWidget* contenido = contenidoDePrueba();
    auto* boton = new QPushButton(QStringLiteral("Guardar"), contenido);
    contenido->layout()->addWidget(boton);
    QPointer<HojaInferior> hoja = abrirAbierta(contenido);
    auto* uno = hoja->findChild<QLineEdit*>(QStringLiteral("campoUno"));
    QSignalSpy pulsado(boton, &QPushButton::clicked);
    QTest::keyClicks(uno, QStringLiteral("ab"));

    // Closing starts the slide-out; from then on the field keeps "ab" and the button counts no
    // click.
    hoja->cerrar();
    QTest::keyClicks(uno, QStringLiteral("cd"));
    QTest::mouseClick(ventana.nativa(), Qt::LeftButton, {}, centroEnVentana(boton));

    EXPECT_EQ(uno->text(), QStringLiteral("ab"));
    EXPECT_EQ(pulsado.count(), 0);
    EXPECT_TRUE(esperar([&] { return hoja.isNull(); }));
}

// A content of the sheet's own kind: a tall body that ends in a label, and one button in the fixed row.
TEST_F(HojaInferiorPrueba, LosBotonesNoSeDesplazanYUnaBarraNoMueveElCuerpo) {
    // The content's body and its fixed button row are separate parts; the body is what the scroll
    // area holds.
    auto* contenido = new ContenidoDeHoja;
    auto* disposicion = new QVBoxLayout(contenido->cuerpo());
    disposicion->setContentsMargins(0, 0, 0, 0);
    auto* primero = new QLineEdit;
    disposicion->addWidget(primero);
    // The 900 px spacing makes the body taller than the viewport so that it scrolls.
    disposicion->addSpacing(900);
    auto* ultimo = new QLabel(QStringLiteral("Fin"));
    disposicion->addWidget(ultimo);
    auto* guardar = new QPushButton(QStringLiteral("Guardar"));
    contenido->agregarBoton(guardar);
    HojaInferior* hoja = abrirAbierta(contenido);
    EXPECT_EQ(hoja->areaDeMensajes(), contenido->areaDeMensajes());
    auto* desplazamiento = hoja->findChild<QScrollArea*>(QStringLiteral("desplazamientoHoja"));
    QScrollBar* vertical = desplazamiento->verticalScrollBar();
    // Window coordinates make positions comparable across scrolling and the sheet's nesting.
    const auto enVentana = [](const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); };

    const QRect boton = enVentana(guardar);
    // In the 480x560 window the button's bottom must be 535 and its right edge 451, 24 and 28 px
    // in from the edges.
    EXPECT_EQ(boton.bottom(), ventana.height() - 24 - 1) << "the row sits at the sheet's bottom edge";
    EXPECT_EQ(boton.right(), ventana.width() - 28 - 1);
    EXPECT_LE(enVentana(desplazamiento).bottom(), boton.top()) << "the body ends above the row";
    // Half-way scrolling must leave the row where it was.
    vertical->setValue(vertical->maximum() / 2);
    EXPECT_EQ(enVentana(guardar), boton) << "the row does not scroll";

    // Scrolled to the end before the bar appears, so the later comparisons show whether the bar
    // pushed the body.
    const int maximoSinBarra = vertical->maximum();
    vertical->setValue(maximoSinBarra);
    const QRect finAntes = enVentana(ultimo);
    QPointer<BarraDeMensajes> barra =
        BarraDeMensajes::mostrar(hoja->areaDeMensajes(), QStringLiteral("Aviso"), BarraDeMensajes::Tipo::alerta);
    // The bar's "visibilidad" property reaching 1.0 marks it as fully shown.
    ASSERT_TRUE(esperar([&] { return barra && barra->property("visibilidad").toReal() == 1.0; }));
    const QRect zonaBarra = enVentana(barra);
    // The bar ends 12 px above the viewport's bottom, which lies above the button row.
    EXPECT_EQ(zonaBarra.bottom(), enVentana(desplazamiento->viewport()).bottom() - 12) << "the bar sits above the row";
    EXPECT_LT(zonaBarra.bottom(), boton.top());
    EXPECT_EQ(enVentana(ultimo), finAntes) << "the body did not move";
    EXPECT_EQ(enVentana(guardar), boton);
    EXPECT_EQ(ventana.childAt(boton.center()), guardar);

    // The room below the body's end lets its end be scrolled above the bar.
    EXPECT_EQ(vertical->maximum(), maximoSinBarra + barra->altoReservado());
    vertical->setValue(vertical->maximum());
    EXPECT_LE(enVentana(ultimo).bottom(), zonaBarra.top());

    // The bar leaving while that room is in view moves nothing either; the room goes once it is out of view.
    const QRect finConBarra = enVentana(ultimo);
    barra->cerrar();
    ASSERT_TRUE(esperar([&] { return barra.isNull(); }));
    // Lets deferred layout work run before checking that nothing moved.
    QCoreApplication::processEvents();
    EXPECT_EQ(enVentana(ultimo), finConBarra);
    vertical->setValue(0);
    // The extra room is dropped only once it is scrolled out of view, so the maximum returns
    // asynchronously.
    EXPECT_TRUE(esperar([&] { return vertical->maximum() == maximoSinBarra; }));
    // The body's first field sits 28 px below the scroll area's top.
    EXPECT_EQ(enVentana(primero).top(), enVentana(desplazamiento).top() + 28);
}

class BarraDeMensajesPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        anfitrion.resize(480, 300);
        anfitrion.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&anfitrion));
    }
    // The duration is shared by every bar, so a test that shortens it must not leave it shortened
    // for later tests.
    void TearDown() override { BarraDeMensajes::establecerDuracion(_duracion); }

    // Waits until "barra" has finished sliding in.
    bool enSuSitio(BarraDeMensajes* barra) {
        // A 300 px high host puts the bar's bottom at 287, 12 px above the edge.
        return esperar([&] { return barra->geometry().bottom() == anfitrion.height() - 12 - 1; });
    }

    QWidget anfitrion;

private:
    // Initialised when the fixture is built, before SetUp or the test body can change the
    // duration.
    std::chrono::milliseconds _duracion = BarraDeMensajes::duracion();
};

// The bar spans the host minus 12 px each side (480 - 24 = 456) until that exceeds 600; at 780 px
// it is capped at 600 and centred at x (780 - 600) / 2 = 90.
TEST_F(BarraDeMensajesPrueba, MuestraElTextoAbajoYSigueAlAnfitrion) {
    EXPECT_EQ(BarraDeMensajes::duracion(), 4000ms);
    BarraDeMensajes* barra = BarraDeMensajes::mostrar(&anfitrion, QStringLiteral("¡Copiado al portapapeles!"),
                                                      BarraDeMensajes::Tipo::informacion);
    QSignalSpy mostrada(barra, &BarraDeMensajes::mostrada);
    EXPECT_EQ(barra->objectName(), QStringLiteral("barraDeMensajes"));
    EXPECT_EQ(barra->texto(), QStringLiteral("¡Copiado al portapapeles!"));
    ASSERT_TRUE(enSuSitio(barra));
    EXPECT_TRUE(esperar([&] { return mostrada.count() == 1; }));
    // The reserved height counts 12 px of margin above and below the bar.
    EXPECT_EQ(barra->altoReservado(), 12 + barra->height() + 12);
    EXPECT_TRUE(barra->isVisible());
    EXPECT_EQ(barra->x(), 12);
    EXPECT_EQ(barra->width(), 480 - 24);
    EXPECT_GE(barra->height(), 48);

    anfitrion.resize(780, 400);
    ASSERT_TRUE(enSuSitio(barra));
    EXPECT_EQ(barra->width(), 600) << "the bar is at most 600 px wide";
    EXPECT_EQ(barra->x(), (780 - 600) / 2) << "and centred";
}

TEST_F(BarraDeMensajesPrueba, ElBotonCerrarLaQuita) {
    QPointer<BarraDeMensajes> barra = BarraDeMensajes::mostrar(
        &anfitrion, QStringLiteral("Valide los campos del formulario"), BarraDeMensajes::Tipo::alerta);
    ASSERT_TRUE(enSuSitio(barra));
    auto* cerrar = barra->findChild<QToolButton*>(QStringLiteral("cerrarMensaje"));
    ASSERT_NE(cerrar, nullptr);

    // A real click on the close button's centre, through the window.
    QTest::mouseClick(anfitrion.windowHandle(), Qt::LeftButton, {}, centroEnVentana(cerrar));

    EXPECT_TRUE(esperar([&] { return barra.isNull(); }));
}

// Bars can also be given a plain colour instead of a Tipo.
TEST_F(BarraDeMensajesPrueba, UnaSegundaReemplazaALaPrimera) {
    QPointer<BarraDeMensajes> primera = BarraDeMensajes::mostrar(&anfitrion, QStringLiteral("Primero"), Qt::darkGreen);
    BarraDeMensajes* segunda = BarraDeMensajes::mostrar(&anfitrion, QStringLiteral("Segundo"), Qt::darkRed);

    // The first bar is gone right after the second is shown, with no waiting.
    EXPECT_TRUE(primera.isNull());
    const auto barras = anfitrion.findChildren<BarraDeMensajes*>();
    ASSERT_EQ(barras.size(), 1);
    EXPECT_EQ(barras.first(), segunda);
    EXPECT_EQ(segunda->texto(), QStringLiteral("Segundo"));
}

// A 300 ms duration lets the bar hide itself within the wait.
TEST_F(BarraDeMensajesPrueba, SeOcultaSola) {
    BarraDeMensajes::establecerDuracion(300ms);
    QPointer<BarraDeMensajes> barra = BarraDeMensajes::mostrar(&anfitrion, QStringLiteral("Hola"), Qt::black);
    EXPECT_TRUE(barra->isVisible());
    EXPECT_TRUE(esperar([&] { return barra.isNull(); }));
}

struct Contraste {
    const char* nombre;
    // Captureless lambdas convert to this function pointer, which is called only in the test body.
    QColor (*fondo)(); // read once the application exists
    bool textoBlanco;  // otherwise the scheme's dark text colour
};

void PrintTo(const Contraste& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class ColorDelTexto : public BarraDeMensajesPrueba, public ::testing::WithParamInterface<Contraste> {};

// The text must be white on dark backgrounds and the scheme's dark text colour on light ones.
TEST_P(ColorDelTexto, EsLegibleSobreElFondo) {
    const Contraste& caso = GetParam();
    BarraDeMensajes* barra = BarraDeMensajes::mostrar(&anfitrion, QStringLiteral("Texto"), caso.fondo());
    auto* texto = barra->findChild<QLabel*>(QStringLiteral("textoMensaje"));
    ASSERT_NE(texto, nullptr);
    const QColor esperado = caso.textoBlanco ? QColor(Qt::white) : tema::esquema().sobreSuperficie;
    EXPECT_EQ(texto->palette().color(QPalette::WindowText), esperado);
}

INSTANTIATE_TEST_SUITE_P(Tabla, ColorDelTexto,
                         ::testing::Values(Contraste{"AzulGris", [] { return tema::esquema().azulGris; }, true},
                                           Contraste{"Error", [] { return tema::esquema().error; }, true},
                                           Contraste{"Negro", [] { return QColor(Qt::black); }, true},
                                           Contraste{"AmarilloClaro", [] { return QColor(0xFFFFF59D); }, false},
                                           Contraste{"Blanco", [] { return QColor(Qt::white); }, false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

class BotonFlotantePrueba : public ::testing::Test {
protected:
    void SetUp() override {
        ventana.resize(400, 300);
        auto* disposicion = new QVBoxLayout(&ventana);
        disposicion->setContentsMargins(0, 0, 0, 0);
        pantalla = new QWidget;
        disposicion->addWidget(pantalla);
        // The button is only parented to the screen widget, not laid out, so its geometry comes
        // from its own placement.
        boton = new BotonFlotante(iconos::Icono::mas, QStringLiteral("Agregar nueva entrada"), pantalla);
        ventana.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    }

    QWidget ventana;
    QWidget* pantalla = nullptr;
    BotonFlotante* boton = nullptr;
};

class PosicionDelBoton : public BotonFlotantePrueba, public ::testing::WithParamInterface<QSize> {};

// 56 px square, 16 px from the right and bottom; 400x300 gives QRect(328, 228, 56, 56) and 200x150
// gives QRect(128, 78, 56, 56).
TEST_P(PosicionDelBoton, QuedaAbajoALaDerechaA16) {
    ventana.resize(GetParam());
    // The layout resizes the screen widget after the window, so its size is awaited.
    ASSERT_TRUE(esperar([&] { return pantalla->size() == GetParam(); }));
    EXPECT_EQ(boton->geometry(), QRect(GetParam().width() - 16 - 56, GetParam().height() - 16 - 56, 56, 56));
}

INSTANTIATE_TEST_SUITE_P(Tabla, PosicionDelBoton, ::testing::Values(QSize(400, 300), QSize(640, 480), QSize(200, 150)),
                         [](const auto& info) {
                             // Names each case by its size, as "640x480".
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// A sibling made later covers the whole screen widget, yet the click on the button must still
// reach it.
TEST_F(BotonFlotantePrueba, SigueEncimaDeLosHermanosAnadidosDespues) {
    auto* lista = new QWidget(pantalla);
    lista->setGeometry(pantalla->rect());
    lista->show();
    QSignalSpy pulsado(boton, &BotonFlotante::clicked);

    QTest::mouseClick(ventana.windowHandle(), Qt::LeftButton, {}, centroEnVentana(boton));

    EXPECT_EQ(pulsado.count(), 1);
}

TEST_F(BotonFlotantePrueba, SubeSobreUnaBarraDeMensajesMientrasEstaVisible) {
    const QRect enReposo = boton->geometry();
    QPointer<BarraDeMensajes> barra = BarraDeMensajes::mostrar(pantalla, QStringLiteral("¡Copiado al portapapeles!"),
                                                               BarraDeMensajes::Tipo::informacion);
    ASSERT_TRUE(esperar([&] { return barra->geometry().bottom() == pantalla->height() - 12 - 1; }));
    // The button rises until its bottom is 16 px above the bar's top; with its bottom at 283 and a
    // 48 px bar topping at 240, the shift is 240 - 16 - 283 - 1 = -60, leaving 16 free rows from
    // 224 to 239.
    EXPECT_EQ(boton->geometry(), enReposo.translated(0, barra->y() - 16 - enReposo.bottom() - 1));

    barra->cerrar();
    ASSERT_TRUE(esperar([&] { return barra.isNull(); }));
    EXPECT_EQ(boton->geometry(), enReposo);
}

// A tooltip help event sent directly stands in for the pointer resting on the button.
TEST_F(BotonFlotantePrueba, MuestraSuConsejo) {
    const QPoint centro = boton->rect().center();
    QHelpEvent ayuda(QEvent::ToolTip, centro, boton->mapToGlobal(centro));
    QApplication::sendEvent(boton, &ayuda);

    EXPECT_TRUE(esperar([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Agregar nueva entrada"));
    // Hides the tooltip so it does not stay visible into later tests.
    QToolTip::hideText();
}

} // namespace
