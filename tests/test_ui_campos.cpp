// The shared form widgets (text field, filled button, error line, centred column), driven by keyboard and
// mouse events under the offscreen platform with the application theme applied.
#include "apoyo.h"
#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/columna_centrada.h"
#include "ui/linea_error.h"
#include "ui/tema.h"
#include "ui/traduccion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

// Readable parameters in test names and failure messages.
namespace {

// Types "texto" one character at a time, as a keyboard or an input method would; unlike QTest::keyClicks it
// accepts any character, a surrogate pair included.
void teclear(QWidget* destino, const QString& texto) {
    // Pairs are kept whole: a high surrogate followed by another unit makes a two-unit event, and
    // i skips the low half. "a\U0001F511b" is four units sent as three events: "a", the pair, "b".
    // A high surrogate at the very end goes alone.
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const qsizetype largo = texto.at(i).isHighSurrogate() && i + 1 < texto.size() ? 2 : 1;
        // Key_unknown with a text carries the characters themselves and no key code.
        QTest::sendKeyEvent(QTest::Click, destino, Qt::Key_unknown, texto.mid(i, largo), Qt::NoModifier);
        i += largo - 1;
    }
}

// Base of the suites below: the theme applied once, and a window to put the widget under test in.
class ConVentana : public ::testing::Test {
protected:
    // tema::aplicar styles the whole application; gtest runs SetUpTestSuite once before the first
    // test of each suite built on this fixture.
    static void SetUpTestSuite() { tema::aplicar(*qApp); }

    // A shown, active window holding "contenido" between two plain line edits, so focus can move on both sides.
    void ventanaCon(QWidget* contenido) {
        // Assigning a new window destroys any previous one with all its children; contenido and
        // both line edits become children of the new one through the layout.
        _ventana = std::make_unique<QWidget>();
        auto* disposicion = new QVBoxLayout(_ventana.get());
        auto* antes = new QLineEdit;
        antes->setObjectName(QStringLiteral("antes"));
        auto* despues = new QLineEdit;
        despues->setObjectName(QStringLiteral("despues"));
        disposicion->addWidget(antes);
        disposicion->addWidget(contenido);
        disposicion->addWidget(despues);
        // The stretch takes the spare height, so the three widgets keep their own heights at the
        // top.
        disposicion->addStretch(1);
        _ventana->resize(480, 600);
        _ventana->show();
        _ventana->activateWindow();
        // Keyboard tests need an active window for focus; a failure here marks the test failed but
        // lets it go on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(_ventana.get()));
    }

    // A recursive search by object name in the current window; it returns nullptr when nothing
    // matches, so ventanaCon must come first.
    template <typename T> T* buscar(const QString& nombre) const { return _ventana->findChild<T*>(nombre); }

    std::unique_ptr<QWidget> _ventana;
};

// Empty subclasses only give their tests separate suite names over the same fixture.
class Campo : public ConVentana {};
class Boton : public ConVentana {};
class LineaError : public ConVentana {};

// Returns an unparented field named "campo"; ventanaCon then hands it to the window, which owns it
// from then on.
CampoDeTexto* campo(const CampoDeTexto::Opciones& opciones) {
    auto* c = new CampoDeTexto(opciones);
    c->setObjectName(QStringLiteral("campo"));
    return c;
}

CampoDeTexto::Opciones enmascarado() {
    CampoDeTexto::Opciones o;
    o.etiqueta = QStringLiteral("Contraseña");
    o.icono = iconos::Icono::candado;
    o.enmascarado = true;
    return o;
}

// lineasMaximas is the height the multi-line tests expect growth to stop at.
CampoDeTexto::Opciones multilinea(int lineas) {
    CampoDeTexto::Opciones o;
    o.etiqueta = QStringLiteral("Notas");
    o.icono = iconos::Icono::notas;
    o.lineasMaximas = lineas;
    return o;
}

// ---- Masked field ----

class CampoEnmascarado : public ConVentana, public ::testing::WithParamInterface<QString> {};

TEST_P(CampoEnmascarado, MuestraSoloPuntosYGuardaElTextoTecleado) {
    ventanaCon(campo(enmascarado()));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    // A masked one-line field edits through a QLineEdit; a null here stops the case before it is
    // used.
    auto* editor = qobject_cast<QLineEdit*>(c->editor());
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    teclear(editor, GetParam());

    EXPECT_EQ(c->texto(), GetParam());
    const QString mostrado = editor->displayText();
    EXPECT_EQ(mostrado.size(), GetParam().size());
    // One U+2022 bullet per UTF-16 unit: "a\U0001F511b" is four units and must show four bullets,
    // while texto() returns it unchanged.
    EXPECT_EQ(mostrado, QString(mostrado.size(), QChar(0x2022))) << mostrado.toStdString();
}

// Names are texto0 to texto2 because the texts hold spaces and letters that gtest names cannot
// carry.
INSTANTIATE_TEST_SUITE_P(Textos, CampoEnmascarado,
                         ::testing::Values(QStringLiteral("secreto1"), QStringLiteral("Ñandú con espacios "),
                                           QStringLiteral("a\U0001F511b")), // U+1F511: a surrogate pair
                         [](const auto& info) { return "texto" + std::to_string(info.index); });

// ---- Show and hide ----

const QString mostrar = QStringLiteral("Mostrar contraseña");
// The eye's tool tip and accessible name are the same text and name the action a press would take.
const QString ocultar = QStringLiteral("Ocultar contraseña");

QToolButton* botonDeMostrar(const CampoDeTexto* c) {
    // nullptr for a field that has no such button, such as a plain one.
    return c->findChild<QToolButton*>(QStringLiteral("mostrarOcultar"));
}

TEST_F(Campo, ElOjoMuestraYOcultaSinQuitarElFocoNiLaSeleccion) {
    ventanaCon(campo(enmascarado()));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    auto* editor = qobject_cast<QLineEdit*>(c->editor());
    QToolButton* ojo = botonDeMostrar(c);
    ASSERT_NE(ojo, nullptr);
    EXPECT_FALSE(c->textoVisible()) << "a masked field starts hidden";
    EXPECT_EQ(ojo->toolTip(), mostrar);
    EXPECT_EQ(ojo->accessibleName(), mostrar);

    editor->setFocus();
    ASSERT_TRUE(esperar([&] { return editor->hasFocus(); }));
    QTest::keyClicks(editor, QStringLiteral("secreto1"));
    // Home, two Rights and three Shift+Rights leave "cre" selected from index 2 to 5 in
    // "secreto1"; showing must keep that selection, and typing "X" over it gives "seXto1" with the
    // cursor at 3.
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(editor, Qt::Key_Right);
    QTest::keyClick(editor, Qt::Key_Right);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);

    // Saved to check that the shown face keeps its point size and that hiding restores this exact
    // font.
    const QFont fuenteOculta = editor->font();
    QTest::mouseClick(ojo, Qt::LeftButton);
    EXPECT_TRUE(c->textoVisible());
    EXPECT_EQ(editor->displayText(), QStringLiteral("secreto1"));
    EXPECT_TRUE(QFontInfo(editor->font()).fixedPitch()) << "shown in a face where l, I and 1 differ";
    EXPECT_EQ(editor->font().pointSizeF(), fuenteOculta.pointSizeF());
    EXPECT_EQ(ojo->toolTip(), ocultar);
    EXPECT_EQ(ojo->accessibleName(), ocultar);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->selectionStart(), 2);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("cre"));
    EXPECT_EQ(editor->cursorPosition(), 5);
    // Shown, the text is still a secret to input methods.
    const Qt::InputMethodHints secreto = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    EXPECT_EQ(editor->inputMethodHints() & secreto, secreto);
    QTest::keyClicks(editor, QStringLiteral("X"));
    EXPECT_EQ(c->texto(), QStringLiteral("seXto1")) << "typing goes on where the cursor was";

    QTest::mouseClick(ojo, Qt::LeftButton);
    EXPECT_FALSE(c->textoVisible());
    // Hidden again, "seXto1" shows as six bullets.
    EXPECT_EQ(editor->displayText(), QString(6, QChar(0x2022)));
    EXPECT_EQ(editor->font(), fuenteOculta);
    EXPECT_EQ(ojo->toolTip(), mostrar);
    EXPECT_EQ(ojo->accessibleName(), mostrar);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->cursorPosition(), 3);
    // ImhHiddenText returns on top of the three hints that stayed while the text was shown.
    EXPECT_EQ(editor->inputMethodHints() & (secreto | Qt::ImhHiddenText), secreto | Qt::ImhHiddenText);
}

// A shown secret never reaches X11's primary selection, where any program reads it and nothing clears it;
// a plain field, beside it, does publish its selection (the display works), and Ctrl+C still copies.
// Runs on a virtual X display: the offscreen platform has no primary selection.
TEST(SeleccionPrimaria, UnCampoEnmascaradoNuncaLaPublica) {
    // findExecutable searches PATH; where the tool is missing the test is skipped, not failed.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run not found (Debian package xvfb)";
    QProcess ayudante;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // The helper runs under X11 through xcb, although these tests run on the offscreen platform.
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The X libraries keep memory until exit; leaks are this test's business nowhere.
    entorno.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    ayudante.setProcessEnvironment(entorno);
    // -a makes xvfb-run pick a free display number; NORVALIA_AYUDANTE_SELECCION is a macro
    // expanding to the string literal of the command it runs.
    ayudante.start(xvfb, {QStringLiteral("-a"), QStringLiteral(NORVALIA_AYUDANTE_SELECCION)});
    // Waits up to 60 seconds; a helper that hangs fails the test here instead of blocking the run.
    ASSERT_TRUE(ayudante.waitForFinished(60'000));
    const QString salida = QString::fromUtf8(ayudante.readAllStandardOutput());
    // On a nonzero exit code the helper's standard error goes into the failure message.
    ASSERT_EQ(ayudante.exitCode(), 0) << ayudante.readAllStandardError().toStdString();
    // The output must be these seven lines in order: each of the three gestures on the masked
    // field ending in 0, then on the plain field ending in 1, then "copiado 1"; empty lines are
    // dropped before comparing.
    QStringList esperado;
    for (const char* gesto : {"ctrlA", "dobleClic", "arrastre"})
        esperado << QStringLiteral("enmascarado %1 0").arg(QLatin1String(gesto));
    for (const char* gesto : {"ctrlA", "dobleClic", "arrastre"})
        esperado << QStringLiteral("normal %1 1").arg(QLatin1String(gesto));
    esperado << QStringLiteral("copiado 1");
    EXPECT_EQ(salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts), esperado);
}

TEST_F(Campo, TabNoSeDetieneEnLosBotonesYPulsarlosEnfocaElCampo) {
    auto* c = campo(enmascarado());
    // Added before the field enters the window; the text becomes the button's tool tip and
    // accessible name, as the end of the test checks.
    QAbstractButton* otro = c->agregarBoton(iconos::Icono::dado, QStringLiteral("Generar contraseña"));
    ventanaCon(c);
    QSignalSpy pulsado(otro, &QAbstractButton::clicked);
    auto* antes = buscar<QLineEdit>(QStringLiteral("antes"));
    auto* despues = buscar<QLineEdit>(QStringLiteral("despues"));
    antes->setFocus();
    ASSERT_TRUE(esperar([&] { return antes->hasFocus(); }));

    // Tab from "antes" lands in the editor and the next Tab in "despues", so neither the added
    // button nor the eye takes a stop; Backtab retraces the same two steps.
    QTest::keyClick(antes, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), c->editor());
    // Keys go to whatever holds focus now, since focus moved with each Tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), despues);
    QTest::keyClick(despues, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), c->editor());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), antes);

    // Pressed while another widget has the focus, they bring it to the field, as a press in the box does.
    QTest::mouseClick(otro, Qt::LeftButton);
    EXPECT_EQ(pulsado.count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), c->editor());
    // The eye, pressed while the editor already holds focus from the previous press, must leave it
    // there while showing the text.
    QTest::mouseClick(botonDeMostrar(c), Qt::LeftButton);
    EXPECT_TRUE(c->textoVisible());
    EXPECT_EQ(QApplication::focusWidget(), c->editor());
    EXPECT_EQ(otro->toolTip(), QStringLiteral("Generar contraseña"));
    EXPECT_EQ(otro->accessibleName(), QStringLiteral("Generar contraseña"));
}

TEST_F(Campo, LosBotonesVanDentroDeLaCajaYElTextoNoLlegaAEllos) {
    auto* contenido = new QWidget;
    auto* disposicion = new QVBoxLayout(contenido);
    // The long label checks that a resting label also stops short of the buttons.
    CampoDeTexto::Opciones largo = enmascarado();
    largo.etiqueta = QStringLiteral("Una etiqueta muy larga que no cabe entera en la caja del campo de texto");
    auto* conBotones = new CampoDeTexto(largo);
    conBotones->setObjectName(QStringLiteral("conBotones"));
    QAbstractButton* otro = conBotones->agregarBoton(iconos::Icono::dado, QStringLiteral("Generar contraseña"));
    CampoDeTexto::Opciones plano;
    plano.etiqueta = QStringLiteral("Nombre de usuario");
    plano.icono = iconos::Icono::persona;
    auto* sinBotones = new CampoDeTexto(plano);
    sinBotones->setObjectName(QStringLiteral("sinBotones"));
    disposicion->addWidget(conBotones);
    disposicion->addWidget(sinBotones);
    ventanaCon(contenido);

    // A plain field has no eye and always shows its text.
    EXPECT_EQ(botonDeMostrar(sinBotones), nullptr) << "only masked fields have one";
    EXPECT_TRUE(sinBotones->textoVisible());
    // "caja" is the box around the editor; both fields sit at the same place in one layout, so x
    // and width compare directly.
    const auto caja = [](const CampoDeTexto* c) { return c->findChild<QWidget*>(QStringLiteral("caja")); };
    EXPECT_EQ(caja(conBotones)->x(), caja(sinBotones)->x());
    EXPECT_EQ(caja(conBotones)->width(), caja(sinBotones)->width()) << "the buttons take no width from the field";

    const QRect ojo = botonDeMostrar(conBotones)->geometry();
    const QRect dado = otro->geometry();
    EXPECT_TRUE(caja(conBotones)->rect().contains(ojo));
    EXPECT_TRUE(caja(conBotones)->rect().contains(dado));
    EXPECT_LE(dado.right(), ojo.left()) << "a button added later stands before the show/hide button";
    // width - 1 is the box's last pixel column, so the eye ends 4 pixels inside the right border;
    // in a 400-wide box its right edge is at 395.
    EXPECT_EQ(caja(conBotones)->width() - 1 - ojo.right(), 4);
    EXPECT_EQ(ojo.center().y(), caja(conBotones)->rect().center().y());

    // 200 characters overflow any width here, so the editor's right edge must stop before the
    // first button.
    conBotones->establecerTexto(QString(200, QLatin1Char('x')));
    EXPECT_LT(conBotones->editor()->geometry().right(), dado.left()) << "the text stops before the buttons";
    conBotones->establecerTexto(QString());
    const QLabel* etiqueta = conBotones->findChild<QLabel*>(QStringLiteral("etiqueta"));
    // Once the field is cleared, the label returns to rest; the test waits until its centre is
    // more than 8 pixels below the box's top border.
    ASSERT_TRUE(esperar([&] { return etiqueta->geometry().center().y() > caja(conBotones)->geometry().top() + 8; }));
    // mapTo puts the button's left edge, given in the box's coordinates, into the field's, the
    // coordinates the label's geometry is compared in.
    EXPECT_LT(etiqueta->geometry().right(), caja(conBotones)->mapTo(conBotones, dado.topLeft()).x())
        << "the resting label too";
}

// ---- Signals ----

struct ClaseDeCampo {
    // lineasMaximas 1 makes a one-line field and 5 a multi-line one.
    const char* nombre;
    int lineasMaximas;
};

void PrintTo(const ClaseDeCampo& clase, std::ostream* salida) {
    *salida << clase.nombre;
}

class CampoSenales : public ConVentana, public ::testing::WithParamInterface<ClaseDeCampo> {};

// textoCambiado fires once per key with the whole text and once per establecerTexto: 3 signals
// after "abc", 4 after Backspace with "ab", 5 after "nuevo".
TEST_P(CampoSenales, TextoCambiadoPorCadaTeclaYAlEstablecer) {
    CampoDeTexto::Opciones o;
    o.etiqueta = QStringLiteral("Título");
    o.lineasMaximas = GetParam().lineasMaximas;
    ventanaCon(campo(o));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    QSignalSpy cambios(c, &CampoDeTexto::textoCambiado);
    c->editor()->setFocus();

    QTest::keyClicks(c->editor(), QStringLiteral("abc"));
    ASSERT_EQ(cambios.count(), 3);
    EXPECT_EQ(cambios.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(cambios.at(2).at(0).toString(), QStringLiteral("abc"));

    QTest::keyClick(c->editor(), Qt::Key_Backspace);
    ASSERT_EQ(cambios.count(), 4);
    EXPECT_EQ(cambios.last().at(0).toString(), QStringLiteral("ab"));

    c->establecerTexto(QStringLiteral("nuevo"));
    ASSERT_EQ(cambios.count(), 5);
    EXPECT_EQ(cambios.last().at(0).toString(), QStringLiteral("nuevo"));
    EXPECT_EQ(c->texto(), QStringLiteral("nuevo"));
}

// Both kinds of editor must signal alike.
INSTANTIATE_TEST_SUITE_P(Clases, CampoSenales,
                         ::testing::Values(ClaseDeCampo{"unaLinea", 1}, ClaseDeCampo{"multilinea", 5}),
                         [](const auto& info) { return std::string(info.param.nombre); });

class CampoIntro : public ConVentana, public ::testing::WithParamInterface<Qt::Key> {};

// Return and keypad Enter each emit enviado exactly once and leave the text unchanged in a
// one-line masked field.
TEST_P(CampoIntro, EmiteEnviadoSinCambiarElTexto) {
    ventanaCon(campo(enmascarado()));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    QSignalSpy enviados(c, &CampoDeTexto::enviado);
    c->editor()->setFocus();
    QTest::keyClicks(c->editor(), QStringLiteral("clave"));
    QTest::keyClick(c->editor(), GetParam());
    EXPECT_EQ(enviados.count(), 1);
    EXPECT_EQ(c->texto(), QStringLiteral("clave"));
}

INSTANTIATE_TEST_SUITE_P(Teclas, CampoIntro, ::testing::Values(Qt::Key_Return, Qt::Key_Enter),
                         [](const auto& info) { return info.param == Qt::Key_Return ? "Return" : "Enter"; });

// In a multi-line field Return inserts "\n" instead: "uno", Return, "dos" gives "uno\ndos" and no
// enviado.
TEST_F(Campo, IntroEnMultilineaAgregaUnaLineaYNoEnvia) {
    ventanaCon(campo(multilinea(5)));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    QSignalSpy enviados(c, &CampoDeTexto::enviado);
    c->editor()->setFocus();
    QTest::keyClicks(c->editor(), QStringLiteral("uno"));
    QTest::keyClick(c->editor(), Qt::Key_Return);
    QTest::keyClicks(c->editor(), QStringLiteral("dos"));
    EXPECT_EQ(enviados.count(), 0);
    EXPECT_EQ(c->texto(), QStringLiteral("uno\ndos"));
}

// ---- Long and unusual texts ----

struct TextoGuardado {
    // One stored text and the field it goes into; enmascarado picks the masked options, and
    // otherwise multilinea is called with the row's line count, 1 included.
    const char* nombre;
    ClaseDeCampo clase;
    bool enmascarado;
    QString texto;
};

void PrintTo(const TextoGuardado& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

// Longer than QLineEdit's default maximum of 32,767, with an end that a cut would lose.
QString textoLargo() {
    // "fin" sits at index 40,000.
    return QString(40000, QLatin1Char('x')) + QStringLiteral("fin");
}

class TextoEstablecido : public ConVentana, public ::testing::WithParamInterface<TextoGuardado> {};

// establecerTexto must return every character as given, with CR, LF, tab and U+2028/U+2029 kept
// even in a one-line field, and must emit textoCambiado exactly once.
TEST_P(TextoEstablecido, SeDevuelveEnteroYTalCual) {
    const TextoGuardado& caso = GetParam();
    CampoDeTexto::Opciones o = caso.enmascarado ? enmascarado() : multilinea(caso.clase.lineasMaximas);
    ventanaCon(campo(o));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    QSignalSpy cambios(c, &CampoDeTexto::textoCambiado);

    c->establecerTexto(caso.texto);
    EXPECT_EQ(c->texto(), caso.texto);
    ASSERT_EQ(cambios.count(), 1);
    EXPECT_EQ(cambios.last().at(0).toString(), caso.texto);
}

INSTANTIATE_TEST_SUITE_P(
    Textos, TextoEstablecido,
    ::testing::Values(TextoGuardado{"largoEnUnaLinea", {"unaLinea", 1}, false, textoLargo()},
                      TextoGuardado{"largoEnmascarado", {"unaLinea", 1}, true, textoLargo()},
                      TextoGuardado{"saltosEnUnaLinea", {"unaLinea", 1}, false, QStringLiteral("a\r\nb\nc\td")},
                      TextoGuardado{"largoMultilinea", {"multilinea", 5}, false, textoLargo()},
                      TextoGuardado{"crlfMultilinea", {"multilinea", 5}, false, QStringLiteral("uno\r\ndos\r\n")},
                      TextoGuardado{"crMultilinea", {"multilinea", 5}, false, QStringLiteral("uno\rdos")},
                      TextoGuardado{
                          "separadoresUnicode", {"multilinea", 5}, false, QStringLiteral("uno\u2028dos\u2029tres")}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Unlike an unedited text, which comes back as set, an edit makes texto() return the editor's own
// breaks: "uno\r\ndos" with "x" typed at the end reads "uno\ndosx".
TEST_F(Campo, MultilineaEditadaDevuelveSusPropiosSaltosDeLinea) {
    ventanaCon(campo(multilinea(5)));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    c->establecerTexto(QStringLiteral("uno\r\ndos"));
    c->editor()->setFocus();
    QTest::keyClick(c->editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(c->editor(), QStringLiteral("x"));
    EXPECT_EQ(c->texto(), QStringLiteral("uno\ndosx"));
}

// ---- Multi-line field ----

TEST_F(Campo, MultilineaCreceHastaElMaximoDeLineasYLuegoDesplaza) {
    // altos[0] is the empty one-line height and altos[k] the height after line k + 1 is typed, for
    // k from 1 to 6.
    constexpr int maximo = 5;
    ventanaCon(campo(multilinea(maximo)));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    auto* area = qobject_cast<QPlainTextEdit*>(c->editor());
    ASSERT_NE(area, nullptr);
    area->setFocus();

    std::vector<int> altos{area->height()};
    for (int linea = 2; linea <= maximo + 2; ++linea) {
        QTest::keyClick(area, Qt::Key_Return);
        teclear(area, QStringLiteral("línea"));
        // Lets the field apply its new height before it is read.
        QCoreApplication::processEvents();
        altos.push_back(area->height());
        // With exactly five lines everything fits, so there is nothing to scroll.
        if (linea == maximo) {
            EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "all " << maximo << " lines fit";
        }
    }
    for (int i = 1; i < maximo; ++i)
        EXPECT_GT(altos[i], altos[i - 1]) << "line " << i + 1;
    EXPECT_EQ(altos[maximo], altos[maximo - 1]);
    EXPECT_EQ(altos[maximo + 1], altos[maximo - 1]);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(c->height(), c->sizeHint().height()) << "the layout gives the grown field its room";

    // Emptying the field shrinks it back to one line.
    c->establecerTexto(QString());
    EXPECT_EQ(area->height(), altos[0]);
}

TEST_F(Campo, MultilineaCuentaLasLineasPartidasPorElAncho) {
    ventanaCon(campo(multilinea(5)));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    const int unaLinea = c->editor()->height();
    // 40 copies of "palabra " make 320 characters with no line break, too wide for the 480-pixel
    // window, so the extra height comes from wrapping alone.
    c->establecerTexto(QStringLiteral("palabra ").repeated(40));
    EXPECT_GT(c->editor()->height(), unaLinea);
    EXPECT_EQ(c->texto().count(QLatin1Char('\n')), 0);
}

TEST_F(Campo, TabulacionEnMultilineaMueveElFocoSinInsertarTabulaciones) {
    ventanaCon(campo(multilinea(5)));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    // Focusing the field passes focus to its editor, which the wait confirms.
    c->setFocus();
    ASSERT_TRUE(esperar([&] { return c->editor()->hasFocus(); }));
    QTest::keyClicks(c->editor(), QStringLiteral("x"));

    // Tab and Backtab move focus to the neighbours, and the text stays "x" with no tab character
    // added.
    QTest::keyClick(c->editor(), Qt::Key_Tab);
    EXPECT_TRUE(esperar([&] { return buscar<QLineEdit>(QStringLiteral("despues"))->hasFocus(); }));

    c->editor()->setFocus();
    QTest::keyClick(c->editor(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(esperar([&] { return buscar<QLineEdit>(QStringLiteral("antes"))->hasFocus(); }));
    EXPECT_EQ(c->texto(), QStringLiteral("x"));
}

// ---- Validation message and floating label ----

TEST_F(Campo, MensajeDeValidacionApareceYDesapareceSinOcuparEspacio) {
    ventanaCon(campo(enmascarado()));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    auto* linea = c->findChild<QLabel*>(QStringLiteral("mensaje"));
    ASSERT_NE(linea, nullptr);
    // Height with no message, the value the field must return to once the message is cleared.
    const int altoSinMensaje = c->height();
    EXPECT_FALSE(linea->isVisible());

    c->establecerMensaje(QStringLiteral("Las contraseñas no coinciden"));
    EXPECT_EQ(c->mensaje(), QStringLiteral("Las contraseñas no coinciden"));
    EXPECT_TRUE(linea->isVisible());
    EXPECT_EQ(linea->text(), QStringLiteral("Las contraseñas no coinciden"));
    // The field grows to hold the message inside its own rect rather than drawing it over what
    // lies below.
    ASSERT_TRUE(esperar([&] { return c->height() > altoSinMensaje; }));
    EXPECT_TRUE(c->rect().contains(linea->geometry())) << "the field makes room for its message";

    c->establecerMensaje(QString());
    EXPECT_EQ(c->mensaje(), QString());
    EXPECT_FALSE(linea->isVisible());
    EXPECT_TRUE(esperar([&] { return c->height() == altoSinMensaje; }));
}

TEST_F(Campo, MensajeLargoSeParteEnLineasSinRecortarse) {
    ventanaCon(campo(enmascarado()));
    // A 300-pixel window forces the message onto several lines.
    _ventana->resize(300, 400);
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    auto* linea = c->findChild<QLabel*>(QStringLiteral("mensaje"));
    const QWidget* siguiente = buscar<QLineEdit>(QStringLiteral("despues"));
    c->establecerMensaje(QStringLiteral("Dirección de correo electrónico no válida. Revise la arroba y el dominio."));

    // Waits until the label is as tall as its text needs at its width; on timeout the message
    // gives both heights.
    ASSERT_TRUE(esperar([&] { return linea->height() >= linea->heightForWidth(linea->width()); }))
        << linea->height() << " < " << linea->heightForWidth(linea->width());
    // More than one line spacing means the text did wrap.
    EXPECT_GT(linea->heightForWidth(linea->width()), linea->fontMetrics().lineSpacing()) << "it wraps";
    EXPECT_TRUE(c->rect().contains(linea->geometry()));
    // The next widget starts below the grown field, so nothing overlaps.
    EXPECT_GT(siguiente->geometry().top(), c->geometry().bottom());
}

TEST_F(Campo, EtiquetaFlotaConTextoOFocoYVuelveAlVaciarse) {
    ventanaCon(campo(enmascarado()));
    auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
    auto* etiqueta = c->findChild<QLabel*>(QStringLiteral("etiqueta"));
    auto* caja = c->findChild<QWidget*>(QStringLiteral("caja"));
    ASSERT_NE(etiqueta, nullptr);
    ASSERT_NE(caja, nullptr);
    // Resting geometry, compared exactly once the field is emptied again.
    const QRect enReposo = etiqueta->geometry();
    EXPECT_TRUE(caja->geometry().contains(enReposo)) << "an empty unfocused field shows its label inside the box";

    // The label's rectangle is rounded out to whole pixels, so its centre may sit one pixel off the border.
    const auto flota = [&] { return std::abs(etiqueta->geometry().center().y() - caja->geometry().top()) <= 1; };
    // Filled, the label floats: its centre within 1 pixel of the box's top border and its height
    // below the resting one.
    c->establecerTexto(QStringLiteral("abc"));
    ASSERT_TRUE(esperar(flota)) << "a filled field floats its label onto the top border";
    EXPECT_LT(etiqueta->height(), enReposo.height()) << "the floating label is smaller";

    c->establecerTexto(QString());
    EXPECT_TRUE(esperar([&] { return etiqueta->geometry() == enReposo; }));

    // Then focus alone, with no text, must float it too.
    c->editor()->setFocus();
    ASSERT_TRUE(esperar([&] { return c->editor()->hasFocus(); }));
    EXPECT_TRUE(esperar(flota)) << "a focused empty field floats its label too";
}

TEST_F(Campo, RanuraDeIconoVaciaAlineaLaCajaConLaDeUnCampoConIcono) {
    auto* contenido = new QWidget;
    auto* disposicion = new QVBoxLayout(contenido);
    CampoDeTexto::Opciones titulo;
    titulo.etiqueta = QStringLiteral("Título");
    titulo.ranuraDeIconoVacia = true;
    // An empty icon slot and an 18-point DemiBold label; the slot must line the box up with an
    // icon field's, and the large label must still fit.
    titulo.fuenteDeEtiqueta = QFont(QApplication::font().family(), 18, QFont::DemiBold);
    CampoDeTexto::Opciones sinRanura;
    sinRanura.etiqueta = QStringLiteral("Otro");
    for (const auto& [opciones, nombre] :
         {std::pair{titulo, "titulo"}, std::pair{enmascarado(), "clave"}, std::pair{sinRanura, "sinRanura"}}) {
        auto* c = new CampoDeTexto(opciones);
        c->setObjectName(QString::fromLatin1(nombre));
        disposicion->addWidget(c);
    }
    ventanaCon(contenido);
    // mapTo takes each box's left edge into window coordinates, since each box sits inside its own
    // field.
    const auto izquierdaDeCaja = [&](const char* nombre) {
        const QWidget* caja = buscar<QWidget>(QString::fromLatin1(nombre))->findChild<QWidget*>(QStringLiteral("caja"));
        return caja->mapTo(_ventana.get(), QPoint()).x();
    };
    EXPECT_EQ(izquierdaDeCaja("titulo"), izquierdaDeCaja("clave"));
    // With no icon and no slot, the box starts further left.
    EXPECT_LT(izquierdaDeCaja("sinRanura"), izquierdaDeCaja("clave"));

    // The large label still fits above and inside the box: nothing of it is clipped by the field.
    auto* t = buscar<CampoDeTexto>(QStringLiteral("titulo"));
    const QLabel* etiqueta = t->findChild<QLabel*>(QStringLiteral("etiqueta"));
    const QWidget* caja = t->findChild<QWidget*>(QStringLiteral("caja"));
    EXPECT_TRUE(caja->geometry().contains(etiqueta->geometry()));
    t->establecerTexto(QStringLiteral("Banco"));
    // Floated, the larger label's centre sits on the box's top edge and the label stays inside the
    // field's rect.
    ASSERT_TRUE(esperar([&] { return etiqueta->geometry().center().y() == caja->geometry().top(); }));
    EXPECT_TRUE(t->rect().contains(etiqueta->geometry()));
}

// ---- Filled button ----

class BotonTeclas : public ConVentana, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(BotonTeclas, PulsaElBotonEnfocado) {
    auto* contenido = new QWidget;
    auto* fila = new QVBoxLayout(contenido);
    // Two buttons, Cancelar in the claro variant above Guardar; Tab from Cancelar must reach
    // Guardar.
    auto* cancelar = new BotonRelleno(QStringLiteral("Cancelar"), BotonRelleno::Variante::claro);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    auto* guardar = new BotonRelleno(QStringLiteral("Guardar"));
    guardar->setObjectName(QStringLiteral("guardar"));
    fila->addWidget(cancelar);
    fila->addWidget(guardar);
    ventanaCon(contenido);

    auto* boton = buscar<BotonRelleno>(QStringLiteral("guardar"));
    auto* otro = buscar<BotonRelleno>(QStringLiteral("cancelar"));
    QSignalSpy pulsado(boton, &QPushButton::clicked);
    QSignalSpy otroPulsado(otro, &QPushButton::clicked);
    otro->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(otro, Qt::Key_Tab);
    ASSERT_TRUE(esperar([&] { return boton->hasFocus(); })) << "Tab reaches the button";

    // The key goes to the focused button only: Guardar is clicked once and Cancelar never.
    QTest::keyClick(boton, GetParam());
    EXPECT_TRUE(esperar([&] { return pulsado.count() == 1; }));
    EXPECT_EQ(otroPulsado.count(), 0);
}

// Space, Return and keypad Enter must each press the focused button.
INSTANTIATE_TEST_SUITE_P(Teclas, BotonTeclas, ::testing::Values(Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter),
                         [](const auto& info) {
                             return info.param == Qt::Key_Space ? "Space"
                                                                : (info.param == Qt::Key_Return ? "Return" : "Enter");
                         });

TEST_F(Boton, MuestraElAnilloSoloConFocoDeTeclado) {
    auto* boton = new BotonRelleno(QStringLiteral("Continuar"));
    boton->setObjectName(QStringLiteral("continuar"));
    ventanaCon(boton);
    // The filled button lays out 40 pixels tall.
    EXPECT_EQ(boton->height(), 40);

    QTest::mouseClick(boton, Qt::LeftButton);
    ASSERT_TRUE(boton->hasFocus());
    // "anillo" is a dynamic property: focus from a mouse press leaves it false, focus from Tab
    // sets it, and losing focus clears it again.
    EXPECT_FALSE(boton->property("anillo").toBool());

    buscar<QLineEdit>(QStringLiteral("antes"))->setFocus();
    QTest::keyClick(buscar<QLineEdit>(QStringLiteral("antes")), Qt::Key_Tab);
    ASSERT_TRUE(esperar([&] { return boton->hasFocus(); }));
    EXPECT_TRUE(boton->property("anillo").toBool());

    QTest::keyClick(boton, Qt::Key_Tab);
    ASSERT_TRUE(esperar([&] { return !boton->hasFocus(); }));
    EXPECT_FALSE(boton->property("anillo").toBool());
}

// ---- Error line ----

TEST_F(LineaError, OcultaYSinEspacioMientrasEstaVacia) {
    auto* contenido = new QWidget;
    auto* disposicion = new QVBoxLayout(contenido);
    auto* linea = new LineaDeError;
    linea->setObjectName(QStringLiteral("error"));
    disposicion->addWidget(linea);
    ventanaCon(contenido);
    // The container's sizeHint, taken while the line is empty and hidden; it must grow with text
    // and come back to this value once the text is cleared.
    const int altoVacio = contenido->sizeHint().height();
    EXPECT_FALSE(linea->isVisible());

    linea->establecerTexto(QStringLiteral("Contraseña no válida"));
    EXPECT_TRUE(linea->isVisible());
    EXPECT_TRUE(linea->font().bold());
    EXPECT_GT(contenido->sizeHint().height(), altoVacio);

    linea->establecerTexto(QString());
    EXPECT_FALSE(linea->isVisible());
    EXPECT_EQ(contenido->sizeHint().height(), altoVacio);
}

// ---- Centred column ----

class Columna : public ConVentana {
protected:
    // A column of 520 holding a block of the given height, a long wrapped text and a text field.
    void mostrar(int altoDelBloque, QSize ventana) {
        _ventana = std::make_unique<QWidget>();
        auto* disposicion = new QVBoxLayout(_ventana.get());
        // With no margins the scroll area fills the window, so centring is measured against the
        // window itself.
        disposicion->setContentsMargins(0, 0, 0, 0);
        // The tests below expect a width of 520 where there is room and less where there is not.
        auto* columna = new ColumnaCentrada(520);
        auto* bloque = new QWidget;
        bloque->setObjectName(QStringLiteral("bloque"));
        bloque->setFixedHeight(altoDelBloque);
        columna->agregar(bloque);
        auto* rotulo = new QLabel(QStringLiteral("A continuación vamos a crear su base de datos cifrada donde se "
                                                 "guardarán sus contraseñas de manera segura."));
        rotulo->setObjectName(QStringLiteral("rotulo"));
        rotulo->setWordWrap(true);
        columna->agregar(rotulo, 8);
        columna->agregar(campo(enmascarado()), 16);
        disposicion->addWidget(columna);
        _ventana->resize(ventana);
        _ventana->show();
        // Exposed is enough, since nothing in these tests types and the window need not be active.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(_ventana.get()));
    }

    // Found by the object names "desplazamiento" and "columna" that the column's children carry.
    QScrollArea* area() const { return buscar<QScrollArea>(QStringLiteral("desplazamiento")); }
    QWidget* columna() const { return buscar<QWidget>(QStringLiteral("columna")); }

    // Every item of the column has the height it asks for, below the one before it and inside the column:
    // nothing is squeezed, overlapped or clipped.
    void esperarNadaRecortado() const {
        const auto* rotulo = buscar<QLabel>(QStringLiteral("rotulo"));
        const auto* c = buscar<CampoDeTexto>(QStringLiteral("campo"));
        const auto* bloque = buscar<QWidget>(QStringLiteral("bloque"));
        // The wrapped label's height settles only after layout, hence the wait; then the block
        // must keep its fixed height, the field its preferred height, and the field's bottom must
        // stay within the column.
        EXPECT_TRUE(esperar([&] { return rotulo->height() >= rotulo->heightForWidth(rotulo->width()); }))
            << rotulo->height() << " < " << rotulo->heightForWidth(rotulo->width());
        EXPECT_EQ(bloque->height(), bloque->minimumHeight());
        EXPECT_GE(c->height(), c->sizeHint().height());
        EXPECT_GT(rotulo->geometry().top(), bloque->geometry().bottom());
        EXPECT_GT(c->geometry().top(), rotulo->geometry().bottom());
        EXPECT_LE(c->geometry().bottom(), columna()->height());
    }
};

TEST_F(Columna, AnchoFijoCentradaEnUnaVentanaAmplia) {
    // In a 1000×700 window the 520-wide column is centred within a pixel on both axes and needs no
    // scrolling.
    mostrar(200, QSize(1000, 700));
    EXPECT_EQ(columna()->width(), 520);
    const QRect enVentana(columna()->mapTo(_ventana.get(), QPoint()), columna()->size());
    EXPECT_NEAR(enVentana.center().x(), _ventana->rect().center().x(), 1);
    EXPECT_NEAR(enVentana.center().y(), _ventana->rect().center().y(), 1);
    EXPECT_EQ(area()->verticalScrollBar()->maximum(), 0);
    esperarNadaRecortado();
}

TEST_F(Columna, SeDesplazaVerticalmenteCuandoElContenidoEsMasAltoQueLaVentana) {
    // A 900-pixel block in a 400-pixel window scrolls vertically, while the width stays 520 with
    // no horizontal scrolling.
    mostrar(900, QSize(700, 400));
    EXPECT_EQ(columna()->width(), 520);
    EXPECT_GT(area()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(area()->horizontalScrollBar()->maximum(), 0);
    esperarNadaRecortado();
}

TEST_F(Columna, SeEstrechaEnUnaVentanaAngostaSinCortarTextos) {
    // At 320 wide the column narrows below 520, and its right edge, in viewport coordinates, stays
    // inside the viewport.
    mostrar(100, QSize(320, 300));
    EXPECT_LT(columna()->width(), 520);
    EXPECT_LE(columna()->mapTo(area()->viewport(), QPoint(columna()->width(), 0)).x(), area()->viewport()->width());
    EXPECT_EQ(area()->horizontalScrollBar()->maximum(), 0);
    esperarNadaRecortado();
}

// ---- Theme ----

double luminanciaRelativa(const QColor& c) {
    // sRGB linearisation: a channel at or below 0.03928 is divided by 12.92, and one above is
    // offset and raised to 2.4; the weights 0.2126, 0.7152 and 0.0722 sum to 1, so white gives 1
    // and black 0.
    const auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
}

double contraste(const QColor& a, const QColor& b) {
    const double la = luminanciaRelativa(a), lb = luminanciaRelativa(b);
    // Lighter over darker, each plus 0.05: white on black is 1.05 / 0.05 = 21, the top of the
    // scale, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Hue wraps at 360: 355 against 5 is a plain difference of 350, taken as 10, within the limit.
TEST(Tema, PrimarioConservaElMatizDeLaSemilla) {
    const int matizDeSemilla = QColor::fromRgb(tema::semilla).hslHue();
    const int matizPrimario = tema::esquema().primario.hslHue();
    const int diferencia = std::abs(matizDeSemilla - matizPrimario);
    EXPECT_LE(std::min(diferencia, 360 - diferencia), 10) << tema::esquema().primario.name().toStdString();
}

// Pointers to members let one table name which two colours of the scheme are compared.
struct ParDeColores {
    const char* nombre;
    QColor tema::Esquema::*texto;
    QColor tema::Esquema::*fondo;
};

void PrintTo(const ParDeColores& par, std::ostream* salida) {
    *salida << par.nombre;
}

class TemaContraste : public ::testing::TestWithParam<ParDeColores> {};

TEST_P(TemaContraste, TextoLegibleSobreSuFondo) {
    const tema::Esquema& e = tema::esquema();
    const ParDeColores par = GetParam();
    // Each pair must reach at least 4.5 to 1, the common minimum for body text.
    EXPECT_GE(contraste(e.*par.texto, e.*par.fondo), 4.5)
        << (e.*par.texto).name().toStdString() << " on " << (e.*par.fondo).name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Pares, TemaContraste,
    ::testing::Values(ParDeColores{"sobrePrimario", &tema::Esquema::sobrePrimario, &tema::Esquema::primario},
                      ParDeColores{"sobreContenedorSecundario", &tema::Esquema::sobreContenedorSecundario,
                                   &tema::Esquema::contenedorSecundario},
                      ParDeColores{"sobreSuperficie", &tema::Esquema::sobreSuperficie, &tema::Esquema::superficie},
                      ParDeColores{"sobreVarianteSuperficie", &tema::Esquema::sobreVarianteSuperficie,
                                   &tema::Esquema::superficie},
                      ParDeColores{"errorSobreSuperficie", &tema::Esquema::error, &tema::Esquema::superficie},
                      ParDeColores{"sobreSuperficieInversa", &tema::Esquema::sobreSuperficieInversa,
                                   &tema::Esquema::superficieInversa}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(Tema, EsClaro) {
    const tema::Esquema& e = tema::esquema();
    // A surface above 0.85 relative luminance with text below 0.05 makes the scheme a light one.
    EXPECT_GT(luminanciaRelativa(e.superficie), 0.85);
    EXPECT_LT(luminanciaRelativa(e.sobreSuperficie), 0.05);
}

} // namespace

// Qt's own texts, as in a text field's context menu and a key's name, follow the rest of the interface.
TEST(TraduccionDeQt, ElMenuDeUnCampoYLosNombresDeTeclasEnEspanol) {
    // Fails with a hint where Qt's translation files are not installed.
    ASSERT_TRUE(traduccion::instalarLaDeQt(*qApp)) << "qt6-translations-l10n: run scripts/setup.sh";
    // A second install must also succeed and still leave a single translator under qApp, not a
    // duplicate.
    EXPECT_TRUE(traduccion::instalarLaDeQt(*qApp));
    EXPECT_EQ(qApp->findChildren<QTranslator*>().size(), 1);
    // On scope exit every translator under qApp is removed and deleted, so later tests see Qt's
    // untranslated texts again.
    const auto quitar = qScopeGuard([] {
        for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    });
    // A field with default options, never shown, whose one-line editor supplies Qt's standard
    // context menu.
    CampoDeTexto campo(CampoDeTexto::Opciones{});
    // The caller owns the menu that createStandardContextMenu returns, so unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(qobject_cast<QLineEdit*>(campo.editor())->createStandardContextMenu());
    QStringList textos;
    for (const QAction* accion : menu->actions())
        textos << accion->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(textos.contains(QStringLiteral("Deshacer"))) << textos.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(textos.contains(QStringLiteral("Seleccionar todo"))) << textos.join(QLatin1Char('|')).toStdString();
    // NativeText asks for the key name as shown to users, which the installed translation
    // supplies.
    EXPECT_EQ(QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText), QStringLiteral("Suprimir"));
}
