// The entry form, opened in a bottom sheet over a window and driven as a user would.
#include "hojas/entrada_formulario.h"

#include "apoyo.h"
#include "base/fallo.h"
#include "base/json.h"
#include "basededatos.h"
#include "entrada.h"
#include "estado.h"
#include "hojas/entrada_formulario_generador.h"
#include "servicios/cifrado.h"
#include "servicios/totp.h"
#include "ui/barra_mensajes.h"
#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/tema.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <ostream>

namespace {

// Each expected text is compared whole against what the form shows. A change of wording in the
// form therefore has to be repeated here, or every test that checks that message fails.
const QString mensajeDeTitulo = QStringLiteral("Se requiere un título para esta entrada");
const QString mensajeDeClaves = QStringLiteral("Las contraseñas no coinciden");
const QString mensajeDeCorreo = QStringLiteral("Dirección de correo electrónico no válida.");
// Shown when a save fails in the file system. FalloAlGuardar and
// TrasUnFalloGuardarVuelveAFuncionarCuandoLaBarraEstaALaVista expect it in the sheet's message
// bar. The bracketed part is compared as plain text.
const QString mensajeDeFallo = QStringLiteral("[5732045872] Ocurrió un error");
// The warning shown the first time Escape, a click above the sheet or a drag down meets unsaved
// changes. The sheet stays open, and only a second such action closes it.
const QString mensajeDeDescarte = QStringLiteral("Hay cambios sin guardar. Pulse Esc de nuevo para descartarlos.");

// The eight fields, in the order Tab visits them.
constexpr const char* campos[] = {"titulo", "nombreDeUsuario", "clave", "confirmacion", "correoElectronico",
                                  "url",    "grupo",           "notas"};

// Used by escribir to choose between real key presses and setting the text. An empty string counts
// as ASCII, because all_of over an empty range is true, so typing "" sends no keys and changes
// nothing.
bool esAscii(const QString& texto) {
    return std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.unicode() < 0x80; });
}

using Llamada = SistemaDeArchivosConFallos::Llamada;
using Json = boost::json::value;

// Makes every file write of "disco" fail while it lives.
class FalloDeEscritura {
public:
    // The failure is planted on the temporary-file call, with the message "disco lleno". From then
    // on, the save the test triggers fails in the file system and not in a check of the form.
    explicit FalloDeEscritura(SistemaDeArchivosConFallos& disco) : _disco(disco) {
        _disco.interrumpir(Llamada::crearTemporal, QStringLiteral("disco lleno"));
    }
    // Lifts the planted failure when the scope ends. FalloAlGuardar relies on this to press Save a
    // second time, after the closing brace, and see it succeed.
    ~FalloDeEscritura() { _disco.reparar(); }
    // Not copyable: a copy would call reparar a second time when it died, possibly lifting a
    // failure that a later object had planted.
    FalloDeEscritura(const FalloDeEscritura&) = delete;
    FalloDeEscritura& operator=(const FalloDeEscritura&) = delete;

private:
    SistemaDeArchivosConFallos& _disco;
};

// Counts the file writes of "disco" while it lives.
class ContadorDeEscrituras {
public:
    // Takes the write count at construction. Writes made before this point, such as the ones
    // entradaGuardada makes, are left out of escrituras().
    explicit ContadorDeEscrituras(const SistemaDeArchivosConFallos& disco)
        : _disco(disco), _antes(disco.llamadas(Llamada::escribir)) {}
    ContadorDeEscrituras(const ContadorDeEscrituras&) = delete;
    ContadorDeEscrituras& operator=(const ContadorDeEscrituras&) = delete;

    // The difference between the current count and the one taken at construction. For example, 3
    // writes before and 4 now gives 1, as the edit test expects for a single save.
    int escrituras() const { return _disco.llamadas(Llamada::escribir) - _antes; }

private:
    // Held by reference, so the counter must not outlive the file system it watches. In the tests,
    // both live within one test body.
    const SistemaDeArchivosConFallos& _disco;
    int _antes;
};

// Puts a folder where the database file is while it lives, so that every save fails in the file system
// itself; then puts the file back.
class ArchivoInalcanzable {
public:
    // The original bytes are read before the file is removed; the other order would lose them.
    // mkpath creates both a folder at the file's path and a child folder "ocupado" inside it, so
    // the path names a folder that is not empty.
    explicit ArchivoInalcanzable(const QString& ruta) : _ruta(ruta), _contenido(leerArchivo(ruta)) {
        EXPECT_TRUE(QFile::remove(_ruta));
        EXPECT_TRUE(QDir().mkpath(_ruta + QStringLiteral("/ocupado")));
    }
    // Removes the whole folder tree, then writes back the bytes saved by the constructor. A save
    // attempted after this scope finds the database file exactly as it was before.
    ~ArchivoInalcanzable() {
        EXPECT_TRUE(QDir(_ruta).removeRecursively());
        escribirArchivo(_ruta, _contenido);
    }
    ArchivoInalcanzable(const ArchivoInalcanzable&) = delete;
    ArchivoInalcanzable& operator=(const ArchivoInalcanzable&) = delete;

private:
    // The database file's path, kept so the destructor can remove the folder there and rewrite the
    // file.
    QString _ruta;
    // The encrypted file as it was before the folder replaced it.
    QByteArray _contenido;
};

// A database created in a fresh working directory, and a shown, active window to open the form over.
class FormularioPrueba : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any test builds a widget. Every form in these tests is
    // laid out under the same theme, and the pixel distances checked later depend on that.
    static void SetUpTestSuite() { tema::aplicar(*qApp); }

    // _dir and _disco are members, so they already exist here. The state is built on the
    // fault-injecting file system, and tests can plant failures on it at any later point.
    void SetUp() override {
        _estado = std::make_unique<EstadoGeneral>(_disco);
        // The main database is created and encrypted with this master key. documentoEnDisco later
        // decrypts the file with claveMaestra().
        _estado->crearBaseDeDatosPrincipal(QStringLiteral("clave maestra"));
        // Like the home screen, the window has a control that holds the focus before the sheet opens.
        _ventana = std::make_unique<QWidget>();
        // The window owns the button as its Qt parent, so the raw pointer is never deleted by
        // hand.
        _detras = new QPushButton(QStringLiteral("Agregar"), _ventana.get());
        // The default size for most tests. DeArribaAAbajoConLosBotonesAlFinalALaDerecha and
        // BotonesYBarra resize before opening the form.
        _ventana->resize(900, 800);
        _ventana->show();
        _ventana->activateWindow();
        // An ASSERT in SetUp stops the test, so no test body runs against a window that never
        // became active. Keyboard shortcuts and focus checks need an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(_ventana.get()));
        // Focus goes to the button only once the window is active.
        // NuevaEntradaEmpiezaVaciaConElFocoEnElTitulo then shows that opening the form moves focus
        // away from it.
        _detras->setFocus();
    }

    // Opens the form in a sheet and waits until the sheet has slid in.
    EntradaFormulario* abrir(std::shared_ptr<Entrada> entrada = nullptr) {
        // The form is created without a parent and handed to HojaInferior::abrir together with the
        // window. A null entry means a new entry. _formulario becomes null once the sheet destroys
        // the form on closing.
        _formulario = new EntradaFormulario(*_estado, std::move(entrada));
        _hoja = HojaInferior::abrir(_ventana.get(), _formulario);
        // Waits for the sheet's "progreso" property to reach exactly 1.0, which means it has
        // finished sliding in. This is an EXPECT, so a timeout is reported and the form is still
        // returned.
        EXPECT_TRUE(esperar([&] { return _hoja->property("progreso").toReal() == 1.0; }));
        return _formulario;
    }

    // An entry stored before the form opens.
    std::shared_ptr<Entrada> entradaGuardada(const QString& titulo) {
        // The entry is given the state's icon directory.
        // NuevaEntradaEmpiezaVaciaConElFocoEnElTitulo expects a form-made entry to carry the same
        // path.
        auto entrada = std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos());
        entrada->grupo = QStringLiteral("Personal");
        entrada->titulo = titulo;
        // Each field is derived from the title. For example, "Banco" gives the user name "Banco
        // usuario" and the password "Banco clave", which has 11 characters, so the masked field at
        // 1079 shows 11 bullets.
        entrada->nombreDeUsuario = titulo + QStringLiteral(" usuario");
        entrada->clave = titulo + QStringLiteral(" clave");
        entrada->correoElectronico = QStringLiteral("ana@ejemplo.es");
        entrada->url = QStringLiteral("http://127.0.0.1:9/ejemplo");
        entrada->notas = QStringLiteral("primera línea\nsegunda línea");
        // guardarEntrada returns an error only when it fails. An empty optional means the entry is
        // now in the database and the encrypted file.
        EXPECT_FALSE(_estado->guardarEntrada(entrada).has_value());
        return entrada;
    }

    // Looks up the field recursively by its object name. A missing name is reported as a non-fatal
    // failure that names it, and findChild's result is still returned.
    CampoDeTexto* campo(const char* nombre) const {
        auto* c = _formulario->findChild<CampoDeTexto*>(QString::fromLatin1(nombre));
        EXPECT_NE(c, nullptr) << nombre;
        return c;
    }

    // The same lookup, for the filled buttons "cancelar" and "guardar".
    BotonRelleno* boton(const char* nombre) const {
        auto* b = _formulario->findChild<BotonRelleno*>(QString::fromLatin1(nombre));
        EXPECT_NE(b, nullptr) << nombre;
        return b;
    }

    // Types ASCII text key by key; QTest cannot type other text, so that is set.
    void escribir(const char* nombre, const QString& texto) {
        // For ASCII text, keyClicks inserts at the editor's cursor, which is why the Escape cases
        // press End first. Other text is appended to the whole text with establecerTexto, which
        // sends no key events. For example, "ana" typed after "Banco usuario" gives "Banco
        // usuarioana".
        CampoDeTexto* c = campo(nombre);
        if (esAscii(texto))
            QTest::keyClicks(c->editor(), texto);
        else
            c->establecerTexto(c->texto() + texto);
    }

    // Sends the click straight to the button widget, even if something covers it. clicEnVentana is
    // the helper that goes through whatever lies on top.
    void pulsar(const char* nombre) { QTest::mouseClick(boton(nombre), Qt::LeftButton); }

    // A click through the window, where a user would click: it reaches whatever lies on top at that point.
    void clicEnVentana(const QWidget* w) {
        // The widget's centre is mapped into window coordinates and the click is sent to the
        // QWindow, so Qt delivers it to the topmost widget at that point. This can be the message
        // bar or nothing at all, when the sheet is sliding away.
        QTest::mouseClick(_ventana->windowHandle(), Qt::LeftButton, {}, w->mapTo(_ventana.get(), w->rect().center()));
    }

    // A key sent to the QWindow goes to the focus widget and through the window's shortcuts, as a
    // real key press would. Escape and Return reach the sheet's handling this way.
    void teclaEnVentana(Qt::Key tecla) { QTest::keyClick(_ventana->windowHandle(), tecla); }

    // The offscreen platform leaves no window active after a popup has closed, and shortcuts need one.
    bool reactivar() {
        // activateWindow can finish later on some platforms, so the caller gets whether the window
        // really became active before it uses Ctrl+G.
        _ventana->activateWindow();
        return QTest::qWaitForWindowActive(_ventana.get());
    }

    // Null when the sheet's message area holds no bar. Callers keep the result in a QPointer,
    // because the bar deletes itself when it leaves.
    BarraDeMensajes* barra() const {
        return _hoja->areaDeMensajes()->findChild<BarraDeMensajes*>(QStringLiteral("barraDeMensajes"));
    }

    // Waits until the bar exists and its "visibilidad" property is exactly 1.0. The QPointer turns
    // a bar deleted during the wait into a false result rather than a dangling pointer.
    static bool enSuSitio(const QPointer<BarraDeMensajes>& barra) {
        return esperar([&] { return barra && barra->property("visibilidad").toReal() == 1.0; });
    }

    // How many saves began, as the developer log tells; -1 in builds that write no log.
    static int guardadosEmpezados(const CapturaDeRegistro& registro) {
        // Builds without the developer log return -1. Callers compare with EXPECT_LE(..., 1), so
        // -1 passes and the count is checked only where it exists.
        if (!registro::activo)
            return -1;
        const QStringList lineas = registro.lineas();
        // Counts the log lines that start with the prefix written when a save begins. Two saves of
        // the same entry would give 2.
        return static_cast<int>(std::count_if(lineas.cbegin(), lineas.cend(), [](const QString& linea) {
            return linea.startsWith(QStringLiteral("Guardando entrada... "));
        }));
    }

    // The text of the message bar in the sheet's message area, or "" when there is none.
    QString alerta() const {
        // The same lookup as barra(), reduced to the bar's text. An empty result therefore means
        // there is no bar at all, or a bar without text.
        const auto* barra = _hoja->areaDeMensajes()->findChild<BarraDeMensajes*>(QStringLiteral("barraDeMensajes"));
        return barra ? barra->texto() : QString();
    }

    // The sheet is still open once its message bar has fully slid in: a closing sheet, and the bar with it,
    // would be gone by then.
    bool sigueAbierta() const {
        // Kept as a QPointer, so that a bar deleted while esperar runs reads as null. Without a
        // bar the method returns false, so it is called only after an action that shows one.
        QPointer<BarraDeMensajes> barra =
            _hoja->areaDeMensajes()->findChild<BarraDeMensajes*>(QStringLiteral("barraDeMensajes"));
        // Waits for the bar to be fully in. By then a sheet that was closing would have been
        // destroyed, and the bar with it.
        const bool entera = esperar([&] { return barra && barra->property("visibilidad").toReal() == 1.0; });
        // _hoja is checked after the wait, because the sheet may have been deleted while waiting.
        // A fully open sheet has "progreso" at 1.0.
        return entera && _hoja && _hoja->property("progreso").toReal() == 1.0;
    }

    bool esperarCierre() const {
        // Closing is taken as the sheet object being deleted, not just hidden. _hoja is a
        // QPointer, so it turns null on deletion.
        return esperar([&] { return _hoja.isNull(); });
    }

    // Read raw and still encrypted. Comparing with a copy taken earlier shows whether the file was
    // left untouched byte for byte.
    QByteArray archivoCifrado() const { return leerArchivo(_estado->rutaDeBaseDeDatosPrincipal()); }

    Json documentoEnDisco() const {
        // The file is decrypted with the master key, parsed as UTF-8 JSON and copied into a
        // boost::json value. That value can be compared directly with Entrada::toJson and the
        // database's toJson.
        const json::Documento documento(cifrado::descifrar(claveMaestra(), archivoCifrado()).toUtf8());
        // The default storage pointer makes the copy own its memory, so it outlives the local
        // document.
        return Json(documento.raiz(), boost::json::storage_ptr());
    }

    boost::json::object entradaEnDisco(std::size_t indice) const {
        // Goes down the path elementos[indice].entrada. Each at() throws on a missing key or an
        // index past the end, so the test fails there rather than reading garbage.
        return documentoEnDisco()
            .as_object()
            .at("elementos")
            .as_array()
            .at(indice)
            .as_object()
            .at("entrada")
            .as_object();
    }

    // The in-memory list of the current database. It is compared with the file to see that both
    // agree.
    const std::vector<std::unique_ptr<Elemento>>& elementos() const { return _estado->baseDeDatosActual().elementos(); }

    // Members are built in declaration order and destroyed in reverse. The working directory is
    // set up first and removed last, and _ventana, with the sheet and form inside it, dies before
    // _estado, which the form holds by reference.
    DirectorioDeTrabajo _dir;
    // Shared with EstadoGeneral, so failures a test plants here, such as the ENOENT reads in
    // SinListaDePalabrasLoDiceYSoloHayCaracteres, affect the state's own file access.
    std::shared_ptr<SistemaDeArchivosConFallos> _disco = std::make_shared<SistemaDeArchivosConFallos>();
    std::unique_ptr<EstadoGeneral> _estado;
    std::unique_ptr<QWidget> _ventana;
    QPushButton* _detras = nullptr;
    // QPointer members turn null when Qt deletes the sheet or the form. esperarCierre and the
    // check at 576 rely on this.
    QPointer<HojaInferior> _hoja;
    QPointer<EntradaFormulario> _formulario;
};

// ---- What the form shows ----

TEST_F(FormularioPrueba, NuevaEntradaEmpiezaVaciaConElFocoEnElTitulo) {
    // Opened with no entry, so the form makes a new one of its own.
    EntradaFormulario* formulario = abrir();
    EXPECT_EQ(formulario->findChild<QLabel*>(QStringLiteral("encabezado"))->text(),
              QStringLiteral("Agregando nueva entrada"));
    for (const char* nombre : campos) {
        EXPECT_EQ(campo(nombre)->texto(), QString()) << nombre;
        EXPECT_EQ(campo(nombre)->mensaje(), QString()) << nombre;
    }
    // Opening the form moved the focus from the window's button into the title editor.
    EXPECT_EQ(QApplication::focusWidget(), campo("titulo")->editor());

    const Entrada& entrada = *formulario->entrada();
    // A new entry gets its identifier from the start, six characters long, before it has ever been
    // saved.
    EXPECT_EQ(entrada.identificador.size(), 6);
    EXPECT_EQ(entrada.rutaDeDirectorioDeIconos(), _estado->rutaDeDirectorioDeIconos());
    // The form keeps its new entry outside the database, so cancelling leaves nothing to remove.
    EXPECT_TRUE(elementos().empty()) << "a new entry joins the database only when saved";
}

// One field's expected label, whether it masks its text, and the input-method hints it must carry.
struct CasoDeCampo {
    const char* nombre;
    QString etiqueta;
    bool enmascarado;
    // Checked as a mask: only these bits must be set, and other hints are allowed. With
    // Qt::ImhNone, which is 0, the check passes for any editor, because 0 & x is 0.
    Qt::InputMethodHints pistas;
};

// Lets gtest print a case as its field name instead of dumping its bytes.
void PrintTo(const CasoDeCampo& c, std::ostream* salida) {
    *salida << c.nombre;
}

class CamposDelFormulario : public FormularioPrueba, public ::testing::WithParamInterface<CasoDeCampo> {};

TEST_P(CamposDelFormulario, EtiquetaMascaraYTipoDeEntrada) {
    abrir();
    const CasoDeCampo& caso = GetParam();
    CampoDeTexto* c = campo(caso.nombre);
    // Each field has a child label named "etiqueta", and its text is compared literally.
    EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("etiqueta"))->text(), caso.etiqueta);
    EXPECT_EQ(c->editor()->inputMethodHints() & caso.pistas, caso.pistas);
    // The seven single-line fields must be QLineEdits, and their mask is read from the echo mode.
    // Only the notes may use another editor; any other field without a QLineEdit fails.
    if (auto* linea = qobject_cast<QLineEdit*>(c->editor()))
        EXPECT_EQ(linea->echoMode() == QLineEdit::Password, caso.enmascarado);
    else
        EXPECT_STREQ(caso.nombre, "notas") << "only the notes take several lines";
}

// The name generator gives each case its field's name, for example
// CamposDelFormulario.EtiquetaMascaraYTipoDeEntrada/clave.
INSTANTIATE_TEST_SUITE_P(
    Campos, CamposDelFormulario,
    ::testing::Values(CasoDeCampo{"titulo", QStringLiteral("Título"), false, Qt::ImhNone},
                      CasoDeCampo{"nombreDeUsuario", QStringLiteral("Nombre de usuario"), false, Qt::ImhNone},
                      CasoDeCampo{"clave", QStringLiteral("Contraseña"), true, Qt::ImhNone},
                      CasoDeCampo{"confirmacion", QStringLiteral("Confirmación de contraseña"), true, Qt::ImhNone},
                      CasoDeCampo{"correoElectronico", QStringLiteral("Dirección de correo electrónico"), false,
                                  Qt::ImhEmailCharactersOnly},
                      CasoDeCampo{"url", QStringLiteral("Dirección URL"), false, Qt::ImhUrlCharactersOnly},
                      CasoDeCampo{"grupo", QStringLiteral("Grupo"), false, Qt::ImhNone},
                      CasoDeCampo{"notas", QStringLiteral("Notas"), false, Qt::ImhNone}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Checks vertical order, the divider's indent, the gap between the buttons and their right edge,
// using widget positions mapped into the form.
TEST_F(FormularioPrueba, DeArribaAAbajoConLosBotonesAlFinalALaDerecha) {
    // Tall enough for the whole form: a scrolling form gives its scroll bar room beside the fields.
    _ventana->resize(900, 1000);
    // The resize can take effect later on some platforms, so the form is opened only once the
    // height really is 1000.
    ASSERT_TRUE(esperar([&] { return _ventana->height() == 1000; }));
    EntradaFormulario* formulario = abrir();
    // The top-left corner of a named child, in the form's coordinates.
    const auto arriba = [&](const char* nombre) {
        return formulario->findChild<QWidget*>(QString::fromLatin1(nombre))->mapTo(formulario, QPoint(0, 0));
    };
    std::vector<const char*> orden{"encabezado", "titulo", "divisor"};
    // campos + 1 skips the title, which is already listed. The full order has 11 names: header,
    // title, divider, the other seven fields, then Save.
    orden.insert(orden.end(), std::begin(campos) + 1, std::end(campos));
    orden.push_back("guardar");
    // Each neighbour pair must strictly increase in y, so two widgets on the same row fail.
    for (std::size_t i = 1; i < orden.size(); ++i)
        EXPECT_LT(arriba(orden[i - 1]).y(), arriba(orden[i]).y()) << orden[i - 1] << " above " << orden[i];
    // The divider starts 40 pixels right of the title field's left edge.
    EXPECT_EQ(arriba("divisor").x() - arriba("titulo").x(), 40);

    const QRect cancelar = boton("cancelar")->geometry();
    const QRect guardar = boton("guardar")->geometry();
    EXPECT_EQ(cancelar.y(), guardar.y());
    // QRect::right() is left + width - 1, so the extra 1 turns it into a pixel gap. For example,
    // Cancel at x 100 and 80 wide ends at 179, and Save at 200 gives 200 - 179 - 1 = 20.
    EXPECT_EQ(guardar.left() - cancelar.right() - 1, 20);
    // Save's right edge equals the title field's right edge, both in form coordinates.
    EXPECT_EQ(arriba("guardar").x() + guardar.width(), arriba("titulo").x() + campo("titulo")->width())
        << "the buttons end where the fields do";
    EXPECT_EQ(boton("cancelar")->variante(), BotonRelleno::Variante::claro);
    EXPECT_EQ(boton("guardar")->variante(), BotonRelleno::Variante::relleno);
}

// ---- Checks ----

struct CasoDeTitulo {
    // Names the generated test case.
    const char* nombre;
    // The text set into the title field before Save is pressed.
    QString titulo;
    // Whether the title passes the check and the entry is saved.
    bool valido;
};

// Prints the case's name in gtest messages.
void PrintTo(const CasoDeTitulo& c, std::ostream* salida) {
    *salida << c.nombre;
}

class ComprobacionDelTitulo : public FormularioPrueba, public ::testing::WithParamInterface<CasoDeTitulo> {};

TEST_P(ComprobacionDelTitulo, SoloLosBlancosNoBastanYSeGuardaTalCual) {
    EntradaFormulario* formulario = abrir();
    const std::shared_ptr<Entrada> entrada = formulario->entrada();
    // Set directly rather than typed, because some cases hold characters that keyClicks cannot
    // type.
    campo("titulo")->establecerTexto(GetParam().titulo);
    // validarTitulo returns a message when the title fails, so having a value must match the case
    // being invalid.
    EXPECT_EQ(formulario->validarTitulo().has_value(), !GetParam().valido);

    pulsar("guardar");
    if (GetParam().valido) {
        ASSERT_TRUE(esperarCierre());
        ASSERT_EQ(elementos().size(), 1u);
        // The stored title keeps its surrounding blanks. "  Banco  " is saved as is, not trimmed.
        EXPECT_EQ(elementos()[0]->entrada->titulo, GetParam().titulo) << "the title is stored with its blanks";
    } else {
        EXPECT_EQ(alerta(), mensajeDeTitulo);
        EXPECT_EQ(campo("titulo")->mensaje(), mensajeDeTitulo);
        EXPECT_TRUE(elementos().empty());
        // After a failed check, the entry object itself still has its empty title, so the form
        // copies field values into the entry only after all checks pass.
        EXPECT_EQ(entrada->titulo, QString()) << "nothing is written before every check passes";
    }
}

// A title made only of blanks fails, including tabs, line breaks, the no-break space and the
// ideographic space. Any other character, even with blanks around it, passes.
INSTANTIATE_TEST_SUITE_P(Titulos, ComprobacionDelTitulo,
                         ::testing::Values(CasoDeTitulo{"vacio", QString(), false},
                                           CasoDeTitulo{"blancos", QStringLiteral("   "), false},
                                           CasoDeTitulo{"tabuladoresYSaltos", QStringLiteral(" \t\n "), false},
                                           CasoDeTitulo{"espacioDuro", QStringLiteral("\u00A0\u3000"), false},
                                           CasoDeTitulo{"blancosAlrededor", QStringLiteral("  Banco  "), true},
                                           CasoDeTitulo{"unaLetra", QStringLiteral("x"), true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Checks the title message live as the user edits, without pressing Save.
TEST_F(FormularioPrueba, BorrarElTituloMuestraElMensajeAlInstanteYUnaLetraLoQuita) {
    abrir();
    CampoDeTexto* titulo = campo("titulo");
    escribir("titulo", QStringLiteral("Ab"));
    // "Ab" becomes "A", which is still a title, so no message appears.
    QTest::keyClick(titulo->editor(), Qt::Key_Backspace);
    EXPECT_EQ(titulo->mensaje(), QString());
    // Erasing the last letter leaves the title empty, and the message appears at once.
    QTest::keyClick(titulo->editor(), Qt::Key_Backspace);
    EXPECT_EQ(titulo->mensaje(), mensajeDeTitulo);
    // A single space still counts as no title.
    escribir("titulo", QStringLiteral(" "));
    EXPECT_EQ(titulo->mensaje(), mensajeDeTitulo);
    // " x" has a letter, so the message goes.
    escribir("titulo", QStringLiteral("x"));
    EXPECT_EQ(titulo->mensaje(), QString());
    EXPECT_EQ(alerta(), QString()) << "live checks show no message bar";
}

struct CasoDeCorreo {
    // Names the generated test case.
    const char* nombre;
    // The address typed into the email field.
    QString correo;
    // Whether the address passes the check and the entry is saved.
    bool valido;
};

// Prints the case's name in gtest messages.
void PrintTo(const CasoDeCorreo& c, std::ostream* salida) {
    *salida << c.nombre;
}

class ComprobacionDelCorreo : public FormularioPrueba, public ::testing::WithParamInterface<CasoDeCorreo> {};

TEST_P(ComprobacionDelCorreo, ArrobaPuntoYSeisUnidades) {
    EntradaFormulario* formulario = abrir();
    escribir("titulo", QStringLiteral("Banco"));
    escribir("correoElectronico", GetParam().correo);
    const QString esperado = GetParam().valido ? QString() : mensajeDeCorreo;
    // value_or turns "no message" into an empty string, so one comparison covers both valid and
    // invalid cases.
    EXPECT_EQ(formulario->validarCorreoElectronico().value_or(QString()), esperado);
    // The message under the field is already set from typing, before any save.
    EXPECT_EQ(campo("correoElectronico")->mensaje(), esperado) << "checked as it is typed";

    pulsar("guardar");
    if (GetParam().valido) {
        ASSERT_TRUE(esperarCierre());
        ASSERT_EQ(elementos().size(), 1u);
        EXPECT_EQ(elementos()[0]->entrada->correoElectronico, GetParam().correo);
    } else {
        EXPECT_EQ(alerta(), mensajeDeCorreo);
        EXPECT_TRUE(elementos().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Correos, ComprobacionDelCorreo,
                         ::testing::Values(CasoDeCorreo{"vacio", QString(), true},
                                           CasoDeCorreo{"cincoConArrobaYPunto", QStringLiteral("a@b.c"), false},
                                           CasoDeCorreo{"seisConArrobaYPunto", QStringLiteral("a@b.co"), true},
                                           CasoDeCorreo{"puntoSinArrobaCorto", QStringLiteral("a.b"), false},
                                           CasoDeCorreo{"puntoSinArrobaLargo",
                                                        QStringLiteral("nombre.apellido.ejemplo.es"), false},
                                           CasoDeCorreo{"arrobaSinPunto", QStringLiteral("nombre@ejemplo"), false},
                                           CasoDeCorreo{"ordenIndiferente", QStringLiteral(".@abcd"), true},
                                           CasoDeCorreo{"variasArrobas", QStringLiteral("@@..@@"), true},
                                           CasoDeCorreo{"seisUnidadesConUnPar", QStringLiteral("\U0001F427@b.c"), true},
                                           CasoDeCorreo{"cincoUnidadesConAcento", QStringLiteral("é@b.c"), false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

struct CasoDeClaves {
    // Names the generated test case.
    const char* nombre;
    // The password typed into the first password field.
    QString clave;
    // The text typed into the confirmation field.
    QString confirmacion;
    // Whether the two match, so that the check passes and the entry is saved.
    bool coinciden;
};

// Prints the case's name in gtest messages.
void PrintTo(const CasoDeClaves& c, std::ostream* salida) {
    *salida << c.nombre;
}

class ComprobacionDeClaves : public FormularioPrueba, public ::testing::WithParamInterface<CasoDeClaves> {};

TEST_P(ComprobacionDeClaves, IgualesExactamenteYSinLongitudMinima) {
    EntradaFormulario* formulario = abrir();
    escribir("titulo", QStringLiteral("Banco"));
    escribir("clave", GetParam().clave);
    escribir("confirmacion", GetParam().confirmacion);
    const QString esperado = GetParam().coinciden ? QString() : mensajeDeClaves;
    // validarClaves gives the mismatch message, or nothing when the two texts are equal.
    EXPECT_EQ(formulario->validarClaves().value_or(QString()), esperado);
    // The same message appears under both password fields.
    EXPECT_EQ(campo("clave")->mensaje(), esperado);
    EXPECT_EQ(campo("confirmacion")->mensaje(), esperado);

    pulsar("guardar");
    if (GetParam().coinciden) {
        ASSERT_TRUE(esperarCierre());
        ASSERT_EQ(elementos().size(), 1u);
        // A one-letter password is stored as typed: there is no minimum length.
        EXPECT_EQ(elementos()[0]->entrada->clave, GetParam().clave);
    } else {
        EXPECT_EQ(alerta(), mensajeDeClaves);
        EXPECT_TRUE(elementos().empty());
    }
}

// Matching is exact: case and a trailing blank both count, and two empty fields match.
INSTANTIATE_TEST_SUITE_P(
    Claves, ComprobacionDeClaves,
    ::testing::Values(CasoDeClaves{"ambasVacias", QString(), QString(), true},
                      CasoDeClaves{"confirmacionVacia", QStringLiteral("secreta"), QString(), false},
                      CasoDeClaves{"claveVacia", QString(), QStringLiteral("secreta"), false},
                      CasoDeClaves{"mayusculas", QStringLiteral("secreta"), QStringLiteral("Secreta"), false},
                      CasoDeClaves{"blancoFinal", QStringLiteral("secreta "), QStringLiteral("secreta"), false},
                      CasoDeClaves{"unaLetra", QStringLiteral("x"), QStringLiteral("x"), true}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Each edit to either password field re-runs the check and updates the messages under both.
TEST_F(FormularioPrueba, CualquierCampoDeClaveActualizaLosDosMensajes) {
    abrir();
    const auto mensajes = [&] { return std::pair(campo("clave")->mensaje(), campo("confirmacion")->mensaje()); };
    escribir("clave", QStringLiteral("abc"));
    // "abc" against an empty confirmation: mismatch.
    EXPECT_EQ(mensajes(), std::pair(mensajeDeClaves, mensajeDeClaves));
    escribir("confirmacion", QStringLiteral("ab"));
    EXPECT_EQ(mensajes(), std::pair(mensajeDeClaves, mensajeDeClaves));
    escribir("confirmacion", QStringLiteral("c"));
    // The confirmation now reads "abc" too, so both messages clear.
    EXPECT_EQ(mensajes(), std::pair(QString(), QString()));
    escribir("clave", QStringLiteral("d"));
    // "abcd" against "abc" mismatches again, even though the confirmation was not touched.
    EXPECT_EQ(mensajes(), std::pair(mensajeDeClaves, mensajeDeClaves));
    QTest::keyClick(campo("clave")->editor(), Qt::Key_Backspace);
    // Backspace brings the password back to "abc", which matches again.
    EXPECT_EQ(mensajes(), std::pair(QString(), QString()));
}

// ---- Saving: the first failing check names the alert, every field shows its own ----

struct CasoDeOrden {
    // Names the generated test case.
    const char* nombre;
    // The texts typed into the title, the two password fields and the email field.
    QString titulo, clave, confirmacion, correo;
    // The message expected in the sheet's bar after Save is pressed.
    QString alerta;
    QString enTitulo, enClaves, enCorreo; // the messages under the fields
};

// Prints the case's name in gtest messages.
void PrintTo(const CasoDeOrden& c, std::ostream* salida) {
    *salida << c.nombre;
}

class PrimerMensajeQueFalla : public FormularioPrueba, public ::testing::WithParamInterface<CasoDeOrden> {};

// Save is pressed with several checks failing. The bar shows only the first failing message, in
// the order title, passwords, email, while every field shows its own.
TEST_P(PrimerMensajeQueFalla, LaBarraNombraUnoYCadaCampoElSuyo) {
    EntradaFormulario* formulario = abrir();
    const CasoDeOrden& caso = GetParam();
    escribir("titulo", caso.titulo);
    escribir("clave", caso.clave);
    escribir("confirmacion", caso.confirmacion);
    escribir("correoElectronico", caso.correo);
    // Snapshots of the entry and of the encrypted file, taken before Save, to show that a failed
    // check writes nothing anywhere.
    const Json entradaAntes = formulario->entrada()->toJson();
    const QByteArray antes = archivoCifrado();

    pulsar("guardar");

    EXPECT_EQ(alerta(), caso.alerta);
    EXPECT_EQ(campo("titulo")->mensaje(), caso.enTitulo);
    EXPECT_EQ(campo("clave")->mensaje(), caso.enClaves);
    // Both password fields carry the same mismatch message.
    EXPECT_EQ(campo("confirmacion")->mensaje(), caso.enClaves);
    EXPECT_EQ(campo("correoElectronico")->mensaje(), caso.enCorreo);
    EXPECT_EQ(formulario->entrada()->toJson(), entradaAntes) << "nothing is written into the entry";
    EXPECT_TRUE(elementos().empty());
    EXPECT_EQ(archivoCifrado(), antes);
    // The sheet stays open and fully in place after a failed check.
    EXPECT_TRUE(sigueAbierta());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PrimerMensajeQueFalla,
    ::testing::Values(CasoDeOrden{"tituloVacioYClavesDistintas", QString(), QStringLiteral("abc"),
                                  QStringLiteral("abd"), QString(), mensajeDeTitulo, mensajeDeTitulo, mensajeDeClaves,
                                  QString()},
                      CasoDeOrden{"tituloDeBlancosYCorreo", QStringLiteral("  "), QString(), QString(),
                                  QStringLiteral("x@y"), mensajeDeTitulo, mensajeDeTitulo, QString(), mensajeDeCorreo},
                      CasoDeOrden{"clavesYCorreo", QStringLiteral("Banco"), QStringLiteral("abc"), QString(),
                                  QStringLiteral("a@b"), mensajeDeClaves, QString(), mensajeDeClaves, mensajeDeCorreo},
                      CasoDeOrden{"soloCorreo", QStringLiteral("Banco"), QStringLiteral("x"), QStringLiteral("x"),
                                  QStringLiteral("ab.cdef"), mensajeDeCorreo, QString(), QString(), mensajeDeCorreo},
                      CasoDeOrden{"todos", QString(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("@"),
                                  mensajeDeTitulo, mensajeDeTitulo, mensajeDeClaves, mensajeDeCorreo}),
    [](const auto& info) { return std::string(info.param.nombre); });

// ---- Saving ----

TEST_F(FormularioPrueba, NuevaEntradaSeAgregaAlFinalYElArchivoLaContiene) {
    // An earlier entry, so that the new one must land at index 1, after it.
    entradaGuardada(QStringLiteral("Anterior"));
    EntradaFormulario* formulario = abrir();
    const std::shared_ptr<Entrada> entrada = formulario->entrada();
    // Counts the state's notifications from here on. A save sends exactly one.
    QSignalSpy notificaciones(_estado.get(), &EstadoGeneral::notificacion);
    CapturaDeRegistro registro;

    // Typed with its blanks, to show that they are stored as typed.
    escribir("titulo", QStringLiteral("  Banco  "));
    escribir("nombreDeUsuario", QStringLiteral("ana"));
    escribir("clave", QStringLiteral("s3creta!"));
    escribir("confirmacion", QStringLiteral("s3creta!"));
    escribir("correoElectronico", QStringLiteral("ana@banco.es"));
    escribir("url", QStringLiteral("http://127.0.0.1:9/banco"));
    escribir("notas", QStringLiteral("pin 1234"));
    // Return in the notes adds a line break instead of saving, as the stored "pin 1234\ntarjeta"
    // shows.
    QTest::keyClick(campo("notas")->editor(), Qt::Key_Return);
    escribir("notas", QStringLiteral("tarjeta"));
    // The "ñ" cannot be typed with QTest, so it is appended directly.
    campo("notas")->establecerTexto(campo("notas")->texto() + QStringLiteral(" ñ"));
    pulsar("guardar");

    ASSERT_TRUE(esperarCierre());
    // Closing the sheet deletes the form too, so _formulario has turned null.
    EXPECT_TRUE(_formulario.isNull()) << "closing the sheet removes the form";
    EXPECT_EQ(notificaciones.count(), 1);
    ASSERT_EQ(elementos().size(), 2u);
    // The same shared pointer the form held is appended, not a copy of it.
    EXPECT_EQ(elementos()[1]->entrada, entrada) << "the form's own entry is appended";
    // The group is "" because nothing was typed into it. The title keeps its blanks, and the notes
    // keep their line break.
    const Json esperado = {{"identificador", entrada->identificador.toStdString()},
                           {"grupo", ""},
                           {"titulo", "  Banco  "},
                           {"nombreDeUsuario", "ana"},
                           {"clave", "s3creta!"},
                           {"correoElectronico", "ana@banco.es"},
                           {"url", "http://127.0.0.1:9/banco"},
                           {"notas", "pin 1234\ntarjeta ñ"}};
    EXPECT_EQ(entrada->toJson(), esperado);
    // The whole decrypted file equals the in-memory database, so the save wrote everything and not
    // only the new entry.
    EXPECT_EQ(documentoEnDisco(), _estado->baseDeDatosActual().toJson());
    EXPECT_EQ(entradaEnDisco(1), esperado);
    // With the developer log, the "Guardando entrada... " line with the identifier is present.
    // Without the log, the line is absent and registro::activo is false, so both sides agree.
    EXPECT_EQ(registro.lineas().contains(QStringLiteral("Guardando entrada... ") + entrada->identificador),
              registro::activo);
}

// Opening an existing entry fills every field from it. Saving with no changes still rewrites the
// file and leaves the entry where it was.
TEST_F(FormularioPrueba, EditarEmpiezaConLosValoresYGuardarSinCambiosReescribeLaMismaEntrada) {
    entradaGuardada(QStringLiteral("Uno"));
    const std::shared_ptr<Entrada> editada = entradaGuardada(QStringLiteral("Dos"));
    entradaGuardada(QStringLiteral("Tres"));
    // The entry before opening, to compare with after the save.
    const Json antes = editada->toJson();

    EntradaFormulario* formulario = abrir(editada);
    EXPECT_EQ(formulario->findChild<QLabel*>(QStringLiteral("encabezado"))->text(), QStringLiteral("Editando entrada"));
    // The form works on the stored entry object itself, not on a copy.
    EXPECT_EQ(formulario->entrada(), editada);
    EXPECT_EQ(campo("titulo")->texto(), QStringLiteral("Dos"));
    EXPECT_EQ(campo("nombreDeUsuario")->texto(), QStringLiteral("Dos usuario"));
    EXPECT_EQ(campo("clave")->texto(), QStringLiteral("Dos clave"));
    // The confirmation starts equal to the stored password, so the passwords already match when
    // the form opens.
    EXPECT_EQ(campo("confirmacion")->texto(), QStringLiteral("Dos clave"));
    EXPECT_EQ(campo("correoElectronico")->texto(), QStringLiteral("ana@ejemplo.es"));
    EXPECT_EQ(campo("url")->texto(), QStringLiteral("http://127.0.0.1:9/ejemplo"));
    EXPECT_EQ(campo("grupo")->texto(), QStringLiteral("Personal"));
    EXPECT_EQ(campo("notas")->texto(), QStringLiteral("primera línea\nsegunda línea"));
    // Opening runs no checks: every message starts empty.
    for (const char* nombre : campos)
        EXPECT_EQ(campo(nombre)->mensaje(), QString()) << nombre << ": opening validates nothing";

    // Created after opening, so only the writes of the save that follows are counted.
    ContadorDeEscrituras contador(*_disco);
    pulsar("guardar");
    ASSERT_TRUE(esperarCierre());
    // Exactly one write, even though nothing changed.
    EXPECT_EQ(contador.escrituras(), 1) << "the file is rewritten";
    ASSERT_EQ(elementos().size(), 3u);
    // The entry stays second of three, between "Uno" and "Tres".
    EXPECT_EQ(elementos()[1]->entrada, editada);
    EXPECT_EQ(editada->toJson(), antes);
    EXPECT_EQ(entradaEnDisco(1), antes);
}

TEST_F(FormularioPrueba, EditarReemplazaLaEntradaEnSuSitioYConservaGrupoEIdentificador) {
    entradaGuardada(QStringLiteral("Uno"));
    const std::shared_ptr<Entrada> editada = entradaGuardada(QStringLiteral("Dos"));
    const QString identificador = editada->identificador;
    entradaGuardada(QStringLiteral("Tres"));

    abrir(editada);
    // Typed after the stored "Dos", giving "Dos bis".
    escribir("titulo", QStringLiteral(" bis"));
    // Replaces the password outright, and the confirmation below gets the same text so the check
    // passes.
    campo("clave")->establecerTexto(QStringLiteral("nueva"));
    campo("confirmacion")->establecerTexto(QStringLiteral("nueva"));
    campo("notas")->establecerTexto(QString());
    pulsar("guardar");

    ASSERT_TRUE(esperarCierre());
    ASSERT_EQ(elementos().size(), 3u);
    EXPECT_EQ(elementos()[1]->entrada, editada);
    // The identifier and the group, which the test did not touch, survive the save.
    EXPECT_EQ(editada->identificador, identificador);
    EXPECT_EQ(editada->grupo, QStringLiteral("Personal"));
    EXPECT_EQ(editada->titulo, QStringLiteral("Dos bis"));
    EXPECT_EQ(editada->clave, QStringLiteral("nueva"));
    EXPECT_EQ(editada->notas, QString());
    // The neighbours on disk are unchanged, so the edited entry was replaced in place rather than
    // appended.
    EXPECT_EQ(entradaEnDisco(0)["titulo"], "Uno");
    EXPECT_EQ(entradaEnDisco(1), editada->toJson());
    EXPECT_EQ(entradaEnDisco(2)["titulo"], "Tres");
}

// The parameter selects editing a stored entry (true) or a new one (false).
class CancelarPrueba : public FormularioPrueba, public ::testing::WithParamInterface<bool> {};

TEST_P(CancelarPrueba, DespuesDeEscribirNoCambiaNadaEnMemoriaNiEnDisco) {
    const bool editar = GetParam();
    const std::shared_ptr<Entrada> existente = editar ? entradaGuardada(QStringLiteral("Banco")) : nullptr;
    // Snapshots of the file, the database and, after opening, the entry, to compare once the form
    // is cancelled.
    const QByteArray antes = archivoCifrado();
    const Json documentoAntes = _estado->baseDeDatosActual().toJson();
    EntradaFormulario* formulario = abrir(existente);
    const std::shared_ptr<Entrada> entrada = formulario->entrada();
    const Json entradaAntes = entrada->toJson();
    QSignalSpy notificaciones(_estado.get(), &EstadoGeneral::notificacion);
    CapturaDeRegistro registro;

    // Every field is changed, and the confirmation is then made to differ, so the form is both
    // changed and invalid when Cancel is pressed.
    for (const char* nombre : campos)
        escribir(nombre, QStringLiteral("cambio"));
    escribir("confirmacion", QStringLiteral("distinto"));
    // Cancel closes at once, without the discard warning and without running the checks.
    pulsar("cancelar");

    ASSERT_TRUE(esperarCierre());
    EXPECT_EQ(entrada->toJson(), entradaAntes);
    EXPECT_EQ(_estado->baseDeDatosActual().toJson(), documentoAntes);
    EXPECT_EQ(archivoCifrado(), antes);
    EXPECT_EQ(notificaciones.count(), 0);
    // No log line at all was written from the start of capture until the close.
    EXPECT_TRUE(registro.lineas().isEmpty());
}

// The cases are named "nueva" and "edicion".
INSTANTIATE_TEST_SUITE_P(Entradas, CancelarPrueba, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "edicion" : "nueva"; });

class FalloAlGuardar : public FormularioPrueba, public ::testing::WithParamInterface<bool> {};

// A save that fails in the file system shows its alert inside the sheet. The sheet stays open with
// what was typed, and Save works again once the fault is gone.
TEST_P(FalloAlGuardar, AlertaDentroDeLaHojaQueSigueAbiertaConLoEscrito) {
    const bool editar = GetParam();
    const std::shared_ptr<Entrada> existente = editar ? entradaGuardada(QStringLiteral("Banco")) : nullptr;
    const QByteArray antes = archivoCifrado();
    abrir(existente);
    // " 2" becomes the whole title of a new entry, or is appended to "Banco" when editing. Both
    // are valid titles.
    escribir("titulo", QStringLiteral(" 2"));
    escribir("nombreDeUsuario", QStringLiteral("ana"));
    {
        // The failure holds only until the closing brace. The save below runs on a repaired disk.
        FalloDeEscritura fallo(*_disco);
        pulsar("guardar");
        EXPECT_EQ(alerta(), mensajeDeFallo);
        // The bar belongs to the sheet, inside its message area.
        EXPECT_TRUE(_hoja->isAncestorOf(_hoja->areaDeMensajes()->findChild<BarraDeMensajes*>()));
        // Exactly one bar in the whole window, so none was shown outside the sheet.
        EXPECT_EQ(_ventana->findChildren<BarraDeMensajes*>().size(), 1) << "no bar outside the sheet";
        EXPECT_TRUE(sigueAbierta());
        // The fields keep what was typed, for example "Banco 2" and "Banco usuarioana" when
        // editing.
        EXPECT_EQ(campo("titulo")->texto(), editar ? QStringLiteral("Banco 2") : QStringLiteral(" 2"));
        EXPECT_EQ(campo("nombreDeUsuario")->texto(),
                  editar ? QStringLiteral("Banco usuarioana") : QStringLiteral("ana"));
        EXPECT_EQ(archivoCifrado(), antes);
        // Memory is untouched as well: one stored entry when editing, none for a new one.
        EXPECT_EQ(elementos().size(), editar ? 1u : 0u);
    }

    // After the failed save, a second press on Save is accepted.
    pulsar("guardar");
    ASSERT_TRUE(esperarCierre()) << "\"Guardar\" can be pressed again";
    ASSERT_EQ(elementos().size(), 1u);
    EXPECT_EQ(elementos()[0]->entrada->titulo, editar ? QStringLiteral("Banco 2") : QStringLiteral(" 2"));
    EXPECT_EQ(entradaEnDisco(0), elementos()[0]->entrada->toJson());
}

INSTANTIATE_TEST_SUITE_P(Entradas, FalloAlGuardar, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "edicion" : "nueva"; });

// Without a sheet, the form shows its alert in the window it was placed in, and Cancel has nothing
// to close.
TEST_F(FormularioPrueba, FueraDeUnaHojaLaAlertaSaleEnLaVentanaYCancelarNoHaceNada) {
    // Created with the window as parent, which owns it, instead of being handed to a sheet.
    auto* formulario = new EntradaFormulario(*_estado, nullptr, _ventana.get());
    formulario->setGeometry(0, 0, 900, 700);
    formulario->show();
    // Save with an empty title, so the title check fails.
    QTest::mouseClick(formulario->findChild<BotonRelleno*>(QStringLiteral("guardar")), Qt::LeftButton);
    const auto* barra = _ventana->findChild<BarraDeMensajes*>(QStringLiteral("barraDeMensajes"));
    ASSERT_NE(barra, nullptr);
    // The bar's parent is the window itself, since there is no sheet message area.
    EXPECT_EQ(barra->parentWidget(), _ventana.get());
    EXPECT_EQ(barra->texto(), mensajeDeTitulo);

    QPointer<EntradaFormulario> sigue = formulario;
    QTest::mouseClick(formulario->findChild<BotonRelleno*>(QStringLiteral("cancelar")), Qt::LeftButton);
    // Lets queued events run before checking that the form still exists.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sigue.isNull());
}

// ---- Long texts ----

TEST_F(FormularioPrueba, TextosDeMasDe32767CaracteresSobrevivenAAbrirYGuardar) {
    // Each text is its prefix, 40000 'x' characters and "fin". For example, "clave" gives 5 +
    // 40000 + 3 = 40008 characters, more than QLineEdit's default maximum length of 32767.
    const auto largo = [](const QString& inicio) {
        return inicio + QString(40000, QLatin1Char('x')) + QStringLiteral("fin");
    };
    const std::shared_ptr<Entrada> editada = entradaGuardada(QStringLiteral("Banco"));
    editada->titulo = largo(QStringLiteral("titulo"));
    editada->nombreDeUsuario = largo(QStringLiteral("usuario"));
    editada->clave = largo(QStringLiteral("clave"));
    editada->correoElectronico = largo(QStringLiteral("ana@banco.es"));
    editada->url = largo(QStringLiteral("http://127.0.0.1:9/banco/?q="));
    // The notes also carry "\r\n" line breaks, which must come back unchanged.
    editada->notas = largo(QStringLiteral("uno\r\ndos\r\n"));
    // Stored before opening, so the form reads the long values from a saved entry.
    ASSERT_FALSE(_estado->guardarEntrada(editada).has_value());
    const Json antes = editada->toJson();

    EntradaFormulario* formulario = abrir(editada);
    // A confirmation cut short would differ from the password and fail this check.
    EXPECT_EQ(formulario->validarClaves(), std::nullopt) << "the confirmation starts with the whole password";
    pulsar("guardar");

    ASSERT_TRUE(esperarCierre());
    // Opening and saving changed nothing, not even the last characters or the line breaks.
    EXPECT_EQ(editada->toJson(), antes);
    EXPECT_EQ(entradaEnDisco(0), antes);
}

// ---- A save once begun ----

enum class Insistencia { clicEnGuardar, introEnGuardar, escribirEnElTitulo, generarClave, escape };

// Gives each value a name for test names and failure messages.
const char* nombreDe(Insistencia insistencia) {
    switch (insistencia) {
    case Insistencia::clicEnGuardar:
        return "clicEnGuardar";
    case Insistencia::introEnGuardar:
        return "introEnGuardar";
    case Insistencia::escribirEnElTitulo:
        return "escribirEnElTitulo";
    case Insistencia::generarClave:
        return "generarClave";
    case Insistencia::escape:
        return "escape";
    }
    // Reached only with a value outside the five enumerators.
    return "";
}

// Prints the value's name in gtest messages.
void PrintTo(Insistencia insistencia, std::ostream* salida) {
    *salida << nombreDe(insistencia);
}

class GuardadoEmpezado : public FormularioPrueba, public ::testing::WithParamInterface<Insistencia> {};

// After a click on Save has begun the save, nothing the user does before the sheet is gone may
// start a second save or change a field.
TEST_P(GuardadoEmpezado, NiSeRepiteNiAdmiteCambiosMientrasLaHojaSeVa) {
    abrir();
    escribir("titulo", QStringLiteral("Banco"));
    QSignalSpy notificaciones(_estado.get(), &EstadoGeneral::notificacion);
    CapturaDeRegistro registro;

    // Through the window, as a user would click, so this press starts the save and the sheet
    // starts to leave.
    clicEnVentana(boton("guardar"));
    // The click also focused Save, so Return in the introEnGuardar case is aimed at it.
    ASSERT_EQ(QApplication::focusWidget(), boton("guardar"));
    switch (GetParam()) {
    case Insistencia::clicEnGuardar:
        clicEnVentana(boton("guardar"));
        break;
    case Insistencia::introEnGuardar:
        teclaEnVentana(Qt::Key_Return);
        break;
    case Insistencia::escribirEnElTitulo:
        clicEnVentana(campo("titulo")->editor());
        QTest::keyClicks(campo("titulo")->editor(), QStringLiteral("zzz"));
        break;
    case Insistencia::generarClave:
        clicEnVentana(campo("clave")->findChild<QAbstractButton*>(QStringLiteral("generarClave")));
        break;
    case Insistencia::escape:
        teclaEnVentana(Qt::Key_Escape);
        break;
    }
    // The title still holds "Banco", and the password is still empty, so neither typing nor the
    // die changed anything.
    EXPECT_EQ(campo("titulo")->texto(), QStringLiteral("Banco"));
    EXPECT_EQ(campo("clave")->texto(), QString());
    // No alert: Escape did not warn, and no second save failed.
    EXPECT_EQ(alerta(), QString());

    ASSERT_TRUE(esperarCierre());
    // Exactly one notification, so exactly one save completed.
    EXPECT_EQ(notificaciones.count(), 1);
    // At most one save began; the value is -1 without the developer log.
    EXPECT_LE(guardadosEmpezados(registro), 1);
    ASSERT_EQ(elementos().size(), 1u);
    // The saved title is "Banco", not "Bancozzz".
    EXPECT_EQ(elementos()[0]->entrada->titulo, QStringLiteral("Banco"));
    EXPECT_EQ(entradaEnDisco(0), elementos()[0]->entrada->toJson());
}

INSTANTIATE_TEST_SUITE_P(Insistencias, GuardadoEmpezado,
                         ::testing::Values(Insistencia::clicEnGuardar, Insistencia::introEnGuardar,
                                           Insistencia::escribirEnElTitulo, Insistencia::generarClave,
                                           Insistencia::escape),
                         [](const auto& info) { return std::string(nombreDe(info.param)); });

// After a failed save, Save does nothing while the failure bar is still sliding in, and works
// again once the bar is fully in.
TEST_F(FormularioPrueba, TrasUnFalloGuardarVuelveAFuncionarCuandoLaBarraEstaALaVista) {
    abrir();
    escribir("titulo", QStringLiteral("Banco"));
    CapturaDeRegistro registro;
    QPointer<BarraDeMensajes> primera;
    {
        // From here until the closing brace, the database path is a folder, so saving fails in the
        // file system.
        ArchivoInalcanzable inalcanzable(_estado->rutaDeBaseDeDatosPrincipal());
        clicEnVentana(boton("guardar"));
        primera = barra();
        ASSERT_FALSE(primera.isNull());
        EXPECT_EQ(primera->texto(), mensajeDeFallo);
        // A second click and a Return while the first bar is still arriving.
        clicEnVentana(boton("guardar"));
        teclaEnVentana(Qt::Key_Return);
        // Still the same bar object, so neither press reached a save that would have replaced it.
        EXPECT_EQ(barra(), primera) << "a second save would have shown a bar of its own";
        EXPECT_LE(guardadosEmpezados(registro), 1);
        // Waits until the bar is fully in, before the scope ends and the file is put back.
        ASSERT_TRUE(enSuSitio(primera));
    }

    // With the bar in place and the file back, this click saves and the sheet closes.
    clicEnVentana(boton("guardar"));
    ASSERT_TRUE(esperarCierre());
    ASSERT_EQ(elementos().size(), 1u);
    EXPECT_EQ(entradaEnDisco(0), elementos()[0]->entrada->toJson());
}

// ---- The row of buttons and the message bar ----

class BotonesYBarra : public FormularioPrueba, public ::testing::WithParamInterface<QSize> {};

// At each window size, both buttons lie inside the visible sheet and on top at their centres, and
// a message bar moves no field and no button.
TEST_P(BotonesYBarra, LosBotonesSiempreALaVistaYUnaBarraNoMueveLosCampos) {
    _ventana->resize(GetParam());
    // The form opens only once the window has really taken the size of this case.
    ASSERT_TRUE(esperar([&] { return _ventana->size() == GetParam(); }));
    abrir();
    // A widget's rectangle in window coordinates.
    const auto enVentana = [&](const QWidget* w) { return QRect(w->mapTo(_ventana.get(), QPoint(0, 0)), w->size()); };
    // The sheet's surface, cut to the part inside the window.
    const QRect hoja = enVentana(_hoja->findChild<QWidget*>(QStringLiteral("superficieHoja"))) & _ventana->rect();
    std::map<std::string, QRect> campos0;
    // Field positions before any bar appears, to compare with later.
    for (const char* nombre : campos)
        campos0[nombre] = enVentana(campo(nombre));
    std::map<std::string, QRect> botones0;
    for (const char* nombre : {"cancelar", "guardar"}) {
        botones0[nombre] = enVentana(boton(nombre));
        EXPECT_TRUE(hoja.contains(botones0[nombre])) << nombre << " is inside the visible sheet";
        // childAt at the centre returns the button itself, so nothing covers it.
        EXPECT_EQ(_ventana->childAt(botones0[nombre].center()), boton(nombre)) << nombre;
    }

    escribir("titulo", QStringLiteral("Banco"));
    // With a title typed, Escape shows the discard warning, which is the bar under test here.
    teclaEnVentana(Qt::Key_Escape);
    QPointer<BarraDeMensajes> aviso = barra();
    ASSERT_FALSE(aviso.isNull());
    EXPECT_EQ(aviso->texto(), mensajeDeDescarte);
    // Measured only once the bar has fully slid in.
    ASSERT_TRUE(enSuSitio(aviso));
    const QRect zonaBarra = enVentana(aviso);
    EXPECT_TRUE(hoja.contains(zonaBarra));
    for (const char* nombre : campos)
        EXPECT_EQ(enVentana(campo(nombre)), campos0[nombre]) << nombre << " moved as the bar came";
    for (const char* nombre : {"cancelar", "guardar"}) {
        EXPECT_EQ(enVentana(boton(nombre)), botones0[nombre]) << nombre;
        // The bar sits above both buttons and leaves them uncovered.
        EXPECT_LT(zonaBarra.bottom(), botones0[nombre].top()) << "the bar shows above " << nombre;
        EXPECT_EQ(_ventana->childAt(botones0[nombre].center()), boton(nombre)) << nombre;
    }

    // Scrolled to its end, the whole form shows above the bar; the bar leaving then moves nothing.
    QScrollBar* vertical = _hoja->findChild<QScrollArea*>(QStringLiteral("desplazamientoHoja"))->verticalScrollBar();
    // Scrolls the form to its end before measuring the notes.
    vertical->setValue(vertical->maximum());
    const QRect notas = enVentana(campo("notas"));
    // Scrolled to its end, the notes end above the bar, so the bar hides no part of the form.
    EXPECT_LT(notas.bottom(), zonaBarra.top());
    // Closes the bar and waits until it has been deleted.
    aviso->cerrar();
    ASSERT_TRUE(esperar([&] { return aviso.isNull(); }));
    // Lets the layout respond to the bar leaving before the positions are measured again.
    QCoreApplication::processEvents();
    EXPECT_EQ(enVentana(campo("notas")), notas);
    for (const char* nombre : {"cancelar", "guardar"})
        EXPECT_EQ(enVentana(boton(nombre)), botones0[nombre]) << nombre;

    // Cancel closes the sheet even with the title typed; it gives no warning.
    clicEnVentana(boton("cancelar"));
    EXPECT_TRUE(esperarCierre());
}

// Cases are named after the size, for example "800x600".
INSTANTIATE_TEST_SUITE_P(Ventanas, BotonesYBarra, ::testing::Values(QSize(1000, 720), QSize(800, 600)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// ---- A click above the sheet, a drag down ----

enum class Descarte { clicFuera, arrastre };

struct CasoDeDescarte {
    // Names the generated test case.
    const char* nombre;
    // Whether the sheet is dismissed by a click above it or by a drag down.
    Descarte forma;
    // Whether a field is changed before dismissing.
    bool hayCambios;
};

// Prints the case's name in gtest messages.
void PrintTo(const CasoDeDescarte& c, std::ostream* salida) {
    *salida << c.nombre;
}

class DescarteDelFormulario : public FormularioPrueba, public ::testing::WithParamInterface<CasoDeDescarte> {
protected:
    // Acts at the window's horizontal centre. The click at y 10 lands above the sheet.
    void descartar() {
        QWindow* ventana = _ventana->windowHandle();
        const int centro = _ventana->width() / 2;
        if (GetParam().forma == Descarte::clicFuera) {
            QTest::mouseClick(ventana, Qt::LeftButton, {}, QPoint(centro, 10));
            return;
        }
        // From the drag handle, far and slowly.
        QTest::mousePress(ventana, Qt::LeftButton, {}, QPoint(centro, 40));
        QTest::mouseMove(ventana, QPoint(centro, 440), 400);
        QTest::mouseRelease(ventana, Qt::LeftButton, {}, QPoint(centro, 440), 400);
    }
};

// The first dismissal warns only when something changed, and the second then closes the sheet
// without saving.
TEST_P(DescarteDelFormulario, ConCambiosElPrimeroAvisaYElSegundoDescarta) {
    const CasoDeDescarte& caso = GetParam();
    const std::shared_ptr<Entrada> existente = entradaGuardada(QStringLiteral("Banco"));
    const QByteArray antes = archivoCifrado();
    abrir(existente);
    // "x" is appended to the stored "Banco usuario".
    if (caso.hayCambios)
        escribir("nombreDeUsuario", QStringLiteral("x"));

    descartar();
    if (caso.hayCambios) {
        QPointer<BarraDeMensajes> aviso = barra();
        ASSERT_FALSE(aviso.isNull());
        EXPECT_EQ(aviso->texto(), mensajeDeDescarte);
        EXPECT_TRUE(sigueAbierta());
        EXPECT_EQ(campo("nombreDeUsuario")->texto(), QStringLiteral("Banco usuariox"));
        // The same action again, now with the warning shown, discards the changes.
        descartar();
    }
    ASSERT_TRUE(esperarCierre());
    // The stored entry keeps its user name; the typed "x" was discarded.
    EXPECT_EQ(existente->nombreDeUsuario, QStringLiteral("Banco usuario"));
    EXPECT_EQ(archivoCifrado(), antes);
}

INSTANTIATE_TEST_SUITE_P(Casos, DescarteDelFormulario,
                         ::testing::Values(CasoDeDescarte{"clicSinCambios", Descarte::clicFuera, false},
                                           CasoDeDescarte{"clicConCambios", Descarte::clicFuera, true},
                                           CasoDeDescarte{"arrastreSinCambios", Descarte::arrastre, false},
                                           CasoDeDescarte{"arrastreConCambios", Descarte::arrastre, true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// ---- Escape ----

struct CasoDeEscape {
    // Names the generated test case.
    const char* nombre;
    // Whether the form opens on a stored entry or on a new one.
    bool editar;
    QString tecleado; // typed into the title
    int retrocesos;   // then Backspace pressed this many times
    // Whether the title differs from its starting value after the typing and the Backspace
    // presses.
    bool hayCambios;
};

void PrintTo(const CasoDeEscape& c, std::ostream* salida) {
    *salida << c.nombre;
}

class EscapeEnElFormulario : public FormularioPrueba, public ::testing::WithParamInterface<CasoDeEscape> {};

// Escape warns only when the title really differs from its start, and a second Escape then closes
// without saving.
TEST_P(EscapeEnElFormulario, ConCambiosAvisaYSoloElSegundoDescarta) {
    const CasoDeEscape& caso = GetParam();
    const std::shared_ptr<Entrada> existente = caso.editar ? entradaGuardada(QStringLiteral("Banco")) : nullptr;
    const QByteArray antes = archivoCifrado();
    const Json documentoAntes = _estado->baseDeDatosActual().toJson();
    abrir(existente);
    // Moves the cursor to the end, so the typed text is appended to a stored title.
    QTest::keyClick(campo("titulo")->editor(), Qt::Key_End);
    escribir("titulo", caso.tecleado);
    for (int i = 0; i < caso.retrocesos; ++i)
        QTest::keyClick(campo("titulo")->editor(), Qt::Key_Backspace);

    teclaEnVentana(Qt::Key_Escape);
    if (caso.hayCambios) {
        QPointer<BarraDeMensajes> aviso = barra();
        ASSERT_FALSE(aviso.isNull());
        EXPECT_EQ(aviso->texto(), mensajeDeDescarte);
        EXPECT_TRUE(sigueAbierta());
        // After the warning, focus is back in the title, so typing can go on.
        EXPECT_EQ(QApplication::focusWidget(), campo("titulo")->editor()) << "the user can go on typing";
        teclaEnVentana(Qt::Key_Escape);
    }
    ASSERT_TRUE(esperarCierre());
    EXPECT_EQ(_estado->baseDeDatosActual().toJson(), documentoAntes);
    EXPECT_EQ(archivoCifrado(), antes);
}

// "edicionConTituloBorrado" turns "Banco" into "Banc", which is a change. "deshechoAMano" types
// "xy" and erases both letters, leaving "Banco", so there is no change: the form compares text,
// not keystrokes.
INSTANTIATE_TEST_SUITE_P(Casos, EscapeEnElFormulario,
                         ::testing::Values(CasoDeEscape{"nuevaSinCambios", false, QString(), 0, false},
                                           CasoDeEscape{"edicionSinCambios", true, QString(), 0, false},
                                           CasoDeEscape{"nuevaConTitulo", false, QStringLiteral("B"), 0, true},
                                           CasoDeEscape{"edicionConTitulo", true, QStringLiteral(" 2"), 0, true},
                                           CasoDeEscape{"edicionConTituloBorrado", true, QString(), 1, true},
                                           CasoDeEscape{"deshechoAMano", true, QStringLiteral("xy"), 2, false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Once the warning bar has left by itself, the next Escape warns again rather than discarding.
TEST_F(FormularioPrueba, EscapeDespuesDeQueElAvisoSeFueVuelveAAvisar) {
    // The display duration is class-wide, so it is read here to be put back later.
    const std::chrono::milliseconds duracion = BarraDeMensajes::duracion();
    // 300 ms, so the bar leaves quickly within the test.
    BarraDeMensajes::establecerDuracion(std::chrono::milliseconds(300));
    abrir();
    escribir("nombreDeUsuario", QStringLiteral("ana"));
    teclaEnVentana(Qt::Key_Escape);
    QPointer<BarraDeMensajes> aviso = barra();
    ASSERT_FALSE(aviso.isNull());
    // Waits until the bar has gone and been deleted.
    ASSERT_TRUE(esperar([&] { return aviso.isNull(); }));

    teclaEnVentana(Qt::Key_Escape);
    // Put back before the checks, so later tests see the usual duration.
    BarraDeMensajes::establecerDuracion(duracion);
    EXPECT_EQ(alerta(), mensajeDeDescarte);
    EXPECT_TRUE(sigueAbierta());
    // This Escape follows a warning that is still shown, so it discards.
    teclaEnVentana(Qt::Key_Escape);
    EXPECT_TRUE(esperarCierre());
}

// ---- Password generator ----

QAbstractButton* botonDeGenerar(const CampoDeTexto* c) {
    // The die button is a child of the password field, found by its object name. It is null for
    // the confirmation.
    return c->findChild<QAbstractButton*>(QStringLiteral("generarClave"));
}

QString mostrado(const CampoDeTexto* c) {
    // displayText is what the editor shows: bullets while masked, the text itself when visible.
    return qobject_cast<QLineEdit*>(c->editor())->displayText();
}

// The die fills both password fields with the same 20 characters and reveals them. It clears the
// mismatch messages and leaves the focus in the password field.
TEST_F(FormularioPrueba, GenerarLlenaLasDosClavesALaVistaYCorrenLasComprobaciones) {
    abrir();
    QAbstractButton* generar = botonDeGenerar(campo("clave"));
    ASSERT_NE(generar, nullptr);
    EXPECT_EQ(botonDeGenerar(campo("confirmacion")), nullptr) << "only the first password field has one";
    EXPECT_EQ(generar->toolTip(), QStringLiteral("Generar contraseña"));
    EXPECT_EQ(generar->accessibleName(), QStringLiteral("Generar contraseña"));
    EXPECT_FALSE(campo("clave")->textoVisible());
    EXPECT_FALSE(campo("confirmacion")->textoVisible());
    escribir("clave", QStringLiteral("a"));
    // "a" against an empty confirmation, so a mismatch message is shown before the die is pressed.
    ASSERT_EQ(campo("confirmacion")->mensaje(), mensajeDeClaves);

    QTest::mouseClick(generar, Qt::LeftButton);
    const QString clave = campo("clave")->texto();
    EXPECT_EQ(clave.size(), 20);
    EXPECT_EQ(campo("confirmacion")->texto(), clave);
    for (const char* nombre : {"clave", "confirmacion"}) {
        EXPECT_TRUE(campo(nombre)->textoVisible()) << nombre;
        EXPECT_EQ(mostrado(campo(nombre)), clave) << nombre;
        EXPECT_EQ(campo(nombre)->mensaje(), QString()) << "the mismatch message goes from " << nombre;
    }
    EXPECT_EQ(QApplication::focusWidget(), campo("clave")->editor());

    QTest::mouseClick(generar, Qt::LeftButton);
    // A second press draws a different password.
    EXPECT_NE(campo("clave")->texto(), clave) << "each press draws a new one";
    const QString nueva = campo("clave")->texto();
    escribir("titulo", QStringLiteral("Banco"));
    pulsar("guardar");
    ASSERT_TRUE(esperarCierre());
    ASSERT_EQ(elementos().size(), 1u);
    // The last password drawn is the one saved.
    EXPECT_EQ(elementos()[0]->entrada->clave, nueva);
}

// When editing, both passwords start masked, and a password drawn with the die counts as an
// unsaved change.
TEST_F(FormularioPrueba, AlEditarLasClavesEmpiezanOcultasYGenerarCuentaComoCambio) {
    abrir(entradaGuardada(QStringLiteral("Banco")));
    EXPECT_FALSE(campo("clave")->textoVisible());
    EXPECT_FALSE(campo("confirmacion")->textoVisible());
    // "Banco clave" has 11 characters, so 11 bullets show.
    EXPECT_EQ(mostrado(campo("clave")), QString(11, QChar(0x2022)));

    QTest::mouseClick(botonDeGenerar(campo("clave")), Qt::LeftButton);
    // The drawn password is a change, so the first Escape warns.
    teclaEnVentana(Qt::Key_Escape);
    EXPECT_EQ(alerta(), mensajeDeDescarte);
    EXPECT_TRUE(sigueAbierta());
    teclaEnVentana(Qt::Key_Escape);
    ASSERT_TRUE(esperarCierre());
    // The second Escape discarded the drawn password; the stored one is unchanged.
    EXPECT_EQ(elementos()[0]->entrada->clave, QStringLiteral("Banco clave"));
}

// When the byte source fails, the die shows an alert and leaves both password fields and their
// masking as they were.
TEST_F(FormularioPrueba, SiNoHayBytesAleatoriosUnaAlertaYLasClavesQuedanComoEstaban) {
    abrir();
    // Set after abrir, which is when the form exists. The source reports failure without filling
    // any byte.
    _formulario->establecerFuenteDeBytes([](unsigned char*, std::size_t) { return false; });
    escribir("clave", QStringLiteral("mia"));
    CapturaDeRegistro registro;
    QTest::mouseClick(botonDeGenerar(campo("clave")), Qt::LeftButton);
    // The alert is compared whole, bracketed part included.
    EXPECT_EQ(alerta(), QStringLiteral("[6150392748] Ocurrió un error inesperado."));
    EXPECT_EQ(campo("clave")->texto(), QStringLiteral("mia"));
    // The confirmation was not filled either.
    EXPECT_EQ(campo("confirmacion")->texto(), QString());
    // The password stays masked.
    EXPECT_FALSE(campo("clave")->textoVisible());
    // Only builds with the developer log can show the bracketed code in the log.
    if (registro::activo) {
        EXPECT_TRUE(registro.contiene(QStringLiteral("[6150392748] "))) << registro.lineas().join(u'|').toStdString();
    }
}

// ---- The generator's options ----

// The options panel, opened from its button next to the die.
PanelDelGenerador* abrirOpciones(const CampoDeTexto* clave) {
    // Opens the panel through its button in the password field.
    QTest::mouseClick(clave->findChild<QAbstractButton*>(QStringLiteral("opcionesDelGenerador")), Qt::LeftButton);
    // The panel is searched among all the window's children, not among the field's.
    auto* panel = clave->window()->findChild<PanelDelGenerador*>(QStringLiteral("panelDelGenerador"));
    // Waits until the panel is visible. Whatever was found is returned either way.
    EXPECT_TRUE(panel && esperar([&] { return panel->isVisible(); }));
    return panel;
}

template <typename T> T* en(const PanelDelGenerador* panel, const char* nombre) {
    // Finds a named control inside the panel, reporting it by name when missing.
    auto* w = panel->findChild<T*>(QString::fromLatin1(nombre));
    EXPECT_NE(w, nullptr) << nombre;
    return w;
}

TEST_F(FormularioPrueba, CtrlGGeneraEnLasDosClaves) {
    abrir();
    // Ctrl+G pressed in the title fills both password fields, just as the die does.
    QTest::keyClick(campo("titulo")->editor(), Qt::Key_G, Qt::ControlModifier);
    const QString clave = campo("clave")->texto();
    EXPECT_EQ(clave.size(), 20);
    EXPECT_EQ(campo("confirmacion")->texto(), clave);
    EXPECT_TRUE(campo("clave")->textoVisible());
    // Unlike a press on the die, Ctrl+G leaves the focus in the title.
    EXPECT_EQ(QApplication::focusWidget(), campo("titulo")->editor()) << "the focus stays where it was";
}

// The panel's options change what the die draws, and they stay in the state for the session, so a
// new form draws with them too.
TEST_F(FormularioPrueba, LasOpcionesCambianLaClaveYDuranLaSesion) {
    abrir();
    QPointer<PanelDelGenerador> panel = abrirOpciones(campo("clave"));
    ASSERT_FALSE(panel.isNull());
    // The label for the panel's starting options.
    EXPECT_EQ(en<QLabel>(panel, "entropia")->text(), QStringLiteral("Entropía: 129 bits"));
    en<QSpinBox>(panel, "longitud")->setValue(32);
    en<QCheckBox>(panel, "digitos")->setChecked(false);
    en<QCheckBox>(panel, "simbolos")->setChecked(false);
    // 52^32, less the strings of one case only.
    EXPECT_EQ(en<QLabel>(panel, "entropia")->text(), QStringLiteral("Entropía: 182 bits"));
    en<QCheckBox>(panel, "mayusculas")->setChecked(false);
    // Unchecking upper case leaves only lower case, so that box is disabled and cannot be
    // unchecked.
    EXPECT_FALSE(en<QCheckBox>(panel, "minusculas")->isEnabled()) << "the last kind stays chosen";
    en<QCheckBox>(panel, "mayusculas")->setChecked(true);
    EXPECT_TRUE(en<QCheckBox>(panel, "minusculas")->isEnabled());

    // Draws with the chosen options, and the panel closes.
    QTest::mouseClick(en<QPushButton>(panel, "generarConOpciones"), Qt::LeftButton);
    EXPECT_TRUE(esperar([&] { return panel.isNull(); })) << "the panel closes";
    // The popup closing left no window active, and Ctrl+G below needs one.
    ASSERT_TRUE(reactivar());
    // Exactly 32 characters, each an ASCII letter, since digits and symbols were turned off.
    const auto soloLetras = [](const QString& clave) {
        return clave.size() == 32 && std::all_of(clave.begin(), clave.end(), [](QChar c) {
                   return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
               });
    };
    EXPECT_TRUE(soloLetras(campo("clave")->texto())) << campo("clave")->texto().toStdString();
    EXPECT_EQ(campo("confirmacion")->texto(), campo("clave")->texto());

    // A new form of the same session draws with the same options.
    pulsar("cancelar");
    ASSERT_TRUE(esperarCierre());
    abrir();
    QTest::keyClick(campo("titulo")->editor(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(soloLetras(campo("clave")->texto())) << campo("clave")->texto().toStdString();
    // The options are held by the state, so they outlive the form that set them.
    EXPECT_EQ(_estado->opcionesDeClave().longitud, 32);
}

// In word mode, the panel counts words instead of characters, and the password is that many words
// from the list joined by hyphens.
TEST_F(FormularioPrueba, UnaFraseDePalabrasDeLaListaUnidasPorGuiones) {
    abrir();
    QPointer<PanelDelGenerador> panel = abrirOpciones(campo("clave"));
    ASSERT_FALSE(panel.isNull());
    // Word mode is enabled only when the word list could be loaded.
    ASSERT_TRUE(en<QRadioButton>(panel, "modoPalabras")->isEnabled()) << "the word list (wspanish) is missing";
    en<QRadioButton>(panel, "modoPalabras")->setChecked(true);
    // The character count does not apply in word mode.
    EXPECT_FALSE(en<QSpinBox>(panel, "longitud")->isEnabled());
    EXPECT_EQ(en<QSpinBox>(panel, "palabras")->value(), 6);
    // Four words, down from the starting six.
    en<QSpinBox>(panel, "palabras")->setValue(4);
    const std::optional<QStringList>& lista = _estado->listaDePalabras();
    ASSERT_TRUE(lista.has_value());
    // The label shows floor(words × log2(list size)). For example, a list of 1024 words gives 4 ×
    // 10 = 40 bits.
    const int bits = static_cast<int>(std::floor(4 * std::log2(static_cast<double>(lista->size()))));
    EXPECT_EQ(en<QLabel>(panel, "entropia")->text(), QStringLiteral("Entropía: %1 bits").arg(bits));

    QTest::mouseClick(en<QPushButton>(panel, "generarConOpciones"), Qt::LeftButton);
    // The hyphens split the password back into its words.
    const QStringList palabras = campo("clave")->texto().split(u'-');
    ASSERT_EQ(palabras.size(), 4) << campo("clave")->texto().toStdString();
    for (const QString& palabra : palabras)
        EXPECT_TRUE(lista->contains(palabra)) << palabra.toStdString();
    EXPECT_EQ(campo("confirmacion")->texto(), campo("clave")->texto());
}

TEST_F(FormularioPrueba, SinListaDePalabrasLoDiceYSoloHayCaracteres) {
    // From here on, every read of the shared file system fails with ENOENT, so the word list
    // cannot be read.
    _disco->fallar(Llamada::leer, ENOENT);
    abrir();
    // Word mode is chosen directly in the session options, without the panel.
    _estado->opcionesDeClave().modo = OpcionesDeClave::Modo::palabras;
    QTest::keyClick(campo("titulo")->editor(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(alerta(), QStringLiteral("No se encontró la lista de palabras en español: elija caracteres en las "
                                       "opciones del generador."));
    // With no list, nothing is drawn and the password stays empty.
    EXPECT_EQ(campo("clave")->texto(), QString());

    QPointer<PanelDelGenerador> panel = abrirOpciones(campo("clave"));
    ASSERT_FALSE(panel.isNull());
    // The panel offers only characters and explains why.
    EXPECT_FALSE(en<QRadioButton>(panel, "modoPalabras")->isEnabled());
    EXPECT_TRUE(en<QRadioButton>(panel, "modoCaracteres")->isChecked());
    EXPECT_EQ(en<QLabel>(panel, "sinListaDePalabras")->text(), PanelDelGenerador::sinListaDePalabras);
    // Escape closes the panel, not the sheet.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(esperar([&] { return panel.isNull(); }));
    ASSERT_TRUE(reactivar());
    QTest::keyClick(campo("titulo")->editor(), Qt::Key_G, Qt::ControlModifier);
    // Characters mode is now selected, so Ctrl+G draws the usual 20 characters.
    EXPECT_EQ(campo("clave")->texto().size(), 20);
}

// ---- Keyboard ----

TEST_F(FormularioPrueba, TabRecorreLosOchoCamposLuegoCancelarYGuardarYIntroGuarda) {
    abrir();
    std::vector<QWidget*> orden;
    for (const char* nombre : campos)
        orden.push_back(campo(nombre)->editor());
    orden.push_back(boton("cancelar"));
    orden.push_back(boton("guardar"));

    ASSERT_EQ(QApplication::focusWidget(), orden.front());
    // "Banco" is typed in the title, so the final save passes its check.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Banco"));
    for (std::size_t i = 1; i < orden.size(); ++i) {
        // "nota" is typed in the notes, to show that Tab there moves on instead of being inserted.
        if (orden[i - 1] == campo("notas")->editor())
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("nota"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), orden[i]) << "step " << i;
    }
    EXPECT_EQ(campo("notas")->texto(), QStringLiteral("nota")) << "Tab in the notes moves on";

    // Return on the focused Save button saves.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(esperarCierre());
    ASSERT_EQ(elementos().size(), 1u);
    EXPECT_EQ(elementos()[0]->entrada->titulo, QStringLiteral("Banco"));
    EXPECT_EQ(elementos()[0]->entrada->notas, QStringLiteral("nota"));
}

} // namespace

// The two-factor code of the notes, read-only under them, grouped in threes with the seconds it has
// left, counting down while the form is open; no line at all, and no room taken, without a code.
TEST_F(FormularioPrueba, LaLineaDelCodigoSigueALasNotasYCuentaLosSegundos) {
    // A stored entry whose notes gain a line holding a code secret.
    auto entrada = entradaGuardada(QStringLiteral("Banco"));
    entrada->notas = QStringLiteral("PIN: 1234\nTOTP: GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    ASSERT_FALSE(_estado->guardarEntrada(entrada).has_value());
    // The code the notes give at this second, the same code the form should show.
    const auto ahora = [&] { return totp::codigoDeNotas(entrada->notas, QDateTime::currentSecsSinceEpoch())->texto; };
    // Taken before opening, so that either this code or a later one is accepted if a period ends
    // in between.
    const QString previo = ahora();
    abrir(entrada);
    auto* linea = _formulario->findChild<QLabel*>(QStringLiteral("codigoDeVerificacion"));
    ASSERT_NE(linea, nullptr);
    EXPECT_TRUE(linea->isVisible());
    const QRegularExpression forma(
        QStringLiteral("^Código de verificación: ([0-9]{3} [0-9]{3}) \\(cambia en ([0-9]+) s\\)$"));
    const QString antes = linea->text();
    const QRegularExpressionMatch partes = forma.match(antes);
    ASSERT_TRUE(partes.hasMatch()) << antes.toStdString();
    // The digits without the space that groups them in threes.
    const QString codigo = partes.captured(1).remove(QLatin1Char(' '));
    EXPECT_TRUE(codigo == previo || codigo == ahora()) << antes.toStdString();
    // Within 5 seconds the countdown must change the line's text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return linea->text() != antes; }, 5000));
    EXPECT_TRUE(forma.match(linea->text()).hasMatch());
    // The code line lies below the notes field.
    EXPECT_LE(campo("notas")->geometry().bottom(), linea->geometry().top());

    // The notes as typed: without a code line, the line goes; it comes back with one.
    campo("notas")->establecerTexto(QStringLiteral("sin código"));
    // Notes without a code hide the line as soon as the text changes.
    EXPECT_TRUE(linea->isHidden());
    // An otpauth address asking for 8 digits shows the line again.
    campo("notas")->establecerTexto(QStringLiteral("otpauth://totp/x?secret=JZXXE5TBNRUWCIJBEE&digits=8"));
    EXPECT_TRUE(linea->isVisible());
    // Eight digits are grouped as three, three and two.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(": [0-9]{3} [0-9]{3} [0-9]{2} \\(")).match(linea->text()).hasMatch())
        << linea->text().toStdString();
}

// Notes without a code leave the line hidden and empty.
TEST_F(FormularioPrueba, SinCodigoNoHayLineaNiEspacio) {
    abrir(entradaGuardada(QStringLiteral("Banco")));
    auto* linea = _formulario->findChild<QLabel*>(QStringLiteral("codigoDeVerificacion"));
    ASSERT_NE(linea, nullptr);
    EXPECT_TRUE(linea->isHidden());
    EXPECT_EQ(linea->text(), QString());
}

// ---- Group ----

// The group is shown and saved exactly as read or typed: the list reads it as a path, the record keeps the text.
TEST_F(FormularioPrueba, ElGrupoSeMuestraYSeGuardaTalCual) {
    // The stored group has outer blanks and a slash, to show it is neither trimmed nor split.
    const std::shared_ptr<Entrada> editada = entradaGuardada(QStringLiteral("Uno"));
    editada->grupo = QStringLiteral(" Banco / Personal ");
    ASSERT_FALSE(_estado->guardarEntrada(editada).has_value());

    abrir(editada);
    // The field shows the group as stored.
    EXPECT_EQ(campo("grupo")->texto(), QStringLiteral(" Banco / Personal "));
    // " bis" is appended to the title "Uno", so this save changes only the title.
    escribir("titulo", QStringLiteral(" bis"));
    pulsar("guardar");
    ASSERT_TRUE(esperarCierre());
    EXPECT_EQ(editada->grupo, QStringLiteral(" Banco / Personal "));
    // The file keeps the group with its blanks.
    EXPECT_EQ(entradaEnDisco(0)["grupo"], " Banco / Personal ");

    abrir(editada);
    // Clearing the group counts as a change.
    campo("grupo")->establecerTexto(QString());
    EXPECT_TRUE(_formulario->hayCambiosSinGuardar());
    // The field is empty now, so "Viajes" becomes the whole group.
    escribir("grupo", QStringLiteral("Viajes"));
    pulsar("guardar");
    ASSERT_TRUE(esperarCierre());
    EXPECT_EQ(entradaEnDisco(0)["grupo"], "Viajes");
}

// The field offers the vault's groups, paths and their parents, as the typed text occurs in them; Down offers all.
// Enter takes the group offered and saves nothing; Enter again saves.
TEST_F(FormularioPrueba, ElCampoGrupoOfreceLosGruposDeLaBoveda) {
    // Three entries, with groups "Banco/Personal", "Trabajo" and none, saved before the form
    // opens.
    for (const auto& [titulo, grupo] :
         {std::pair{"Uno", "Banco/Personal"}, std::pair{"Dos", "Trabajo"}, std::pair{"Tres", ""}}) {
        const std::shared_ptr<Entrada> entrada = entradaGuardada(QString::fromUtf8(titulo));
        entrada->grupo = QString::fromUtf8(grupo);
        ASSERT_FALSE(_estado->guardarEntrada(entrada).has_value());
    }
    abrir();
    escribir("titulo", QStringLiteral("Nueva"));
    QWidget* editor = campo("grupo")->editor();
    editor->setFocus();
    // The popup list of the group field's completer.
    QAbstractItemView* ofrecidos = qobject_cast<QLineEdit*>(editor)->completer()->popup();
    // The texts currently offered, read row by row from the completer's model.
    const auto textos = [&] {
        QStringList t;
        for (int fila = 0; fila < ofrecidos->model()->rowCount(); ++fila)
            t << ofrecidos->model()->index(fila, 0).data().toString();
        return t;
    };
    // Down with an empty field opens the list with every group.
    QTest::keyClick(editor, Qt::Key_Down);
    ASSERT_TRUE(esperar([&] { return ofrecidos->isVisible(); }));
    // The parent "Banco" is offered alongside "Banco/Personal", and the empty group is not
    // offered.
    EXPECT_EQ(textos(),
              (QStringList{QStringLiteral("Banco"), QStringLiteral("Banco/Personal"), QStringLiteral("Trabajo")}));
    // Escape goes to the popup and closes only it.
    QTest::keyClick(ofrecidos, Qt::Key_Escape);
    ASSERT_TRUE(esperar([&] { return !ofrecidos->isVisible(); }));
    EXPECT_TRUE(_hoja->isVisible()) << "Escape closes the offer, not the sheet";

    // "PER" matches inside "Banco/Personal" regardless of case, and the parent "Banco" does not
    // contain it.
    QTest::keyClicks(editor, QStringLiteral("PER"));
    ASSERT_TRUE(esperar([&] { return ofrecidos->isVisible(); }));
    EXPECT_EQ(textos(), QStringList{QStringLiteral("Banco/Personal")});
    // Down selects the single offer, and Return takes it.
    QTest::keyClick(ofrecidos, Qt::Key_Down);
    QTest::keyClick(ofrecidos, Qt::Key_Return);
    ASSERT_TRUE(esperar([&] { return !ofrecidos->isVisible(); }));
    EXPECT_EQ(campo("grupo")->texto(), QStringLiteral("Banco/Personal"));
    // Taking the offer only filled the field; the database still holds three entries.
    EXPECT_EQ(elementos().size(), 3u) << "taking the offered group saves nothing";

    // Return in the editor, with the popup gone, saves.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(esperarCierre());
    ASSERT_EQ(elementos().size(), 4u);
    // The new entry comes last, fourth, with the group taken from the offer.
    EXPECT_EQ(elementos()[3]->entrada->grupo, QStringLiteral("Banco/Personal"));
}
