#include "apoyo.h"
#include "basededatos.h"
#include "entrada_formulario.h"
#include "estado.h"
#include "servicios/cifrado.h"
#include "ui/barra_mensajes.h"
#include "ui/boton_flotante.h"
#include "ui/hoja_inferior.h"
#include "vista_inicial_con_elementos.h"
#include "vista_inicial_inicializado.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

using V = OpcionDeMenuContextualValor;

namespace {

class InicioPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        _estado = std::make_unique<EstadoGeneral>();
        _estado->crearBaseDeDatosPrincipal(QStringLiteral("clave maestra"));
    }

    void TearDown() override {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    }

    std::shared_ptr<Entrada> agregar(const QString& titulo) {
        auto e = std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos());
        e->titulo = titulo;
        e->nombreDeUsuario = QStringLiteral("   ");
        e->clave = QStringLiteral("p4ss ñ");
        e->correoElectronico = QStringLiteral("ana@correo.es");
        e->url = QStringLiteral("http://127.0.0.1:1/");
        e->notas = QStringLiteral("uno\ndos");
        EXPECT_EQ(_estado->guardarEntrada(e), std::nullopt);
        return e;
    }

    void abrir() {
        _ventana.resize(800, 600);
        _inicio = new PaginaInicialInicializado(*_estado, &_ventana);
        _inicio->resize(_ventana.size());
        _ventana.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&_ventana));
    }

    QWidget* viewport() const { return _inicio->conElementos()->lista()->viewport(); }

    QPoint centroDeFila(int fila) const {
        auto* lista = _inicio->conElementos()->lista();
        return lista->visualRect(lista->model()->index(fila, 0)).center();
    }

    QMenu* menuConClicSecundario(int fila) {
        QTest::mouseClick(viewport(), Qt::RightButton, {}, centroDeFila(fila));
        EXPECT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    static QStringList etiquetas(const QMenu* menu) {
        QStringList t;
        for (const QAction* a : menu->actions())
            t << a->text().trimmed();
        return t;
    }

    // Chooses the item at "posicion" with the keyboard.
    static void elegir(QMenu* menu, int posicion) {
        for (int i = 0; i <= posicion; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    BarraDeMensajes* barra() const { return _ventana.findChild<BarraDeMensajes*>(); }

    DirectorioDeTrabajo _dir;
    std::unique_ptr<EstadoGeneral> _estado;
    QWidget _ventana;
    PaginaInicialInicializado* _inicio = nullptr;
};

} // namespace

TEST(Anclaje, CuadradoDeDiezEnLaPosicionDelPuntero) {
    EXPECT_EQ(anclajeDesde({120, 45}, {800, 600}), (Anclaje{120, 45, 670, 545}));
    EXPECT_EQ(anclajeDesde({0, 0}, {1000, 700}), (Anclaje{0, 0, 990, 690}));
    EXPECT_EQ(posicionDeMenu(Anclaje{120, 45, 670, 545}, {800, 600}, {200, 300}), QPoint(120, 45));
    EXPECT_EQ(posicionDeMenu(Anclaje{750, 550, 40, 40}, {800, 600}, {200, 300}), QPoint(592, 292));
}

TEST_F(InicioPrueba, SinElementosMuestraLaSugerenciaYElPrimerGuardadoLaCambiaPorLaLista) {
    abrir();
    EXPECT_EQ(_inicio->conElementos(), nullptr);
    auto* sugerencia = _inicio->findChild<QLabel*>(QStringLiteral("sugerencia"));
    ASSERT_NE(sugerencia, nullptr);
    EXPECT_EQ(sugerencia->text(), QStringLiteral("Agregue una entrada pulsando el botón de abajo a la derecha"));
    auto* boton = _inicio->findChild<BotonFlotante*>(QStringLiteral("agregar"));
    ASSERT_NE(boton, nullptr);
    EXPECT_EQ(boton->toolTip(), QStringLiteral("Agregar nueva entrada"));

    agregar(QStringLiteral("Primera"));
    ASSERT_NE(_inicio->conElementos(), nullptr);
    EXPECT_EQ(_inicio->conElementos()->lista()->model()->rowCount(), 1);
    EXPECT_EQ(_inicio->conElementos()->lista()->model()->index(0, 0).data().toString(), QStringLiteral("Primera"));
}

TEST_F(InicioPrueba, ElMenuOfreceLasOpcionesEnOrdenYSeAnclaEnElPuntero) {
    auto e = agregar(QStringLiteral("Banco"));
    e->correoElectronico.clear();
    abrir();
    QMenu* menu = menuConClicSecundario(0);
    EXPECT_EQ(etiquetas(menu), (QStringList{QStringLiteral("Copiar nombre de usuario"),
                                            QStringLiteral("Copiar contraseña"), QStringLiteral("Copiar dirección URL"),
                                            QStringLiteral("Copiar notas"), QStringLiteral("Editar entrada")}));
    const QPointF esperado = viewport()->mapTo(&_ventana, QPointF(centroDeFila(0)));
    EXPECT_EQ(_inicio->conElementos()->ultimaPosicion(), esperado);
    EXPECT_EQ(menu->pos(), _ventana.mapToGlobal(esperado.toPoint()));
    for (const QAction* a : menu->actions())
        EXPECT_GE(menu->actionGeometry(const_cast<QAction*>(a)).height(), 48);
}

class Copiar : public InicioPrueba, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(Copiar, PoneElCampoEnElPortapapelesYAvisa) {
    agregar(QStringLiteral("Banco"));
    abrir();
    elegir(menuConClicSecundario(0), GetParam().first);
    const QMimeData* datos = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(datos, nullptr);
    EXPECT_EQ(datos->text(), QString::fromUtf8(GetParam().second));
    EXPECT_EQ(datos->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(), QStringLiteral("¡Copiado al portapapeles!"));
}

INSTANTIATE_TEST_SUITE_P(Campos, Copiar,
                         ::testing::Values(std::pair{0, "   "}, std::pair{1, "p4ss ñ"}, std::pair{2, "ana@correo.es"},
                                           std::pair{3, "http://127.0.0.1:1/"}, std::pair{4, "uno\ndos"}));

TEST_F(InicioPrueba, DescartarElMenuNoCopiaNada) {
    agregar(QStringLiteral("Banco"));
    abrir();
    QGuiApplication::clipboard()->setText(QStringLiteral("previo"));
    QTest::keyClick(menuConClicSecundario(0), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("previo"));
    EXPECT_EQ(barra(), nullptr);
}

TEST_F(InicioPrueba, ClicPrimarioNoAbreNadaYPulsacionLargaAbreElMenu) {
    agregar(QStringLiteral("Banco"));
    abrir();
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, centroDeFila(0));
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    const QPoint pulsacion = centroDeFila(0) + QPoint(-50, 3);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, pulsacion);
    EXPECT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    EXPECT_EQ(_inicio->conElementos()->ultimaPosicion(), viewport()->mapTo(&_ventana, QPointF(pulsacion)));
}

TEST_F(InicioPrueba, EditarAbreElFormularioDeEsaEntrada) {
    agregar(QStringLiteral("Uno"));
    auto segunda = agregar(QStringLiteral("Dos"));
    abrir();
    elegir(menuConClicSecundario(1), 5);
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    EXPECT_EQ(formulario->entrada(), segunda);
    EXPECT_NE(HojaInferior::de(formulario), nullptr);
}

TEST_F(InicioPrueba, ElBotonAgregarAbreUnFormularioNuevo) {
    abrir();
    QTest::mouseClick(_inicio->findChild<BotonFlotante*>(QStringLiteral("agregar")), Qt::LeftButton);
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    EXPECT_TRUE(_estado->baseDeDatosActual().elementos().empty());
    EXPECT_EQ(formulario->entrada()->titulo, QString());
}

TEST_F(InicioPrueba, UnGrupoSoloOfreceEditarGrupoQueNoHaceNada) {
    const QString json = QStringLiteral(
        R"({"elementos":[{"tipo":"grupoDeEntradas","entrada":null,"grupoDeEntradas":{"identificador":"g1","titulo":"Trabajo"}}]})");
    escribirArchivo(_estado->rutaDeBaseDeDatosPrincipal(), cifrado::cifrar(claveMaestra(), json));
    _estado = std::make_unique<EstadoGeneral>();
    _estado->baseDeDatosActual().inicializar(_estado->rutaDeDirectorioDeIconos());
    abrir();
    QMenu* menu = menuConClicSecundario(0);
    EXPECT_EQ(etiquetas(menu), QStringList{QStringLiteral("Editar grupo de entradas")});
    elegir(menu, 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(_ventana.findChild<EntradaFormulario*>(), nullptr);
    EXPECT_EQ(barra(), nullptr);
    EXPECT_EQ(cifrado::descifrar(claveMaestra(), leerArchivo(_estado->rutaDeBaseDeDatosPrincipal())), json);
}
