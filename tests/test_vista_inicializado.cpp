#include "apoyo.h"
#include "basededatos.h"
#include "entrada_formulario.h"
#include "estado.h"
#include "servicios/cifrado.h"
#include "ui/barra_mensajes.h"
#include "ui/boton_flotante.h"
#include "ui/hoja_inferior.h"
#include "ui/campo_texto.h"
#include "plegado.h"
#include "vista_inicial_con_elementos.h"
#include "vista_inicial_con_elementos_filtro.h"
#include "vista_inicial_con_elementos_lista.h"
#include "vista_confirmacion.h"
#include "vista_inicial_inicializado.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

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

    // Opens the home screen over a document given as the JSON of its elements.
    void abrirCon(const QString& elementos) {
        escribirArchivo(_estado->rutaDeBaseDeDatosPrincipal(),
                        cifrado::cifrar(claveMaestra(), QStringLiteral(R"({"elementos":[%1]})").arg(elementos)));
        _estado = std::make_unique<EstadoGeneral>();
        _estado->baseDeDatosActual().inicializar(_estado->rutaDeDirectorioDeIconos());
        abrir();
    }

    // Gives the list the keyboard focus, as Tab does.
    void enfocarLista() {
        QApplication::setActiveWindow(&_ventana);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&_ventana));
        lista()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(lista()->hasFocus());
    }

    PaginaInicialConElementos* conElementos() const { return _inicio->conElementos(); }
    ListaDeElementos* lista() const { return qobject_cast<ListaDeElementos*>(conElementos()->lista()); }
    QLineEdit* campoDeBusqueda() const { return qobject_cast<QLineEdit*>(conElementos()->busqueda()->editor()); }

    // The titles of the rows the list shows, top to bottom.
    QStringList titulosVisibles() const {
        QStringList t;
        const QAbstractItemModel* modelo = lista()->model();
        for (int fila = 0; fila < modelo->rowCount(); ++fila)
            t << modelo->index(fila, 0).data().toString();
        return t;
    }

    QWidget* sinCoincidencias() const {
        return conElementos()->findChild<QWidget*>(QStringLiteral("sinCoincidencias"));
    }

    void buscar(const QString& texto) {
        QTest::keyClick(lista(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(campoDeBusqueda()->hasFocus());
        // Key by key; QTest::keyClicks takes ASCII only.
        for (const QChar c : texto)
            QTest::sendKeyEvent(QTest::Click, campoDeBusqueda(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    QMenu* menuAbierto() const {
        EXPECT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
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
    // The record's options in their order, then, set apart, the removal.
    EXPECT_EQ(etiquetas(menu), (QStringList{QStringLiteral("Copiar nombre de usuario"),
                                            QStringLiteral("Copiar contraseña"), QStringLiteral("Copiar dirección URL"),
                                            QStringLiteral("Copiar notas"), QStringLiteral("Editar entrada"), QString(),
                                            QStringLiteral("Eliminar entrada")}));
    EXPECT_TRUE(menu->actions()[5]->isSeparator());
    const QPointF esperado = viewport()->mapTo(&_ventana, QPointF(centroDeFila(0)));
    EXPECT_EQ(_inicio->conElementos()->ultimaPosicion(), esperado);
    EXPECT_EQ(menu->pos(), _ventana.mapToGlobal(esperado.toPoint()));
    for (const QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            EXPECT_GE(menu->actionGeometry(const_cast<QAction*>(a)).height(), 48);
        }
    }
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

// A double click opens an entry's form, as "Editar entrada" does.
TEST_F(InicioPrueba, DobleClicAbreLaEntrada) {
    agregar(QStringLiteral("Uno"));
    auto segunda = agregar(QStringLiteral("Dos"));
    abrir();
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, centroDeFila(1));
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    EXPECT_EQ(formulario->entrada(), segunda);
}

// A new entry, once saved, is the current row and in view, at the end of a long list.
TEST_F(InicioPrueba, UnaEntradaNuevaGuardadaQuedaActualYALaVista) {
    for (int i = 0; i < 40; ++i)
        agregar(QStringLiteral("Entrada %1").arg(i));
    abrir();
    enfocarLista();
    lista()->setCurrentIndex(lista()->model()->index(0, 0));
    _inicio->abrirDialogo();
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    auto* titulo = formulario->findChild<CampoDeTexto*>(QStringLiteral("titulo"));
    titulo->establecerTexto(QStringLiteral("Nueva"));
    titulo->editor()->setFocus();
    QTest::keyClick(titulo->editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return _ventana.findChild<EntradaFormulario*>() == nullptr; }));
    EXPECT_EQ(lista()->currentIndex().row(), 40);
    EXPECT_EQ(lista()->currentIndex().data().toString(), QStringLiteral("Nueva"));
    EXPECT_TRUE(viewport()->rect().contains(lista()->visualRect(lista()->currentIndex())));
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

// Search.

TEST(Plegado, IgnoraMayusculasYAcentos) {
    EXPECT_EQ(plegar(QStringLiteral("bañó")), plegar(QStringLiteral("BANO")));
    EXPECT_EQ(plegar(QStringLiteral("Ñandú Müller ÉCOLE")), QStringLiteral("nandu muller ecole"));
    EXPECT_EQ(plegar(QStringLiteral("ﬁcha")), QStringLiteral("ficha"));
    EXPECT_EQ(plegar(QStringLiteral("Sitio-1.EXAMPLE")), QStringLiteral("sitio-1.example"));
}

namespace {

// An entry with every field given, a group, and an entry with the search terms only in its
// password and notes.
const QString documentoDeBusqueda = QStringLiteral(
    R"({"tipo":"entrada","grupoDeEntradas":null,"entrada":{"identificador":"e1","titulo":"Baño público",)"
    R"("nombreDeUsuario":"ana","clave":"secreto","correoElectronico":"ana@correo.es","url":"http://127.0.0.1:9/agua.example",)"
    R"("notas":"nota oculta","grupo":""}},)"
    R"({"tipo":"grupoDeEntradas","entrada":null,"grupoDeEntradas":{"identificador":"g1","titulo":"Trabajo"}},)"
    R"({"tipo":"entrada","grupoDeEntradas":null,"entrada":{"identificador":"e2","titulo":"Correo Ñandú",)"
    R"("nombreDeUsuario":"BENITO","clave":"clave","correoElectronico":"","url":"http://127.0.0.1:9/nandu.example/entrar",)"
    R"("notas":"","grupo":""}})");

struct CasoDeBusqueda {
    const char* busqueda;
    std::vector<const char*> titulos;
};

class Busqueda : public InicioPrueba, public ::testing::WithParamInterface<CasoDeBusqueda> {};

} // namespace

TEST_P(Busqueda, FiltraPorTituloUsuarioCorreoYUrlEnElOrdenDelDocumento) {
    abrirCon(documentoDeBusqueda);
    enfocarLista();
    buscar(QString::fromUtf8(GetParam().busqueda));
    QStringList esperados;
    for (const char* t : GetParam().titulos)
        esperados << QString::fromUtf8(t);
    EXPECT_EQ(titulosVisibles(), esperados);
    EXPECT_EQ(sinCoincidencias()->isVisible(), esperados.isEmpty());
    EXPECT_EQ(lista()->isVisible(), !esperados.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Coincidencias, Busqueda,
    ::testing::Values(CasoDeBusqueda{"bañó", {"Baño público"}}, CasoDeBusqueda{"BANO", {"Baño público"}},
                      CasoDeBusqueda{"PÚBLICO", {"Baño público"}}, CasoDeBusqueda{"ñandu", {"Correo Ñandú"}},
                      CasoDeBusqueda{"benito", {"Correo Ñandú"}}, CasoDeBusqueda{"@correo.es", {"Baño público"}},
                      CasoDeBusqueda{"agua.example", {"Baño público"}}, CasoDeBusqueda{"entrar", {"Correo Ñandú"}},
                      CasoDeBusqueda{"trabajo", {"Trabajo"}},
                      CasoDeBusqueda{"a", {"Baño público", "Trabajo", "Correo Ñandú"}}, CasoDeBusqueda{"secreto", {}},
                      CasoDeBusqueda{"oculta", {}}, CasoDeBusqueda{"ana agua", {}}));

TEST_F(InicioPrueba, SinCoincidenciasMuestraElAvisoConElEstiloDeLaSugerencia) {
    agregar(QStringLiteral("Banco"));
    abrir();
    enfocarLista();
    buscar(QStringLiteral("zzz"));
    ASSERT_TRUE(sinCoincidencias()->isVisible());
    auto* aviso = sinCoincidencias()->findChild<QLabel*>(QStringLiteral("sugerencia"));
    ASSERT_NE(aviso, nullptr);
    EXPECT_EQ(aviso->text(), QStringLiteral("No hay entradas que coincidan con la búsqueda"));
    EXPECT_EQ(aviso->font().pointSize(), 18);
    EXPECT_FALSE(lista()->isVisible());
}

TEST_F(InicioPrueba, SinBusquedaNoHayCampoNiAviso) {
    agregar(QStringLiteral("Banco"));
    abrir();
    EXPECT_FALSE(conElementos()->busqueda()->isVisible());
    EXPECT_FALSE(sinCoincidencias()->isVisible());
    EXPECT_EQ(lista()->geometry().top(), 8);
}

TEST_F(InicioPrueba, UnCaracterEnLaListaAbreLaBusquedaYEscapeLaDeshace) {
    for (int n = 0; n < 40; ++n)
        agregar(QStringLiteral("Entrada %1").arg(n));
    abrir();
    enfocarLista();
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(lista(), Qt::Key_Down);
    lista()->verticalScrollBar()->setValue(500);

    QTest::keyClick(lista(), Qt::Key_3);
    ASSERT_TRUE(conElementos()->busqueda()->isVisible());
    EXPECT_TRUE(campoDeBusqueda()->hasFocus());
    EXPECT_EQ(campoDeBusqueda()->text(), QStringLiteral("3"));
    QTest::keyClick(campoDeBusqueda(), Qt::Key_9);
    EXPECT_EQ(titulosVisibles(), QStringList{QStringLiteral("Entrada 39")});

    QTest::keyClick(campoDeBusqueda(), Qt::Key_Escape);
    EXPECT_FALSE(conElementos()->busqueda()->isVisible());
    EXPECT_EQ(campoDeBusqueda()->text(), QString());
    EXPECT_EQ(titulosVisibles().size(), 40);
    EXPECT_TRUE(lista()->hasFocus());
    EXPECT_EQ(lista()->verticalScrollBar()->value(), 500);
    EXPECT_EQ(lista()->currentIndex().row(), 12);
}

TEST_F(InicioPrueba, ElMenuDeUnaFilaFiltradaActuaSobreSuElemento) {
    for (const char* titulo : {"Uno", "Dos", "Tres"})
        agregar(QString::fromLatin1(titulo))->clave = QStringLiteral("clave de ") + QString::fromLatin1(titulo);
    abrir();
    enfocarLista();
    buscar(QStringLiteral("tres"));
    ASSERT_EQ(titulosVisibles(), QStringList{QStringLiteral("Tres")});
    elegir(menuConClicSecundario(0), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("clave de Tres"));

    elegir(menuConClicSecundario(0), 5);
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    EXPECT_EQ(formulario->entrada()->titulo, QStringLiteral("Tres"));
}

TEST_F(InicioPrueba, GuardarDuranteUnaBusquedaLaMantieneAlDia) {
    auto uno = agregar(QStringLiteral("Uno"));
    agregar(QStringLiteral("Dos"));
    abrir();
    enfocarLista();
    buscar(QStringLiteral("uno"));
    ASSERT_EQ(titulosVisibles(), QStringList{QStringLiteral("Uno")});

    agregar(QStringLiteral("Uno más"));
    EXPECT_EQ(titulosVisibles(), (QStringList{QStringLiteral("Uno"), QStringLiteral("Uno más")}));
    uno->titulo = QStringLiteral("Primero");
    ASSERT_EQ(_estado->guardarEntrada(uno), std::nullopt);
    EXPECT_EQ(titulosVisibles(), QStringList{QStringLiteral("Uno más")});
    EXPECT_EQ(campoDeBusqueda()->text(), QStringLiteral("uno"));
    EXPECT_TRUE(conElementos()->busqueda()->isVisible());
}

// Keyboard.

TEST_F(InicioPrueba, LaFilaActualSeMueveConLasTeclasYSoloElTecladoMuestraElAnillo) {
    for (int n = 0; n < 30; ++n)
        agregar(QStringLiteral("Entrada %1").arg(n));
    abrir();
    enfocarLista();
    EXPECT_EQ(lista()->currentIndex().row(), 0);
    EXPECT_TRUE(lista()->anilloDeFoco());
    const std::vector<std::pair<Qt::Key, int>> pasos = {
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_End, 29}, {Qt::Key_Home, 0}};
    for (const auto& [tecla, fila] : pasos) {
        QTest::keyClick(lista(), tecla);
        EXPECT_EQ(lista()->currentIndex().row(), fila) << tecla;
    }
    QTest::keyClick(lista(), Qt::Key_PageDown);
    const int trasPagina = lista()->currentIndex().row();
    EXPECT_GT(trasPagina, 3);
    QTest::keyClick(lista(), Qt::Key_PageUp);
    EXPECT_LT(lista()->currentIndex().row(), trasPagina);

    QTest::mouseClick(viewport(), Qt::LeftButton, {}, centroDeFila(2));
    EXPECT_FALSE(lista()->anilloDeFoco());
    QTest::keyClick(lista(), Qt::Key_Down);
    EXPECT_TRUE(lista()->anilloDeFoco());
}

class MenuPorTeclado : public InicioPrueba,
                       public ::testing::WithParamInterface<std::pair<Qt::Key, Qt::KeyboardModifiers>> {};

TEST_P(MenuPorTeclado, AbreElMenuDeLaFilaActualEnSuBordeIzquierdo) {
    agregar(QStringLiteral("Uno"));
    agregar(QStringLiteral("Dos"));
    abrir();
    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_Down);
    QTest::keyClick(lista(), GetParam().first, GetParam().second);
    QMenu* menu = menuAbierto();
    ASSERT_NE(menu, nullptr);
    const QRect fila = lista()->visualRect(lista()->model()->index(1, 0));
    const QPointF punto = viewport()->mapTo(&_ventana, QPointF(fila.left(), fila.center().y()));
    const QPoint esperado = posicionDeMenu(anclajeDesde(punto, _ventana.size()), _ventana.size(), menu->sizeHint());
    EXPECT_EQ(menu->pos(), _ventana.mapToGlobal(esperado));
    elegir(menu, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("p4ss ñ"));
}

INSTANTIATE_TEST_SUITE_P(Teclas, MenuPorTeclado,
                         ::testing::Values(std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                           std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)},
                                           std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                           std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}));

struct CasoDeAtajo {
    Qt::Key tecla;
    int fila;
    const char* copiado; // nothing copied when null
};

class AtajoDeCopia : public InicioPrueba, public ::testing::WithParamInterface<CasoDeAtajo> {};

TEST_P(AtajoDeCopia, CopiaElCampoDeLaEntradaActualONada) {
    abrirCon(documentoDeBusqueda);
    enfocarLista();
    for (int i = 0; i < GetParam().fila; ++i)
        QTest::keyClick(lista(), Qt::Key_Down);
    QGuiApplication::clipboard()->setText(QStringLiteral("previo"));
    QTest::keyClick(lista(), GetParam().tecla, Qt::ControlModifier);
    if (GetParam().copiado) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(GetParam().copiado));
        ASSERT_NE(barra(), nullptr);
        EXPECT_EQ(barra()->texto(), QStringLiteral("¡Copiado al portapapeles!"));
    } else {
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("previo"));
        EXPECT_EQ(barra(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Campos, AtajoDeCopia,
                         ::testing::Values(CasoDeAtajo{Qt::Key_C, 0, "secreto"}, CasoDeAtajo{Qt::Key_B, 0, "ana"},
                                           CasoDeAtajo{Qt::Key_U, 0, "http://127.0.0.1:9/agua.example"},
                                           CasoDeAtajo{Qt::Key_C, 1, nullptr}, CasoDeAtajo{Qt::Key_B, 1, nullptr},
                                           CasoDeAtajo{Qt::Key_U, 2, "http://127.0.0.1:9/nandu.example/entrar"}));

TEST_F(InicioPrueba, CtrlEAbreLaEntradaActualYCtrlNUnaNueva) {
    agregar(QStringLiteral("Uno"));
    auto dos = agregar(QStringLiteral("Dos"));
    abrir();
    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_Down);
    QTest::keyClick(lista(), Qt::Key_E, Qt::ControlModifier);
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    EXPECT_EQ(formulario->entrada(), dos);
    HojaInferior::de(formulario)->cerrar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return _ventana.findChild<EntradaFormulario*>() == nullptr; }));

    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_N, Qt::ControlModifier);
    formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    EXPECT_EQ(formulario->entrada()->titulo, QString());
}

class IntroGuarda : public InicioPrueba, public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(IntroGuarda, DesdeElCampo) {
    auto entrada = agregar(QStringLiteral("Uno"));
    abrir();
    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_E, Qt::ControlModifier);
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    auto* titulo = formulario->findChild<CampoDeTexto*>(QStringLiteral("titulo"));
    ASSERT_NE(titulo, nullptr);
    titulo->establecerTexto(QStringLiteral("Cambiado"));
    QWidget* editor = formulario->findChild<CampoDeTexto*>(QString::fromLatin1(GetParam().first))->editor();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Return, GetParam().second ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_EQ(entrada->titulo, QStringLiteral("Cambiado"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return _ventana.findChild<EntradaFormulario*>() == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(Campos, IntroGuarda,
                         ::testing::Values(std::pair{"titulo", false}, std::pair{"correoElectronico", false},
                                           std::pair{"clave", false}, std::pair{"notas", true},
                                           std::pair{"url", true}));

TEST_F(InicioPrueba, IntroEnLasNotasAnadeUnaLinea) {
    auto entrada = agregar(QStringLiteral("Uno"));
    abrir();
    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_E, Qt::ControlModifier);
    auto* notas = _ventana.findChild<CampoDeTexto*>(QStringLiteral("notas"));
    ASSERT_NE(notas, nullptr);
    notas->editor()->setFocus();
    QTest::keyClick(notas->editor(), Qt::Key_Return);
    EXPECT_EQ(entrada->notas, QStringLiteral("uno\ndos"));
    EXPECT_NE(_ventana.findChild<EntradaFormulario*>(), nullptr);
}

// A save or a removal changes its row only: the list keeps its scroll, its current row and the search.
TEST_F(InicioPrueba, GuardarYEliminarConservanDesplazamientoFilaActualYBusqueda) {
    std::vector<std::shared_ptr<Entrada>> entradas;
    for (int i = 0; i < 40; ++i)
        entradas.push_back(agregar(QStringLiteral("Entrada %1").arg(i, 2, 10, QLatin1Char('0'))));
    abrir();
    enfocarLista();
    lista()->setCurrentIndex(lista()->model()->index(30, 0));
    lista()->scrollTo(lista()->currentIndex(), QAbstractItemView::PositionAtCenter);
    const int desplazamiento = lista()->verticalScrollBar()->value();
    ASSERT_GT(desplazamiento, 0);

    entradas[31]->titulo = QStringLiteral("Entrada 31 editada");
    ASSERT_EQ(_estado->guardarEntrada(entradas[31]), std::nullopt);
    ASSERT_EQ(_estado->eliminarEntrada(entradas[35]->identificador), std::nullopt);
    EXPECT_EQ(lista()->verticalScrollBar()->value(), desplazamiento);
    EXPECT_EQ(lista()->currentIndex().row(), 30);
    EXPECT_EQ(titulosVisibles()[31], QStringLiteral("Entrada 31 editada"));

    buscar(QStringLiteral("entrada 3"));
    ASSERT_EQ(titulosVisibles().size(), 9);
    entradas[30]->titulo = QStringLiteral("Otra");
    ASSERT_EQ(_estado->guardarEntrada(entradas[30]), std::nullopt);
    EXPECT_EQ(titulosVisibles().size(), 8);
    EXPECT_EQ(campoDeBusqueda()->text(), QStringLiteral("entrada 3"));
}

// Delete removes the current entry at once; the bar's "Deshacer", or Ctrl+Z while it shows, puts it back.
TEST_F(InicioPrueba, SuprimirEliminaYDeshacerLaDevuelveASuSitio) {
    for (const char* t : {"Uno", "Dos", "Tres"})
        agregar(QString::fromLatin1(t));
    const QString dos = _estado->baseDeDatosActual().elemento(1).entrada->identificador;
    abrir();
    enfocarLista();
    lista()->setCurrentIndex(lista()->model()->index(1, 0));
    QTest::keyClick(lista(), Qt::Key_Delete);
    EXPECT_EQ(titulosVisibles(), (QStringList{QStringLiteral("Uno"), QStringLiteral("Tres")}));
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(), QStringLiteral("Entrada eliminada."));
    auto* deshacer = barra()->findChild<QAbstractButton*>(QStringLiteral("accionDeMensaje"));
    ASSERT_NE(deshacer, nullptr);
    EXPECT_EQ(deshacer->text(), QStringLiteral("Deshacer"));

    QTest::keyClick(lista(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(titulosVisibles(), (QStringList{QStringLiteral("Uno"), QStringLiteral("Dos"), QStringLiteral("Tres")}));
    EXPECT_EQ(_estado->baseDeDatosActual().elemento(1).entrada->identificador, dos);

    // Again, through the menu's last item and the bar's button.
    elegir(menuConClicSecundario(1), 6);
    EXPECT_EQ(_estado->baseDeDatosActual().cantidad(), 2);
    ASSERT_NE(barra(), nullptr);
    deshacer = barra()->findChild<QAbstractButton*>(QStringLiteral("accionDeMensaje"));
    ASSERT_NE(deshacer, nullptr);
    QTest::mouseClick(deshacer, Qt::LeftButton);
    EXPECT_EQ(_estado->baseDeDatosActual().cantidad(), 3);
    EXPECT_EQ(_estado->baseDeDatosActual().elemento(1).entrada->identificador, dos);
}

TEST_F(InicioPrueba, ElOrdenDeTabulacionEsBusquedaListaBotonAgregarYMenu) {
    agregar(QStringLiteral("Uno"));
    abrir();
    enfocarLista();
    buscar(QStringLiteral("u"));
    QTest::keyClick(campoDeBusqueda(), Qt::Key_Tab);
    EXPECT_TRUE(lista()->hasFocus());
    QTest::keyClick(lista(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), _inicio->findChild<BotonFlotante*>(QStringLiteral("agregar")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), _inicio->botonDeMenu());
}

// F10 opens the app menu, its items in order, the lock's shortcut shown beside its item.
TEST_F(InicioPrueba, F10AbreElMenuDeLaAplicacion) {
    agregar(QStringLiteral("Uno"));
    abrir();
    enfocarLista();
    EXPECT_EQ(_inicio->botonDeMenu()->toolTip(), QStringLiteral("Más opciones"));
    QTest::keyClick(lista(), Qt::Key_F10);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(etiquetas(menu), (QStringList{QStringLiteral("Cambiar contraseña maestra…"), QStringLiteral("Importar…"),
                                            QStringLiteral("Exportar…"), QStringLiteral("Cifrado de la base de datos…"),
                                            QStringLiteral("Bloquear")}));
    EXPECT_EQ(menu->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    // The button has a strip of its own: the list's first row starts below it.
    EXPECT_LE(_inicio->botonDeMenu()->geometry().bottom(),
              lista()->mapTo(_inicio, lista()->visualRect(lista()->model()->index(0, 0)).topLeft()).y());
}

TEST_F(InicioPrueba, UnTituloCortadoSeLeeEnteroEnElTooltip) {
    const QString largo = QStringLiteral("Un título muy largo ").repeated(12);
    agregar(QStringLiteral("Corto"));
    agregar(largo);
    abrir();
    const auto pedirTooltip = [&](int fila) {
        QHelpEvent ayuda(QEvent::ToolTip, centroDeFila(fila), viewport()->mapToGlobal(centroDeFila(fila)));
        QApplication::sendEvent(viewport(), &ayuda);
    };
    pedirTooltip(1);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), largo);
    pedirTooltip(0);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

// With an empty vault nothing on the home screen takes the focus; F10 still opens the menu.
TEST_F(InicioPrueba, F10AbreElMenuSinEntradas) {
    abrir();
    QApplication::setActiveWindow(&_ventana);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&_ventana));
    QTest::keyClick(&_ventana, Qt::Key_F10);
    EXPECT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
}

// Import from the app: the chosen file's new entries are shown first, Enter adds them with one save.
TEST_F(InicioPrueba, ImportarMuestraLoQueAgregariaYEnterLoAgrega) {
    agregar(QStringLiteral("Banco"));
    const QString csv = _dir.ruta() + QStringLiteral("/exportacion.csv");
    escribirArchivo(csv, "Group,Title,Username,Password,URL,Notes,TOTP\n"
                         "Root,Correo,ana,secreto,http://127.0.0.1:9/,,\n"
                         "Root/Trabajo,Intranet,ana.p,otro,,nota,\n");
    abrir();
    _inicio->establecerSelectorDeArchivos({[csv](QWidget*) { return csv; }, [](QWidget*) { return QString(); }});
    _inicio->importar();
    Confirmacion* confirmacion = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (confirmacion = _ventana.findChild<Confirmacion*>()) != nullptr; }));
    const QString texto = confirmacion->findChild<QLabel*>(QStringLiteral("texto"))->text();
    EXPECT_TRUE(texto.contains(QStringLiteral("• Correo\n• Intranet\n"))) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(QStringLiteral(
        "Se importarían: 2. Omitidas por duplicadas: 0. Omitidas por tipo no admitido: 0.")));
    EXPECT_EQ(_estado->baseDeDatosActual().cantidad(), 1);

    QTest::keyClick(confirmacion->findChild<QPushButton*>(QStringLiteral("aceptar")), Qt::Key_Return);
    ASSERT_EQ(_estado->baseDeDatosActual().cantidad(), 3);
    EXPECT_EQ(_estado->baseDeDatosActual().elemento(2).entrada->grupo, QStringLiteral("Trabajo"));
    EXPECT_TRUE(cifrado::descifrar(claveMaestra(), leerArchivo(_estado->rutaDeBaseDeDatosPrincipal()))
                    .contains(QStringLiteral("Intranet")));
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(),
              QStringLiteral("Importadas: 2. Omitidas por duplicadas: 0. Omitidas por tipo no admitido: 0."));
}

// Export from the app: a warning first, then a new owner-only file; an existing file is never replaced.
TEST_F(InicioPrueba, ExportarAvisaYCreaUnArchivoNuevoSoloDelPropietario) {
    agregar(QStringLiteral("Banco"));
    const QString destino = _dir.ruta() + QStringLiteral("/salida.csv");
    abrir();
    _inicio->establecerSelectorDeArchivos({[](QWidget*) { return QString(); }, [destino](QWidget*) { return destino; }});
    for (int vez = 0; vez < 2; ++vez) {
        _inicio->exportar();
        Confirmacion* aviso = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            aviso = _ventana.findChild<Confirmacion*>();
            return aviso && aviso->isVisible();
        }));
        EXPECT_TRUE(aviso->findChild<QLabel*>(QStringLiteral("texto"))->text().contains(QStringLiteral("sin cifrar")));
        QTest::mouseClick(aviso->findChild<QPushButton*>(QStringLiteral("aceptar")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return _ventana.findChildren<Confirmacion*>().isEmpty(); }));
    }
    EXPECT_TRUE(leerArchivo(destino).startsWith("titulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo\n"));
    EXPECT_TRUE(leerArchivo(destino).contains("p4ss ñ"));
    EXPECT_EQ(QFileInfo(destino).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                  QFile::WriteOther),
              QFileDevice::Permissions());
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(), QStringLiteral("El archivo ") + destino + QStringLiteral(" ya existe: no se sustituye."));
}
