// Groups: the paths read from an entry's group, the home screen's column and chip that filter the list
// by them, and the list's order by title.
#include "apoyo_ventanas.h"
#include "basededatos.h"
#include "entrada.h"
#include "estado.h"
#include "hojas/entrada_formulario.h"
#include "pantallas/columna_de_grupos.h"
#include "pantallas/vista_inicial_con_elementos.h"
#include "pantallas/vista_inicial_con_elementos_filtro.h"
#include "pantallas/vista_inicial_inicializado.h"
#include "rutas_de_grupo.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// ---- Paths ----

struct CasoDeRuta {
    const char* nombre;
    QString grupo;
    QString ruta;
};

class Normalizar : public ::testing::TestWithParam<CasoDeRuta> {};

// Going by the cases below, blanks around each name are trimmed, empty names between slashes are
// dropped, and blanks inside a name are kept; a group made only of blanks and slashes, such as " /
// ", gives the empty path.
TEST_P(Normalizar, QuitaBlancosYNombresVacios) {
    EXPECT_EQ(rutas_de_grupo::normalizar(GetParam().grupo), GetParam().ruta);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Normalizar,
    ::testing::Values(
        CasoDeRuta{"vacio", QString(), QString()}, CasoDeRuta{"blancos", QStringLiteral("  "), QString()},
        CasoDeRuta{"barraSola", QStringLiteral(" / "), QString()},
        CasoDeRuta{"nombre", QStringLiteral("Banco"), QStringLiteral("Banco")},
        CasoDeRuta{"blancosAlrededor", QStringLiteral(" Banco / Personal "), QStringLiteral("Banco/Personal")},
        CasoDeRuta{"nombresVacios", QStringLiteral("/Banco//Personal/"), QStringLiteral("Banco/Personal")},
        CasoDeRuta{"blancoDentroDeUnNombre", QStringLiteral("Mi banco/Cuenta B"), QStringLiteral("Mi banco/Cuenta B")}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Pointers are compared, not text: a path that is already normalized must come back sharing the
// same data as its argument, with no new string built.
TEST(RutasDeGrupo, UnaRutaYaNormalizadaNoSeCopia) {
    const QString ruta = QStringLiteral("Banco/Personal");
    EXPECT_EQ(rutas_de_grupo::normalizar(ruta).constData(), ruta.constData());
}

// dentro is the result dentroDe(ruta, elegido) must give.
struct CasoDeDentro {
    QString ruta;
    QString elegido;
    bool dentro;
};

class DentroDe : public ::testing::TestWithParam<CasoDeDentro> {};

TEST_P(DentroDe, ElMismoGrupoOUnoDeAbajo) {
    EXPECT_EQ(rutas_de_grupo::dentroDe(GetParam().ruta, GetParam().elegido), GetParam().dentro)
        << GetParam().ruta.toStdString() << " in " << GetParam().elegido.toStdString();
}

// A path is inside the chosen group when it equals it or continues it past a '/': "Bancos" is not
// inside "Banco", so a bare prefix test would fail here. Case counts ("banco" is not "Banco"), an
// empty choice takes every path, the empty one included, and an empty path is inside no named
// group.
INSTANTIATE_TEST_SUITE_P(
    Casos, DentroDe,
    ::testing::Values(CasoDeDentro{QStringLiteral("Banco"), QStringLiteral("Banco"), true},
                      CasoDeDentro{QStringLiteral("Banco/Personal"), QStringLiteral("Banco"), true},
                      CasoDeDentro{QStringLiteral("Bancos"), QStringLiteral("Banco"), false},
                      CasoDeDentro{QStringLiteral("Banco"), QStringLiteral("Banco/Personal"), false},
                      CasoDeDentro{QStringLiteral("banco"), QStringLiteral("Banco"), false},
                      CasoDeDentro{QString(), QStringLiteral("Banco"), false}, CasoDeDentro{QString(), QString(), true},
                      CasoDeDentro{QStringLiteral("Trabajo"), QString(), true}));

// ---- Home screen ----

QString entradaJson(const QString& identificador, const QString& titulo, const QString& grupo) {
    // The arguments fill %1, %2 and %3 in order, so the identifier, group and title land in the
    // JSON in that order whatever the function's parameter order. Values go in unescaped, so they
    // must hold no quote or backslash.
    return QStringLiteral(R"({"tipo":"entrada","entrada":{"identificador":"%1","grupo":"%2","titulo":"%3",)"
                          R"("nombreDeUsuario":"","clave":"","correoElectronico":"","url":"","notas":""},)"
                          R"("grupoDeEntradas":null})")
        .arg(identificador, grupo, titulo);
}

// A group element: its entrada is null, and it carries only an identifier and a title.
QString grupoJson(const QString& identificador, const QString& titulo) {
    return QStringLiteral(R"({"tipo":"grupoDeEntradas","entrada":null,)"
                          R"("grupoDeEntradas":{"identificador":"%1","titulo":"%2"}})")
        .arg(identificador, titulo);
}

// A vault with entries in a few groups, paths among them, and two group elements.
const QStringList elementosDePrueba{
    entradaJson(QStringLiteral("e1"), QStringLiteral("Cuenta corriente"), QStringLiteral("Banco")),
    entradaJson(QStringLiteral("e2"), QStringLiteral("Tarjeta personal"), QStringLiteral(" Banco / Personal ")),
    entradaJson(QStringLiteral("e3"), QStringLiteral("Personal web"), QString()),
    entradaJson(QStringLiteral("e4"), QStringLiteral("Intranet"), QStringLiteral("Trabajo/Proyectos/Alfa")),
    grupoJson(QStringLiteral("g1"), QStringLiteral("Viajes")),
    entradaJson(QStringLiteral("e5"), QStringLiteral("Ámbito"), QStringLiteral("Ámbito")),
    entradaJson(QStringLiteral("e6"), QStringLiteral("Hipoteca"), QStringLiteral("banco")),
    grupoJson(QStringLiteral("g2"), QStringLiteral("Banco")),
};

// Each test gets a main vault created in SetUp, then rewritten with its own elements and reopened
// from disk by abrirCon.
class GruposPrueba : public ::testing::Test {
protected:
    // The main vault must exist before abrirCon, which overwrites its file at
    // rutaDeBaseDeDatosPrincipal.
    void SetUp() override {
        _estado = std::make_unique<EstadoGeneral>();
        _estado->crearBaseDeDatosPrincipal(QStringLiteral("clave maestra"));
    }

    // Closes a popup left open, such as the chip's menu after an assertion stopped a test midway.
    void TearDown() override {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    }

    // Opens the home screen, in a window of "tamano", over a document of these elements.
    void abrirCon(const QStringList& elementos, QSize tamano) {
        escribirElementos(_estado->rutaDeBaseDeDatosPrincipal(), elementos.join(u','));
        abrirDeNuevo(tamano);
    }

    // Opens the home screen over the vault on disk, as a later start does.
    void abrirDeNuevo(QSize tamano) {
        // The page was built over the old EstadoGeneral, so it goes before that state is replaced;
        // on the first call _inicio is null and delete does nothing.
        delete _inicio;
        // A fresh state reads the vault back from disk, so these tests see what was saved, not
        // what stayed in memory.
        _estado = std::make_unique<EstadoGeneral>();
        _estado->baseDeDatosActual().inicializar(_estado->rutaDeDirectorioDeIconos());
        // Both the window and the page take the size, since the page's width decides between the
        // column and the chip.
        _ventana.resize(tamano);
        _inicio = new PaginaInicialInicializado(*_estado, &_ventana);
        _inicio->resize(tamano);
        _inicio->show();
        // An ASSERT in a void helper returns only from the helper; the calling test goes on.
        ASSERT_TRUE(mostrarYActivar(_ventana));
    }

    ColumnaDeGrupos* grupos() const { return _inicio->conElementos()->grupos(); }
    QListView* lista() const { return _inicio->conElementos()->lista(); }
    QListWidget* columna() const { return grupos()->lista(); }

    // The titles of the rows the list shows, top to bottom.
    QStringList titulosVisibles() const {
        // Reads the model the list view shows, so the rows come filtered by group and search and
        // in the current order.
        QStringList t;
        const QAbstractItemModel* modelo = lista()->model();
        for (int fila = 0; fila < modelo->rowCount(); ++fila)
            t << modelo->index(fila, 0).data().toString();
        return t;
    }

    // The column's rows as "NAME COUNT", two blanks before the name for each level of depth.
    QStringList filasDeLaColumna() const {
        QStringList t;
        for (int i = 0; i < columna()->count(); ++i) {
            const QListWidgetItem* item = columna()->item(i);
            // The row's full path sits under Qt::UserRole and its count under Qt::UserRole + 2;
            // the depth is the number of slashes, so "Trabajo/Proyectos/Alfa" has 2 and its row
            // reads "    Alfa 1".
            const int profundidad = item->data(Qt::UserRole).toString().count(u'/');
            t << QString(2 * profundidad, u' ') + item->text() + u' ' + item->data(Qt::UserRole + 2).toString();
        }
        return t;
    }

    // Clicks the column's row of the group "ruta".
    void clicEnGrupo(const QString& ruta) {
        // Rows are found by path, not by label, since "Personal" could repeat under different
        // parents; QString() is the "Todas" row. The click lands at the row's centre in viewport
        // coordinates.
        for (int i = 0; i < columna()->count(); ++i) {
            if (columna()->item(i)->data(Qt::UserRole).toString() == ruta) {
                QTest::mouseClick(columna()->viewport(), Qt::LeftButton, {},
                                  columna()->visualItemRect(columna()->item(i)).center());
                return;
            }
        }
        // Records a failure without stopping, so the test's later checks still run.
        ADD_FAILURE() << "no row for " << ruta.toStdString();
    }

    void buscar(const QString& texto) {
        // The search is opened before its text is set.
        _inicio->conElementos()->abrirBusqueda();
        _inicio->conElementos()->busqueda()->establecerTexto(texto);
    }

    static QMenu* menuAbierto() {
        // Waits for a QMenu to become the active popup; on a timeout the EXPECT records it and
        // null is returned, which callers check with ASSERT_NE.
        EXPECT_TRUE(esperar([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // The items' labels without the counts after the tab; em spaces as two blanks.
    static QStringList etiquetas(const QMenu* menu) {
        QStringList t;
        for (const QAction* a : menu->actions())
            t << a->text().section(u'\t', 0, 0).replace(QChar(0x2003), QLatin1String(" "));
        return t;
    }

    // Declared first, so it is destroyed last. _ventana is declared after _estado, so it goes
    // before it, taking the page, its child, while the state it was built over still exists.
    DirectorioDeTrabajo _dir;
    std::unique_ptr<EstadoGeneral> _estado;
    QWidget _ventana;
    // Owned by _ventana as a Qt child; only abrirDeNuevo deletes it by hand.
    PaginaInicialInicializado* _inicio = nullptr;
};

// One size on each side of the width at which the column gives way to the chip; SinGrupos checks
// them against ColumnaDeGrupos::anchoMinimoDeVentana.
const QSize ancha(1280, 800);
const QSize estrecha(800, 600);

// "Todas 6" counts the six entries, not the two group elements. "Banco 2" is e1 plus e2 from
// Banco/Personal. The group element "Viajes" makes a row with no entries, while "Banco" adds no
// row of its own. e3, without a group, appears only in "Todas".
TEST_F(GruposPrueba, LaColumnaListaTodasYCadaGrupoConSuCuentaYLasRutasSangradas) {
    abrirCon(elementosDePrueba, ancha);
    EXPECT_TRUE(grupos()->isVisible());
    EXPECT_FALSE(grupos()->chip()->isVisible());
    EXPECT_LT(grupos()->mapTo(&_ventana, QPoint(0, 0)).x(), lista()->mapTo(&_ventana, QPoint(0, 0)).x())
        << "the column stands at the left of the list";
    // Names that fold alike ("Banco", "banco") keep apart, in exact order; "Ámbito" sorts as "ambito".
    EXPECT_EQ(filasDeLaColumna(),
              (QStringList{QStringLiteral("Todas 6"), QStringLiteral("Ámbito 1"), QStringLiteral("Banco 2"),
                           QStringLiteral("  Personal 1"), QStringLiteral("banco 1"), QStringLiteral("Trabajo 1"),
                           QStringLiteral("  Proyectos 1"), QStringLiteral("    Alfa 1"), QStringLiteral("Viajes 0")}));
    EXPECT_EQ(columna()->currentItem()->text(), QStringLiteral("Todas"));
    EXPECT_EQ(grupos()->findChild<QPushButton*>(QStringLiteral("papelera"))->text(), QStringLiteral("Papelera"));
    // The Papelera button's top lies at or below the list's last pixel row.
    EXPECT_GT(grupos()->findChild<QPushButton*>(QStringLiteral("papelera"))->y(), columna()->geometry().bottom() - 1)
        << "Papelera is at the column's bottom";
}

TEST_F(GruposPrueba, UnGrupoFiltraSusEntradasYLasDeDebajoYSeSumaALaBusqueda) {
    abrirCon(elementosDePrueba, ancha);
    // e6 is in "banco", lower case, and stays out.
    clicEnGrupo(QStringLiteral("Banco"));
    EXPECT_EQ(grupos()->grupoElegido(), QStringLiteral("Banco"));
    EXPECT_EQ(titulosVisibles(), (QStringList{QStringLiteral("Cuenta corriente"), QStringLiteral("Tarjeta personal")}))
        << "the entries of Banco and Banco/Personal, in the list's order; not the group element";
    clicEnGrupo(QStringLiteral("Banco/Personal"));
    EXPECT_EQ(titulosVisibles(), QStringList{QStringLiteral("Tarjeta personal")});
    clicEnGrupo(QStringLiteral("Trabajo"));
    EXPECT_EQ(titulosVisibles(), QStringList{QStringLiteral("Intranet")});

    // Both apply: the search within the group, and the group within the search.
    clicEnGrupo(QStringLiteral("Banco"));
    buscar(QStringLiteral("personal"));
    EXPECT_EQ(titulosVisibles(), QStringList{QStringLiteral("Tarjeta personal")});
    // QString() chooses "Todas": the search alone then finds both titles holding "personal".
    clicEnGrupo(QString());
    EXPECT_EQ(titulosVisibles(), (QStringList{QStringLiteral("Personal web"), QStringLiteral("Tarjeta personal")}));
    clicEnGrupo(QStringLiteral("Trabajo"));
    EXPECT_TRUE(titulosVisibles().isEmpty());
    // An empty result with a search active shows "sinCoincidencias"; with an empty group and no
    // search, "grupoVacio" shows and the list hides.
    EXPECT_TRUE(_inicio->conElementos()->findChild<QWidget*>(QStringLiteral("sinCoincidencias"))->isVisible());
    _inicio->conElementos()->quitarBusqueda();
    EXPECT_EQ(titulosVisibles(), QStringList{QStringLiteral("Intranet")});

    // A group without entries says so instead of an empty list.
    clicEnGrupo(QStringLiteral("Viajes"));
    EXPECT_TRUE(titulosVisibles().isEmpty());
    EXPECT_TRUE(_inicio->conElementos()->findChild<QWidget*>(QStringLiteral("grupoVacio"))->isVisible());
    EXPECT_FALSE(lista()->isVisible());
    clicEnGrupo(QString());
    // With "Todas" chosen and no search, all 8 elements show, the two group elements included,
    // though the column counts only entries.
    EXPECT_EQ(titulosVisibles().size(), elementosDePrueba.size());
    EXPECT_TRUE(lista()->isVisible());
}

// Moving e4 empties Trabajo, Proyectos and Alfa together, so all three rows go; Banco rises to 3
// and Personal to 2.
TEST_F(GruposPrueba, LasCuentasSiguenAGuardarYEliminarYUnGrupoQueSeVaDejaTodas) {
    abrirCon(elementosDePrueba, ancha);
    clicEnGrupo(QStringLiteral("Trabajo/Proyectos/Alfa"));
    ASSERT_EQ(titulosVisibles(), QStringList{QStringLiteral("Intranet")});

    // The last entry of a group moves to another: the group goes, and the choice falls back to "Todas".
    const BaseDeDatos& bd = _estado->baseDeDatosActual();
    // The entry is found by identifier, then changed through the shared pointer and saved; nullopt
    // from guardarEntrada means no error.
    const std::shared_ptr<Entrada> intranet = bd.elemento(bd.filaDeEntrada(QStringLiteral("e4"))).entrada;
    intranet->grupo = QStringLiteral("Banco/Personal");
    ASSERT_EQ(_estado->guardarEntrada(intranet), std::nullopt);
    EXPECT_EQ(filasDeLaColumna(),
              (QStringList{QStringLiteral("Todas 6"), QStringLiteral("Ámbito 1"), QStringLiteral("Banco 3"),
                           QStringLiteral("  Personal 2"), QStringLiteral("banco 1"), QStringLiteral("Viajes 0")}));
    EXPECT_EQ(grupos()->grupoElegido(), QString());
    EXPECT_EQ(grupos()->chip()->text(), QStringLiteral("Grupo: Todas ▾"));
    EXPECT_EQ(titulosVisibles().size(), elementosDePrueba.size());

    // A new entry and a removal count at once; the choice stays while its group does.
    clicEnGrupo(QStringLiteral("Banco"));
    auto nueva = std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos());
    nueva->titulo = QStringLiteral("Ahorro");
    nueva->grupo = QStringLiteral("Banco");
    ASSERT_EQ(_estado->guardarEntrada(nueva), std::nullopt);
    EXPECT_EQ(filasDeLaColumna().mid(0, 3),
              (QStringList{QStringLiteral("Todas 7"), QStringLiteral("Ámbito 1"), QStringLiteral("Banco 4")}));
    // Intranet keeps its place in the list though its group changed, and Ahorro comes last: this
    // list is in insertion order, filtered by Banco.
    EXPECT_EQ(titulosVisibles(), (QStringList{QStringLiteral("Cuenta corriente"), QStringLiteral("Tarjeta personal"),
                                              QStringLiteral("Intranet"), QStringLiteral("Ahorro")}));
    // Removing e1 lowers both "Todas" and "Banco" by one; Banco still has entries, so the choice
    // holds.
    _inicio->eliminarEntrada(bd.filaDeEntrada(QStringLiteral("e1")));
    EXPECT_EQ(filasDeLaColumna().mid(0, 3),
              (QStringList{QStringLiteral("Todas 6"), QStringLiteral("Ámbito 1"), QStringLiteral("Banco 3")}));
    EXPECT_EQ(grupos()->grupoElegido(), QStringLiteral("Banco"));
    EXPECT_EQ(columna()->currentItem()->text(), QStringLiteral("Banco"));
}

TEST_F(GruposPrueba, CtrlUnoVaALaColumnaYCtrlDosALaLista) {
    abrirCon(elementosDePrueba, ancha);
    lista()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(lista()->hasFocus());
    // Ctrl+1 moves focus from the list to the column; from "Todas", two Downs reach Ámbito and
    // then Banco, choosing each as they go.
    QTest::keyClick(lista(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(columna()->hasFocus());
    // The arrows choose as they move.
    QTest::keyClick(columna(), Qt::Key_Down);
    QTest::keyClick(columna(), Qt::Key_Down);
    EXPECT_EQ(grupos()->grupoElegido(), QStringLiteral("Banco"));
    EXPECT_EQ(titulosVisibles().size(), 2);
    QTest::keyClick(columna(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_TRUE(lista()->hasFocus());
    // Ctrl+2 leaves the first filtered row current in the list.
    EXPECT_EQ(lista()->currentIndex().data().toString(), QStringLiteral("Cuenta corriente"));
}

TEST_F(GruposPrueba, EnUnaVentanaEstrechaUnChipAbreLasMismasOpciones) {
    abrirCon(elementosDePrueba, estrecha);
    EXPECT_FALSE(grupos()->isVisible());
    QToolButton* chip = grupos()->chip();
    ASSERT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->text(), QStringLiteral("Grupo: Todas ▾"));
    EXPECT_LT(chip->mapTo(&_ventana, QPoint(0, chip->height())).y(), lista()->mapTo(&_ventana, QPoint(0, 0)).y() + 1)
        << "the chip stands above the list";

    lista()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(lista(), Qt::Key_1, Qt::ControlModifier);
    // In a narrow window the same Ctrl+1 opens the chip's menu instead of focusing a hidden
    // column.
    QMenu* menu = menuAbierto();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(etiquetas(menu),
              (QStringList{QStringLiteral("Todas"), QStringLiteral("Ámbito"), QStringLiteral("Banco"),
                           QStringLiteral("  Personal"), QStringLiteral("banco"), QStringLiteral("Trabajo"),
                           QStringLiteral("  Proyectos"), QStringLiteral("    Alfa"), QStringLiteral("Viajes"),
                           QString(), QStringLiteral("Papelera")}));
    // The menu keeps the counts after the tab: item 2, Banco, shows 2. The empty label before
    // Papelera is a separator.
    EXPECT_EQ(menu->actions().at(2)->text().section(u'\t', 1), QStringLiteral("2"));
    EXPECT_EQ(menu->activeAction(), menu->actions().constFirst()) << "the chosen group is active";
    // From "Todas", three Downs pass Ámbito and Banco to Personal, which is Banco/Personal.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(esperar([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(grupos()->grupoElegido(), QStringLiteral("Banco/Personal"));
    EXPECT_EQ(chip->text(), QStringLiteral("Grupo: Banco/Personal ▾"));
    EXPECT_EQ(titulosVisibles(), QStringList{QStringLiteral("Tarjeta personal")});

    // Wide again: the column shows the same choice.
    _ventana.resize(ancha);
    _inicio->resize(ancha);
    ASSERT_TRUE(esperar([&] { return grupos()->isVisible(); }));
    EXPECT_FALSE(chip->isVisible());
    EXPECT_EQ(columna()->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("Banco/Personal"));
}

// A vault without groups keeps its list as it was: no column, no chip, and Ctrl+1 does nothing. The first group
// brings them.
class SinGrupos : public GruposPrueba, public ::testing::WithParamInterface<QSize> {};

TEST_P(SinGrupos, NiColumnaNiChipHastaElPrimerGrupo) {
    // " / " normalizes to the empty path, so the vault holds no group at all.
    abrirCon({entradaJson(QStringLiteral("e1"), QStringLiteral("Uno"), QStringLiteral(" / "))}, GetParam());
    const bool esAncha = GetParam().width() >= ColumnaDeGrupos::anchoMinimoDeVentana;
    EXPECT_FALSE(grupos()->isVisible());
    EXPECT_FALSE(grupos()->franjaDelChip()->isVisible());
    // With neither column nor chip strip, the list sits 8 pixels below the top of its parent.
    EXPECT_EQ(lista()->mapTo(_inicio->conElementos(), QPoint(0, 0)), QPoint(0, 8));
    lista()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(lista(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(lista()->hasFocus());

    const BaseDeDatos& bd = _estado->baseDeDatosActual();
    const std::shared_ptr<Entrada> uno = bd.elemento(0).entrada;
    uno->grupo = QStringLiteral("Casa");
    ASSERT_EQ(_estado->guardarEntrada(uno), std::nullopt);
    // One saved group is enough for the column or the chip strip, according to the window's width.
    EXPECT_EQ(grupos()->isVisible(), esAncha);
    EXPECT_EQ(grupos()->franjaDelChip()->isVisible(), !esAncha);
}

INSTANTIATE_TEST_SUITE_P(Ventanas, SinGrupos, ::testing::Values(ancha, estrecha));

class Papelera : public GruposPrueba, public ::testing::WithParamInterface<bool> {};

TEST_P(Papelera, SePideDesdeLaColumnaYDesdeElMenuDelChip) {
    // true runs in the narrow window, through the chip's menu; false in the wide one, through the
    // column's button.
    const bool estrechaSiNo = GetParam();
    abrirCon(elementosDePrueba, estrechaSiNo ? estrecha : ancha);
    clicEnGrupo(QStringLiteral("Banco"));
    QSignalSpy pedida(grupos(), &ColumnaDeGrupos::papeleraPedida);
    if (estrechaSiNo) {
        QTest::mouseClick(grupos()->chip(), Qt::LeftButton);
        QMenu* menu = menuAbierto();
        ASSERT_NE(menu, nullptr);
        // Papelera is the menu's last action, after the separator.
        menu->actions().constLast()->trigger();
    } else {
        QTest::mouseClick(grupos()->findChild<QPushButton*>(QStringLiteral("papelera")), Qt::LeftButton);
    }
    EXPECT_EQ(pedida.count(), 1);
    // Asking for the trash emits papeleraPedida once and leaves the group choice as it was.
    EXPECT_EQ(grupos()->grupoElegido(), QStringLiteral("Banco")) << "the choice of group stays";
}

INSTANTIATE_TEST_SUITE_P(Ventanas, Papelera, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "estrecha" : "ancha"; });

TEST_F(GruposPrueba, UnaEntradaNuevaEmpiezaEnElGrupoElegidoYSeQuedaALaVista) {
    abrirCon(elementosDePrueba, ancha);
    clicEnGrupo(QStringLiteral("Banco/Personal"));
    _inicio->abrirDialogo();
    auto* formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    auto* grupo = formulario->findChild<CampoDeTexto*>(QStringLiteral("grupo"));
    EXPECT_EQ(grupo->texto(), QStringLiteral("Banco/Personal"));
    // The group filled in from the choice counts as a starting value, not as an unsaved change.
    EXPECT_FALSE(formulario->hayCambiosSinGuardar());

    // Moved to another group before saving: the new row is shown all the same, the choice back at "Todas".
    formulario->findChild<CampoDeTexto*>(QStringLiteral("titulo"))->establecerTexto(QStringLiteral("Nómina"));
    grupo->establecerTexto(QStringLiteral("Trabajo"));
    // Ctrl+S in the group field saves and closes the form.
    QTest::keyClick(grupo->editor(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(esperar([&] { return _ventana.findChild<EntradaFormulario*>() == nullptr; }));
    const BaseDeDatos& bd = _estado->baseDeDatosActual();
    // The saved entry is the last element of the vault.
    EXPECT_EQ(bd.elemento(bd.cantidad() - 1).entrada->grupo, QStringLiteral("Trabajo"));
    // Saved outside the chosen group, the entry would be hidden under Banco/Personal, so the
    // choice falls back to "Todas" and the new row stays current.
    EXPECT_EQ(grupos()->grupoElegido(), QString());
    EXPECT_EQ(lista()->currentIndex().data().toString(), QStringLiteral("Nómina"));

    // Without a group chosen, a new entry starts without one.
    _inicio->abrirDialogo();
    formulario = _ventana.findChild<EntradaFormulario*>();
    ASSERT_NE(formulario, nullptr);
    EXPECT_EQ(formulario->findChild<CampoDeTexto*>(QStringLiteral("grupo"))->texto(), QString());
}

// ---- Order ----

const QStringList elementosSinOrden{
    entradaJson(QStringLiteral("e1"), QStringLiteral("Zeta banco"), QString()),
    entradaJson(QStringLiteral("e2"), QStringLiteral("banco"), QStringLiteral("Finanzas")),
    entradaJson(QStringLiteral("e3"), QStringLiteral("Árbol"), QString()),
    entradaJson(QStringLiteral("e4"), QStringLiteral("Alfa banco"), QString()),
    entradaJson(QStringLiteral("e5"), QStringLiteral("BANCO"), QStringLiteral("Finanzas")),
    grupoJson(QStringLiteral("g1"), QStringLiteral("Medio")),
};

// Chooses an item of "Ordenar" in the app menu by the keyboard, as a user would: F10, up from the
// first item to the submenu, right into it; "posicion" counts from its top. Gives the submenu's checked item before.
QString ordenarPorTeclado(PaginaInicialInicializado& inicio, QWidget& desde, int posicion) {
    // F10 on "desde" opens the app menu.
    QTest::keyClick(&desde, Qt::Key_F10);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return QStringLiteral("(no menu)");
    QMenu* ordenar = inicio.findChild<QMenu*>(QStringLiteral("ordenar"));
    // Up from the first item wraps round towards "Ordenar", third from the end; the action count
    // bounds the loop, so it ends even when "Ordenar" is never reached.
    for (qsizetype i = 0; i < menu->actions().size() && menu->activeAction() != ordenar->menuAction(); ++i)
        QTest::keyClick(menu, Qt::Key_Up);
    QTest::keyClick(menu, Qt::Key_Right);
    // Right opens the submenu; the wait makes sure it is the active popup before items are read.
    if (!esperar([&] { return QApplication::activePopupWidget() == ordenar; }))
        return QStringLiteral("(no submenu)");
    QString marcada;
    for (const QAction* accion : ordenar->actions())
        if (accion->isChecked())
            marcada = accion->text();
    // When no item is active yet, one Down highlights the top one, so "posicion" 0 is always the
    // top item.
    if (!ordenar->activeAction())
        QTest::keyClick(ordenar, Qt::Key_Down);
    for (int i = 0; i < posicion; ++i)
        QTest::keyClick(ordenar, Qt::Key_Down);
    QTest::keyClick(ordenar, Qt::Key_Return);
    // The wait's result is not checked here; the caller's checks on the list show whether the
    // choice took effect.
    esperar([] { return QApplication::activePopupWidget() == nullptr; });
    return marcada;
}

// Titles compare without case or accents, so "Árbol" falls between "Alfa banco" and "banco";
// "banco" and "BANCO" tie and keep the list's order, e2 before e5. The group element "Medio" is
// sorted with the entries.
TEST_F(GruposPrueba, OrdenarPorTituloSinMayusculasNiAcentosYLosEmpatesEnElOrdenDeLaLista) {
    abrirCon(elementosSinOrden, ancha);
    const QStringList anadidas = titulosVisibles();
    auto* menu = _inicio->findChild<QMenu*>(QStringLiteral("menuDeLaAplicacion"));
    ASSERT_GE(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().constLast()->text(), QStringLiteral("Preferencias…"));
    EXPECT_EQ(menu->actions().at(menu->actions().size() - 3)->text(), QStringLiteral("Ordenar"));

    lista()->setFocus(Qt::TabFocusReason);
    // Position 0 sorts by title; the returned text is the order checked before, the added order.
    EXPECT_EQ(ordenarPorTeclado(*_inicio, *lista(), 0), QStringLiteral("Añadidas"));
    EXPECT_EQ(titulosVisibles(),
              (QStringList{QStringLiteral("Alfa banco"), QStringLiteral("Árbol"), QStringLiteral("banco"),
                           QStringLiteral("BANCO"), QStringLiteral("Medio"), QStringLiteral("Zeta banco")}));
    // The choice is written to preferencias.json under "ordenDeLaLista".
    EXPECT_EQ(
        leerJson(_dir.datos(QStringLiteral("preferencias.json"))).value(QStringLiteral("ordenDeLaLista")).toString(),
        QStringLiteral("titulo"));

    // A search ranks first; rows of one rank follow the order.
    buscar(QStringLiteral("banco"));
    // Rows of one search rank keep title order: "banco" before "BANCO" as a tie, "Alfa banco"
    // before "Zeta banco".
    EXPECT_EQ(titulosVisibles(), (QStringList{QStringLiteral("banco"), QStringLiteral("BANCO"),
                                              QStringLiteral("Alfa banco"), QStringLiteral("Zeta banco")}));
    // With a group too.
    clicEnGrupo(QStringLiteral("Finanzas"));
    EXPECT_EQ(titulosVisibles(), (QStringList{QStringLiteral("banco"), QStringLiteral("BANCO")}));
    clicEnGrupo(QString());
    _inicio->conElementos()->quitarBusqueda();

    // A new entry takes its place by title.
    auto nueva = std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos());
    nueva->titulo = QStringLiteral("Casa");
    ASSERT_EQ(_estado->guardarEntrada(nueva), std::nullopt);
    // Index 4 follows Alfa banco, Árbol, banco and BANCO.
    EXPECT_EQ(titulosVisibles().indexOf(QStringLiteral("Casa")), 4);

    // Kept for the next start.
    abrirDeNuevo(ancha);
    EXPECT_EQ(titulosVisibles().first(3),
              (QStringList{QStringLiteral("Alfa banco"), QStringLiteral("Árbol"), QStringLiteral("banco")}));
    lista()->setFocus(Qt::TabFocusReason);
    // After the restart the title order is still checked; position 1 goes back to the added order.
    EXPECT_EQ(ordenarPorTeclado(*_inicio, *lista(), 1), QStringLiteral("Título (A-Z)"));
    // The added order is the vault's own, with the new entry last.
    EXPECT_EQ(titulosVisibles(), anadidas + QStringList{QStringLiteral("Casa")});
    // Going back to the added order removes the key from the preferences instead of storing a
    // value for it.
    EXPECT_FALSE(leerJson(_dir.datos(QStringLiteral("preferencias.json"))).contains(QStringLiteral("ordenDeLaLista")));
}

} // namespace
