// The app menu's "Cifrado de la base de datos…": the sheet tells the format in use, one button converts
// to the reinforced format at once, and back to the compatible one goes through a confirmation that asks
// for the master password.
#include "apoyo_ventanas.h"

#include "estado.h"
#include "hojas/cambio_de_clave.h"
#include "hojas/cifrado_de_la_boveda.h"
#include "pantallas/vista_inicial_inicializado.h"
#include "servicios/cifrado.h"
#include "servicios/cifrado_reforzado.h"
#include "ui/barra_mensajes.h"
#include "ui/campo_texto.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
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

} // namespace
