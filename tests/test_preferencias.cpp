/*
 * Tests Preferencias, which reads and writes a JSON file holding the clipboard hold in seconds,
 * the inactivity lock in minutes (null for never) and the list order. It also tests
 * HojaDePreferencias, the bottom sheet that edits these values. Every Preferencias works through a
 * SistemaDeArchivosConFallos, so a test can make its read, write or rename call fail with a chosen
 * errno and later repair it. The first group covers defaults when there is no file, the file
 * layout, rejection of bad files and of out-of-range values, and failed saves that leave memory,
 * file and signals untouched. The second group drives the sheet in a shown window and from the
 * initial page's application menu.
 */
#include "apoyo_ventanas.h"
#include "base/fallo.h"
#include "estado.h"
#include "hojas/hoja_de_preferencias.h"
#include "pantallas/vista_inicial_inicializado.h"
#include "preferencias.h"
#include "ui/barra_mensajes.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/linea_error.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

using namespace std::chrono_literals;
using Llamada = SistemaDeArchivosConFallos::Llamada;

namespace {

// Default-built values. Every missing or rejected file must yield these; the first test shows them
// to be 30 s and 15 min.
const Preferencias::Valores predeterminados;

class PreferenciasPrueba : public ::testing::Test {
protected:
    // The file sits in the data folder of the temporary working directory, under the same name
    // EstadoGeneral reads in the RutasDePreferencias test.
    QString ruta() const { return _dir.datos(QStringLiteral("preferencias.json")); }

    DirectorioDeTrabajo _dir;
    // One instance is shared by every Preferencias a test builds, so a failure set through
    // _sistema reaches each of them.
    std::shared_ptr<SistemaDeArchivosConFallos> _sistema = std::make_shared<SistemaDeArchivosConFallos>();
};

} // namespace

// A missing file is the ordinary first run: it logs nothing, and reading alone never creates the
// file.
TEST_F(PreferenciasPrueba, SinArchivoValenLasPredeterminadasYNadaSeEscribe) {
    CapturaDeRegistro registro;
    const Preferencias preferencias(_sistema, ruta());
    EXPECT_EQ(preferencias.valores().permanenciaEnElPortapapeles, 30s);
    EXPECT_EQ(preferencias.valores().bloqueoPorInactividad, std::optional(15min));
    EXPECT_FALSE(QFileInfo::exists(ruta()));
    EXPECT_EQ(registro.lineas(), QStringList());
}

TEST_F(PreferenciasPrueba, LoGuardadoSeLeeIgualYElArchivoLoDiceEnClaro) {
    {
        Preferencias preferencias(_sistema, ruta());
        QSignalSpy cambiadas(&preferencias, &Preferencias::cambiadas);
        // One save gives exactly one cambiadas signal, and valores() reflects it at once.
        preferencias.guardar({45s, 7min});
        EXPECT_EQ(cambiadas.count(), 1);
        EXPECT_EQ(preferencias.valores(), (Preferencias::Valores{45s, 7min}));
    }
    // The file stores plain integers: 45 for the hold in seconds and 7 for the lock in minutes.
    EXPECT_EQ(leerJson(ruta()), (QJsonObject{{QStringLiteral("permanenciaEnElPortapapeles"), 45},
                                             {QStringLiteral("bloqueoPorInactividad"), 7}}));
    // The saved file must have no group-read, other-read or other-write permission bits.
    EXPECT_EQ(QFileInfo(ruta()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(Preferencias(_sistema, ruta()).valores(), (Preferencias::Valores{45s, 7min}));

    // "Nunca", and the bounds of each range.
    for (const Preferencias::Valores valores :
         {Preferencias::Valores{10s, std::nullopt}, Preferencias::Valores{300s, 1min},
          Preferencias::Valores{45s, 120min}}) {
        // Each set is saved by one temporary object and read back by a new one, so the round trip
        // goes through the disk. The sets reach the bounds 10 and 300 s for the hold and 1 and 120
        // min for the lock.
        Preferencias(_sistema, ruta()).guardar(valores);
        EXPECT_EQ(Preferencias(_sistema, ruta()).valores(), valores);
    }
    // The last save in the loop was {45 s, 120 min}, so the file holds 120.
    EXPECT_EQ(leerJson(ruta()).value(QStringLiteral("bloqueoPorInactividad")), QJsonValue(120));
    Preferencias(_sistema, ruta()).guardar({10s, std::nullopt});
    // "Never" is written as JSON null, not by leaving the key out; value() on a missing key would
    // give undefined, not null.
    EXPECT_TRUE(leerJson(ruta()).value(QStringLiteral("bloqueoPorInactividad")).isNull());
}

// A file that is not as expected gives every default and a log line; the next save replaces it.
class ArchivoDePreferenciasMalo : public PreferenciasPrueba,
                                  public ::testing::WithParamInterface<std::pair<const char*, QByteArray>> {};

TEST_P(ArchivoDePreferenciasMalo, DaLasPredeterminadasYGuardarLoReemplaza) {
    escribirArchivo(ruta(), GetParam().second);
    CapturaDeRegistro registro;
    Preferencias preferencias(_sistema, ruta());
    EXPECT_EQ(preferencias.valores(), predeterminados);
    // The count is checked only when registro::activo is true. Exactly one captured line must
    // carry the tag.
    if (registro::activo) {
        EXPECT_EQ(registro.lineas().filter(QStringLiteral("[7305918264] ")).size(), 1)
            << registro.lineas().join(u'|').toStdString();
    }
    // The save must overwrite the rejected file rather than fail because of it.
    preferencias.guardar({20s, 3min});
    EXPECT_EQ(Preferencias(_sistema, ruta()).valores(), (Preferencias::Valores{20s, 3min}));
}

// A single bad member rejects the whole file. The cases are truncated JSON, an array, 9 and 301
// just outside 10 to 300, a non-integer, 0 and 121 just outside 1 to 120, a number written as a
// string, and an empty file.
INSTANTIATE_TEST_SUITE_P(
    Casos, ArchivoDePreferenciasMalo,
    ::testing::Values(std::pair{"NoEsJson", QByteArray("{\"permanenciaEnElPortapapeles\": 45,")},
                      std::pair{"NoEsUnObjeto", QByteArray("[45, 7]")},
                      std::pair{"PermanenciaCorta", QByteArray("{\"permanenciaEnElPortapapeles\": 9}")},
                      std::pair{"PermanenciaLarga", QByteArray("{\"permanenciaEnElPortapapeles\": 301}")},
                      std::pair{"PermanenciaConDecimales", QByteArray("{\"permanenciaEnElPortapapeles\": 45.5}")},
                      std::pair{"InactividadCero", QByteArray("{\"bloqueoPorInactividad\": 0}")},
                      std::pair{"InactividadLarga", QByteArray("{\"bloqueoPorInactividad\": 121}")},
                      std::pair{"InactividadEnTexto", QByteArray("{\"bloqueoPorInactividad\": \"15\"}")},
                      std::pair{"Vacio", QByteArray()}),
    [](const auto& info) { return std::string(info.param.first); });

TEST_F(PreferenciasPrueba, UnMiembroQueFaltaTomaSuPredeterminadoSinQuejarse) {
    // A missing member takes its default without a log line, and unknown members such as "otro"
    // are ignored. A null lock means never, so this file gives {30 s, never}.
    escribirArchivo(ruta(), "{\"bloqueoPorInactividad\": null, \"otro\": true}");
    CapturaDeRegistro registro;
    EXPECT_EQ(Preferencias(_sistema, ruta()).valores(), (Preferencias::Valores{30s, std::nullopt}));
    EXPECT_EQ(registro.lineas(), QStringList());
}

TEST_F(PreferenciasPrueba, UnArchivoIlegibleDaLasPredeterminadas) {
    escribirArchivo(ruta(), "{\"permanenciaEnElPortapapeles\": 45}");
    // The file's content is valid, but the read fails with EIO. The outcome is the same as for a
    // rejected file.
    _sistema->fallar(Llamada::leer, EIO);
    CapturaDeRegistro registro;
    EXPECT_EQ(Preferencias(_sistema, ruta()).valores(), predeterminados);
    if (registro::activo) {
        EXPECT_EQ(registro.lineas().filter(QStringLiteral("[7305918264] ")).size(), 1);
    }
}

TEST_F(PreferenciasPrueba, FueraDeIntervaloOFalloDelDiscoNoCambianNada) {
    Preferencias preferencias(_sistema, ruta());
    preferencias.guardar({45s, 7min});
    const QByteArray antes = leerArchivo(ruta());
    QSignalSpy cambiadas(&preferencias, &Preferencias::cambiadas);
    // Each set is one step outside a range. validos rejects it, and guardar throws Fallo instead
    // of writing.
    for (const Preferencias::Valores malos : {Preferencias::Valores{9s, 7min}, Preferencias::Valores{301s, 7min},
                                              Preferencias::Valores{45s, 0min}, Preferencias::Valores{45s, 121min}}) {
        EXPECT_FALSE(Preferencias::validos(malos));
        EXPECT_THROW(preferencias.guardar(malos), Fallo);
    }
    // Even a failure at the rename step leaves the old bytes in the file, so the file is only
    // replaced by that final step.
    _sistema->fallar(Llamada::renombrar, ENOSPC);
    EXPECT_THROW(preferencias.guardar({60s, std::nullopt}), Fallo);
    // After every failed save, the values, the file bytes and the signal count are still those of
    // the last good save.
    EXPECT_EQ(preferencias.valores(), (Preferencias::Valores{45s, 7min}));
    EXPECT_EQ(leerArchivo(ruta()), antes);
    EXPECT_EQ(cambiadas.count(), 0);
}

// The list's order: written only when it is not the default, kept by the other preferences' saves and kept by its own
// save for them; an order the file names wrongly gives every default.
TEST_F(PreferenciasPrueba, ElOrdenDeLaListaSeGuardaAparteYSoloCuandoNoEsElPredeterminado) {
    {
        Preferencias preferencias(_sistema, ruta());
        EXPECT_EQ(preferencias.orden(), OrdenDeLaLista::anadidas);
        QSignalSpy cambiadas(&preferencias, &Preferencias::cambiadas);
        QSignalSpy ordenCambiado(&preferencias, &Preferencias::ordenCambiado);
        preferencias.guardar({45s, 7min});
        // Saving the order emits ordenCambiado only. cambiadas stays at the single emission from
        // the earlier guardar, so a change of order does not look like a change of times.
        preferencias.guardarOrden(OrdenDeLaLista::titulo);
        EXPECT_EQ(ordenCambiado.count(), 1);
        EXPECT_EQ(cambiadas.count(), 1) << "the times did not change: the lock does not start again";
        // A later save of the times keeps the order already chosen.
        preferencias.guardar({50s, 7min});
        EXPECT_EQ(preferencias.orden(), OrdenDeLaLista::titulo);
    }
    // The order is written as a lowercase name beside the two times.
    EXPECT_EQ(leerJson(ruta()), (QJsonObject{{QStringLiteral("permanenciaEnElPortapapeles"), 50},
                                             {QStringLiteral("bloqueoPorInactividad"), 7},
                                             {QStringLiteral("ordenDeLaLista"), QStringLiteral("titulo")}}));
    Preferencias leidas(_sistema, ruta());
    EXPECT_EQ(leidas.orden(), OrdenDeLaLista::titulo);
    EXPECT_EQ(leidas.valores(), (Preferencias::Valores{50s, 7min}));

    // Going back to the default order removes the key from the file instead of writing "anadidas".
    leidas.guardarOrden(OrdenDeLaLista::anadidas);
    EXPECT_EQ(leerJson(ruta()), (QJsonObject{{QStringLiteral("permanenciaEnElPortapapeles"), 50},
                                             {QStringLiteral("bloqueoPorInactividad"), 7}}));

    // Named in full, the default reads too.
    escribirArchivo(ruta(), "{\"ordenDeLaLista\": \"anadidas\"}");
    EXPECT_EQ(Preferencias(_sistema, ruta()).orden(), OrdenDeLaLista::anadidas);

    // Order names are case-sensitive, and a number is not accepted. Either rejects the whole file,
    // so the valid 45 is dropped and every default applies.
    for (const QByteArray& malo : {QByteArray(R"({"permanenciaEnElPortapapeles": 45, "ordenDeLaLista": "Titulo"})"),
                                   QByteArray(R"({"permanenciaEnElPortapapeles": 45, "ordenDeLaLista": 1})")}) {
        escribirArchivo(ruta(), malo);
        CapturaDeRegistro registro;
        const Preferencias preferencias(_sistema, ruta());
        EXPECT_EQ(preferencias.orden(), OrdenDeLaLista::anadidas) << malo.toStdString();
        EXPECT_EQ(preferencias.valores(), predeterminados) << malo.toStdString();
        if (registro::activo) {
            EXPECT_EQ(registro.lineas().filter(QStringLiteral("[7305918264] ")).size(), 1);
        }
    }
}

// Same rule as for the times: a failed rename leaves the order, the file bytes and the signal
// count as they were.
TEST_F(PreferenciasPrueba, UnFalloAlGuardarElOrdenNoCambiaNada) {
    Preferencias preferencias(_sistema, ruta());
    preferencias.guardar({45s, 7min});
    const QByteArray antes = leerArchivo(ruta());
    QSignalSpy ordenCambiado(&preferencias, &Preferencias::ordenCambiado);
    _sistema->fallar(Llamada::renombrar, ENOSPC);
    EXPECT_THROW(preferencias.guardarOrden(OrdenDeLaLista::titulo), Fallo);
    EXPECT_EQ(preferencias.orden(), OrdenDeLaLista::anadidas);
    EXPECT_EQ(leerArchivo(ruta()), antes);
    EXPECT_EQ(ordenCambiado.count(), 0);
}

// The state, built with no arguments, finds the file written at dir.datos, so both resolve the
// same data folder. 90 and 5 are not the defaults, which shows the file was actually read.
TEST(RutasDePreferencias, ElEstadoLeeLasDeSuCarpetaDeDatos) {
    const DirectorioDeTrabajo dir;
    escribirArchivo(dir.datos(QStringLiteral("preferencias.json")),
                    "{\"permanenciaEnElPortapapeles\": 90, \"bloqueoPorInactividad\": 5}");
    const EstadoGeneral estado;
    EXPECT_EQ(estado.preferencias().valores(), (Preferencias::Valores{90s, 5min}));
}

// The sheet, over a window, for the state's preferences.
namespace {

class HojaPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        // The state gets the test's failing file system, so a failure the test sets reaches the
        // preferences the sheet saves through.
        _estado = std::make_unique<EstadoGeneral>(_sistema);
        _ventana.resize(800, 600);
        // The sheet is opened over this window, which must be shown and active; the ASSERT stops
        // the test otherwise.
        ASSERT_TRUE(mostrarYActivar(_ventana));
    }

    void TearDown() override {
        // Closes any sheet still open, then checks that none remain, so no test leaves a sheet
        // behind.
        cerrar();
        EXPECT_TRUE(sinHojas(_ventana));
    }

    void abrir() {
        _hoja = new HojaDePreferencias(_estado->preferencias());
        HojaInferior::abrir(&_ventana, _hoja);
        // The sheet's content must be visible once HojaInferior::abrir returns.
        ASSERT_NE(contenidoVisible<HojaDePreferencias>(_ventana), nullptr);
    }

    void cerrar() {
        if (HojaInferior* hoja = _ventana.findChild<HojaInferior*>())
            hoja->cerrar();
    }

    // Fields are found by object name: "permanencia" for the hold and "inactividad" for the lock.
    CampoDeTexto* campo(const char* nombre) const { return _hoja->findChild<CampoDeTexto*>(QLatin1String(nombre)); }
    QCheckBox* nunca() const { return _hoja->findChild<QCheckBox*>(QStringLiteral("nunca")); }
    // A click on the box itself: the check box takes the sheet's width, and only its box and text respond.
    void pulsarNunca() { QTest::mouseClick(nunca(), Qt::LeftButton, {}, QPoint(8, nunca()->height() / 2)); }
    void guardar() { QTest::mouseClick(_hoja->findChild<QPushButton*>(QStringLiteral("guardar")), Qt::LeftButton); }
    bool abierta() const { return _ventana.findChild<HojaDePreferencias*>() != nullptr; }
    // Built from the state's own data folder, so it names the file the state writes.
    QString ruta() const { return _estado->carpetaDeDatos() + QStringLiteral("/preferencias.json"); }

    // Declared first, so it is destroyed after every other member.
    DirectorioDeTrabajo _dir;
    std::shared_ptr<SistemaDeArchivosConFallos> _sistema = std::make_shared<SistemaDeArchivosConFallos>();
    std::unique_ptr<EstadoGeneral> _estado;
    QWidget _ventana;
    // A QPointer becomes null when the sheet is deleted, so the fixture never follows a dangling
    // pointer after the sheet closes.
    QPointer<HojaDePreferencias> _hoja;
};

struct EntradaMala {
    const char* nombre;
    const char* campo;
    const char* texto;
};

// The two messages state the same ranges that Preferencias::validos enforces: 10 to 300 seconds
// and 1 to 120 minutes.
const QString textoDePermanencia = QStringLiteral("Escriba un número entero de 10 a 300.");
const QString textoDeInactividad = QStringLiteral("Escriba un número entero de 1 a 120.");

class ValorFueraDeIntervalo : public HojaPrueba, public ::testing::WithParamInterface<EntradaMala> {};

} // namespace

TEST_F(HojaPrueba, MuestraLoGuardadoYGuardaLoEscrito) {
    _estado->preferencias().guardar({45s, std::nullopt});
    abrir();
    // With "never" saved, the lock field still shows the default 15 but is disabled, and focus
    // starts in the hold field.
    EXPECT_EQ(campo("permanencia")->texto(), QStringLiteral("45"));
    EXPECT_EQ(campo("inactividad")->texto(), QStringLiteral("15"));
    EXPECT_TRUE(nunca()->isChecked());
    EXPECT_FALSE(campo("inactividad")->isEnabled());
    EXPECT_TRUE(campo("permanencia")->editor()->hasFocus());

    // Spaces around the number are accepted, so " 300 " saves as 300.
    campo("permanencia")->establecerTexto(QStringLiteral(" 300 "));
    // Unchecking "never" enables the lock field, so its 1 is saved.
    pulsarNunca();
    EXPECT_TRUE(campo("inactividad")->isEnabled());
    campo("inactividad")->establecerTexto(QStringLiteral("1"));
    // Enter in a field saves, as "Guardar" does.
    QTest::keyClick(campo("inactividad")->editor(), Qt::Key_Return);
    EXPECT_EQ(_estado->preferencias().valores(), (Preferencias::Valores{300s, 1min}));
    // Both the state and a fresh reading of the file must show the new values, and the sheet must
    // close.
    EXPECT_EQ(Preferencias(_sistema, ruta()).valores(), (Preferencias::Valores{300s, 1min}));
    EXPECT_TRUE(sinHojas(_ventana));
}

TEST_P(ValorFueraDeIntervalo, NoSeGuardaYElCampoDiceQueTomar) {
    abrir();
    CampoDeTexto* elCampo = campo(GetParam().campo);
    // Ctrl+A then Backspace empties the field with keys, as a user would. No message appears while
    // typing: checking waits for the save.
    QTest::keyClick(elCampo->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(elCampo->editor(), Qt::Key_Backspace);
    QTest::keyClicks(elCampo->editor(), QString::fromUtf8(GetParam().texto));
    EXPECT_EQ(elCampo->mensaje(), QString());
    guardar();
    const QString esperado =
        QLatin1String(GetParam().campo) == QLatin1String("permanencia") ? textoDePermanencia : textoDeInactividad;
    // A rejected save shows the field's range message, moves focus to that field, keeps the sheet
    // open and writes no file.
    EXPECT_EQ(elCampo->mensaje(), esperado);
    EXPECT_TRUE(elCampo->editor()->hasFocus());
    EXPECT_TRUE(abierta());
    EXPECT_EQ(_estado->preferencias().valores(), predeterminados);
    EXPECT_FALSE(QFileInfo::exists(ruta()));

    // The message follows the field from then on, and goes once it holds a number in range.
    elCampo->establecerTexto(QStringLiteral("x"));
    EXPECT_EQ(elCampo->mensaje(), esperado);
    elCampo->establecerTexto(QStringLiteral("20"));
    EXPECT_EQ(elCampo->mensaje(), QString());
}

// Besides values just outside each range, the cases include an empty field, a letter O in place of
// a zero, a comma decimal and a negative number.
INSTANTIATE_TEST_SUITE_P(Casos, ValorFueraDeIntervalo,
                         ::testing::Values(EntradaMala{"PermanenciaCorta", "permanencia", "9"},
                                           EntradaMala{"PermanenciaLarga", "permanencia", "301"},
                                           EntradaMala{"PermanenciaVacia", "permanencia", ""},
                                           EntradaMala{"PermanenciaConLetras", "permanencia", "3O"},
                                           EntradaMala{"PermanenciaConDecimales", "permanencia", "30,5"},
                                           EntradaMala{"InactividadCero", "inactividad", "0"},
                                           EntradaMala{"InactividadLarga", "inactividad", "121"},
                                           EntradaMala{"InactividadNegativa", "inactividad", "-5"}),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(HojaPrueba, ConNuncaElTiempoDeBloqueoNoCuenta) {
    abrir();
    // With "never" checked, the lock field's invalid 0 is neither checked nor saved. The hold
    // keeps its default of 30.
    campo("inactividad")->establecerTexto(QStringLiteral("0"));
    pulsarNunca();
    guardar();
    EXPECT_EQ(_estado->preferencias().valores(), (Preferencias::Valores{30s, std::nullopt}));
    EXPECT_TRUE(sinHojas(_ventana));
}

TEST_F(HojaPrueba, UnFalloAlEscribirSeDiceYLaHojaSigueConLoEscrito) {
    abrir();
    campo("permanencia")->establecerTexto(QStringLiteral("60"));
    // The write fails with ENOSPC. The sheet shows the error line, stays open with the typed 60
    // and leaves the state's values unchanged.
    _sistema->fallar(Llamada::escribir, ENOSPC);
    guardar();
    auto* linea = _hoja->findChild<LineaDeError*>(QStringLiteral("mensajeDeError"));
    ASSERT_NE(linea, nullptr);
    EXPECT_EQ(linea->text(), QStringLiteral("[5093718246] No se pudieron guardar las preferencias."));
    EXPECT_TRUE(linea->isVisibleTo(_hoja));
    EXPECT_TRUE(abierta());
    EXPECT_EQ(campo("permanencia")->texto(), QStringLiteral("60"));
    EXPECT_EQ(_estado->preferencias().valores(), predeterminados);

    // Once the disk takes it, the same sheet saves.
    _sistema->reparar();
    guardar();
    EXPECT_EQ(_estado->preferencias().valores(), (Preferencias::Valores{60s, 15min}));
    EXPECT_TRUE(sinHojas(_ventana));
}

TEST_F(HojaPrueba, CancelarNoGuarda) {
    abrir();
    campo("permanencia")->establecerTexto(QStringLiteral("60"));
    // Cancel closes the sheet without saving anything, and no file is created.
    QTest::mouseClick(_hoja->findChild<QPushButton*>(QStringLiteral("cancelar")), Qt::LeftButton);
    EXPECT_TRUE(sinHojas(_ventana));
    EXPECT_EQ(_estado->preferencias().valores(), predeterminados);
    EXPECT_FALSE(QFileInfo::exists(ruta()));
}

TEST_F(HojaPrueba, ElUltimoPuntoDelMenuLaAbre) {
    // A main database is created first, which is needed for the initialized start page used here.
    _estado->crearBaseDeDatosPrincipal(QStringLiteral("clave maestra"));
    auto* inicio = new PaginaInicialInicializado(*_estado, &_ventana);
    inicio->resize(_ventana.size());
    inicio->show();
    auto* menu = inicio->findChild<QMenu*>(QStringLiteral("menuDeLaAplicacion"));
    ASSERT_NE(menu, nullptr);
    QAction* ultima = menu->actions().last();
    EXPECT_EQ(ultima->objectName(), QStringLiteral("preferencias"));
    EXPECT_EQ(ultima->text(), QStringLiteral("Preferencias…"));
    ultima->trigger();
    _hoja = contenidoVisible<HojaDePreferencias>(_ventana);
    ASSERT_NE(_hoja, nullptr);
    // The sheet opened from the menu shows the state's current hold, the default 30.
    EXPECT_EQ(campo("permanencia")->texto(), QStringLiteral("30"));
}

// "Ordenar" in the app menu saves the order; a save that fails says so in a bar and changes no order.
TEST_F(HojaPrueba, OrdenarQueNoSePuedeGuardarLoDiceYNoCambiaElOrden) {
    _estado->crearBaseDeDatosPrincipal(QStringLiteral("clave maestra"));
    auto* inicio = new PaginaInicialInicializado(*_estado, &_ventana);
    inicio->resize(_ventana.size());
    inicio->show();
    auto* porTitulo = inicio->findChild<QAction*>(QStringLiteral("ordenPorTitulo"));
    ASSERT_NE(porTitulo, nullptr);
    // Sorting by title while writes fail shows a message bar. The order stays "anadidas", and no
    // file is created.
    _sistema->fallar(Llamada::escribir, ENOSPC);
    porTitulo->trigger();
    auto* barra = _ventana.findChild<BarraDeMensajes*>();
    ASSERT_NE(barra, nullptr);
    EXPECT_EQ(barra->texto(), QStringLiteral("[8316402957] No se pudieron guardar las preferencias."));
    EXPECT_EQ(_estado->preferencias().orden(), OrdenDeLaLista::anadidas);
    EXPECT_FALSE(QFileInfo::exists(ruta()));

    _sistema->reparar();
    // After reparar, the same action saves. A new Preferencias reads "titulo" back from the disk.
    porTitulo->trigger();
    EXPECT_EQ(_estado->preferencias().orden(), OrdenDeLaLista::titulo);
    EXPECT_EQ(Preferencias(_sistema, ruta()).orden(), OrdenDeLaLista::titulo);
}
