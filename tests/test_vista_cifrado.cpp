// The app menu's "Cifrado de la base de datos…": the sheet tells the format in use, one button converts
// to the reinforced format at once, and back to the compatible one goes through a confirmation that asks
// for the master password.
#include "apoyo_ventanas.h"

#include "estado.h"
#include "hojas/cambio_de_clave.h"
#include "hojas/cifrado_de_la_boveda.h"
#include "hojas/confirmacion.h"
#include "pantallas/vista_inicial_inicializado.h"
#include "servicios/cifrado.h"
#include "servicios/cifrado_reforzado.h"
#include "ui/barra_mensajes.h"
#include "ui/campo_texto.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString clave = QStringLiteral("clave maestra");

class VistaCifrado : public ::testing::Test {
protected:
    void SetUp() override {
        _estado = std::make_unique<EstadoGeneral>();
        _estado->ajustarParametrosReforzados({1, 8192});
        _estado->crearBaseDeDatosPrincipal(clave);
        _ventana.resize(800, 600);
        _inicio = new PaginaInicialInicializado(*_estado, &_ventana);
        _inicio->resize(_ventana.size());
        _ventana.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&_ventana));
    }

    void TearDown() override { borrarClaveMaestra(); }

    // Chooses the menu item and waits for the sheet's content of type T.
    template <typename T> T* abrirHoja(const std::function<void()>& accion) {
        accion();
        T* contenido = contenidoVisible<T>(_ventana);
        EXPECT_NE(contenido, nullptr);
        return contenido;
    }

    CifradoDeLaBaseDeDatos* abrirCifrado() {
        QAction* opcion = _inicio->findChild<QAction*>(QStringLiteral("cifrado"));
        EXPECT_NE(opcion, nullptr);
        return abrirHoja<CifradoDeLaBaseDeDatos>([opcion] { opcion->trigger(); });
    }

    QString barra() const {
        const auto barras = _inicio->findChildren<BarraDeMensajes*>();
        return barras.isEmpty() ? QString() : barras.last()->texto();
    }

    QByteArray archivo() const { return leerArchivo(_estado->rutaDeBaseDeDatosPrincipal()); }

    DirectorioDeTrabajo _dir;
    std::unique_ptr<EstadoGeneral> _estado;
    QWidget _ventana;
    PaginaInicialInicializado* _inicio = nullptr;
};

TEST_F(VistaCifrado, SeConvierteAlReforzadoYVuelveTrasConfirmarConLaClave) {
    CifradoDeLaBaseDeDatos* hoja = abrirCifrado();
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(hoja->findChild<QLabel*>(QStringLiteral("formato"))->text(),
              QStringLiteral("Esta base de datos usa el formato compatible."));
    auto* boton = hoja->findChild<QPushButton*>(QStringLiteral("aceptar"));
    EXPECT_EQ(boton->text(), QStringLiteral("Usar cifrado reforzado"));
    QTest::mouseClick(boton, Qt::LeftButton);
    ASSERT_TRUE(sinHojas(_ventana));
    EXPECT_EQ(_estado->formato(), FormatoDeArchivo::reforzado);
    EXPECT_TRUE(reforzado::esReforzado(archivo()));
    EXPECT_EQ(barra(), QStringLiteral("La base de datos usa ahora el cifrado reforzado."));

    hoja = abrirCifrado();
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(hoja->findChild<QLabel*>(QStringLiteral("formato"))->text(),
              QStringLiteral("Esta base de datos usa el formato reforzado."));
    boton = hoja->findChild<QPushButton*>(QStringLiteral("aceptar"));
    EXPECT_EQ(boton->text(), QStringLiteral("Volver al formato compatible"));
    auto* confirmacion = abrirHoja<VueltaAlFormatoCompatible>([boton] { QTest::mouseClick(boton, Qt::LeftButton); });
    ASSERT_NE(confirmacion, nullptr);
    EXPECT_TRUE(
        confirmacion->findChild<QLabel*>(QStringLiteral("texto"))
            ->text()
            .contains(QStringLiteral("Se pierden la derivación lenta de la clave y la comprobación de integridad")));

    auto* campo = confirmacion->findChild<CampoDeTexto*>(QStringLiteral("clave"));
    campo->establecerTexto(QStringLiteral("otra"));
    QTest::keyClick(campo->editor(), Qt::Key_Return);
    EXPECT_EQ(campo->mensaje(), QStringLiteral("Contraseña no válida"));
    EXPECT_TRUE(reforzado::esReforzado(archivo()));

    campo->establecerTexto(clave);
    QTest::mouseClick(confirmacion->findChild<QPushButton*>(QStringLiteral("aceptar")), Qt::LeftButton);
    ASSERT_TRUE(sinHojas(_ventana));
    EXPECT_EQ(_estado->formato(), FormatoDeArchivo::compatible);
    EXPECT_EQ(cifrado::descifrar(clave, archivo()), QStringLiteral(R"({"elementos":[]})"));
    EXPECT_EQ(barra(), QStringLiteral("La base de datos usa ahora el formato compatible."));
}

// The password change sheet of a reinforced vault says that the backups go.
TEST_F(VistaCifrado, ElCambioDeClaveAvisaDeLasCopiasSoloSiEsReforzada) {
    const CambioDeClave compatible(*_estado);
    EXPECT_EQ(compatible.findChild<QLabel*>(QStringLiteral("aviso")), nullptr);
    ASSERT_EQ(_estado->usarCifradoReforzado(), std::nullopt);
    const CambioDeClave reforzada(*_estado);
    const QLabel* aviso = reforzada.findChild<QLabel*>(QStringLiteral("aviso"));
    ASSERT_NE(aviso, nullptr);
    EXPECT_EQ(aviso->text(), QStringLiteral("Las copias de seguridad de datos/copias se borrarán al cambiarla, "
                                            "porque se abren con la contraseña anterior."));
}

// The change sheet asks about a weak new password over itself, once; only "Usarla" changes it, and any
// other answer leaves the sheet open, on the new password, with the vault as it was.
struct CasoDeClaveNueva {
    const char* nombre;
    const char* nueva;
    const char* respuesta; // the button clicked, "escape" or "enter"; null: no question is expected
    bool cambia;
};

void PrintTo(const CasoDeClaveNueva& c, std::ostream* os) {
    *os << c.nombre;
}

class ClaveNuevaDebil : public VistaCifrado, public ::testing::WithParamInterface<CasoDeClaveNueva> {};

TEST_P(ClaveNuevaDebil, SoloUsarlaLaCambia) {
    ASSERT_TRUE(mostrarYActivar(_ventana));
    const CasoDeClaveNueva& caso = GetParam();
    const QString nueva = QString::fromUtf8(caso.nueva);
    auto* cambio = abrirHoja<CambioDeClave>(
        [this] { _inicio->findChild<QAction*>(QStringLiteral("cambiarClaveMaestra"))->trigger(); });
    ASSERT_NE(cambio, nullptr);
    cambio->findChild<CampoDeTexto*>(QStringLiteral("actual"))->establecerTexto(clave);
    cambio->findChild<CampoDeTexto*>(QStringLiteral("nueva"))->establecerTexto(nueva);
    cambio->findChild<CampoDeTexto*>(QStringLiteral("repeticion"))->establecerTexto(nueva);
    const QByteArray antes = archivo();
    QTest::mouseClick(cambio->findChild<QPushButton*>(QStringLiteral("guardar")), Qt::LeftButton);

    if (caso.respuesta) {
        auto* pregunta = contenidoVisible<Confirmacion>(_ventana);
        ASSERT_NE(pregunta, nullptr);
        EXPECT_EQ(pregunta->findChild<QLabel*>(QStringLiteral("texto"))->text(),
                  QStringLiteral("Esta contraseña se adivina en horas. ¿Usarla de todos modos?"));
        auto* elegirOtra = pregunta->findChild<QPushButton*>(QStringLiteral("cancelar"));
        EXPECT_EQ(elegirOtra->text(), QStringLiteral("Elegir otra"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return elegirOtra->hasFocus(); }));
        EXPECT_EQ(archivo(), antes);
        const QString respuesta = QString::fromLatin1(caso.respuesta);
        if (respuesta == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (respuesta == QLatin1String("enter"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            QTest::mouseClick(pregunta->findChild<QPushButton*>(respuesta), Qt::LeftButton);
    }
    if (caso.cambia) {
        ASSERT_TRUE(sinHojas(_ventana));
        EXPECT_TRUE(_estado->abreLaBoveda(nueva));
        EXPECT_FALSE(_estado->abreLaBoveda(clave));
        EXPECT_EQ(cifrado::descifrar(nueva, archivo()), QStringLiteral(R"({"elementos":[]})"));
        EXPECT_EQ(barra(), QStringLiteral("Contraseña maestra cambiada."));
        return;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return _ventana.findChild<Confirmacion*>() == nullptr; }));
    EXPECT_TRUE(cambio->isVisible());
    EXPECT_EQ(archivo(), antes);
    EXPECT_TRUE(_estado->abreLaBoveda(clave));
    auto* editor = qobject_cast<QLineEdit*>(cambio->findChild<CampoDeTexto*>(QStringLiteral("nueva"))->editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));
    EXPECT_EQ(editor->selectedText(), nueva);
}

INSTANTIATE_TEST_SUITE_P(Casos, ClaveNuevaDebil,
                         ::testing::Values(CasoDeClaveNueva{"fuerteSinPregunta", "correct horse battery staple",
                                                            nullptr, true},
                                           CasoDeClaveNueva{"elegirOtra", "Tr0ub4dor&3", "cancelar", false},
                                           CasoDeClaveNueva{"escape", "Tr0ub4dor&3", "escape", false},
                                           CasoDeClaveNueva{"enter", "Tr0ub4dor&3", "enter", false},
                                           CasoDeClaveNueva{"usarla", "Tr0ub4dor&3", "aceptar", true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

} // namespace
