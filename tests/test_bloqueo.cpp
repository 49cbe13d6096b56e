#include "apoyo_ventanas.h"
#include "base/fallo.h"
#include "base/memoria.h"
#include "basededatos.h"
#include "estado.h"
#include "hojas/confirmacion.h"
#include "hojas/entrada_formulario.h"
#include "intercambio/intercambio.h"
#include "pantallas/vista_inicial.h"
#include "pantallas/vista_inicial_bloqueo.h"
#include "pantallas/vista_inicial_con_elementos.h"
#include "pantallas/vista_inicial_con_elementos_filtro.h"
#include "pantallas/vista_inicial_con_elementos_modelo.h"
#include "pantallas/vista_inicial_inicializado.h"
#include "pantallas/vista_inicial_inicializar.h"
#include "servicios/icono_entrada.h"
#include "servidor_http_prueba.h"
#include "ui/barra_mensajes.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/portapapeles.h"
#include "ui/tema.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString claveCorrecta = QStringLiteral("clave maestra");
const QString conCambios = QStringLiteral("Guarde o cancele la entrada antes de bloquear.");

// An open vault with two entries, shown by the page selector in an active window.
class BloqueoPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        tema::aplicar(*qApp);
        _estado = std::make_unique<EstadoGeneral>();
        _estado->crearBaseDeDatosPrincipal(claveCorrecta);
    }

    std::shared_ptr<Entrada> agregar(const QString& titulo, const QString& url = {}) {
        auto e = std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos());
        e->titulo = titulo;
        e->clave = QStringLiteral("secreto de ") + titulo;
        e->url = url;
        EXPECT_EQ(_estado->guardarEntrada(e), std::nullopt);
        return e;
    }

    void abrir() {
        _ventana.resize(900, 700);
        _pagina = new PaginaInicial(*_estado, &_ventana);
        auto* capa = new QVBoxLayout(&_ventana);
        capa->setContentsMargins(0, 0, 0, 0);
        capa->addWidget(_pagina);
        ASSERT_TRUE(mostrarYActivar(_ventana));
        ASSERT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    }

    PaginaInicialInicializado* inicio() const { return qobject_cast<PaginaInicialInicializado*>(_pagina->vista()); }

    // To the window: the lock deletes the sheet, and with it a focus widget there that a key click
    // would send its release to.
    void pulsarCtrlL() { QTest::keyClick(&_ventana, Qt::Key_L, Qt::ControlModifier); }

    void abrirFormulario() {
        inicio()->editarEntrada(0);
        ASSERT_TRUE(QTest::qWaitFor([this] { return formulario() != nullptr; }));
    }

    EntradaFormulario* formulario() const {
        for (HojaInferior* hoja : _ventana.findChildren<HojaInferior*>())
            if (hoja->isVisible())
                return hoja->findChild<EntradaFormulario*>();
        return nullptr;
    }

    QStringList barrasVisibles() const {
        QStringList textos;
        for (const BarraDeMensajes* barra : _ventana.findChildren<BarraDeMensajes*>())
            if (barra->isVisible())
                textos << barra->texto();
        return textos;
    }

    // Everything the lock must leave: the unlock screen, fresh, over an unloaded document.
    void comprobarBloqueada() {
        EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializar);
        EXPECT_FALSE(_estado->baseDeDatosActual().cargada());
        EXPECT_TRUE(_estado->baseDeDatosActual().elementos().empty());
        EXPECT_TRUE(claveMaestra().isEmpty());
        EXPECT_EQ(formulario(), nullptr);
        EXPECT_EQ(barrasVisibles(), QStringList());
        auto* desbloqueo = qobject_cast<PaginaInicialInicializar*>(_pagina->vista());
        ASSERT_NE(desbloqueo, nullptr);
        EXPECT_EQ(desbloqueo->findChild<CampoDeTexto*>(QStringLiteral("clave"))->texto(), QString());
        EXPECT_EQ(desbloqueo->mensajeDeError(), QString());
        EXPECT_TRUE(sinHojas(_ventana));
    }

    void desbloquear() {
        auto* campo = _pagina->vista()->findChild<CampoDeTexto*>(QStringLiteral("clave"));
        ASSERT_NE(campo, nullptr);
        campo->establecerTexto(claveCorrecta);
        QTest::keyClick(campo->editor(), Qt::Key_Return);
        ASSERT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    }

    QStringList titulos() const { return ::titulos(_estado->baseDeDatosActual()); }

    DirectorioDeTrabajo _dir;
    std::unique_ptr<EstadoGeneral> _estado;
    QWidget _ventana;
    PaginaInicial* _pagina = nullptr;
};

} // namespace

TEST_F(BloqueoPrueba, CtrlLBorraTodoMuestraElDesbloqueoYLaClaveAbreOtraVez) {
    const auto retenida = agregar(QStringLiteral("Correo"));
    agregar(QStringLiteral("Banco"));
    abrir();
    const QByteArray archivo = leerArchivo(_estado->rutaDeBaseDeDatosPrincipal());
    auto* lista = inicio()->conElementos()->lista();
    lista->setFocus(Qt::TabFocusReason);
    lista->setCurrentIndex(lista->model()->index(0, 0));
    QTest::keyClick(lista, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("secreto de Correo"));
    ASSERT_EQ(barrasVisibles(), QStringList{QStringLiteral("¡Copiado al portapapeles!")});

    pulsarCtrlL();
    comprobarBloqueada();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    EXPECT_FALSE(portapapeles::pendiente());
    // An entry still held elsewhere is wiped all the same; the file is as it was.
    EXPECT_EQ(retenida->clave, QString());
    EXPECT_EQ(retenida->titulo, QString());
    EXPECT_EQ(leerArchivo(_estado->rutaDeBaseDeDatosPrincipal()), archivo);

    desbloquear();
    EXPECT_EQ(titulos(), (QStringList{QStringLiteral("Correo"), QStringLiteral("Banco")}));
    EXPECT_EQ(inicio()->conElementos()->lista()->model()->rowCount(), 2);
    EXPECT_EQ(claveMaestra(), claveCorrecta);
    // The new home screen locks as well.
    pulsarCtrlL();
    comprobarBloqueada();
}

TEST_F(BloqueoPrueba, TrasDesbloquearLosAtajosActuanSinPasarPorTab) {
    agregar(QStringLiteral("Correo"));
    abrir();
    pulsarCtrlL();
    desbloquear();
    QWidget* foco = QApplication::focusWidget();
    ASSERT_NE(foco, nullptr);
    EXPECT_EQ(foco, inicio()->conElementos()->lista());
    QTest::keyClick(foco, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return formulario() != nullptr; }));
}

TEST_F(BloqueoPrueba, LoDeOtroProgramaSeQuedaEnElPortapapeles) {
    agregar(QStringLiteral("Correo"));
    abrir();
    portapapeles::copiarSecreto(QStringLiteral("secreto de Correo"));
    QGuiApplication::clipboard()->setText(QStringLiteral("de otro programa"));
    pulsarCtrlL();
    comprobarBloqueada();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("de otro programa"));
}

TEST_F(BloqueoPrueba, ConElFormularioSinCambiosLoCierraYBloquea) {
    agregar(QStringLiteral("Correo"));
    abrir();
    abrirFormulario();
    pulsarCtrlL();
    comprobarBloqueada();
}

TEST_F(BloqueoPrueba, ConCambiosSinGuardarAvisaYNoBloquea) {
    agregar(QStringLiteral("Correo"));
    abrir();
    abrirFormulario();
    auto* titulo = formulario()->findChild<CampoDeTexto*>(QStringLiteral("titulo"));
    QTest::keyClicks(titulo->editor(), QStringLiteral(" nuevo"));

    pulsarCtrlL();
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    EXPECT_TRUE(_estado->baseDeDatosActual().cargada());
    EXPECT_EQ(claveMaestra(), claveCorrecta);
    ASSERT_NE(formulario(), nullptr);
    EXPECT_EQ(titulo->texto(), QStringLiteral("Correo nuevo"));
    auto* barra = HojaInferior::de(formulario())->areaDeMensajes()->findChild<BarraDeMensajes*>();
    ASSERT_NE(barra, nullptr);
    EXPECT_EQ(barra->texto(), conCambios);

    // Once the change is undone, Ctrl+L closes the form and locks.
    titulo->establecerTexto(QStringLiteral("Correo"));
    pulsarCtrlL();
    comprobarBloqueada();
}

TEST_F(BloqueoPrueba, SinEntradaDuranteElPlazoBloqueaSolo) {
    agregar(QStringLiteral("Correo"));
    abrir();
    inicio()->bloqueo()->ajustar(100ms);
    EXPECT_TRUE(QTest::qWaitFor([this] { return _pagina->pantalla() == PaginaInicial::Pantalla::inicializar; }));
    comprobarBloqueada();
}

// The idle lock on a clock moved by hand.
class Inactividad : public BloqueoPrueba {
protected:
    void abrirConReloj() {
        agregar(QStringLiteral("Correo"));
        abrir();
        inicio()->bloqueo()->ajustar(15min, [this] { return _ahora; });
    }

    void avanzar(std::chrono::milliseconds tiempo) {
        _ahora += tiempo.count();
        inicio()->bloqueo()->revisar();
    }

    qint64 _ahora = 0;
};

TEST_F(Inactividad, CadaEntradaDelUsuarioEmpiezaLaCuentaDeNuevo) {
    abrirConReloj();
    avanzar(10min);
    QTest::keyClick(inicio()->conElementos()->lista(), Qt::Key_Down);
    avanzar(14min);
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    QTest::mouseMove(inicio()->conElementos()->lista()->viewport(), QPoint(40, 20));
    avanzar(14min);
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    avanzar(1min);
    comprobarBloqueada();
}

TEST_F(Inactividad, TrasDormirLaPrimeraEntradaBloqueaSinLlegarALaLista) {
    abrirConReloj();
    inicio()->conElementos()->lista()->setCurrentIndex(inicio()->conElementos()->lista()->model()->index(0, 0));
    QGuiApplication::clipboard()->setText(QStringLiteral("de antes"));
    // Asleep: the clock runs on, the timer does not.
    _ahora += std::chrono::milliseconds(16min).count();
    QTest::keyClick(inicio()->conElementos()->lista(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return _pagina->pantalla() == PaginaInicial::Pantalla::inicializar; }));
    comprobarBloqueada();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("de antes"));
}

TEST_F(Inactividad, ConCambiosSinGuardarEsperaAQueSeCierreElFormulario) {
    abrirConReloj();
    abrirFormulario();
    QTest::keyClicks(formulario()->findChild<CampoDeTexto*>(QStringLiteral("notas"))->editor(), QStringLiteral("x"));
    avanzar(16min);
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    ASSERT_NE(formulario(), nullptr);
    EXPECT_EQ(barrasVisibles(), QStringList());

    // Closed without input: the idle time counts again from here.
    HojaInferior::de(formulario())->cerrar();
    ASSERT_TRUE(QTest::qWaitFor([this] { return formulario() == nullptr; }));
    avanzar(14min);
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    avanzar(1min);
    comprobarBloqueada();
}

// The idle time is the user's preference, read when the home screen starts and again after each save,
// which starts the count again under it.
TEST_F(Inactividad, ElTiempoEsElDeLasPreferenciasYUnCambioEmpiezaLaCuenta) {
    ASSERT_NO_THROW(_estado->preferencias().guardar({30s, 7min}));
    agregar(QStringLiteral("Correo"));
    abrir();
    EXPECT_EQ(inicio()->bloqueo()->inactividadMaxima(), std::optional<std::chrono::milliseconds>(7min));

    inicio()->bloqueo()->ajustar(15min, [this] { return _ahora; });
    avanzar(10min);
    ASSERT_NO_THROW(_estado->preferencias().guardar({30s, 2min}));
    EXPECT_EQ(inicio()->bloqueo()->inactividadMaxima(), std::optional<std::chrono::milliseconds>(2min));
    avanzar(2min - 1ms);
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    avanzar(1ms);
    comprobarBloqueada();
}

TEST_F(Inactividad, ConNuncaSoloBloqueaCtrlL) {
    abrirConReloj();
    ASSERT_NO_THROW(_estado->preferencias().guardar({30s, std::nullopt}));
    EXPECT_EQ(inicio()->bloqueo()->inactividadMaxima(), std::nullopt);
    avanzar(1000min);
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);
    // Input after a long time away reaches the list, as any other.
    auto* lista = inicio()->conElementos()->lista();
    lista->setCurrentIndex(lista->model()->index(0, 0));
    QTest::keyClick(lista, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("secreto de Correo"));
    QCoreApplication::processEvents();
    EXPECT_EQ(_pagina->pantalla(), PaginaInicial::Pantalla::inicializado);

    // Back to a time, the count starts from the save.
    ASSERT_NO_THROW(_estado->preferencias().guardar({30s, 1min}));
    avanzar(1min);
    comprobarBloqueada();
}

// Copies stay on the clipboard as long as the preferences say, on a clock moved by hand.
class PermanenciaPreferida : public BloqueoPrueba {
protected:
    void SetUp() override {
        BloqueoPrueba::SetUp();
        portapapeles::ajustar(portapapeles::permanenciaPredeterminada, [this] { return _ahora; });
    }

    void TearDown() override {
        portapapeles::retirarSecreto();
        portapapeles::ajustar(portapapeles::permanenciaPredeterminada);
    }

    void copiar() {
        auto* lista = inicio()->conElementos()->lista();
        lista->setFocus(Qt::TabFocusReason);
        lista->setCurrentIndex(lista->model()->index(0, 0));
        QTest::keyClick(lista, Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("secreto de Correo"));
    }

    void avanzar(std::chrono::milliseconds tiempo) {
        _ahora += tiempo.count();
        portapapeles::revisar();
    }

    qint64 _ahora = 1'000'000;
};

TEST_F(PermanenciaPreferida, ElPortapapelesSeBorraTrasElTiempoGuardadoYElSiguienteCambioValeParaLaProximaCopia) {
    ASSERT_NO_THROW(_estado->preferencias().guardar({12s, 15min}));
    agregar(QStringLiteral("Correo"));
    abrir();
    copiar();
    avanzar(12s - 1ms);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("secreto de Correo"));
    avanzar(1ms);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());

    copiar();
    ASSERT_NO_THROW(_estado->preferencias().guardar({60s, 15min}));
    // The copy already made keeps its time; the next one takes the new.
    avanzar(12s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    copiar();
    avanzar(59s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("secreto de Correo"));
    avanzar(1s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(BloqueoPrueba, LasBusquedasDeIconosEnCursoNoTocanElDocumentoCerrado) {
    ServidorHttpPrueba servidor;
    servidor.responder("/favicon.ico", ServidorHttpPrueba::Respuesta::muda());
    agregar(QStringLiteral("Sitio"), servidor.origen() + QStringLiteral("/"));
    abrir();
    ASSERT_TRUE(QTest::qWaitFor([&] { return servidor.peticiones() >= 1; }));

    pulsarCtrlL();
    comprobarBloqueada();
    const QByteArray png = pngCuadrado(16, Qt::red);
    ASSERT_FALSE(png.isEmpty());
    servidor.responder("/favicon.ico", ServidorHttpPrueba::Respuesta::con(200, png));
    servidor.soltarRetenidas();

    // The held lookup ends after the lock; the next home screen gets the icon.
    desbloquear();
    const auto* modelo = qobject_cast<const ModeloDeElementos*>(inicio()->conElementos()->filtro()->sourceModel());
    ASSERT_NE(modelo, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return modelo->icono(0) && modelo->icono(0)->estado() == IconoEntrada::Estado::imagen; }, 20000));
    EXPECT_EQ(titulos(), QStringList{QStringLiteral("Sitio")});
}

// What the home screen derives from the entries goes wiped: the search's folded texts (a user name
// that folds longer than it is, a URL's password) and the icon lookup's copy of the URL.
TEST_F(BloqueoPrueba, LoDerivadoDeLasEntradasSeBorraAntesDeLiberarse) {
    if (!VigilanciaDeLiberaciones::disponible())
        GTEST_SKIP() << "needs AddressSanitizer's free hook";
    auto e = std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos());
    e->titulo = QStringLiteral("Sitio");
    e->nombreDeUsuario = QStringLiteral("usuario-canario-straße");
    e->correoElectronico = QStringLiteral("correo-canario@x.es");
    e->url = QStringLiteral("http://ana:url-canario@127.0.0.1:9/");
    ASSERT_EQ(_estado->guardarEntrada(e), std::nullopt);
    e.reset();
    abrir();
    pulsarCtrlL();
    VigilanciaDeLiberaciones vigilancia({"usuario-canario", "correo-canario", "url-canario"});
    desbloquear();
    auto* lista = inicio()->conElementos()->lista();
    lista->setFocus(Qt::TabFocusReason);
    QTest::keyClick(lista, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(inicio()->conElementos()->busqueda()->editor(), QStringLiteral("sitio"));
    ASSERT_EQ(lista->model()->rowCount(), 1);
    const auto* modelo = qobject_cast<const ModeloDeElementos*>(inicio()->conElementos()->filtro()->sourceModel());
    ASSERT_TRUE(QTest::qWaitFor([&] { return modelo->icono(0)->estado() != IconoEntrada::Estado::pendiente; }, 20000));
    pulsarCtrlL();
    comprobarBloqueada();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(vigilancia.terminar(), 0);
}

// How the review sheet of an import goes without adding anything.
struct SalidaDeLaRevision {
    const char* nombre;
    bool escape; // Escape closes it before the lock; otherwise the lock finds it open
};

class ImportacionAbandonada : public BloqueoPrueba, public ::testing::WithParamInterface<SalidaDeLaRevision> {};

// What an import read goes wiped when the review sheet goes without adding it, closed or at the lock:
// the file's bytes, its rows and the entries the sheet would add are wiped before they are freed, and
// nothing keeps them once the vault is locked.
TEST_P(ImportacionAbandonada, NoDejaNadaDelArchivoEnMemoria) {
    if (!VigilanciaDeLiberaciones::disponible())
        GTEST_SKIP() << "needs AddressSanitizer's free hook";
    agregar(QStringLiteral("Correo"));
    const QString csv = _dir.ruta() + QStringLiteral("/exportacion.csv");
    {
        QByteArray texto = "Group,Title,Username,Password,URL,Notes,TOTP\n";
        for (int i = 0; i < 40; ++i) {
            const QByteArray n = QByteArray::number(i);
            texto += "Root,Sitio " + n + ",ana,clave-canario-" + n + ",,nota " + n + ",totp-canario-" + n + "\n";
        }
        escribirArchivo(csv, texto);
        memoria::borrar(texto);
    }
    abrir();
    inicio()->establecerSelectorDeArchivos({[csv](QWidget*) { return csv; }, [](QWidget*) { return QString(); }});
    VigilanciaDeLiberaciones vigilancia({"clave-canario", "totp-canario"});
    inicio()->findChild<QAction*>(QStringLiteral("importar"))->trigger();
    Confirmacion* revision = contenidoVisible<Confirmacion>(_ventana);
    ASSERT_NE(revision, nullptr);
    ASSERT_TRUE(revision->findChild<QLabel*>(QStringLiteral("texto"))
                    ->text()
                    .contains(QStringLiteral("Se importarían: 40. Omitidas por duplicadas: 0.")));
    if (GetParam().escape) {
        QTest::keyClick(revision->findChild<QPushButton*>(QStringLiteral("aceptar")), Qt::Key_Escape);
        ASSERT_TRUE(sinHojas(_ventana));
    }
    pulsarCtrlL();
    comprobarBloqueada();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(vigilancia.vivosConCanario(), 0);
    EXPECT_EQ(vigilancia.terminar(), 0);
    EXPECT_EQ(titulos(), QStringList());
    desbloquear();
    EXPECT_EQ(titulos(), QStringList{QStringLiteral("Correo")});
}

INSTANTIATE_TEST_SUITE_P(Salidas, ImportacionAbandonada,
                         ::testing::Values(SalidaDeLaRevision{"Escape", true},
                                           SalidaDeLaRevision{"BloqueoConLaHojaAbierta", false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// A file that import refuses part-way leaves nothing either: the rows read before the fault are wiped
// as the bytes are. The companion reads through the same path.
TEST(ImportacionRechazada, NoDejaNadaDeLoLeidoEnMemoria) {
    if (!VigilanciaDeLiberaciones::disponible())
        GTEST_SKIP() << "needs AddressSanitizer's free hook";
    const DirectorioDeTrabajo dir;
    const std::pair<const char*, QByteArray> casos[] = {
        {"NoUtf8AlFinal", "name,url,username,password\nBanco,u,ana,clave-canario-1\nTienda,u,eva,\xE9\n"},
        {"ComillaAlFinal", "name,url,username,password\nBanco,u,ana,clave-canario-1\n\"abierta,x,y,z\n"},
        {"CabeceraDesconocida", "Sitio,Usuario,Clave\nBanco,ana,clave-canario-1\n"},
    };
    for (const auto& [nombre, contenido] : casos) {
        const QString ruta = dir.ruta() + QStringLiteral("/") + QString::fromLatin1(nombre) + QStringLiteral(".csv");
        escribirArchivo(ruta, contenido);
        VigilanciaDeLiberaciones vigilancia({"clave-canario"});
        EXPECT_THROW(intercambio::leerArchivo(ruta), Fallo) << nombre;
        EXPECT_EQ(vigilancia.vivosConCanario(), 0) << nombre;
        EXPECT_EQ(vigilancia.terminar(), 0) << nombre;
    }
}

TEST(Bloquear, SinBaseCargadaNoHaceNadaNiNotifica) {
    const DirectorioDeTrabajo dir;
    EstadoGeneral estado;
    claveMaestra() = QStringLiteral("previa");
    QSignalSpy notificaciones(&estado, &EstadoGeneral::notificacion);
    estado.bloquear();
    EXPECT_EQ(notificaciones.count(), 0);
    EXPECT_EQ(claveMaestra(), QStringLiteral("previa"));
    claveMaestra() = QString();
}
