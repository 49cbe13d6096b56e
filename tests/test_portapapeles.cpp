/*
 * Tests the clipboard module, which puts a secret text on the application clipboard and takes it
 * off again after a hold time. The fixture gives the module a clock that the test moves by hand.
 * After each step it calls portapapeles::revisar, so deadlines are checked without waiting.
 * Teardown withdraws any secret and restores the default hold without a clock argument. The tests
 * cover the hint entries placed beside the text, the restart of the deadline on each copy, and
 * that content another program puts on the clipboard is never removed. Without the fake clock,
 * they also cover the real timer and application exit.
 */
#include "ui/portapapeles.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Holds a space and a non-ASCII letter, so every text comparison also checks that the secret comes
// back unchanged.
const QString secreto = QStringLiteral("p4ss ñ");

QString textoDelPortapapeles() {
    return QGuiApplication::clipboard()->text();
}

// The application's clipboard with a hand-moved clock and the real 30 s.
class PortapapelesPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from an empty clipboard, so text left by an earlier test cannot satisfy
        // a check.
        QGuiApplication::clipboard()->clear();
        // The lambda makes the module read its time from _ahora. TearDown calls ajustar again
        // without it, so the module does not keep this fixture's clock after the test.
        portapapeles::ajustar(portapapeles::permanenciaPredeterminada, [this] { return _ahora; });
    }

    void TearDown() override {
        portapapeles::retirarSecreto();
        portapapeles::ajustar(portapapeles::permanenciaPredeterminada);
    }

    // Moving the counter alone removes nothing. revisar is the call that compares the time with
    // the deadline, standing in for the timer's tick.
    void avanzar(std::chrono::milliseconds tiempo) {
        _ahora += tiempo.count();
        portapapeles::revisar();
    }

    // Counted in milliseconds, matching tiempo.count() in avanzar.
    qint64 _ahora = 1'000'000;
};

} // namespace

TEST_F(PortapapelesPrueba, LlevaLasPistasYSeRetiraAlCumplirseElPlazo) {
    portapapeles::copiarSecreto(secreto);
    const QMimeData* datos = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(datos, nullptr);
    EXPECT_EQ(datos->text(), secreto);
    EXPECT_EQ(datos->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_EQ(datos->data(QStringLiteral("application/x-nspasteboard-concealed-type")), QByteArray("secret"));
    EXPECT_TRUE(portapapeles::tieneNuestroSecreto());

    // Worked case: the copy happens at 1 000 000 ms. At 1 029 999 ms the text is still there; one
    // more millisecond reaches exactly 30 000 ms after the copy, and it is taken off.
    avanzar(30s - 1ms);
    EXPECT_EQ(textoDelPortapapeles(), secreto);
    EXPECT_TRUE(portapapeles::pendiente());
    avanzar(1ms);
    EXPECT_EQ(textoDelPortapapeles(), QString());
    EXPECT_FALSE(portapapeles::pendiente());
}

TEST_F(PortapapelesPrueba, UnaCopiaNuevaEmpiezaElPlazoDeNuevo) {
    portapapeles::copiarSecreto(secreto);
    // At 20 s the same text is copied again. The later checks run 35 s after the first copy but
    // only 15 s after the second, so the text must still be there.
    avanzar(20s);
    // The same text again: the first copy's time must not take the second one off early.
    portapapeles::copiarSecreto(secreto);
    avanzar(15s);
    EXPECT_EQ(textoDelPortapapeles(), secreto);
    // A different text copied at 35 s is kept until 29 s later and gone at exactly 30 s, so each
    // copy has its own full hold.
    portapapeles::copiarSecreto(QStringLiteral("otra"));
    avanzar(29s);
    EXPECT_EQ(textoDelPortapapeles(), QStringLiteral("otra"));
    avanzar(1s);
    EXPECT_EQ(textoDelPortapapeles(), QString());
}

// One way another program can take the clipboard after our copy, and the text that must be left
// there.
struct Reemplazo {
    const char* nombre;
    std::function<void()> copiar; // what another program puts on the clipboard
    QString queda;
};

void PrintTo(const Reemplazo& r, std::ostream* os) {
    *os << r.nombre;
}

class LoDeOtroSeQueda : public PortapapelesPrueba, public ::testing::WithParamInterface<Reemplazo> {};

// Once the clipboard is replaced, neither the deadline nor an explicit withdrawal may clear it,
// and nothing of ours is left pending.
TEST_P(LoDeOtroSeQueda, NiAlCumplirseElPlazoNiAlRetirar) {
    portapapeles::copiarSecreto(secreto);
    GetParam().copiar();
    EXPECT_FALSE(portapapeles::tieneNuestroSecreto());
    avanzar(30s);
    EXPECT_EQ(textoDelPortapapeles(), GetParam().queda);
    EXPECT_FALSE(portapapeles::pendiente());
    portapapeles::retirarSecreto();
    EXPECT_EQ(textoDelPortapapeles(), GetParam().queda);
}

INSTANTIATE_TEST_SUITE_P(
    Reemplazos, LoDeOtroSeQueda,
    ::testing::Values(Reemplazo{"otroTexto", [] { QGuiApplication::clipboard()->setText(QStringLiteral("otra cosa")); },
                                QStringLiteral("otra cosa")},
                      // The same text copied elsewhere, without the hints, is that program's copy.
                      Reemplazo{"mismoTextoSinPistas", [] { QGuiApplication::clipboard()->setText(secreto); }, secreto},
                      Reemplazo{"mismasPistasOtroTexto",
                                [] {
                                    // Carries the password-manager hint but a different text, so
                                    // the hint on its own does not make the content ours. The
                                    // clipboard takes ownership of the QMimeData passed to
                                    // setMimeData.
                                    auto* datos = new QMimeData;
                                    datos->setText(QStringLiteral("de otro gestor"));
                                    datos->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
                                    QGuiApplication::clipboard()->setMimeData(datos);
                                },
                                QStringLiteral("de otro gestor")}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Uses the real clock. QTest::qWaitFor spins the event loop until the clipboard is empty or its
// default timeout passes, so the module's own timer must fire within a 50 ms hold.
TEST(Portapapeles, ElTemporizadorLoRetiraSinAyuda) {
    portapapeles::ajustar(50ms);
    portapapeles::copiarSecreto(secreto);
    EXPECT_EQ(textoDelPortapapeles(), secreto);
    EXPECT_TRUE(QTest::qWaitFor([] { return textoDelPortapapeles().isEmpty(); }));
    EXPECT_FALSE(portapapeles::pendiente());
    portapapeles::ajustar(portapapeles::permanenciaPredeterminada);
}

// The zero-delay single shot makes exec return on its first pass. The default 30 s hold cannot
// have run out by then, so the secret must be withdrawn as the application exits.
TEST(Portapapeles, AlSalirDeLaAplicacionSeRetira) {
    portapapeles::copiarSecreto(secreto);
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_EQ(textoDelPortapapeles(), QString());
    EXPECT_FALSE(portapapeles::pendiente());
}
