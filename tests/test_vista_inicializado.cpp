/*
 * Tests the unlocked home screen by driving real Qt widgets with QTest key and mouse events, and a
 * few of the free functions it uses (menu anchoring, folding, search ranking, address checking).
 * The InicioPrueba fixture creates a vault with a master password and saves entries through
 * EstadoGeneral. abrir() then builds PaginaInicialInicializado inside an 800×600 window. The list
 * follows later saves and removals without being rebuilt. Checks read back the list model, popup
 * menus, the clipboard, the message bar, the sheets and the encrypted file on disk. Widget
 * accessors such as lista() only work after abrir(), and only while the vault has elements.
 */
#include "apoyo.h"
#include "base/fallo.h"
#include "base/plegado.h"
#include "basededatos.h"
#include "estado.h"
#include "hojas/cambio_de_clave.h"
#include "hojas/confirmacion.h"
#include "hojas/entrada_formulario.h"
#include "hojas/importacion_exportacion.h"
#include "hojas/informe_de_claves.h"
#include "hojas/revision_de_importacion.h"
#include "intercambio/intercambio.h"
#include "navegador/conectados.h"
#include "navegador/ventana/navegadores_conectados.h"
#include "pantallas/vista_inicial_con_elementos.h"
#include "pantallas/vista_inicial_con_elementos_filtro.h"
#include "pantallas/vista_inicial_con_elementos_lista.h"
#include "pantallas/vista_inicial_con_elementos_modelo.h"
#include "pantallas/vista_inicial_inicializado.h"
#include "servicios/cifrado.h"
#include "servicios/direccion_web.h"
#include "servicios/filtraciones.h"
#include "servicios/totp.h"
#include "ui/barra_mensajes.h"
#include "ui/boton_flotante.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/linea_de_fuerza.h"
#include "ui/tema.h"
#include "ui/portapapeles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

using V = OpcionDeMenuContextualValor;

namespace {

// Members are destroyed in reverse order. The window, which owns the page as its child, therefore
// goes before the state the page refers to, and the working directory outlives both.
class InicioPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        _estado = std::make_unique<EstadoGeneral>();
        // Every test starts from a new vault that holds no elements.
        _estado->crearBaseDeDatosPrincipal(QStringLiteral("clave maestra"));
    }

    void TearDown() override {
        // A popup belongs to the application, not to this window. A menu left open would be found
        // by the next test's wait on activePopupWidget.
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    }

    std::shared_ptr<Entrada> agregar(const QString& titulo) {
        // Fills every field, so each copy item and shortcut has something to copy. The user name
        // is three spaces and is copied as it is, and the password holds a non-ASCII letter. The
        // state keeps this very object, since the form tests compare pointers with it. Later edits
        // to it therefore show in the list without another save; only the file waits for
        // guardarEntrada.
        auto e = std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos());
        e->titulo = titulo;
        e->nombreDeUsuario = QStringLiteral("   ");
        e->clave = QStringLiteral("p4ss ñ");
        e->correoElectronico = QStringLiteral("ana@correo.es");
        e->url = QStringLiteral("http://127.0.0.1:1/");
        e->notas = QStringLiteral("uno\ndos");
        // guardarEntrada reports failure as an optional value; nullopt means saved.
        EXPECT_EQ(_estado->guardarEntrada(e), std::nullopt);
        return e;
    }

    // "navegadores" is the browser link's record that the menu shows, as the page selector hands it down.
    void abrir(std::function<std::shared_ptr<NavegadoresConectados>()> navegadores = {}) {
        _ventana.resize(800, 600);
        // The page's parent is _ventana, which deletes it. The navigator factory is moved in and
        // may be empty.
        _inicio = new PaginaInicialInicializado(*_estado, &_ventana, std::move(navegadores));
        // No layout places the page, so it is sized to the window by hand.
        _inicio->resize(_ventana.size());
        _ventana.show();
        // Events are only meaningful on a mapped window; the ASSERT stops the test when it never
        // appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&_ventana));
    }

    // Opens the home screen over a document given as the JSON of its elements.
    void abrirCon(const QString& elementos) {
        // Writes the elements to the vault's file, then replaces the state with one that reads
        // them back from disk. This must happen before abrir(): the page keeps a reference to
        // *_estado, and replacing the state afterwards would leave it dangling.
        escribirElementos(_estado->rutaDeBaseDeDatosPrincipal(), elementos);
        _estado = std::make_unique<EstadoGeneral>();
        _estado->baseDeDatosActual().inicializar(_estado->rutaDeDirectorioDeIconos());
        abrir();
    }

    // Gives the list the keyboard focus, as Tab does.
    void enfocarLista() {
        // Focus only sticks in the active window, so the window is activated and waited for first.
        QApplication::setActiveWindow(&_ventana);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&_ventana));
        // Tab as the reason matters: a keyboard focus shows the focus ring, which a mouse click
        // does not (see the keyboard test).
        lista()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(lista()->hasFocus());
    }

    // Null while the vault has no elements, and before abrir().
    PaginaInicialConElementos* conElementos() const { return _inicio->conElementos(); }
    ListaDeElementos* lista() const { return qobject_cast<ListaDeElementos*>(conElementos()->lista()); }
    QLineEdit* campoDeBusqueda() const { return qobject_cast<QLineEdit*>(conElementos()->busqueda()->editor()); }

    // The titles of the rows the list shows, top to bottom.
    QStringList titulosVisibles() const {
        QStringList t;
        // The view's own model is the filtered and ranked one during a search, so this gives
        // exactly what is on screen.
        const QAbstractItemModel* modelo = lista()->model();
        for (int fila = 0; fila < modelo->rowCount(); ++fila)
            t << modelo->index(fila, 0).data().toString();
        return t;
    }

    QWidget* sinCoincidencias() const {
        return conElementos()->findChild<QWidget*>(QStringLiteral("sinCoincidencias"));
    }

    void buscar(const QString& texto) {
        // Ctrl+F from the list opens the search and moves the focus to its field; the ASSERT stops
        // here if it did not.
        QTest::keyClick(lista(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(campoDeBusqueda()->hasFocus());
        // Key by key; QTest::keyClicks takes ASCII only.
        for (const QChar c : texto)
            QTest::sendKeyEvent(QTest::Click, campoDeBusqueda(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    QMenu* menuAbierto() const {
        // The menu can open after the key press has been processed, so it is waited for. The
        // result is read again, null when none opened.
        EXPECT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Item views receive mouse events on their viewport, so clicks are sent there in viewport
    // coordinates.
    QWidget* viewport() const { return _inicio->conElementos()->lista()->viewport(); }

    QPoint centroDeFila(int fila) const {
        auto* lista = _inicio->conElementos()->lista();
        // The centre of the row's rectangle in viewport coordinates; the row must be scrolled into
        // view for a click there to hit it.
        return lista->visualRect(lista->model()->index(fila, 0)).center();
    }

    QMenu* menuConClicSecundario(int fila) {
        QTest::mouseClick(viewport(), Qt::RightButton, {}, centroDeFila(fila));
        EXPECT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // The items' labels, without the keys shown at their right end.
    static QStringList etiquetas(const QMenu* menu) {
        QStringList t;
        for (const QAction* a : menu->actions())
            t << a->text().section(QLatin1Char('\t'), 0, 0).trimmed();
        return t;
    }

    static QStringList atajos(const QMenu* menu) {
        QStringList t;
        for (const QAction* a : menu->actions())
            t << a->text().section(QLatin1Char('\t'), 1);
        return t;
    }

    // Chooses the item at "posicion" with the keyboard: moves down from the active item, if any,
    // to it and runs it.
    static void elegir(QMenu* menu, int posicion) {
        // indexOf gives -1 when no item is active. The first Down then activates the first item,
        // and QMenu skips separators. Either way the item run is the one at "posicion" counting
        // only non-separators from 0. With nine actions, one a separator at index 6, posicion 7
        // presses Down eight times from -1 and runs the action at index 8.
        const auto activa = menu->actions().indexOf(menu->activeAction());
        for (auto i = activa; i < posicion; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    // Null until some message has been shown; tests use null to mean that nothing was said.
    BarraDeMensajes* barra() const { return _ventana.findChild<BarraDeMensajes*>(); }

    DirectorioDeTrabajo _dir;
    std::unique_ptr<EstadoGeneral> _estado;
    QWidget _ventana;
    PaginaInicialInicializado* _inicio = nullptr;
};

} // namespace

TEST(Anclaje, CuadradoDeDiezEnLaPosicionDelPuntero) {
    // The width and height are what is left to the window's edges less 10: 800 − 120 − 10 = 670
    // and 600 − 45 − 10 = 545.
    EXPECT_EQ(anclajeDesde({120, 45}, {800, 600}), (Anclaje{120, 45, 670, 545}));
    EXPECT_EQ(anclajeDesde({0, 0}, {1000, 700}), (Anclaje{0, 0, 990, 690}));
    // A 200×300 menu fits at the pointer, so it is placed there.
    EXPECT_EQ(posicionDeMenu(Anclaje{120, 45, 670, 545}, {800, 600}, {200, 300}), QPoint(120, 45));
    // Near the corner the menu is pushed back in: 800 − 200 − 8 = 592 and 600 − 300 − 8 = 292.
    EXPECT_EQ(posicionDeMenu(Anclaje{750, 550, 40, 40}, {800, 600}, {200, 300}), QPoint(592, 292));
}

TEST_F(InicioPrueba, SinElementosMuestraLaSugerenciaYElPrimerGuardadoLaCambiaPorLaLista) {
    abrir();
    // An empty vault shows the hint instead of the list, so there is no list part at all.
    EXPECT_EQ(_inicio->conElementos(), nullptr);
    auto* sugerencia = _inicio->findChild<QLabel*>(QStringLiteral("sugerencia"));
    ASSERT_NE(sugerencia, nullptr);
    EXPECT_EQ(sugerencia->text(), QStringLiteral("Agregue una entrada pulsando el botón de abajo a la derecha"));
    auto* boton = _inicio->findChild<BotonFlotante*>(QStringLiteral("agregar"));
    ASSERT_NE(boton, nullptr);
    EXPECT_EQ(boton->toolTip(), QStringLiteral("Agregar nueva entrada"));

    // Saved after the page exists: the page swaps the hint for the list on its own, with no
    // reopening.
    agregar(QStringLiteral("Primera"));
    ASSERT_NE(_inicio->conElementos(), nullptr);
    EXPECT_EQ(_inicio->conElementos()->lista()->model()->rowCount(), 1);
    EXPECT_EQ(_inicio->conElementos()->lista()->model()->index(0, 0).data().toString(), QStringLiteral("Primera"));
}

TEST_F(InicioPrueba, ElMenuOfreceLasOpcionesEnOrdenYSeAnclaEnElPuntero) {
    auto e = agregar(QStringLiteral("Banco"));
    // Cleared on the shared object before the page is built, so the menu has no item for the
    // e-mail.
    e->correoElectronico.clear();
    abrir();
    QMenu* menu = menuConClicSecundario(0);
    // The record's options in their order, then, set apart, the removal.
    EXPECT_EQ(etiquetas(menu),
              (QStringList{QStringLiteral("Copiar nombre de usuario"), QStringLiteral("Copiar contraseña"),
                           QStringLiteral("Copiar dirección URL"), QStringLiteral("Copiar notas"),
                           QStringLiteral("Editar entrada"), QString(), QStringLiteral("Abrir dirección URL"),
                           QStringLiteral("Eliminar entrada")}));
    // The separator is an action of its own: it takes index 5 and shows as the empty label above.
    EXPECT_TRUE(menu->actions()[5]->isSeparator());
    // The list's keys, beside the items that have one.
    EXPECT_EQ(atajos(menu), (QStringList{QStringLiteral("Ctrl+B"), QStringLiteral("Ctrl+C"), QStringLiteral("Ctrl+U"),
                                         QString(), QStringLiteral("Ctrl+E"), QString(), QStringLiteral("Ctrl+Shift+U"),
                                         QStringLiteral("Del")}));
    // The right click at the row's centre, in window coordinates, is where the menu was asked for.
    const QPointF esperado = viewport()->mapTo(&_ventana, QPointF(centroDeFila(0)));
    EXPECT_EQ(_inicio->conElementos()->ultimaPosicion(), esperado);
    // The menu's top-left corner sits exactly at the pointer, since a 800×600 window has room for
    // it there.
    EXPECT_EQ(menu->pos(), _ventana.mapToGlobal(esperado.toPoint()));
    for (const QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            // Each item is at least 48 pixels tall.
            EXPECT_GE(menu->actionGeometry(const_cast<QAction*>(a)).height(), 48);
        }
    }
}

// Each case pairs a menu position with the text that item must copy.
class Copiar : public InicioPrueba, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(Copiar, PoneElCampoEnElPortapapelesYAvisa) {
    agregar(QStringLiteral("Banco"));
    abrir();
    elegir(menuConClicSecundario(0), GetParam().first);
    const QMimeData* datos = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(datos, nullptr);
    EXPECT_EQ(datos->text(), QString::fromUtf8(GetParam().second));
    // The clipboard also carries this MIME hint marking the text as secret, for clipboard managers
    // that read it.
    EXPECT_EQ(datos->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(), QStringLiteral("¡Copiado al portapapeles!"));
}

// With every field filled, positions 0 to 4 are the user name, password, e-mail, URL and notes.
// The three-space user name is copied untrimmed.
INSTANTIATE_TEST_SUITE_P(Campos, Copiar,
                         ::testing::Values(std::pair{0, "   "}, std::pair{1, "p4ss ñ"}, std::pair{2, "ana@correo.es"},
                                           std::pair{3, "http://127.0.0.1:1/"}, std::pair{4, "uno\ndos"}));

TEST_F(InicioPrueba, DescartarElMenuNoCopiaNada) {
    agregar(QStringLiteral("Banco"));
    abrir();
    // A known previous content, so any copy at all would show.
    QGuiApplication::clipboard()->setText(QStringLiteral("previo"));
    QTest::keyClick(menuConClicSecundario(0), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("previo"));
    EXPECT_EQ(barra(), nullptr);
}

TEST_F(InicioPrueba, ClicPrimarioNoAbreNadaYPulsacionLargaAbreElMenu) {
    agregar(QStringLiteral("Banco"));
    abrir();
    // A full click, then a wait past the hold interval: a short click opens nothing.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, centroDeFila(0));
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 100);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    const QPoint pulsacion = centroDeFila(0) + QPoint(-50, 3);
    // A press held without release opens the menu after the interval. The recorded position is the
    // press point even away from the row's centre.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, pulsacion);
    EXPECT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    EXPECT_EQ(_inicio->conElementos()->ultimaPosicion(), viewport()->mapTo(&_ventana, QPointF(pulsacion)));
}

TEST_F(InicioPrueba, EditarAbreElFormularioDeEsaEntrada) {
    agregar(QStringLiteral("Uno"));
    auto segunda = agregar(QStringLiteral("Dos"));
    abrir();
    // Position 5 counts non-separators only, so it reaches "Editar entrada" on the second row.
    elegir(menuConClicSecundario(1), 5);
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    // The form edits the very entry object that agregar returned, not a copy of it.
    EXPECT_EQ(formulario->entrada(), segunda);
    // The form is shown inside a bottom sheet.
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
    // Forty entries put the new one, row 40, below the first screen.
    for (int i = 0; i < 40; ++i)
        agregar(QStringLiteral("Entrada %1").arg(i));
    abrir();
    enfocarLista();
    // The current row starts at the top, so the view must scroll for the new row to be in view.
    lista()->setCurrentIndex(lista()->model()->index(0, 0));
    _inicio->abrirDialogo();
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    auto* titulo = formulario->findChild<CampoDeTexto*>(QStringLiteral("titulo"));
    titulo->establecerTexto(QStringLiteral("Nueva"));
    titulo->editor()->setFocus();
    // Return in the title field saves the new entry.
    QTest::keyClick(titulo->editor(), Qt::Key_Return);
    // The form is removed asynchronously after the save, so its disappearance is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return _ventana.findChild<EntradaFormulario*>() == nullptr; }));
    EXPECT_EQ(lista()->currentIndex().row(), 40);
    EXPECT_EQ(lista()->currentIndex().data().toString(), QStringLiteral("Nueva"));
    // The new row's rectangle lies wholly inside the viewport.
    EXPECT_TRUE(viewport()->rect().contains(lista()->visualRect(lista()->currentIndex())));
}

TEST_F(InicioPrueba, ElBotonAgregarAbreUnFormularioNuevo) {
    abrir();
    QTest::mouseClick(_inicio->findChild<BotonFlotante*>(QStringLiteral("agregar")), Qt::LeftButton);
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    // The empty form's entry is not in the vault until it is saved.
    EXPECT_TRUE(_estado->baseDeDatosActual().elementos().empty());
    EXPECT_EQ(formulario->entrada()->titulo, QString());
}

TEST_F(InicioPrueba, UnGrupoSoloOfreceEditarGrupoQueNoHaceNada) {
    const QString json = QStringLiteral(
        R"({"elementos":[{"tipo":"grupoDeEntradas","entrada":null,"grupoDeEntradas":{"identificador":"g1","titulo":"Trabajo"}}]})");
    // A whole document with a group as its only element, written encrypted straight to the file.
    // The state is then rebuilt to read it.
    escribirArchivo(_estado->rutaDeBaseDeDatosPrincipal(), cifrado::cifrar(claveMaestra(), json));
    _estado = std::make_unique<EstadoGeneral>();
    _estado->baseDeDatosActual().inicializar(_estado->rutaDeDirectorioDeIconos());
    abrir();
    QMenu* menu = menuConClicSecundario(0);
    EXPECT_EQ(etiquetas(menu), QStringList{QStringLiteral("Editar grupo de entradas")});
    // The only item, at position 0.
    elegir(menu, 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(_ventana.findChild<EntradaFormulario*>(), nullptr);
    EXPECT_EQ(barra(), nullptr);
    // Choosing it leaves the file decrypting to the same JSON, opens no form and shows no bar.
    EXPECT_EQ(cifrado::descifrar(claveMaestra(), leerArchivo(_estado->rutaDeBaseDeDatosPrincipal())), json);
}

// Search.

TEST(Plegado, IgnoraMayusculasYAcentos) {
    // Both sides fold to the same text: letters are lowercased and accents dropped.
    EXPECT_EQ(plegar(QStringLiteral("bañó")), plegar(QStringLiteral("BANO")));
    EXPECT_EQ(plegar(QStringLiteral("Ñandú Müller ÉCOLE")), QStringLiteral("nandu muller ecole"));
    // A ligature folds to its separate letters.
    EXPECT_EQ(plegar(QStringLiteral("ﬁcha")), QStringLiteral("ficha"));
    // Digits, hyphens and dots are kept; only the letters change.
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
    R"("notas":"","grupo":"Hogar"}})");

// The query and the titles expected, top to bottom.
struct CasoDeBusqueda {
    const char* busqueda;
    std::vector<const char*> titulos;
};

class Busqueda : public InicioPrueba, public ::testing::WithParamInterface<CasoDeBusqueda> {};

} // namespace

TEST_P(Busqueda, FiltraPorTituloUsuarioCorreoUrlYGrupoEnElOrdenDelDocumento) {
    abrirCon(documentoDeBusqueda);
    enfocarLista();
    // Typed through the search field, as the user would.
    buscar(QString::fromUtf8(GetParam().busqueda));
    QStringList esperados;
    for (const char* t : GetParam().titulos)
        esperados << QString::fromUtf8(t);
    EXPECT_EQ(titulosVisibles(), esperados);
    // Exactly one of the notice and the list is visible.
    EXPECT_EQ(sinCoincidencias()->isVisible(), esperados.isEmpty());
    EXPECT_EQ(lista()->isVisible(), !esperados.isEmpty());
}

// "bañó" and "BANO" both fold to "bano", which is found in "Baño público". "a" matches all three
// rows, the group through its title. "secreto" and "oculta" match nothing, so the password and the
// notes are not searched. "ana benito" finds nothing because its words sit in two different
// entries, and every word must match within one. "a -ANA -hogar" keeps the three rows for "a",
// drops the first entry by its user name and the second by its group, and leaves "Trabajo". A bare
// "-" excludes nothing; it is sought as text that no field holds.
INSTANTIATE_TEST_SUITE_P(
    Coincidencias, Busqueda,
    ::testing::Values(CasoDeBusqueda{"bañó", {"Baño público"}}, CasoDeBusqueda{"BANO", {"Baño público"}},
                      CasoDeBusqueda{"PÚBLICO", {"Baño público"}}, CasoDeBusqueda{"ñandu", {"Correo Ñandú"}},
                      CasoDeBusqueda{"benito", {"Correo Ñandú"}}, CasoDeBusqueda{"@correo.es", {"Baño público"}},
                      CasoDeBusqueda{"agua.example", {"Baño público"}}, CasoDeBusqueda{"entrar", {"Correo Ñandú"}},
                      CasoDeBusqueda{"HOGAR", {"Correo Ñandú"}}, CasoDeBusqueda{"trabajo", {"Trabajo"}},
                      CasoDeBusqueda{"a", {"Baño público", "Trabajo", "Correo Ñandú"}}, CasoDeBusqueda{"secreto", {}},
                      CasoDeBusqueda{"oculta", {}},
                      // Words: each one anywhere, in any field, in any order.
                      CasoDeBusqueda{"ana agua", {"Baño público"}}, CasoDeBusqueda{"AGUA  Ána", {"Baño público"}},
                      CasoDeBusqueda{"público bañó", {"Baño público"}},
                      CasoDeBusqueda{"benito hogar", {"Correo Ñandú"}}, CasoDeBusqueda{"ana benito", {}},
                      CasoDeBusqueda{"ana secreto", {}},
                      // "-" and a word: none of those where the word occurs; "-" alone is sought.
                      CasoDeBusqueda{"correo -ñandu", {"Baño público"}},
                      CasoDeBusqueda{"-TRABAJO", {"Baño público", "Correo Ñandú"}},
                      CasoDeBusqueda{"a -ANA -hogar", {"Trabajo"}}, CasoDeBusqueda{"-", {}},
                      CasoDeBusqueda{"   ", {"Baño público", "Trabajo", "Correo Ñandú"}}));

struct CasoDeRango {
    const char* titulo;
    const char* busqueda;
    RangoDeBusqueda rango;
};

class Rango : public ::testing::TestWithParam<CasoDeRango> {};

TEST_P(Rango, DelTituloPlegadoYLasPalabras) {
    // rangoDe is given an already folded title, as the search gives it.
    const QString titulo = plegar(QString::fromUtf8(GetParam().titulo));
    // Only the sought words, not those excluded with "-", count for the rank.
    EXPECT_EQ(rangoDe(titulo, palabrasDeBusqueda(QString::fromUtf8(GetParam().busqueda)).buscadas), GetParam().rango)
        << GetParam().titulo << " / " << GetParam().busqueda;
}

// " Bañó  Sur " against "bano sur" is exact, so spaces around and between the words do not count.
// "Banco Sur" against "banco s" starts the title. "Bancos Sur" against "banco sur" only starts a
// word, and the words may come in any order. "Mibanco" against "zzz banco" is still in the title.
// "-banco" leaves no sought word, so the rank is the lowest one.
INSTANTIATE_TEST_SUITE_P(
    Titulos, Rango,
    ::testing::Values(CasoDeRango{"Banco", "BANCO", RangoDeBusqueda::tituloExacto},
                      CasoDeRango{" Bañó  Sur ", "bano sur", RangoDeBusqueda::tituloExacto},
                      CasoDeRango{"Banco Sur", "banco -norte", RangoDeBusqueda::inicioDelTitulo},
                      CasoDeRango{"Bancomer", "banco", RangoDeBusqueda::inicioDelTitulo},
                      CasoDeRango{"Banco Sur", "banco s", RangoDeBusqueda::inicioDelTitulo},
                      CasoDeRango{"Bancos Sur", "banco sur", RangoDeBusqueda::inicioDePalabraDelTitulo},
                      CasoDeRango{"Sur Banco", "banco sur", RangoDeBusqueda::inicioDePalabraDelTitulo},
                      CasoDeRango{"Mi-banco", "banco", RangoDeBusqueda::inicioDePalabraDelTitulo},
                      CasoDeRango{"Mibanco", "banco", RangoDeBusqueda::enElTitulo},
                      CasoDeRango{"Mibanco", "zzz banco", RangoDeBusqueda::enElTitulo},
                      CasoDeRango{"Correo", "banco", RangoDeBusqueda::enOtrosCampos},
                      CasoDeRango{"Banco", "-banco", RangoDeBusqueda::enOtrosCampos}));

// Best first: the title itself, its start, a word's start, anywhere in it, other fields; ties in the
// list's order, also for rows that a save adds, changes or removes during the search; none once it is gone.
TEST_F(InicioPrueba, LosResultadosVanPorRangoYLosEmpatesEnElOrdenDeLaLista) {
    for (const char* titulo : {"Cuenta banco", "Banco", "Otro", "Bancomer", "Mibanco", "Banco Sur", "Cuenta banco 2"})
        agregar(QString::fromUtf8(titulo));
    auto otro = _estado->baseDeDatosActual().elemento(2).entrada;
    otro->nombreDeUsuario = QStringLiteral("Ana Bañco");
    ASSERT_EQ(_estado->guardarEntrada(otro), std::nullopt);
    abrir();
    enfocarLista();
    buscar(QStringLiteral("banco"));
    // Exact "Banco" comes first. Then come the title starts "Bancomer" and "Banco Sur", in list
    // order (indexes 3 and 5). The word starts "Cuenta banco" and "Cuenta banco 2" follow, then
    // "Mibanco" with the word inside its title. "Otro", matched through another field, is last.
    EXPECT_EQ(titulosVisibles(),
              (QStringList{QStringLiteral("Banco"), QStringLiteral("Bancomer"), QStringLiteral("Banco Sur"),
                           QStringLiteral("Cuenta banco"), QStringLiteral("Cuenta banco 2"), QStringLiteral("Mibanco"),
                           QStringLiteral("Otro")}));

    // After removing index 0 the list is Banco, Otro, Bancomer, Mibanco, Banco Sur, Cuenta banco
    // 2. Index 3 is then "Mibanco", renamed "banco", and "BANCO" is added at the end. The three
    // exact titles then tie and keep list order.
    ASSERT_EQ(_estado->eliminarEntrada(_estado->baseDeDatosActual().elemento(0).entrada->identificador), std::nullopt);
    auto mibanco = _estado->baseDeDatosActual().elemento(3).entrada;
    mibanco->titulo = QStringLiteral("banco");
    ASSERT_EQ(_estado->guardarEntrada(mibanco), std::nullopt);
    agregar(QStringLiteral("BANCO"));
    EXPECT_EQ(titulosVisibles(), (QStringList{QStringLiteral("Banco"), QStringLiteral("banco"), QStringLiteral("BANCO"),
                                              QStringLiteral("Bancomer"), QStringLiteral("Banco Sur"),
                                              QStringLiteral("Cuenta banco 2"), QStringLiteral("Otro")}));

    // Escape clears the search, and the rows return to the order of the list itself.
    QTest::keyClick(campoDeBusqueda(), Qt::Key_Escape);
    EXPECT_EQ(titulosVisibles(),
              (QStringList{QStringLiteral("Banco"), QStringLiteral("Otro"), QStringLiteral("Bancomer"),
                           QStringLiteral("banco"), QStringLiteral("Banco Sur"), QStringLiteral("Cuenta banco 2"),
                           QStringLiteral("BANCO")}));
}

TEST_F(InicioPrueba, SinCoincidenciasMuestraElAvisoConElEstiloDeLaSugerencia) {
    agregar(QStringLiteral("Banco"));
    abrir();
    enfocarLista();
    buscar(QStringLiteral("zzz"));
    ASSERT_TRUE(sinCoincidencias()->isVisible());
    // The notice reuses the empty-vault hint's object name and its 18-point font.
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
    // With no search the list starts 8 pixels from the top: no strip is kept for the hidden field.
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

    // A printable key on the list opens the search, with that character already typed.
    QTest::keyClick(lista(), Qt::Key_3);
    ASSERT_TRUE(conElementos()->busqueda()->isVisible());
    EXPECT_TRUE(campoDeBusqueda()->hasFocus());
    EXPECT_EQ(campoDeBusqueda()->text(), QStringLiteral("3"));
    QTest::keyClick(campoDeBusqueda(), Qt::Key_9);
    // Of "Entrada 0" to "Entrada 39", only one title contains "39".
    EXPECT_EQ(titulosVisibles(), QStringList{QStringLiteral("Entrada 39")});

    QTest::keyClick(campoDeBusqueda(), Qt::Key_Escape);
    EXPECT_FALSE(conElementos()->busqueda()->isVisible());
    EXPECT_EQ(campoDeBusqueda()->text(), QString());
    EXPECT_EQ(titulosVisibles().size(), 40);
    EXPECT_TRUE(lista()->hasFocus());
    // Escape restores both the scroll offset and the current row that the list had before the
    // search.
    EXPECT_EQ(lista()->verticalScrollBar()->value(), 500);
    EXPECT_EQ(lista()->currentIndex().row(), 12);
}

// Down in the search field goes to the first result; Escape in the list then clears the search and keeps
// the current entry; a second Escape changes nothing.
TEST_F(InicioPrueba, AbajoVaAlPrimerResultadoYEscapeEnLaListaQuitaLaBusqueda) {
    for (int n = 0; n < 40; ++n)
        agregar(QStringLiteral("Entrada %1").arg(n));
    agregar(QStringLiteral("Uno"));
    agregar(QStringLiteral("Uno más"));
    abrir();
    enfocarLista();
    buscar(QStringLiteral("zzz"));
    // With no result, Down has nowhere to go and the focus stays in the field.
    QTest::keyClick(campoDeBusqueda(), Qt::Key_Down);
    EXPECT_TRUE(campoDeBusqueda()->hasFocus());

    campoDeBusqueda()->clear();
    // Words match in any order, but "Uno" lacks "más", so only "Uno más" remains.
    buscar(QStringLiteral("más uno"));
    ASSERT_EQ(titulosVisibles(), (QStringList{QStringLiteral("Uno más")}));
    campoDeBusqueda()->clear();
    buscar(QStringLiteral("uno"));
    ASSERT_EQ(titulosVisibles(), (QStringList{QStringLiteral("Uno"), QStringLiteral("Uno más")}));
    // Down from the field goes to the first result, with the focus ring, as a keyboard move.
    QTest::keyClick(campoDeBusqueda(), Qt::Key_Down);
    ASSERT_TRUE(lista()->hasFocus());
    EXPECT_EQ(lista()->currentIndex().row(), 0);
    EXPECT_TRUE(lista()->anilloDeFoco());
    QTest::keyClick(lista(), Qt::Key_Down);
    ASSERT_EQ(lista()->currentIndex().data().toString(), QStringLiteral("Uno más"));

    QTest::keyClick(lista(), Qt::Key_Escape);
    EXPECT_FALSE(conElementos()->busqueda()->isVisible());
    EXPECT_EQ(campoDeBusqueda()->text(), QString());
    EXPECT_EQ(titulosVisibles().size(), 42);
    EXPECT_TRUE(lista()->hasFocus());
    // With the search gone, "Uno más" is row 41 of 42 and stays current.
    EXPECT_EQ(lista()->currentIndex().row(), 41);
    EXPECT_TRUE(viewport()->rect().contains(lista()->visualRect(lista()->currentIndex())));
    const int desplazamiento = lista()->verticalScrollBar()->value();

    QTest::keyClick(lista(), Qt::Key_Escape);
    EXPECT_FALSE(conElementos()->busqueda()->isVisible());
    EXPECT_EQ(titulosVisibles().size(), 42);
    EXPECT_TRUE(lista()->hasFocus());
    EXPECT_EQ(lista()->currentIndex().row(), 41);
    // The second Escape leaves the row and the scroll offset alone.
    EXPECT_EQ(lista()->verticalScrollBar()->value(), desplazamiento);
    // The other keys still act on the current entry.
    QTest::keyClick(lista(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("p4ss ñ"));
}

namespace {

struct CasoDeNuevaEntrada {
    const char* busqueda; // the search while the form is open; none when null
    bool guardar;         // saved, else the sheet closed without saving
    const char* queda;    // the search once the sheet has closed
};

class NuevaEntradaConBusqueda : public InicioPrueba, public ::testing::WithParamInterface<CasoDeNuevaEntrada> {};

} // namespace

// A new entry saved is the current row and in view, a search that would hide it cleared, and a bar says so.
TEST_P(NuevaEntradaConBusqueda, QuedaActualALaVistaYSeAvisa) {
    for (int i = 0; i < 40; ++i)
        agregar(QStringLiteral("Entrada %1").arg(i));
    abrir();
    enfocarLista();
    // The search is typed before the form opens, so the save happens while it is shown.
    if (GetParam().busqueda)
        buscar(QString::fromUtf8(GetParam().busqueda));
    _inicio->abrirDialogo();
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    if (GetParam().guardar) {
        auto* titulo = formulario->findChild<CampoDeTexto*>(QStringLiteral("titulo"));
        titulo->establecerTexto(QStringLiteral("Nueva"));
        titulo->editor()->setFocus();
        QTest::keyClick(titulo->editor(), Qt::Key_Return);
    } else {
        // Closed without saving.
        HojaInferior::de(formulario)->cerrar();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return _ventana.findChild<EntradaFormulario*>() == nullptr; }));
    // Cases: with no search the field stays empty. "entrada 3" would hide "Nueva", so a save
    // clears it. "nue" matches "Nueva" and is kept. Without a save the search stays as typed.
    EXPECT_EQ(campoDeBusqueda()->text(), QString::fromUtf8(GetParam().queda));
    EXPECT_EQ(conElementos()->busqueda()->isVisible(), !QString::fromUtf8(GetParam().queda).isEmpty());
    if (!GetParam().guardar) {
        EXPECT_EQ(barra(), nullptr);
        return;
    }
    EXPECT_EQ(lista()->currentIndex().data().toString(), QStringLiteral("Nueva"));
    EXPECT_TRUE(viewport()->rect().contains(lista()->visualRect(lista()->currentIndex())));
    // Back where it was, or on the list when the search that held it went.
    EXPECT_EQ(campoDeBusqueda()->hasFocus(), GetParam().busqueda && *GetParam().queda);
    EXPECT_EQ(lista()->hasFocus(), !(GetParam().busqueda && *GetParam().queda));
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(), QStringLiteral("Entrada guardada."));
}

INSTANTIATE_TEST_SUITE_P(Casos, NuevaEntradaConBusqueda,
                         ::testing::Values(CasoDeNuevaEntrada{nullptr, true, ""},
                                           CasoDeNuevaEntrada{"entrada 3", true, ""},
                                           CasoDeNuevaEntrada{"nue", true, "nue"},
                                           CasoDeNuevaEntrada{"entrada 3", false, "entrada 3"}));

TEST_F(InicioPrueba, ElMenuDeUnaFilaFiltradaActuaSobreSuElemento) {
    for (const char* titulo : {"Uno", "Dos", "Tres"})
        agregar(QString::fromLatin1(titulo))->clave = QStringLiteral("clave de ") + QString::fromLatin1(titulo);
    abrir();
    enfocarLista();
    buscar(QStringLiteral("tres"));
    ASSERT_EQ(titulosVisibles(), QStringList{QStringLiteral("Tres")});
    // The only filtered row stands for the third entry in the vault. Position 1 copies that
    // entry's password.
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

    // A saved entry that matches joins the filtered rows at once.
    agregar(QStringLiteral("Uno más"));
    EXPECT_EQ(titulosVisibles(), (QStringList{QStringLiteral("Uno"), QStringLiteral("Uno más")}));
    uno->titulo = QStringLiteral("Primero");
    // A renamed entry that no longer matches drops out, while the search text and its field stay.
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
    // One page holds more than three rows in this window, so PageDown moves further than that.
    EXPECT_GT(trasPagina, 3);
    QTest::keyClick(lista(), Qt::Key_PageUp);
    EXPECT_LT(lista()->currentIndex().row(), trasPagina);

    QTest::mouseClick(viewport(), Qt::LeftButton, {}, centroDeFila(2));
    // A mouse click hides the focus ring; the next key press shows it again.
    EXPECT_FALSE(lista()->anilloDeFoco());
    QTest::keyClick(lista(), Qt::Key_Down);
    EXPECT_TRUE(lista()->anilloDeFoco());
}

// Each case is a key and its modifiers that should open the current row's menu.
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
    // The menu is anchored at the row's left edge and vertical centre, through the same functions
    // as the Anclaje test, with the menu's own size.
    const QPoint esperado = posicionDeMenu(anclajeDesde(punto, _ventana.size()), _ventana.size(), menu->sizeHint());
    EXPECT_EQ(menu->pos(), _ventana.mapToGlobal(esperado));
    // Position 1 copies the current entry's password.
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
    // Down presses from the first row. Row 1 is the group, which has no fields to copy.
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

// Ctrl+C copies the password, Ctrl+B the user name and Ctrl+U the URL. On the group row neither
// Ctrl+C nor Ctrl+B copies anything.
INSTANTIATE_TEST_SUITE_P(Campos, AtajoDeCopia,
                         ::testing::Values(CasoDeAtajo{Qt::Key_C, 0, "secreto"}, CasoDeAtajo{Qt::Key_B, 0, "ana"},
                                           CasoDeAtajo{Qt::Key_U, 0, "http://127.0.0.1:9/agua.example"},
                                           CasoDeAtajo{Qt::Key_C, 1, nullptr}, CasoDeAtajo{Qt::Key_B, 1, nullptr},
                                           CasoDeAtajo{Qt::Key_U, 2, "http://127.0.0.1:9/nandu.example/entrar"}));

namespace {

struct CasoDeApertura {
    const char* url;
    const char* abierta; // what the browser gets, or nullptr when refused
};

class DireccionParaAbrir : public ::testing::TestWithParam<CasoDeApertura> {};

// The exact texts of the two refusals.
constexpr const char* soloHttp = "[3318604527] Solo se abren direcciones http y https.";
constexpr const char* noValida = "[1690257314] La dirección URL no es válida.";

} // namespace

// Only http and https addresses are handed to the browser; one without a scheme is taken as https.
TEST_P(DireccionParaAbrir, SoloHttpYHttps) {
    const QString url = QString::fromUtf8(GetParam().url);
    if (GetParam().abierta) {
        // Fully encoded, so the comparison sees the URL exactly as it will be handed over.
        EXPECT_EQ(direccion_web::paraAbrir(url).toString(QUrl::FullyEncoded), QString::fromUtf8(GetParam().abierta));
        return;
    }
    try {
        direccion_web::paraAbrir(url);
        // Reached only when no Fallo was thrown, which means the address was accepted.
        ADD_FAILURE() << "accepted: " << GetParam().url;
    } catch (const Fallo& fallo) {
        const bool conEsquema = url.contains(QLatin1Char(':')) && !url.startsWith(QLatin1String("http"));
        EXPECT_EQ(fallo.texto(), QString::fromUtf8(conEsquema ? soloHttp : noValida)) << GetParam().url;
    }
}

// The scheme is lowercased, spaces around the address are trimmed, and an address without a
// scheme, even one with a port, gets https.
INSTANTIATE_TEST_SUITE_P(
    Esquemas, DireccionParaAbrir,
    ::testing::Values(CasoDeApertura{"https://127.0.0.1:9/entrar?x=1", "https://127.0.0.1:9/entrar?x=1"},
                      CasoDeApertura{"HTTP://127.0.0.1:9/", "http://127.0.0.1:9/"},
                      CasoDeApertura{"  127.0.0.1:9/ruta  ", "https://127.0.0.1:9/ruta"},
                      CasoDeApertura{"localhost:8080", "https://localhost:8080"},
                      CasoDeApertura{"banco.example", "https://banco.example"},
                      CasoDeApertura{"javascript:alert(1)", nullptr}, CasoDeApertura{"file:///etc/passwd", nullptr},
                      CasoDeApertura{"mailto:ana@correo.es", nullptr}, CasoDeApertura{"smb://127.0.0.1/c", nullptr},
                      CasoDeApertura{"ftp://127.0.0.1/", nullptr}, CasoDeApertura{"http:/sin-host", nullptr},
                      CasoDeApertura{"https://", nullptr}, CasoDeApertura{"con espacios.example", nullptr}));

// Ctrl+Shift+U and the menu item hand the current entry's address to the browser, or say why not. The
// entries' addresses are loopback http ones: the list looks up their icons.
TEST_F(InicioPrueba, CtrlMayusculasUYElMenuAbrenLaDireccion) {
    agregar(QStringLiteral("Sitio"))->url = QStringLiteral("http://127.0.0.1:9/entrar");
    auto sinHost = agregar(QStringLiteral("Sin servidor"));
    // A host-less http address, which paraAbrir refuses as not valid.
    sinHost->url = QStringLiteral("http:///entrar");
    ASSERT_EQ(_estado->guardarEntrada(sinHost), std::nullopt);
    auto vacia = agregar(QStringLiteral("Sin dirección"));
    vacia->url = QStringLiteral("   ");
    ASSERT_EQ(_estado->guardarEntrada(vacia), std::nullopt);
    abrir();
    QStringList abiertas;
    // Captures the addresses instead of starting a browser. Returning true reports success.
    conElementos()->establecerNavegador([&](const QUrl& direccion) {
        abiertas << direccion.toString();
        return true;
    });
    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(abiertas, QStringList{QStringLiteral("http://127.0.0.1:9/entrar")});
    // A successful open shows no bar.
    EXPECT_EQ(barra(), nullptr);
    QMenu* menu = menuConClicSecundario(0);
    auto* item = menu->findChild<QAction*>(QStringLiteral("abrirDireccion"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    // Triggered directly, then the menu is closed so no popup stays open.
    menu->close();
    EXPECT_EQ(abiertas.size(), 2);

    QTest::keyClick(lista(), Qt::Key_Down);
    QTest::keyClick(lista(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(abiertas.size(), 2);
    ASSERT_NE(barra(), nullptr);
    // The refusal's text is shown, and nothing is handed over.
    EXPECT_EQ(barra()->texto(), QString::fromUtf8(noValida));

    // A blank address: no item, and the key does nothing.
    menu = menuConClicSecundario(2);
    // A blank address has no menu item at all.
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("abrirDireccion")), nullptr);
    menu->close();
    // The menu took the focus. Whether or not the right click moved the current row, Down leaves
    // it on the last row, the blank one.
    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_Down);
    QTest::keyClick(lista(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(abiertas.size(), 2);
}

TEST_F(InicioPrueba, SiElNavegadorNoAbreLoDice) {
    agregar(QStringLiteral("Sitio"));
    abrir();
    // A browser that fails to open.
    conElementos()->establecerNavegador([](const QUrl&) { return false; });
    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(), QStringLiteral("[2245786310] No se pudo abrir el navegador."));
}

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
    // The sheet is removed asynchronously; it must be gone before the list takes the focus back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return _ventana.findChild<EntradaFormulario*>() == nullptr; }));

    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_N, Qt::ControlModifier);
    formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    EXPECT_EQ(formulario->entrada()->titulo, QString());
}

// Each case gives a field's object name and whether Return needs Ctrl there.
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
    // In the title, e-mail and password fields a plain Return saves. In the notes and the URL,
    // Ctrl+Return does.
    QTest::keyClick(editor, Qt::Key_Return, GetParam().second ? Qt::ControlModifier : Qt::NoModifier);
    // The save writes into the very entry object that agregar returned.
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
    // A plain Return in the notes only edits the text, so the entry still has the saved notes and
    // the form stays open.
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
    // Centring row 30 must scroll, or the offset check below would prove nothing.
    ASSERT_GT(desplazamiento, 0);

    entradas[31]->titulo = QStringLiteral("Entrada 31 editada");
    ASSERT_EQ(_estado->guardarEntrada(entradas[31]), std::nullopt);
    ASSERT_EQ(_estado->eliminarEntrada(entradas[35]->identificador), std::nullopt);
    EXPECT_EQ(lista()->verticalScrollBar()->value(), desplazamiento);
    EXPECT_EQ(lista()->currentIndex().row(), 30);
    // After removing row 35, row 31 is still the edited one, since the removal is below it.
    EXPECT_EQ(titulosVisibles()[31], QStringLiteral("Entrada 31 editada"));

    // Two words: 03, 13, 23 and the 30s but the removed 35.
    buscar(QStringLiteral("entrada 3"));
    ASSERT_EQ(titulosVisibles().size(), 12);
    entradas[30]->titulo = QStringLiteral("Otra");
    ASSERT_EQ(_estado->guardarEntrada(entradas[30]), std::nullopt);
    // Renamed "Otra", it no longer matches, and only its row leaves the results.
    EXPECT_EQ(titulosVisibles().size(), 11);
    EXPECT_EQ(campoDeBusqueda()->text(), QStringLiteral("entrada 3"));
}

// Delete removes the current entry at once; the bar's "Deshacer", or Ctrl+Z while it shows, puts it back.
TEST_F(InicioPrueba, SuprimirEliminaYDeshacerLaDevuelveASuSitio) {
    for (const char* t : {"Uno", "Dos", "Tres"})
        agregar(QString::fromLatin1(t));
    // The identifier, to check that undo restores the same entry and not a copy.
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

    // Ctrl+Z works while the bar is shown, and puts the entry back at its old position.
    QTest::keyClick(lista(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(titulosVisibles(), (QStringList{QStringLiteral("Uno"), QStringLiteral("Dos"), QStringLiteral("Tres")}));
    EXPECT_EQ(_estado->baseDeDatosActual().elemento(1).entrada->identificador, dos);

    // Again, through the menu's last item and the bar's button.
    elegir(menuConClicSecundario(1), 7);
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
    // After the list comes the floating add button, then the menu button.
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
    // F10 opens the application menu as a popup.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // The first item is active: Enter would run it.
    EXPECT_EQ(menu->activeAction(), menu->actions().constFirst());
    EXPECT_EQ(etiquetas(menu),
              (QStringList{QStringLiteral("Cambiar contraseña maestra…"), QStringLiteral("Importar…"),
                           QStringLiteral("Exportar…"), QStringLiteral("Informe de contraseñas…"),
                           QStringLiteral("Cifrado de la base de datos…"), QStringLiteral("Navegadores conectados…"),
                           QStringLiteral("Bloquear"), QStringLiteral("Ordenar"), QStringLiteral("Papelera"),
                           QStringLiteral("Preferencias…")}));
    // Found by object name: its label alone does not show the shortcut.
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("bloquear"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    // The button has a strip of its own: the list's first row starts below it.
    EXPECT_LE(_inicio->botonDeMenu()->geometry().bottom(),
              lista()->mapTo(_inicio, lista()->visualRect(lista()->model()->index(0, 0)).topLeft()).y());
}

// "Navegadores conectados…" lists the record handed down to the home screen; without one it opens nothing.
class NavegadoresDelMenu : public InicioPrueba, public ::testing::WithParamInterface<bool> {};

TEST_P(NavegadoresDelMenu, MuestraElRegistroQueSeLeDa) {
    const bool conRegistro = GetParam();
    // A real registry stored at the state's path, with one browser connected. The name it returns
    // is what the view must show.
    auto registro = std::make_shared<NavegadoresConectados>(SistemaDeArchivos::real(), _estado->rutaDeNavegadores());
    const QString nombre = registro->conectar(QStringLiteral("Navegador"), QStringLiteral("AQID"));
    agregar(QStringLiteral("Uno"));
    // With a record the factory returns it; otherwise an empty function is passed.
    abrir(conRegistro ? std::function([registro] { return registro; })
                      : std::function<std::shared_ptr<NavegadoresConectados>()>());
    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_F10);
    QMenu* menu = menuAbierto();
    ASSERT_NE(menu, nullptr);
    QAction* accion = menu->findChild<QAction*>(QStringLiteral("navegadoresConectados"));
    ASSERT_NE(accion, nullptr);
    // Chosen at its position, since the application menu has no separators.
    elegir(menu, static_cast<int>(menu->actions().indexOf(accion)));
    auto* vista = _ventana.findChild<VistaNavegadoresConectados*>();
    if (!conRegistro) {
        // Without a record the item opens nothing.
        EXPECT_EQ(vista, nullptr);
        return;
    }
    ASSERT_NE(vista, nullptr);
    auto* fila = vista->findChild<QWidget*>(QStringLiteral("navegador"));
    ASSERT_NE(fila, nullptr);
    EXPECT_EQ(fila->findChild<QLabel*>(QStringLiteral("nombre"))->text(), nombre);
}

INSTANTIATE_TEST_SUITE_P(ConYSinRegistro, NavegadoresDelMenu, ::testing::Bool());

TEST_F(InicioPrueba, UnTituloCortadoSeLeeEnteroEnElTooltip) {
    // Twenty characters repeated twelve times, 240 in all, far wider than a row.
    const QString largo = QStringLiteral("Un título muy largo ").repeated(12);
    agregar(QStringLiteral("Corto"));
    agregar(largo);
    abrir();
    const auto pedirTooltip = [&](int fila) {
        // A tooltip request sent straight to the viewport at the row's centre, with its global
        // position.
        QHelpEvent ayuda(QEvent::ToolTip, centroDeFila(fila), viewport()->mapToGlobal(centroDeFila(fila)));
        QApplication::sendEvent(viewport(), &ayuda);
    };
    pedirTooltip(1);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), largo);
    pedirTooltip(0);
    // A title that fits shows no tooltip, so the earlier one is hidden.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

namespace {

struct CasoDeDetalle {
    const char* usuario;
    const char* grupo;
    const char* detalle;
};

class DetalleDeFila : public InicioPrueba, public ::testing::WithParamInterface<CasoDeDetalle> {};

} // namespace

// The second line of a row, which a screen reader reads as the row's description.
TEST_P(DetalleDeFila, MuestraUsuarioYGrupoBajoElTitulo) {
    // The user name and group are placed into the element as %1 and %2.
    abrirCon(QStringLiteral(R"({"tipo":"entrada","grupoDeEntradas":null,"entrada":{"identificador":"e1",)"
                            R"("titulo":"Tienda","nombreDeUsuario":"%1","clave":"","correoElectronico":"",)"
                            R"("url":"","notas":"","grupo":"%2"}},)"
                            R"({"tipo":"grupoDeEntradas","entrada":null,"grupoDeEntradas":{"identificador":"g1",)"
                            R"("titulo":"Trabajo"}})")
                 .arg(QString::fromUtf8(GetParam().usuario), QString::fromUtf8(GetParam().grupo)));
    const QModelIndex entrada = lista()->model()->index(0, 0);
    const QString esperado = QString::fromUtf8(GetParam().detalle);
    EXPECT_EQ(entrada.data(ModeloDeElementos::rolDeDetalle).toString(), esperado);
    // An empty detail is an invalid value, not an empty string.
    EXPECT_EQ(entrada.data(ModeloDeElementos::rolDeDetalle).isValid(), !esperado.isEmpty());
    EXPECT_EQ(entrada.data(Qt::AccessibleDescriptionRole).toString(), esperado);
    EXPECT_EQ(entrada.data(Qt::DisplayRole).toString(), QStringLiteral("Tienda"));
    const QModelIndex grupo = lista()->model()->index(1, 0);
    EXPECT_FALSE(grupo.data(ModeloDeElementos::rolDeDetalle).isValid());
    // A group row has no detail, only the accessible description "grupo".
    EXPECT_EQ(grupo.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("grupo"));
}

// Blanks are trimmed, and a blank field is dropped. When both fields are present they are joined
// with " · ".
INSTANTIATE_TEST_SUITE_P(Filas, DetalleDeFila,
                         ::testing::Values(CasoDeDetalle{"ana", "", "ana"}, CasoDeDetalle{"", "Hogar", "Hogar"},
                                           CasoDeDetalle{"ana", "Hogar", "ana · Hogar"},
                                           CasoDeDetalle{" ana ", "  ", "ana"}, CasoDeDetalle{"   ", "", ""},
                                           CasoDeDetalle{"", "", ""}));

// Rows are as wide as the list: long titles are cut short of the add button, never scrolled to.
TEST_F(InicioPrueba, SinDesplazamientoLateralYLaFilaActualSiempreALaVista) {
    const QString largo = QStringLiteral("Un título muy largo ").repeated(12);
    for (int n = 0; n < 40; ++n)
        agregar(largo + QString::number(n));
    _ventana.resize(1280, 800);
    abrir();
    // abrir() resizes the window to 800×600, so the larger size is set again after it.
    _ventana.resize(1280, 800);
    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_End);
    // Each size is applied to both the window and the page, which no layout ties together.
    for (const QSize tamano : {QSize(800, 600), QSize(640, 300), QSize(1000, 720)}) {
        _ventana.resize(tamano);
        _inicio->resize(tamano);
        QApplication::processEvents();
        // No horizontal scroll range at any width.
        EXPECT_EQ(lista()->horizontalScrollBar()->maximum(), 0) << tamano.width();
        EXPECT_FALSE(lista()->horizontalScrollBar()->isVisible());
        const QRect actual = lista()->visualRect(lista()->currentIndex());
        EXPECT_TRUE(lista()->viewport()->rect().contains(actual)) << tamano.width() << " " << actual.y();
        // A row is exactly as wide as the viewport.
        EXPECT_EQ(actual.width(), lista()->viewport()->width());
        QTest::keyClick(lista(), Qt::Key_Home);
        QTest::keyClick(lista(), Qt::Key_End);
        EXPECT_TRUE(lista()->viewport()->rect().contains(lista()->visualRect(lista()->currentIndex())));
    }
    // The add button, over the list's bottom-right corner, covers none of a row's text: the list drawn
    // alone has no text in a row (not the current one, which has the focus ring) between the button's left
    // edge and the row's right edge.
    QTest::keyClick(lista(), Qt::Key_Home);
    // The button's top-left corner, mapped into the viewport's coordinates.
    const QPoint boton = lista()->viewport()->mapFrom(_inicio, _inicio->findChild<BotonFlotante*>()->pos());
    const QImage imagen = lista()->viewport()->grab().toImage();
    const QRect fila = lista()->visualRect(lista()->model()->index(1, 0));
    // The grab may hold more pixels than the viewport has, so each coordinate is scaled by the
    // image-to-viewport ratio. A pixel darker than grey 128 counts as text.
    const auto oscuros = [&](int desde, int hasta) {
        int n = 0;
        for (int y = fila.top(); y <= fila.bottom(); ++y)
            for (int x = desde; x < hasta; ++x)
                n += qGray(imagen.pixel(x * imagen.width() / lista()->viewport()->width(),
                                        y * imagen.height() / lista()->viewport()->height())) < 128;
        return n;
    };
    // Row 1 has text left of the button, so the scan does find text; right of the button's left
    // edge it must find none.
    EXPECT_GT(oscuros(0, boton.x()), 0);
    EXPECT_EQ(oscuros(boton.x(), fila.right()), 0);
}

// With an empty vault nothing on the home screen takes the focus; F10 still opens the menu.
TEST_F(InicioPrueba, F10AbreElMenuSinEntradas) {
    abrir();
    QApplication::setActiveWindow(&_ventana);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&_ventana));
    // Sent to the window itself, since no child holds the focus.
    QTest::keyClick(&_ventana, Qt::Key_F10);
    EXPECT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
}

// Import from the app: the chosen file's new entries are shown first, Enter adds them with one save.
TEST_F(InicioPrueba, ImportarMuestraLoQueAgregariaYEnterLoAgrega) {
    agregar(QStringLiteral("Banco"));
    const QString csv = _dir.ruta() + QStringLiteral("/exportacion.csv");
    // A CSV file with a group column. The second row's group has two path parts.
    escribirArchivo(csv, "Group,Title,Username,Password,URL,Notes,TOTP\n"
                         "Root,Correo,ana,secreto,http://127.0.0.1:9/,,\n"
                         "Root/Trabajo,Intranet,ana.p,otro,,nota,\n");
    abrir();
    // The open-file chooser returns the CSV file; the save-file chooser is not used here.
    _inicio->establecerSelectorDeArchivos({[csv](QWidget*) { return csv; }, [](QWidget*) { return QString(); }});
    _inicio->importar();
    Confirmacion* confirmacion = nullptr;
    // The preview is a confirmation sheet. Nothing is added until it is accepted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (confirmacion = _ventana.findChild<Confirmacion*>()) != nullptr; }));
    const QString texto = confirmacion->findChild<QLabel*>(QStringLiteral("texto"))->text();
    EXPECT_TRUE(texto.contains(QStringLiteral("• Correo\n• Intranet\n"))) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(
        QStringLiteral("Se importarían: 2. Omitidas por duplicadas: 0. Omitidas por tipo no admitido: 0.")));
    EXPECT_EQ(_estado->baseDeDatosActual().cantidad(), 1);

    // Return on "aceptar" accepts the preview.
    QTest::keyClick(confirmacion->findChild<QPushButton*>(QStringLiteral("aceptar")), Qt::Key_Return);
    ASSERT_EQ(_estado->baseDeDatosActual().cantidad(), 3);
    // The third element is the second row. Its group is stored as "Trabajo", the part after
    // "Root/".
    EXPECT_EQ(_estado->baseDeDatosActual().elemento(2).entrada->grupo, QStringLiteral("Trabajo"));
    // The file on disk decrypts to a text containing the new title, so the import was saved.
    EXPECT_TRUE(cifrado::descifrar(claveMaestra(), leerArchivo(_estado->rutaDeBaseDeDatosPrincipal()))
                    .contains(QStringLiteral("Intranet")));
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(),
              QStringLiteral("Importadas: 2. Omitidas por duplicadas: 0. Omitidas por tipo no admitido: 0."));
}

// A chosen file that is no regular file is refused at once with its text, and nothing is asked: a
// named pipe that no one writes is never waited on.
TEST_F(InicioPrueba, ImportarDeUnaTuberiaLaRechazaSinEsperar) {
    agregar(QStringLiteral("Banco"));
    const QString ruta = _dir.ruta() + QStringLiteral("/tuberia");
    // A named pipe with no writer; a read from it would wait for data forever.
    const TuberiaSinEscritor tuberia(ruta);
    abrir();
    _inicio->establecerSelectorDeArchivos({[ruta](QWidget*) { return ruta; }, [](QWidget*) { return QString(); }});
    _inicio->importar();
    ASSERT_NE(barra(), nullptr);
    // The message quotes the path and says the file is not a regular one.
    EXPECT_EQ(barra()->texto(), QStringLiteral("[6864072900] ") + ruta +
                                    QStringLiteral(" no es un archivo normal, sino una carpeta, una tubería o un "
                                                   "dispositivo: no se lee."));
    // No preview was opened, and nothing was added.
    EXPECT_EQ(_ventana.findChild<Confirmacion*>(), nullptr);
    EXPECT_EQ(_estado->baseDeDatosActual().cantidad(), 1);
}

namespace {

// A choice for the changed rows of a file imported again, and what it leaves.
struct CasoDeRevision {
    const char* nombre;
    // The choice clicked before Enter; none for the default.
    const char* eleccion;
    // The bar's text after the import.
    const char* recuento;
    // The first entry's password afterwards, and how many entries the vault holds.
    const char* clave;
    int entradas;
};

void PrintTo(const CasoDeRevision& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class RevisionDeLaImportacion : public InicioPrueba, public ::testing::WithParamInterface<CasoDeRevision> {};

} // namespace

// A file exported before a password changed, imported again: the review names the row that exists as it is
// and the one that would bring the old password back, whose choice defaults to leaving it out; the counts
// follow the choice, and Enter stores it so, with one save.
TEST_P(RevisionDeLaImportacion, NombraLasQueExistenYLasCambiadasYEligeQueHacer) {
    const QString identificador = agregar(QStringLiteral("Banco"))->identificador;
    agregar(QStringLiteral("Correo"));
    const QString csv = _dir.ruta() + QStringLiteral("/exportacion.csv");
    // The file uses the application's own export header. The Banco row differs from the stored
    // entry only in its password. The Correo row has the same fields as the stored one, so it
    // counts as existing. "Nueva" is new.
    escribirArchivo(csv, "titulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo\n"
                         "Banco,\"   \",vieja,ana@correo.es,http://127.0.0.1:1/,\"uno\ndos\",\n"
                         "Correo,\"   \",p4ss \xC3\xB1,ana@correo.es,http://127.0.0.1:1/,\"uno\ndos\",\n"
                         "Nueva,,x,,,,\n");
    abrir();
    _inicio->establecerSelectorDeArchivos({[csv](QWidget*) { return csv; }, [](QWidget*) { return QString(); }});
    _inicio->importar();
    RevisionDeImportacion* revision = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        revision = _ventana.findChild<RevisionDeImportacion*>();
        return revision && revision->isVisible();
    }));
    auto* texto = revision->findChild<QLabel*>(QStringLiteral("texto"));
    EXPECT_EQ(texto->text(),
              QStringLiteral("Formato: Norvalia\nNuevas: 1\n• Nueva\nYa existen: 1 (se omiten)\n"
                             "Cambiadas: 1\n• Banco (contraseña)\nSe importarían: 1. Omitidas con "
                             "cambios: 1. Omitidas por duplicadas: 1. Omitidas por tipo no admitido: 0."));
    auto* recordatorio = revision->findChild<QLabel*>(QStringLiteral("recordatorio"));
    ASSERT_NE(recordatorio, nullptr);
    EXPECT_TRUE(recordatorio->isVisible());
    EXPECT_EQ(recordatorio->text(),
              QStringLiteral("Borre el archivo CSV cuando termine: guarda las contraseñas sin cifrar."));
    QStringList opciones;
    QRadioButton* elegida = nullptr;
    for (QRadioButton* boton : revision->findChildren<QRadioButton*>()) {
        opciones << boton->text();
        if (boton->isChecked()) {
            // The default choice is "Omitir".
            EXPECT_EQ(boton->text(), QStringLiteral("Omitir")) << "the safe choice is the default";
        }
        if (GetParam().eleccion && boton->text() == QString::fromUtf8(GetParam().eleccion))
            elegida = boton;
    }
    EXPECT_EQ(opciones, (QStringList{QStringLiteral("Actualizar"), QStringLiteral("Añadir como nuevas"),
                                     QStringLiteral("Omitir")}));
    auto* importar = revision->findChild<QPushButton*>(QStringLiteral("aceptar"));
    // The import button starts with the focus, so Return accepts.
    EXPECT_TRUE(importar->hasFocus());
    if (GetParam().eleccion) {
        ASSERT_NE(elegida, nullptr);
        elegida->click();
        // The live text uses the future forms. The replacements turn the final bar text into the
        // preview's wording.
        EXPECT_TRUE(texto->text().endsWith(
            QStringLiteral("\n") +
            QString::fromUtf8(GetParam().recuento)
                .replace(QStringLiteral("Importadas: "), QStringLiteral("Se importarían: "))
                .replace(QStringLiteral("Actualizadas: "), QStringLiteral("Se actualizarían: "))))
            << texto->text().toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return _ventana.findChild<RevisionDeImportacion*>() == nullptr; }));
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(), QString::fromUtf8(GetParam().recuento));

    const BaseDeDatos& bd = _estado->baseDeDatosActual();
    ASSERT_EQ(bd.cantidad(), GetParam().entradas);
    EXPECT_EQ(bd.elemento(0).entrada->identificador, identificador);
    EXPECT_EQ(bd.elemento(0).entrada->clave, QString::fromUtf8(GetParam().clave));
    const QString enDisco = cifrado::descifrar(claveMaestra(), leerArchivo(_estado->rutaDeBaseDeDatosPrincipal()));
    // The old password reaches the file only under a non-default choice: as the updated password,
    // or in the entry added as new.
    EXPECT_EQ(enDisco.contains(QStringLiteral("\"vieja\"")), GetParam().eleccion != nullptr);
    // The file read back holds as many entries as the state does, so the choice was saved.
    EXPECT_EQ(titulosEnArchivo(_estado->rutaDeBaseDeDatosPrincipal(), _estado->rutaDeDirectorioDeIconos()).size(),
              GetParam().entradas);
}

// The choice is reached with Shift+Tab from "Importar", past "Cancelar", and the arrows change it.
TEST_F(InicioPrueba, LaEleccionDeLasCambiadasSeAlcanzaYSeCambiaConElTeclado) {
    agregar(QStringLiteral("Banco"));
    const QString csv = _dir.ruta() + QStringLiteral("/exportacion.csv");
    escribirArchivo(csv, "titulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo\n"
                         "Banco,\"   \",vieja,ana@correo.es,http://127.0.0.1:1/,\"uno\ndos\",\n");
    abrir();
    QApplication::setActiveWindow(&_ventana);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&_ventana));
    _inicio->establecerSelectorDeArchivos({[csv](QWidget*) { return csv; }, [](QWidget*) { return QString(); }});
    _inicio->importar();
    RevisionDeImportacion* revision = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        revision = _ventana.findChild<RevisionDeImportacion*>();
        // The sheet's opening animation must finish, and the focus reach "aceptar", before keys
        // are sent.
        return revision && HojaInferior::de(revision)->property("progreso").toReal() == 1.0 &&
               QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QStringLiteral("aceptar");
    }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("cancelar"));
    // The second Backtab lands on the checked option, "Omitir".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    auto* omitir = qobject_cast<QRadioButton*>(QApplication::focusWidget());
    ASSERT_NE(omitir, nullptr);
    EXPECT_EQ(omitir->text(), QStringLiteral("Omitir"));
    // Up moves the check to the option above and changes the choice.
    QTest::keyClick(omitir, Qt::Key_Up);
    EXPECT_EQ(revision->cambiadas(), intercambio::Cambiadas::agregar);
    ASSERT_NE(qobject_cast<QRadioButton*>(QApplication::focusWidget()), nullptr);
    EXPECT_EQ(qobject_cast<QRadioButton*>(QApplication::focusWidget())->text(), QStringLiteral("Añadir como nuevas"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(revision->cambiadas(), intercambio::Cambiadas::actualizar);
}

// Default: one new entry imported, the changed row skipped, the equal one counted as duplicate, 3
// entries. "Actualizar" writes the old password into Banco, still 3. "Añadir como nuevas" imports
// both rows, making 4.
INSTANTIATE_TEST_SUITE_P(
    Elecciones, RevisionDeLaImportacion,
    ::testing::Values(CasoDeRevision{"PorDefectoOmite", nullptr,
                                     "Importadas: 1. Omitidas con cambios: 1. Omitidas por duplicadas: 1. Omitidas "
                                     "por tipo no admitido: 0.",
                                     "p4ss ñ", 3},
                      CasoDeRevision{"Actualizar", "Actualizar",
                                     "Importadas: 1. Actualizadas: 1. Omitidas por duplicadas: 1. Omitidas por tipo "
                                     "no admitido: 0.",
                                     "vieja", 3},
                      CasoDeRevision{"AnadirComoNuevas", "Añadir como nuevas",
                                     "Importadas: 2. Omitidas por duplicadas: 1. Omitidas por tipo no admitido: 0.",
                                     "p4ss ñ", 4}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Export from the app: a warning first, then a new owner-only file; an existing file is never replaced.
TEST_F(InicioPrueba, ExportarAvisaYCreaUnArchivoNuevoSoloDelPropietario) {
    agregar(QStringLiteral("Banco"));
    const QString destino = _dir.ruta() + QStringLiteral("/salida.csv");
    abrir();
    _inicio->establecerSelectorDeArchivos(
        {[](QWidget*) { return QString(); }, [destino](QWidget*) { return destino; }});
    // The same destination twice. The first export creates the file; the second finds it and
    // refuses.
    for (int vez = 0; vez < 2; ++vez) {
        _inicio->exportar();
        Confirmacion* aviso = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            aviso = _ventana.findChild<Confirmacion*>();
            return aviso && aviso->isVisible();
        }));
        // The warning mentions that the file is written without encryption.
        EXPECT_TRUE(aviso->findChild<QLabel*>(QStringLiteral("texto"))->text().contains(QStringLiteral("sin cifrar")));
        QTest::mouseClick(aviso->findChild<QPushButton*>(QStringLiteral("aceptar")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return _ventana.findChildren<Confirmacion*>().isEmpty(); }));
    }
    // The content is the first export's, since the second one replaced nothing.
    EXPECT_TRUE(leerArchivo(destino).startsWith("titulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo\n"));
    EXPECT_TRUE(leerArchivo(destino).contains("p4ss ñ"));
    // Neither group nor others may read or write the file.
    EXPECT_EQ(QFileInfo(destino).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFileDevice::Permissions());
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(),
              QStringLiteral("El archivo ") + destino + QStringLiteral(" ya existe: no se sustituye."));
}

namespace {

// The fields that an export writes as they are; "formulas" of them begin as a spreadsheet's formula.
struct CasoDeExportacion {
    const char* nombre;
    const char* clave;
    const char* notas;
    // The count that avisoDeFormulas is given.
    int formulas;
};

void PrintTo(const CasoDeExportacion& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class ExportacionDeLaHoja : public InicioPrueba, public ::testing::WithParamInterface<CasoDeExportacion> {};

} // namespace

// Once written, an export says how many entries the file holds, in an alert that adds the warning when
// fields would read as formulas, else in a plain message. The sheet hands the text and its kind to the
// screen that shows it.
TEST_P(ExportacionDeLaHoja, DiceCuantasEscribeYAvisaDeLasFormulas) {
    auto banco = agregar(QStringLiteral("Banco"));
    banco->clave = QString::fromUtf8(GetParam().clave);
    banco->notas = QString::fromUtf8(GetParam().notas);
    ASSERT_EQ(_estado->guardarEntrada(banco), std::nullopt);
    agregar(QStringLiteral("Correo"));
    abrir();
    const QString destino = _dir.ruta() + QStringLiteral("/salida.csv");
    // The sheet is built directly as a child of the window, so its own signal can be caught.
    auto* hoja = new ImportacionYExportacion(*_estado, &_ventana);
    hoja->establecerSelectorDeArchivos({[](QWidget*) { return QString(); }, [destino](QWidget*) { return destino; }});
    // Each text with whether it came as an alert.
    std::vector<std::pair<QString, bool>> mensajes;
    QObject::connect(hoja, &ImportacionYExportacion::mensaje, hoja,
                     [&mensajes](const QString& texto, BarraDeMensajes::Tipo tipo) {
                         // Each message is recorded with whether it came as an alert.
                         mensajes.emplace_back(texto, tipo == BarraDeMensajes::Tipo::alerta);
                     });
    hoja->exportar();
    Confirmacion* aviso = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        aviso = _ventana.findChild<Confirmacion*>();
        return aviso && aviso->isVisible();
    }));
    QTest::mouseClick(aviso->findChild<QPushButton*>(QStringLiteral("aceptar")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return _ventana.findChildren<Confirmacion*>().isEmpty(); }));
    const int formulas = GetParam().formulas;
    const std::pair<QString, bool> esperado =
        formulas > 0 ? std::pair(QStringLiteral("Exportadas: 2. ") + intercambio::avisoDeFormulas(formulas), true)
                     : std::pair(QStringLiteral("Exportadas: 2."), false);
    // Exactly one message is sent.
    EXPECT_EQ(mensajes, std::vector{esperado});
    // The password is written as it is, with no escaping.
    EXPECT_TRUE(leerArchivo(destino).contains(GetParam().clave));
}

// "=1+1" counts once. "-x1" in the password and "@casa" in the notes count twice.
INSTANTIATE_TEST_SUITE_P(Campos, ExportacionDeLaHoja,
                         ::testing::Values(CasoDeExportacion{"SinFormulas", "p4ss ñ", "uno\ndos", 0},
                                           CasoDeExportacion{"ClaveConIgual", "=1+1", "uno\ndos", 1},
                                           CasoDeExportacion{"ClaveConMenosYNotasConArroba", "-x1", "@casa", 2}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Two-factor codes from the list.

namespace {

// Notes with another line before the code's line.
const QString notasConCodigo = QStringLiteral("PIN: 1234\nTOTP: GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// A moment 20 s before the code changes, for a clock handed to the list: far enough from the change that
// the current code is copied.
constexpr qint64 segundosFijos = 1'700'000'020;

// The seconds that "texto" says the code has left, or -1 when it is not the bar's text.
int segundosDeLaBarra(const QString& texto) {
    // Anchored at both ends, so only the whole bar text matches.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Código copiado; cambia en ([0-9]+) s$")).match(texto);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TEST_F(InicioPrueba, CopiarCodigoSoloEstaEnElMenuDeUnaEntradaConCodigoAntesDeEliminar) {
    auto con = agregar(QStringLiteral("Con código"));
    con->notas = notasConCodigo;
    ASSERT_EQ(_estado->guardarEntrada(con), std::nullopt);
    auto sin = agregar(QStringLiteral("Sin código"));
    // A code line with which the menu offers no code item.
    sin->notas = QStringLiteral("TOTP: JBSWY1DP");
    ASSERT_EQ(_estado->guardarEntrada(sin), std::nullopt);
    abrir();
    // The clock is given in milliseconds.
    conElementos()->establecerReloj([] { return segundosFijos * 1000; });

    QMenu* menu = menuConClicSecundario(1);
    EXPECT_FALSE(etiquetas(menu).contains(QStringLiteral("Copiar código de verificación")));
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));

    menu = menuConClicSecundario(0);
    const QStringList t = etiquetas(menu);
    ASSERT_GE(t.size(), 5);
    // The code item sits after "Abrir dirección URL" and before the removal.
    EXPECT_EQ(t.mid(t.size() - 5),
              (QStringList{QStringLiteral("Editar entrada"), QString(), QStringLiteral("Abrir dirección URL"),
                           QStringLiteral("Copiar código de verificación"), QStringLiteral("Eliminar entrada")}));
    EXPECT_EQ(atajos(menu).at(t.size() - 2), QStringLiteral("Ctrl+T"));
    // Ten labels with one separator, so position 7 counts non-separators and reaches the code item
    // at label index 8.
    elegir(menu, static_cast<int>(t.size()) - 3);
    const QMimeData* datos = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(datos, nullptr);
    // The same code that totp computes from these notes at that second.
    EXPECT_EQ(datos->text(), totp::codigoDeNotas(notasConCodigo, segundosFijos)->texto);
    EXPECT_EQ(datos->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_TRUE(portapapeles::pendiente());
    ASSERT_NE(barra(), nullptr);
    // At the fixed moment the bar says 20 seconds are left.
    EXPECT_EQ(segundosDeLaBarra(barra()->texto()), 20) << barra()->texto().toStdString();
    // Copying the code opens no form.
    EXPECT_EQ(_ventana.findChild<EntradaFormulario*>(), nullptr);
}

TEST_F(InicioPrueba, CtrlTCopiaElCodigoDeLaEntradaActualYSinCodigoNoTocaNada) {
    agregar(QStringLiteral("Sin código"));
    auto con = agregar(QStringLiteral("Con código"));
    con->notas = notasConCodigo;
    ASSERT_EQ(_estado->guardarEntrada(con), std::nullopt);
    abrir();
    conElementos()->establecerReloj([] { return segundosFijos * 1000; });
    enfocarLista();

    QGuiApplication::clipboard()->setText(QStringLiteral("previo"));
    // Row 0 has no code: nothing is copied and no bar is shown.
    QTest::keyClick(lista(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("previo"));
    EXPECT_EQ(barra(), nullptr);

    QTest::keyClick(lista(), Qt::Key_Down);
    QTest::keyClick(lista(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), totp::codigoDeNotas(notasConCodigo, segundosFijos)->texto);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")),
              QByteArray("secret"));
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(segundosDeLaBarra(barra()->texto()), 20);
}

// The password report.

namespace {

// Title, password and URL for each entry. Only the first has an http address. Two entries share a
// password, and one password is weak.
const std::vector<std::array<const char*, 3>> entradasDelInforme = {
    {"Débil", "password", "http://127.0.0.1:9/"},
    {"Uno", "Kx9#mQ2!vL7@zt8", ""},
    {"Bien", "correct horse battery staple", ""},
    {"Dos", "Kx9#mQ2!vL7@zt8", ""},
};

// The text of each row, headings included.
QStringList filas(const QListWidget* lista) {
    QStringList t;
    for (int i = 0; i < lista->count(); ++i)
        t << lista->item(i)->text();
    return t;
}

} // namespace

class InformePrueba : public InicioPrueba {
protected:
    void SetUp() override {
        InicioPrueba::SetUp();
        for (const auto& [titulo, clave, url] : entradasDelInforme) {
            auto e = agregar(QString::fromUtf8(titulo));
            e->clave = QString::fromUtf8(clave);
            // Overwrites the URL that agregar sets, so only the first entry keeps an http one.
            e->url = QString::fromUtf8(url);
            ASSERT_EQ(_estado->guardarEntrada(e), std::nullopt);
        }
    }

    // The report's sheet, once it has computed, or null.
    InformeDeClaves* informeListo() const {
        InformeDeClaves* informe = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // The last visible report in a sheet that has finished computing. A report that is not
            // visible is passed over. Null after the wait times out.
            for (InformeDeClaves* i : _ventana.findChildren<InformeDeClaves*>())
                if (HojaInferior::de(i) && i->isVisible() && !i->calculando())
                    informe = i;
            return informe != nullptr;
        }));
        return informe;
    }

    QListWidget* hallazgos(const InformeDeClaves* informe) const {
        // Null-tolerant, so it can take informeListo's result directly.
        return informe ? informe->findChild<QListWidget*>(QStringLiteral("hallazgos")) : nullptr;
    }

    EntradaFormulario* formularioAbierto() const {
        EntradaFormulario* formulario = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (formulario = _ventana.findChild<EntradaFormulario*>()) != nullptr; }));
        return formulario;
    }
};

TEST_F(InformePrueba, ElMenuAbreElInformeQueListaCadaProblemaBajoSuEncabezado) {
    abrir();
    enfocarLista();
    QTest::keyClick(lista(), Qt::Key_F10);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* accion = menu->findChild<QAction*>(QStringLiteral("informeDeClaves"));
    ASSERT_NE(accion, nullptr);
    EXPECT_EQ(accion->text(), QStringLiteral("Informe de contraseñas…"));
    elegir(menu, static_cast<int>(menu->actions().indexOf(accion)));
    // The sheet says it is working before the result comes back.
    auto* informe = _ventana.findChild<InformeDeClaves*>();
    ASSERT_NE(informe, nullptr);
    // The sheet first shows its progress bar while computing.
    EXPECT_TRUE(informe->calculando());
    EXPECT_TRUE(informe->findChild<QProgressBar*>(QStringLiteral("calculando"))->isVisibleTo(informe));

    QListWidget* lista = hallazgos(informeListo());
    ASSERT_NE(lista, nullptr);
    // Headings, each followed by its indented rows. The shared password has a group row with the
    // count of entries sharing it.
    EXPECT_EQ(filas(lista),
              (QStringList{QStringLiteral("Contraseñas débiles"), QStringLiteral("    Débil — se adivina al instante"),
                           QStringLiteral("Contraseñas repetidas"), QStringLiteral("  La misma en 2 entradas"),
                           QStringLiteral("    Uno"), QStringLiteral("    Dos"),
                           QStringLiteral("Direcciones sin cifrar"), QStringLiteral("    Débil")}));
    // Row 1: the first entry row, not a heading.
    EXPECT_EQ(lista->currentRow(), 1);
    // The window's focus, wherever the activation went with the menu.
    EXPECT_EQ(_ventana.focusWidget(), lista);
}

// Enter on a row opens that entry's form; after its save the report comes back, current, on that row.
TEST_F(InformePrueba, UnaFilaAbreSuFormularioYTrasGuardarElInformeEstaAlDia) {
    abrir();
    _inicio->abrirInformeDeClaves();
    QListWidget* lista = hallazgos(informeListo());
    ASSERT_NE(lista, nullptr);
    // Return on the current row, the weak entry.
    QTest::keyClick(lista, Qt::Key_Return);
    EntradaFormulario* formulario = formularioAbierto();
    ASSERT_NE(formulario, nullptr);
    EXPECT_EQ(formulario->entrada()->titulo, QStringLiteral("Débil"));
    for (const char* nombre : {"clave", "confirmacion"})
        formulario->findChild<CampoDeTexto*>(QLatin1String(nombre))->establecerTexto(QStringLiteral("Kx9#mQ2!vL7@zt8"));
    QTest::mouseClick(formulario->findChild<QPushButton*>(QStringLiteral("guardar")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return _ventana.findChild<EntradaFormulario*>() == nullptr; }));

    lista = hallazgos(informeListo());
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(filas(lista),
              (QStringList{QStringLiteral("Contraseñas repetidas"), QStringLiteral("  La misma en 3 entradas"),
                           QStringLiteral("    Débil"), QStringLiteral("    Uno"), QStringLiteral("    Dos"),
                           QStringLiteral("Direcciones sin cifrar"), QStringLiteral("    Débil")}));
    // The report comes back current on the saved entry's row.
    EXPECT_EQ(lista->currentItem()->text(), QStringLiteral("    Débil"));

    // A click on a row opens its form too; cancelled, the report comes back on that row.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(lista->item(3)).center());
    formulario = formularioAbierto();
    ASSERT_NE(formulario, nullptr);
    EXPECT_EQ(formulario->entrada()->titulo, QStringLiteral("Uno"));
    QTest::mouseClick(formulario->findChild<QPushButton*>(QStringLiteral("cancelar")), Qt::LeftButton);
    lista = hallazgos(informeListo());
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(lista->currentItem()->text(), QStringLiteral("    Uno"));
}

// A breach list in the form of "Pwned Passwords": "password" seen 3861493 times, "Kx9#mQ2!vL7@zt8" once.
const QByteArray listaDeFiltraciones = "0000000000000000000000000000000000000001:7\n"
                                       "5BAA61E4C9B93F3F0682250B6CF8331B7EE68FD8:3861493\n"
                                       "D2C300964C02B76237857CDAFB521312737A492A:1\n"
                                       "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF:2\n";

// The report for the fixture's four entries with no breach list; the baseline for the tests below.
const QStringList filasSinFiltraciones = {QStringLiteral("Contraseñas débiles"),
                                          QStringLiteral("    Débil — se adivina al instante"),
                                          QStringLiteral("Contraseñas repetidas"),
                                          QStringLiteral("  La misma en 2 entradas"),
                                          QStringLiteral("    Uno"),
                                          QStringLiteral("    Dos"),
                                          QStringLiteral("Direcciones sin cifrar"),
                                          QStringLiteral("    Débil")};

// "Comprobar filtraciones…" computes the report again with the chosen list: the breached entries come
// first, with how often; the list stays with the report when it comes back after a form.
TEST_F(InformePrueba, LaComprobacionDeFiltracionesMarcaLasContrasenasDeLaLista) {
    const QString ruta = _dir.ruta() + QStringLiteral("/filtraciones.txt");
    escribirArchivo(ruta, listaDeFiltraciones);
    abrir();
    _inicio->abrirInformeDeClaves();
    InformeDeClaves* informe = informeListo();
    ASSERT_NE(informe, nullptr);
    EXPECT_EQ(filas(hallazgos(informe)), filasSinFiltraciones);
    informe->establecerSelectorDeArchivo([ruta](QWidget*) { return ruta; });
    auto* comprobar = informe->findChild<QPushButton*>(QStringLiteral("comprobarFiltraciones"));
    ASSERT_NE(comprobar, nullptr);
    EXPECT_EQ(comprobar->text(), QStringLiteral("Comprobar filtraciones…"));
    QTest::mouseClick(comprobar, Qt::LeftButton);

    // The breached entries come first, under their own heading. The counts use dots to group
    // thousands.
    const QStringList conFiltraciones =
        QStringList{QStringLiteral("Contraseñas filtradas"), QStringLiteral("    Débil — filtrada 3.861.493 veces"),
                    QStringLiteral("    Uno — filtrada 1 vez"), QStringLiteral("    Dos — filtrada 1 vez")} +
        filasSinFiltraciones;
    informe = informeListo();
    ASSERT_NE(informe, nullptr);
    QListWidget* lista = hallazgos(informe);
    EXPECT_EQ(filas(lista), conFiltraciones);
    // Again, the first entry row, not the heading.
    EXPECT_EQ(lista->currentRow(), 1);
    auto* resumen = informe->findChild<QLabel*>(QStringLiteral("resumenDeFiltraciones"));
    EXPECT_TRUE(resumen->isVisibleTo(informe));
    // The summary names the list's file and counts the entries found in it.
    EXPECT_EQ(resumen->text(), QStringLiteral("Entradas con una contraseña de «filtraciones.txt»: 3."));
    EXPECT_TRUE(comprobar->isEnabled());

    QTest::keyClick(lista, Qt::Key_Return);
    EntradaFormulario* formulario = formularioAbierto();
    ASSERT_NE(formulario, nullptr);
    EXPECT_EQ(formulario->entrada()->titulo, QStringLiteral("Débil"));
    // Cancelled, the form returns to a report that still uses the list.
    QTest::mouseClick(formulario->findChild<QPushButton*>(QStringLiteral("cancelar")), Qt::LeftButton);
    lista = hallazgos(informeListo());
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(filas(lista), conFiltraciones);
    EXPECT_EQ(lista->currentItem()->text(), QStringLiteral("    Débil — filtrada 3.861.493 veces"));
}

struct ListaRechazada {
    const char* nombre;
    std::optional<QByteArray> contenido; // nothing: no file
    // The expected message, one of ListaDeFiltraciones' texts.
    const QString* texto;
};

class FiltracionesRechazadas : public InformePrueba, public ::testing::WithParamInterface<ListaRechazada> {};

// A list that cannot be used says why in the sheet's red line, under the report without it.
TEST_P(FiltracionesRechazadas, ElInformeSinLaListaYElMotivo) {
    const QString ruta = _dir.ruta() + QStringLiteral("/filtraciones.txt");
    // With no content, no file is written, which is the unreadable case.
    if (GetParam().contenido)
        escribirArchivo(ruta, *GetParam().contenido);
    abrir();
    _inicio->abrirInformeDeClaves();
    InformeDeClaves* informe = informeListo();
    ASSERT_NE(informe, nullptr);
    informe->establecerSelectorDeArchivo([ruta](QWidget*) { return ruta; });
    informe->comprobarFiltraciones();
    informe = informeListo();
    ASSERT_NE(informe, nullptr);
    EXPECT_EQ(filas(hallazgos(informe)), filasSinFiltraciones);
    auto* linea = informe->findChild<QLabel*>(QStringLiteral("mensajeDeError"));
    EXPECT_TRUE(linea->isVisibleTo(informe));
    EXPECT_EQ(linea->text(), *GetParam().texto);
    EXPECT_FALSE(informe->findChild<QLabel*>(QStringLiteral("resumenDeFiltraciones"))->isVisibleTo(informe));
    // Dropped: the report that comes back after a form does not try it again.
    EXPECT_EQ(informe->filtraciones(), QString());
}

// A file without the expected form, lines out of order, or a missing file each get their own text.
INSTANTIATE_TEST_SUITE_P(Casos, FiltracionesRechazadas,
                         ::testing::Values(ListaRechazada{"SinLaForma", QByteArray("no es una lista\n"),
                                                          &ListaDeFiltraciones::textoDeFormato},
                                           ListaRechazada{"Desordenada",
                                                          QByteArray("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF:1\n"
                                                                     "0000000000000000000000000000000000000001:1\n"),
                                                          &ListaDeFiltraciones::textoDeOrden},
                                           ListaRechazada{"Ausente", std::nullopt,
                                                          &ListaDeFiltraciones::textoIlegible}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The keys that move the current row land on entries only: Home on the first entry and End on the last,
// never on a heading above them or between them.
TEST_F(InformePrueba, LasTeclasDeMovimientoNoSeDetienenEnLosEncabezados) {
    abrir();
    _inicio->abrirInformeDeClaves();
    QListWidget* lista = hallazgos(informeListo());
    ASSERT_NE(lista, nullptr);
    ASSERT_EQ(filas(lista), filasSinFiltraciones);
    // Rows 0, 2, 3 and 6 are headings.
    const std::vector<std::pair<Qt::Key, int>> recorrido = {
        {Qt::Key_End, 7},      {Qt::Key_Home, 1},   {Qt::Key_Down, 4}, {Qt::Key_Down, 5}, {Qt::Key_Down, 7},
        {Qt::Key_Down, 7},     {Qt::Key_Up, 5},     {Qt::Key_Up, 4},   {Qt::Key_Up, 1},   {Qt::Key_Up, 1},
        {Qt::Key_PageDown, 7}, {Qt::Key_PageUp, 1}, {Qt::Key_End, 7},  {Qt::Key_Home, 1},
    };
    for (const auto& [tecla, fila] : recorrido) {
        QTest::keyClick(lista, tecla);
        EXPECT_EQ(lista->currentRow(), fila) << "after " << QTest::toString(tecla);
    }
}

// Each entry's row shows under it, as the home list, its user name and group, those that are not blank.
TEST_F(InformePrueba, CadaEntradaMuestraSuUsuarioYSuGrupoDebajo) {
    const std::vector<std::array<const char*, 3>> datos = {
        {"Débil", " luis ", ""}, {"Uno", "ana", "Trabajo"}, {"Dos", "", "Casa"}};
    for (const auto& [titulo, usuario, grupo] : datos) {
        for (int fila = 0; fila < _estado->baseDeDatosActual().cantidad(); ++fila) {
            const std::shared_ptr<Entrada>& e = _estado->baseDeDatosActual().elemento(fila).entrada;
            if (e->titulo == QString::fromUtf8(titulo)) {
                e->nombreDeUsuario = QString::fromUtf8(usuario);
                e->grupo = QString::fromUtf8(grupo);
                ASSERT_EQ(_estado->guardarEntrada(e), std::nullopt);
            }
        }
    }
    abrir();
    _inicio->abrirInformeDeClaves();
    QListWidget* lista = hallazgos(informeListo());
    ASSERT_NE(lista, nullptr);
    ASSERT_EQ(filas(lista), filasSinFiltraciones) << "the first line stays as it was";
    QStringList detalles;
    for (int i = 0; i < lista->count(); ++i)
        detalles << lista->item(i)->data(InformeDeClaves::rolDeDetalle).toString();
    // Headings and the group row have no detail. The weak entry shows at rows 1 and 7, with its
    // user name trimmed.
    EXPECT_EQ(detalles, (QStringList{{},
                                     QStringLiteral("luis"),
                                     {},
                                     {},
                                     QStringLiteral("ana · Trabajo"),
                                     QStringLiteral("Casa"),
                                     {},
                                     QStringLiteral("luis")}));

    // The second line is drawn, in its own row's lower half, in the secondary colour.
    const QRect fila = lista->visualItemRect(lista->item(4));
    const QRect sinDetalle = lista->visualItemRect(lista->item(3));
    // A row with a detail line is taller than one without.
    EXPECT_GT(fila.height(), sinDetalle.height());
    const QImage imagen = lista->viewport()->grab().toImage();
    // Scale from viewport pixels to image pixels.
    const qreal escala = static_cast<qreal>(imagen.width()) / lista->viewport()->width();
    const QColor gris = tema::esquema().sobreVarianteSuperficie;
    int grises = 0;
    for (int y = fila.center().y(); y <= fila.bottom(); ++y) {
        for (int x = fila.left(); x <= fila.right(); ++x) {
            const QColor c = imagen.pixelColor(std::min(qRound(x * escala), imagen.width() - 1),
                                               std::min(qRound(y * escala), imagen.height() - 1));
            grises +=
                std::abs(c.red() - gris.red()) + std::abs(c.green() - gris.green()) + std::abs(c.blue() - gris.blue()) <
                24;
        }
    }
    EXPECT_GT(grises, 0);
}

TEST_F(InicioPrueba, UnInformeSinProblemasLoDice) {
    // A strong password with no URL leaves nothing to report.
    auto e = agregar(QStringLiteral("Bien"));
    e->clave = QStringLiteral("correct horse battery staple");
    e->url.clear();
    ASSERT_EQ(_estado->guardarEntrada(e), std::nullopt);
    abrir();
    _inicio->abrirInformeDeClaves();
    InformeDeClaves* informe = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (informe = _ventana.findChild<InformeDeClaves*>()) && !informe->calculando(); }));
    auto* texto = informe->findChild<QLabel*>(QStringLiteral("sinProblemas"));
    ASSERT_NE(texto, nullptr);
    EXPECT_TRUE(texto->isVisibleTo(informe));
    EXPECT_EQ(texto->text(), QStringLiteral("No se encontraron problemas."));
    // The message replaces the list.
    EXPECT_FALSE(informe->findChild<QListWidget*>()->isVisibleTo(informe));
}

// The change sheet's new password gets the same advice as the first-use screen.
TEST_F(InicioPrueba, LaNuevaClaveMaestraRecibeElConsejoDeFuerza) {
    agregar(QStringLiteral("Uno"));
    abrir();
    _inicio->findChild<QAction*>(QStringLiteral("cambiarClaveMaestra"))->trigger();
    CambioDeClave* cambio = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cambio = _ventana.findChild<CambioDeClave*>()) != nullptr; }));
    auto* fuerza = cambio->findChild<LineaDeFuerza*>(QStringLiteral("fuerza"));
    ASSERT_NE(fuerza, nullptr);
    // Hidden until something is typed in the new-password field.
    EXPECT_FALSE(fuerza->isVisibleTo(cambio));
    QTest::keyClicks(cambio->findChild<CampoDeTexto*>(QStringLiteral("nueva"))->editor(), QStringLiteral("password"));
    EXPECT_TRUE(fuerza->isVisibleTo(cambio));
    EXPECT_EQ(fuerza->findChild<QLabel*>(QStringLiteral("estimacion"))->text(),
              QStringLiteral("Se adivina al instante."));
    EXPECT_TRUE(fuerza->findChild<QLabel*>(QStringLiteral("consejo"))->isVisibleTo(cambio));
}
