// The password generator's options panel, opened from the entry form in a sheet and driven by keys: the arrows
// move between the options and choose, Enter generates into both password fields; and wherever it opens, it
// never covers those fields.
#include "hojas/entrada_formulario_generador.h"

#include "apoyo.h"
#include "apoyo_ventanas.h"
#include "estado.h"
#include "hojas/entrada_formulario.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/tema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

class PanelPrueba : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tema::aplicar(*qApp); }

    void SetUp() override {
        _estado = std::make_unique<EstadoGeneral>();
        ASSERT_FALSE(_estado->mensajeDeError());
        _estado->crearBaseDeDatosPrincipal(QStringLiteral("clave maestra"));
    }

    void TearDown() override { borrarClaveMaestra(); }

    // Opens the form in a sheet over a window of "tamano", then its generator's options.
    PanelDelGenerador* abrir(QSize tamano) {
        _ventana.resize(tamano);
        if (!mostrarYActivar(_ventana))
            return nullptr;
        _formulario = new EntradaFormulario(*_estado, nullptr);
        HojaInferior* hoja = HojaInferior::abrir(&_ventana, _formulario);
        if (!esperar([&] { return hoja->property("progreso").toReal() == 1.0; }))
            return nullptr;
        QTest::mouseClick(campo("clave")->findChild<QAbstractButton*>(QStringLiteral("opcionesDelGenerador")),
                          Qt::LeftButton);
        auto* panel = _ventana.findChild<PanelDelGenerador*>(QStringLiteral("panelDelGenerador"));
        return panel && esperar([&] { return panel->isVisible(); }) ? panel : nullptr;
    }

    CampoDeTexto* campo(const char* nombre) const {
        return _formulario->findChild<CampoDeTexto*>(QString::fromLatin1(nombre));
    }

    template <typename T> static T* en(const PanelDelGenerador* panel, const char* nombre) {
        return panel->findChild<T*>(QString::fromLatin1(nombre));
    }

    // The object name of the panel's focus widget.
    static QString foco() {
        const QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }

    DirectorioDeTrabajo _dir;
    std::unique_ptr<EstadoGeneral> _estado;
    QWidget _ventana;
    EntradaFormulario* _formulario = nullptr;
};

// Up and Down go through the options in order and skip those that are off; Left and Right choose the mode
// on a mode and change a number by one.
TEST_F(PanelPrueba, LasFlechasRecorrenLasOpcionesYEligen) {
    PanelDelGenerador* panel = abrir(QSize(1280, 800));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(foco(), QStringLiteral("longitud"));
    const OpcionesDeClave& opciones = _estado->opcionesDeClave();
    const int longitud = opciones.longitud;

    // Characters mode: the number of words is off, and Down goes from the passphrase's mode to "Generar".
    const std::vector<std::pair<Qt::Key, const char*>> recorrido = {
        {Qt::Key_Down, "mayusculas"},         {Qt::Key_Down, "minusculas"},   {Qt::Key_Down, "digitos"},
        {Qt::Key_Down, "simbolos"},           {Qt::Key_Down, "modoPalabras"}, {Qt::Key_Down, "generarConOpciones"},
        {Qt::Key_Down, "generarConOpciones"}, {Qt::Key_Up, "modoPalabras"},   {Qt::Key_Up, "simbolos"},
    };
    for (const auto& [tecla, destino] : recorrido) {
        QTest::keyClick(QApplication::focusWidget(), tecla);
        EXPECT_EQ(foco(), QString::fromLatin1(destino)) << "after " << QTest::toString(tecla);
    }
    EXPECT_EQ(opciones.modo, OpcionesDeClave::Modo::caracteres) << "passing a mode does not choose it";

    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    ASSERT_EQ(foco(), QStringLiteral("longitud"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(opciones.longitud, longitud + 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    ASSERT_EQ(foco(), QStringLiteral("modoCaracteres"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(foco(), QStringLiteral("modoCaracteres")) << "the first option stays";

    if (!en<QRadioButton>(panel, "modoPalabras")->isEnabled())
        GTEST_SKIP() << "the word list (wspanish) is missing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(opciones.modo, OpcionesDeClave::Modo::palabras);
    EXPECT_EQ(foco(), QStringLiteral("modoPalabras"));
    // Now the character options are off: Up goes straight to the characters' mode.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(foco(), QStringLiteral("modoCaracteres"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(foco(), QStringLiteral("palabras"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(opciones.palabras, 5);
}

struct CasoDeEnter {
    const char* nombre;
    // The option Enter is pressed on, and what is typed there first.
    const char* opcion;
    const char* escrito;
    int longitud;
};

void PrintTo(const CasoDeEnter& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class EnterEnElPanel : public PanelPrueba, public ::testing::WithParamInterface<CasoDeEnter> {};

// Enter anywhere in the panel generates with its options into both password fields and closes it; a number
// being typed counts as it stands.
TEST_P(EnterEnElPanel, GeneraEnLasDosClavesYCierra) {
    QPointer<PanelDelGenerador> panel = abrir(QSize(1280, 800));
    ASSERT_FALSE(panel.isNull());
    QWidget* opcion = en<QWidget>(panel, GetParam().opcion);
    ASSERT_NE(opcion, nullptr);
    opcion->setFocus(Qt::TabFocusReason);
    if (*GetParam().escrito) {
        // What the spin box shows is selected when Tab or an arrow brings the focus; it had it already.
        qobject_cast<QSpinBox*>(opcion)->selectAll();
        QTest::keyClicks(opcion, QString::fromLatin1(GetParam().escrito));
    }
    QTest::keyClick(opcion, Qt::Key_Return);
    EXPECT_TRUE(esperar([&] { return panel.isNull(); })) << "the panel closes";
    EXPECT_EQ(campo("clave")->texto().size(), GetParam().longitud);
    EXPECT_EQ(campo("confirmacion")->texto(), campo("clave")->texto());
}

INSTANTIATE_TEST_SUITE_P(Opciones, EnterEnElPanel,
                         ::testing::Values(CasoDeEnter{"EnLaLongitudEscrita", "longitud", "32", 32},
                                           CasoDeEnter{"EnUnaCasilla", "simbolos", "", 20},
                                           CasoDeEnter{"EnElModo", "modoCaracteres", "", 20},
                                           CasoDeEnter{"EnGenerar", "generarConOpciones", "", 20}),
                         [](const auto& info) { return std::string(info.param.nombre); });

class TamanoDeVentana : public PanelPrueba, public ::testing::WithParamInterface<QSize> {};

// At any window size the panel lies clear of the password and confirmation fields, which stay in view.
TEST_P(TamanoDeVentana, NuncaTapaLosCamposQueLlena) {
    PanelDelGenerador* panel = abrir(GetParam());
    ASSERT_NE(panel, nullptr);
    const QRect sitio = panel->frameGeometry();
    for (const char* nombre : {"clave", "confirmacion"}) {
        const CampoDeTexto* c = campo(nombre);
        const QRect rect(c->mapToGlobal(QPoint(0, 0)), c->size());
        EXPECT_FALSE(sitio.intersects(rect)) << nombre;
        const QRect ventana(_ventana.mapToGlobal(QPoint(0, 0)), _ventana.size());
        EXPECT_TRUE(ventana.contains(rect)) << nombre << " is in view";
        EXPECT_FALSE(c->visibleRegion().isEmpty()) << nombre;
    }
}

INSTANTIATE_TEST_SUITE_P(Ventanas, TamanoDeVentana, ::testing::Values(QSize(800, 600), QSize(1280, 800)));

} // namespace
