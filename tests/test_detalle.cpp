// The current entry's read-only view: beside the list on a wide window, in a sheet by Space on a narrow
// one; the password hidden until asked for and gone at a lock, copies on click, the two-factor code in
// place of its line, and the list's clock mark. Time is a fixed clock handed in.
#include "apoyo.h"
#include "apoyo_ventanas.h"
#include "basededatos.h"
#include "estado.h"
#include "pantallas/detalle_de_entrada.h"
#include "pantallas/vista_inicial_bloqueo.h"
#include "pantallas/vista_inicial_con_elementos.h"
#include "pantallas/vista_inicial_con_elementos_modelo.h"
#include "pantallas/vista_inicial_inicializado.h"
#include "servicios/totp.h"
#include "ui/barra_mensajes.h"
#include "ui/hoja_inferior.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The bare secret; the last test writes it alone into e2's notes to give that entry a code.
const QString secreto = QStringLiteral("JBFHX9CSUMMI2IFV");
// The same line that sits in e1's notes; codigoEn computes expected codes from it with the view's
// own TOTP routine.
const QString lineaDeCodigo = QStringLiteral("otpauth://totp/Norvalia:ana?secret=JBFHX9CSUMMI2IFV");
// A whole period starts here: the code has 30 s left.
constexpr qint64 inicioDePeriodo = 1'700'000'010;

// e1 with a code in its notes, a group, e2 without a code.
const QString documento = QStringLiteral(
    R"({"tipo":"entrada","grupoDeEntradas":null,"entrada":{"identificador":"e1","titulo":"Banco",)"
    R"("nombreDeUsuario":"ana","clave":"s3creto!","correoElectronico":"ana@correo.es","url":"http://127.0.0.1:9/b",)"
    R"("notas":"PIN: 1234\notpauth://totp/Norvalia:ana?secret=JBSWY3DPEHPK3PXP\nfin","grupo":""}},)"
    R"({"tipo":"grupoDeEntradas","entrada":null,"grupoDeEntradas":{"identificador":"g1","titulo":"Trabajo"}},)"
    R"({"tipo":"entrada","grupoDeEntradas":null,"entrada":{"identificador":"e2","titulo":"Correo",)"
    R"("nombreDeUsuario":"","clave":"otra","correoElectronico":"","url":"","notas":"","grupo":""}})");

// Returns the code valid at the given Unix second. The optional is dereferenced without a check,
// so it relies on the line parsing.
QString codigoEn(qint64 segundos) {
    return totp::codigoDeNotas(lineaDeCodigo, segundos)->texto;
}

// Fixture: a first state creates the vault and writes documento into its file; a second state then
// opens it. Pages are built later by abrir at a chosen size.
class DetallePrueba : public ::testing::Test {
protected:
    void SetUp() override {
        EstadoGeneral inicial;
        inicial.crearBaseDeDatosPrincipal(QStringLiteral("clave maestra"));
        escribirElementos(inicial.rutaDeBaseDeDatosPrincipal(), documento);
        _estado = std::make_unique<EstadoGeneral>();
        // The fresh state loads the file written above; the first state went out of scope when
        // SetUp began this step.
        _estado->baseDeDatosActual().inicializar(_estado->rutaDeDirectorioDeIconos());
    }

    // The size decides the layout: 1280 wide shows the view beside the list, while 800 hides it.
    void abrir(QSize tamano) {
        _ventana.resize(tamano);
        _inicio = new PaginaInicialInicializado(*_estado, &_ventana);
        _inicio->resize(tamano);
        ASSERT_TRUE(mostrarYActivar(_ventana));
        // The clock returns milliseconds: _segundos * 1000 + 250. A test that sets _segundos =
        // inicioDePeriodo + 12 shows a view that is a quarter second into second 12, with 18 s
        // left.
        pagina()->establecerReloj([this] { return _segundos * 1000 + 250; });
        // Records URLs instead of opening them; returning true reports success to the page.
        pagina()->establecerNavegador([this](const QUrl& url) {
            _abiertas << url;
            return true;
        });
        // The list gets focus so key clicks such as Space and Ctrl+T reach it.
        lista()->setFocus(Qt::TabFocusReason);
    }

    PaginaInicialConElementos* pagina() const { return _inicio->conElementos(); }
    QListView* lista() const { return pagina()->lista(); }
    DetalleDeEntrada* detalle() const { return pagina()->detalle(); }
    // The view in the sheet that Space opened, once shown.
    DetalleDeEntrada* detalleEnHoja() const {
        // Polls until the sheet's view exists and is visible, and returns null if it never does.
        return esperar([this] { return pagina()->detalleEnHoja() && pagina()->detalleEnHoja()->isVisible(); })
                   ? pagina()->detalleEnHoja()
                   : nullptr;
    }

    // The value label of the row "fila" of "vista".
    static QLabel* valor(const DetalleDeEntrada* vista, const char* fila) {
        // Rows are found by object name and their value label by the name "valor"; returns null
        // when the row is missing.
        auto* f = vista->findChild<QWidget*>(QLatin1String(fila));
        return f ? f->findChild<QLabel*>(QStringLiteral("valor")) : nullptr;
    }
    static bool filaVisible(const DetalleDeEntrada* vista, const char* fila) {
        // There is no null check here, so the row must exist.
        return !vista->findChild<QWidget*>(QLatin1String(fila))->isHidden();
    }
    static QString titulo(const DetalleDeEntrada* vista) {
        return vista->findChild<QLabel*>(QStringLiteral("titulo"))->text();
    }
    static bool enMarcador(const DetalleDeEntrada* vista) {
        // The view shows no entry only when the placeholder is visible and the index is -1, as for
        // a group or after a lock.
        return !vista->findChild<QLabel*>(QStringLiteral("marcador"))->isHidden() && vista->indice() == -1;
    }
    // Every text that the labels of "vista" hold, joined.
    static QString textos(const DetalleDeEntrada* vista) {
        // Gathering every label lets an absence check cover the whole view, not one field.
        QString t;
        for (const QLabel* etiqueta : vista->findChildren<QLabel*>())
            t += etiqueta->text() + QLatin1Char('\n');
        return t;
    }

    // Changing the list's current index is what the view follows.
    void ir(int fila) { lista()->setCurrentIndex(lista()->model()->index(fila, 0)); }

    BarraDeMensajes* barra() const { return _ventana.findChild<BarraDeMensajes*>(); }

    DirectorioDeTrabajo _dir;
    std::unique_ptr<EstadoGeneral> _estado;
    QWidget _ventana;
    PaginaInicialInicializado* _inicio = nullptr;
    // Starts at a period's start; tests that need another second set it before abrir.
    qint64 _segundos = inicioDePeriodo;
    QList<QUrl> _abiertas;
};

} // namespace

TEST_F(DetallePrueba, AnchaSigueLaFilaActualYLosCambiosDelDocumento) {
    abrir(QSize(1280, 800));
    ASSERT_TRUE(detalle()->isVisible());
    // In the wide layout the view has a fixed width.
    EXPECT_EQ(detalle()->width(), PaginaInicialConElementos::anchoDelDetalle);
    ASSERT_EQ(detalle()->indice(), 0);
    EXPECT_EQ(titulo(detalle()), QStringLiteral("Banco"));
    EXPECT_EQ(valor(detalle(), "usuario")->text(), QStringLiteral("ana"));

    QTest::keyClick(lista(), Qt::Key_Down);
    // Row 1 is the group g1, so the view falls back to its placeholder.
    EXPECT_TRUE(enMarcador(detalle())) << "a group";
    QTest::keyClick(lista(), Qt::Key_Down);
    EXPECT_EQ(titulo(detalle()), QStringLiteral("Correo"));
    // e2's username is empty, so its row is hidden.
    EXPECT_FALSE(filaVisible(detalle(), "usuario")) << "an empty field takes no room";
    EXPECT_FALSE(filaVisible(detalle(), "codigo"));

    // Saving with e2's identifier replaces that entry, and the view shows the change without any
    // reselection.
    auto cambiada = entradaNueva(*_estado, QStringLiteral("Correo nuevo"));
    cambiada->identificador = QStringLiteral("e2");
    cambiada->nombreDeUsuario = QStringLiteral("luis");
    ASSERT_EQ(_estado->guardarEntrada(cambiada), std::nullopt);
    EXPECT_EQ(titulo(detalle()), QStringLiteral("Correo nuevo"));
    EXPECT_EQ(valor(detalle(), "usuario")->text(), QStringLiteral("luis"));

    // Once e2 is deleted the current row moves, and nothing of the deleted entry may linger in the
    // labels.
    ASSERT_EQ(_estado->eliminarEntrada(QStringLiteral("e2")), std::nullopt);
    EXPECT_NE(titulo(detalle()), QStringLiteral("Correo nuevo"));
    EXPECT_FALSE(textos(detalle()).contains(QStringLiteral("luis")));
}

TEST_F(DetallePrueba, EstrechaNoLoMuestraYEspacioLoAbreEnUnaHojaQueEscapeCierra) {
    abrir(QSize(800, 600));
    EXPECT_FALSE(detalle()->isVisible());
    QTest::keyClick(lista(), Qt::Key_Space);
    DetalleDeEntrada* enHoja = detalleEnHoja();
    ASSERT_NE(enHoja, nullptr);
    EXPECT_NE(HojaInferior::de(enHoja), nullptr);
    EXPECT_EQ(titulo(enHoja), QStringLiteral("Banco"));
    // At the period start the code row shows the current code in grouped form.
    EXPECT_EQ(valor(enHoja, "codigo")->text(), totp::agrupado(codigoEn(inicioDePeriodo)));

    // Its copies say so in the sheet, where they can be seen.
    QTest::mouseClick(valor(enHoja, "usuario"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ana"));
    // The sheet has its own message bar, so the copy notice is shown in the sheet rather than
    // behind it.
    auto* barraDeLaHoja = HojaInferior::de(enHoja)->findChild<BarraDeMensajes*>();
    ASSERT_NE(barraDeLaHoja, nullptr);
    EXPECT_EQ(barraDeLaHoja->texto(), QStringLiteral("¡Copiado al portapapeles!"));

    // Escape goes to whatever holds focus inside the sheet; afterwards no sheet remains and the
    // page drops its pointer.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(sinHojas(_ventana));
    EXPECT_EQ(pagina()->detalleEnHoja(), nullptr);

    // Wide, the view is beside the list already: Space does what it did before.
    _ventana.resize(1280, 800);
    // Both the window and the page are resized, because the page is not managed by a layout.
    _inicio->resize(1280, 800);
    EXPECT_TRUE(detalle()->isVisible());
    lista()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(lista(), Qt::Key_Space);
    // In the wide layout Space opens no sheet.
    EXPECT_EQ(pagina()->detalleEnHoja(), nullptr);
}

TEST_F(DetallePrueba, LaHojaSeCierraCuandoSuEntradaSeElimina) {
    abrir(QSize(800, 600));
    QTest::keyClick(lista(), Qt::Key_Space);
    ASSERT_NE(detalleEnHoja(), nullptr);
    ASSERT_EQ(_estado->eliminarEntrada(QStringLiteral("e1")), std::nullopt);
    // Deleting the entry the sheet shows closes the sheet.
    EXPECT_TRUE(sinHojas(_ventana));
}

TEST_F(DetallePrueba, LaClaveVaOcultaHastaElOjoYOtraEntradaLaOculta) {
    abrir(QSize(1280, 800));
    QLabel* clave = valor(detalle(), "clave");
    // The eye button is found by name; its accessible name tracks the state.
    auto* ojo = detalle()->findChild<QToolButton*>(QStringLiteral("ojo"));
    EXPECT_FALSE(detalle()->claveVisible());
    EXPECT_FALSE(textos(detalle()).contains(QStringLiteral("s3creto!")));
    EXPECT_EQ(ojo->accessibleName(), QStringLiteral("Mostrar contraseña"));

    QTest::mouseClick(ojo, Qt::LeftButton);
    EXPECT_EQ(clave->text(), QStringLiteral("s3creto!"));
    EXPECT_EQ(ojo->accessibleName(), QStringLiteral("Ocultar contraseña"));
    QTest::mouseClick(ojo, Qt::LeftButton);
    EXPECT_FALSE(textos(detalle()).contains(QStringLiteral("s3creto!")));

    // Shown, it stays shown across a save of the same entry, and hides for another.
    QTest::mouseClick(ojo, Qt::LeftButton);
    auto misma = entradaNueva(*_estado, QStringLiteral("Banco"));
    misma->identificador = QStringLiteral("e1");
    misma->clave = QStringLiteral("nueva!");
    ASSERT_EQ(_estado->guardarEntrada(misma), std::nullopt);
    // Saving the same identifier keeps the password shown, now with the new value.
    EXPECT_EQ(clave->text(), QStringLiteral("nueva!"));
    // Row 2 is e2: moving to another entry hides the password again.
    ir(2);
    EXPECT_FALSE(detalle()->claveVisible());
    // "otra" is e2's password, which must not appear while hidden.
    EXPECT_FALSE(textos(detalle()).contains(QStringLiteral("otra")));

    // A narrower window hides the view, and the password with it.
    detalle()->mostrarClave(true);
    // Narrowing hides the view, and the password must not remain in its labels either.
    _ventana.resize(800, 600);
    _inicio->resize(800, 600);
    ASSERT_FALSE(detalle()->isVisible());
    EXPECT_FALSE(textos(detalle()).contains(QStringLiteral("otra")));
}

TEST_F(DetallePrueba, ElBloqueoNoDejaNingunDatoEnLaVista) {
    abrir(QSize(1280, 800));
    detalle()->mostrarClave(true);
    ASSERT_TRUE(textos(detalle()).contains(QStringLiteral("s3creto!")));
    // QPointer shows whether the view was deleted by the lock or still exists.
    QPointer<DetalleDeEntrada> vista = detalle();
    // The labels shared the entry's buffers, which the lock wipes where they are stored.
    std::optional<VigilanciaDeLiberaciones> vigilancia;
    // The watcher is used only where it is available; otherwise the test checks the labels alone.
    if (VigilanciaDeLiberaciones::disponible())
        vigilancia.emplace(QList<QByteArray>{"s3creto!", "PIN: 1234", "ana@correo.es"});
    // The lock is triggered through the page's lock view.
    ASSERT_TRUE(_inicio->bloqueo()->bloquear());
    ASSERT_FALSE(vista.isNull()) << "the screen goes later; until then it holds nothing";
    EXPECT_TRUE(enMarcador(vista));
    const QString quedan = textos(vista);
    for (const QString& dato : {QStringLiteral("s3creto!"), QStringLiteral("Banco"), QStringLiteral("ana"),
                                QStringLiteral("PIN"), totp::agrupado(codigoEn(inicioDePeriodo))})
        EXPECT_FALSE(quedan.contains(dato)) << dato.toStdString();
    // Delivering deferred deletions lets the screens queued for deletion go before the watcher's
    // count is taken.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (vigilancia) {
        // terminar must report 0 for the watched values.
        EXPECT_EQ(vigilancia->terminar(), 0);
    }
}

namespace {

// The row's object name and the exact text a click must put on the clipboard.
struct Copia {
    const char* fila;
    const char* esperado;
};

// Lets gtest print the row name for a failing parameter.
void PrintTo(const Copia& c, std::ostream* salida) {
    *salida << c.fila;
}

class CopiaDelDetalle : public DetallePrueba, public ::testing::WithParamInterface<Copia> {};

} // namespace

TEST_P(CopiaDelDetalle, UnClicCopiaElValorComoElMenu) {
    abrir(QSize(1280, 800));
    // Clearing the clipboard first stops a value left by an earlier test from passing the check.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(valor(detalle(), GetParam().fila), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(GetParam().esperado));
    // Every copy, the username included, carries this hint with the value "secret".
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")),
              QByteArray("secret"));
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(), QStringLiteral("¡Copiado al portapapeles!"));
}

// Notes are copied whole, otpauth line included, even though the view hides that line.
INSTANTIATE_TEST_SUITE_P(Filas, CopiaDelDetalle,
                         ::testing::Values(Copia{"usuario", "ana"}, Copia{"clave", "s3creto!"},
                                           Copia{"correo", "ana@correo.es"},
                                           Copia{"notas", "PIN: 1234\notpauth://totp/Norvalia:ana?secret="
                                                          "JBFHX9CSUMMI2IFV\nfin"}),
                         [](const auto& info) { return std::string(info.param.fila); });

TEST_F(DetallePrueba, UnValorSeAlcanzaConTabYEnterLoCopia) {
    abrir(QSize(1280, 800));
    QLabel* usuario = valor(detalle(), "usuario");
    // Value labels take focus by Tab only, not by click, and Return copies the focused one.
    EXPECT_EQ(usuario->focusPolicy(), Qt::TabFocus);
    usuario->setFocus(Qt::TabFocusReason);
    QTest::keyClick(usuario, Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ana"));
}

TEST_F(DetallePrueba, LaUrlSeAbreConUnClicYSeCopiaConSuBoton) {
    abrir(QSize(1280, 800));
    QTest::mouseClick(valor(detalle(), "url"), Qt::LeftButton);
    // A click opens the URL through the recording navigator, so nothing is fetched.
    EXPECT_EQ(_abiertas, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/b"))});
    QTest::mouseClick(detalle()->findChild<QToolButton*>(QStringLiteral("copiarUrl")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:9/b"));
}

TEST_F(DetallePrueba, ElCodigoSeMuestraEnLugarDeSuLineaYCuentaLosSegundos) {
    // 12 s into the period leaves 30 - 12 = 18 s.
    _segundos = inicioDePeriodo + 12;
    abrir(QSize(1280, 800));
    // The otpauth line is removed from the shown notes, leaving "PIN: 1234\nfin".
    EXPECT_EQ(valor(detalle(), "notas")->text(), QStringLiteral("PIN: 1234\nfin"));
    EXPECT_EQ(valor(detalle(), "codigo")->text(), totp::agrupado(codigoEn(_segundos)));
    auto* restantes = detalle()->findChild<QLabel*>(QStringLiteral("restantes"));
    EXPECT_EQ(restantes->text(), QStringLiteral("cambia en 18 s"));

    // 31 s is one second into the next period, so 29 s are left. actualizarCodigo is called
    // directly, with no timer involved.
    _segundos = inicioDePeriodo + 31;
    detalle()->actualizarCodigo();
    EXPECT_EQ(valor(detalle(), "codigo")->text(), totp::agrupado(codigoEn(_segundos)));
    EXPECT_EQ(restantes->text(), QStringLiteral("cambia en 29 s"));

    QTest::mouseClick(valor(detalle(), "codigo"), Qt::LeftButton);
    // The clipboard gets the plain code, not the grouped text the label shows.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), codigoEn(_segundos));
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(), QStringLiteral("Código copiado; cambia en 29 s"));
}

namespace {

// The second within the period, whether the next code is expected, and the bar's exact text.
struct Casi {
    int segundosDelPeriodo;
    bool siguiente;
    const char* barra;
};

void PrintTo(const Casi& c, std::ostream* salida) {
    *salida << c.segundosDelPeriodo;
}

class CodigoAPuntoDeCambiar : public DetallePrueba, public ::testing::WithParamInterface<Casi> {};

} // namespace

TEST_P(CodigoAPuntoDeCambiar, CtrlTCopiaElSiguienteYLoDice) {
    _segundos = inicioDePeriodo + GetParam().segundosDelPeriodo;
    abrir(QSize(800, 600));
    // In the narrow layout the view is hidden, yet Ctrl+T on the list still copies the code.
    QTest::keyClick(lista(), Qt::Key_T, Qt::ControlModifier);
    // The next code is the one valid from inicioDePeriodo + 30.
    const qint64 valido = GetParam().siguiente ? inicioDePeriodo + 30 : _segundos;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), codigoEn(valido));
    ASSERT_NE(barra(), nullptr);
    EXPECT_EQ(barra()->texto(), QString::fromUtf8(GetParam().barra));
}

// At 25 s, 5 s are left and the current code is copied. At 26 s only 4 s are left, so the next
// code is copied with 4 + 30 = 34 s. At 29 s it is 1 + 30 = 31 s.
INSTANTIATE_TEST_SUITE_P(Tabla, CodigoAPuntoDeCambiar,
                         ::testing::Values(Casi{25, false, "Código copiado; cambia en 5 s"},
                                           Casi{26, true, "Código siguiente copiado; cambia en 34 s"},
                                           Casi{29, true, "Código siguiente copiado; cambia en 31 s"}),
                         [](const auto& info) { return std::to_string(info.param.segundosDelPeriodo); });

TEST_F(DetallePrueba, LaListaMarcaLasEntradasConCodigo) {
    abrir(QSize(800, 600));
    const QAbstractItemModel* modelo = lista()->model();
    // Only e1 has a code; row 1 is the group and row 2 is e2.
    EXPECT_TRUE(modelo->index(0, 0).data(ModeloDeElementos::rolDeCodigo).toBool());
    EXPECT_FALSE(modelo->index(1, 0).data(ModeloDeElementos::rolDeCodigo).toBool());
    EXPECT_FALSE(modelo->index(2, 0).data(ModeloDeElementos::rolDeCodigo).toBool());

    auto conCodigo = entradaNueva(*_estado, QStringLiteral("Correo"));
    conCodigo->identificador = QStringLiteral("e2");
    // A "TOTP: " prefix before the bare secret also counts as a code, and the mark follows the
    // save.
    conCodigo->notas = QStringLiteral("TOTP: ") + secreto;
    ASSERT_EQ(_estado->guardarEntrada(conCodigo), std::nullopt);
    EXPECT_TRUE(modelo->index(2, 0).data(ModeloDeElementos::rolDeCodigo).toBool());
}
