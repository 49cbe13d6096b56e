// The recycle bin: removed entries kept 30 days in a reinforced vault's document, restored, removed for good,
// kept by every save, dropped by the compatible format, wiped; and its sheet on the home screen.
#include "apoyo.h"
#include "apoyo_ventanas.h"

#include "base/fallo.h"
#include "basededatos.h"
#include "entrada.h"
#include "estado.h"
#include "hojas/cifrado_de_la_boveda.h"
#include "hojas/confirmacion.h"
#include "hojas/hoja_de_papelera.h"
#include "pantallas/vista_inicial_con_elementos.h"
#include "pantallas/vista_inicial_inicializado.h"
#include "servicios/cifrado.h"
#include "servicios/cifrado_reforzado.h"
#include "ui/barra_mensajes.h"
#include "ui/hoja_inferior.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

using Llamada = SistemaDeArchivosConFallos::Llamada;

constexpr reforzado::Parametros rapidos{1, 8192};
constexpr qint64 dia = qint64{24} * 60 * 60 * 1000;
// 2026-12-18 12:00 UTC.
constexpr qint64 inicio = 1797595200000;
const QString clave = QStringLiteral("clave de la bóveda");

class PapeleraPrueba : public ::testing::Test {
protected:
    void SetUp() override { _disco = std::make_shared<SistemaDeArchivosConFallos>(); }

    void TearDown() override {
        _estado.reset();
        borrarClaveMaestra();
    }

    // A new vault in "formato" holding the entries "titulos", each with a user name and a password of its own.
    void crear(FormatoDeArchivo formato, const QStringList& titulos) {
        _estado = std::make_unique<EstadoGeneral>(_disco);
        _estado->ajustarParametrosReforzados(rapidos);
        _estado->baseDeDatosActual().establecerReloj([this] { return _ahora; });
        _estado->crearBaseDeDatosPrincipal(clave, formato);
        for (const QString& titulo : titulos) {
            auto entrada = entradaNueva(*_estado, titulo);
            entrada->nombreDeUsuario = QStringLiteral("usuario de ") + titulo;
            entrada->clave = QStringLiteral("clave de ") + titulo;
            ASSERT_EQ(_estado->guardarEntrada(entrada), std::nullopt);
        }
    }

    BaseDeDatos& bd() const { return _estado->baseDeDatosActual(); }
    QString principal() const { return _dir.datos(QStringLiteral("principal.nrvbd")); }
    std::shared_ptr<Entrada> entrada(int fila) const { return bd().elemento(fila).entrada; }

    // The titles in the bin, oldest first.
    static QStringList titulosEnPapelera(const BaseDeDatos& base) {
        QStringList t;
        for (const auto& enPapelera : base.papelera())
            t << enPapelera.entrada->titulo;
        return t;
    }

    // The vault file as a later start reads it, under "contrasena", at the time the test's clock shows.
    std::unique_ptr<BaseDeDatos> leida(const QString& contrasena = clave) {
        claveMaestra() = contrasena;
        auto base = std::make_unique<BaseDeDatos>(principal());
        base->establecerReloj([this] { return _ahora; });
        base->inicializar(_dir.datos(QStringLiteral("icn")));
        borrarClaveMaestra();
        return base;
    }

    // The document in the vault file, decrypted with the key or the password in use.
    QJsonObject documento() const {
        const QByteArray archivo = leerArchivo(principal());
        const QByteArray claro = bd().claveReforzada() ? reforzado::descifrar(*bd().claveReforzada(), archivo)
                                                       : cifrado::descifrarBytes(claveMaestra(), archivo);
        return QJsonDocument::fromJson(claro).object();
    }

    DirectorioDeTrabajo _dir;
    std::shared_ptr<SistemaDeArchivosConFallos> _disco;
    std::unique_ptr<EstadoGeneral> _estado;
    qint64 _ahora = inicio;
};

} // namespace

// Removed, an entry is in the bin with its removal time, in the file beside the elements; restored, it is at
// the end of the list with its identifier and fields, and the file's document has no bin any more.
TEST_F(PapeleraPrueba, EliminarYRestaurarPasanPorElArchivo) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")});
    const auto dos = entrada(1);
    const boost::json::object campos = dos->toJson();
    ASSERT_TRUE(_estado->hayPapelera());
    _ahora += 1000;
    ASSERT_EQ(_estado->eliminarEntrada(dos->identificador), std::nullopt);
    EXPECT_EQ(titulos(bd()), (QStringList{QStringLiteral("uno"), QStringLiteral("tres")}));
    ASSERT_EQ(bd().papelera().size(), 1U);
    EXPECT_EQ(bd().papelera()[0].eliminada, inicio + 1000);

    const QJsonObject conPapelera = documento();
    EXPECT_EQ(conPapelera.keys(), (QStringList{QStringLiteral("elementos"), QStringLiteral("papelera")}));
    const QJsonObject item = conPapelera.value(QStringLiteral("papelera")).toArray().at(0).toObject();
    EXPECT_EQ(item.keys(), (QStringList{QStringLiteral("eliminada"), QStringLiteral("entrada")}));
    EXPECT_EQ(item.value(QStringLiteral("eliminada")).toInteger(), inicio + 1000);
    EXPECT_EQ(item.value(QStringLiteral("entrada")).toObject().size(), 8);
    {
        const auto enDisco = leida();
        EXPECT_EQ(titulos(*enDisco), (QStringList{QStringLiteral("uno"), QStringLiteral("tres")}));
        ASSERT_EQ(enDisco->papelera().size(), 1U);
        EXPECT_EQ(enDisco->papelera()[0].eliminada, inicio + 1000);
        EXPECT_EQ(enDisco->papelera()[0].entrada->toJson(), campos);
    }

    ASSERT_EQ(_estado->restaurarDePapelera(dos.get()), std::nullopt);
    EXPECT_EQ(titulos(bd()), (QStringList{QStringLiteral("uno"), QStringLiteral("tres"), QStringLiteral("dos")}));
    EXPECT_TRUE(bd().papelera().empty());
    EXPECT_EQ(documento().keys(), QStringList{QStringLiteral("elementos")});
    const auto enDisco = leida();
    EXPECT_EQ(enDisco->elemento(2).entrada->toJson(), campos);
    EXPECT_TRUE(enDisco->papelera().empty());
    // Gone from the bin, it is no failure to restore it again: nothing changes.
    EXPECT_EQ(_estado->restaurarDePapelera(dos.get()), std::nullopt);
    EXPECT_EQ(bd().cantidad(), 3);
}

// Undo takes the entry from the bin back to its row; once it has left the bin another way, undo does nothing,
// and the end of the offer leaves the bin's entry whole.
TEST_F(PapeleraPrueba, DeshacerLaSacaDeLaPapeleraASuFila) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")});
    const auto dos = entrada(1);
    ASSERT_EQ(_estado->eliminarEntrada(dos->identificador), std::nullopt);
    EXPECT_TRUE(_estado->hayEliminacionQueDeshacer());
    ASSERT_EQ(_estado->deshacerEliminacion(), std::nullopt);
    EXPECT_EQ(titulos(bd()), (QStringList{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}));
    EXPECT_TRUE(leida()->papelera().empty());

    ASSERT_EQ(_estado->eliminarEntrada(dos->identificador), std::nullopt);
    ASSERT_EQ(_estado->restaurarDePapelera(dos.get()), std::nullopt);
    EXPECT_FALSE(_estado->hayEliminacionQueDeshacer());
    EXPECT_EQ(_estado->deshacerEliminacion(), std::nullopt);
    EXPECT_EQ(bd().cantidad(), 3);

    ASSERT_EQ(_estado->eliminarEntrada(dos->identificador), std::nullopt);
    _estado->olvidarEliminada();
    EXPECT_EQ(dos->clave, QStringLiteral("clave de dos"));
    EXPECT_EQ(titulosEnPapelera(bd()), QStringList{QStringLiteral("dos")});
}

// An entry restored while another with its identifier is in the list comes back under a fresh one.
TEST_F(PapeleraPrueba, RestaurarConUnIdentificadorOcupadoLeDaOtro) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("uno"), QStringLiteral("dos")});
    const auto dos = entrada(1);
    const QString identificador = dos->identificador;
    ASSERT_EQ(_estado->eliminarEntrada(identificador), std::nullopt);
    auto otra = entradaNueva(*_estado, QStringLiteral("otra"));
    otra->identificador = identificador;
    ASSERT_EQ(_estado->guardarEntrada(otra), std::nullopt);

    // A failed save leaves it its identifier, in the bin.
    _disco->fallar(Llamada::renombrar, EIO);
    EXPECT_NE(_estado->restaurarDePapelera(dos.get()), std::nullopt);
    EXPECT_EQ(dos->identificador, identificador);
    EXPECT_EQ(titulosEnPapelera(bd()), QStringList{QStringLiteral("dos")});
    _disco->reparar();

    ASSERT_EQ(_estado->restaurarDePapelera(dos.get()), std::nullopt);
    EXPECT_EQ(titulos(bd()), (QStringList{QStringLiteral("uno"), QStringLiteral("otra"), QStringLiteral("dos")}));
    EXPECT_NE(dos->identificador, identificador);
    EXPECT_EQ(dos->identificador.size(), 6);
    EXPECT_EQ(bd().filaDeEntrada(identificador), 1);
    EXPECT_EQ(leida()->elemento(2).entrada->identificador, dos->identificador);
}

// An entry stays in the bin 30 days: older, it is dropped (wiped) when the file is read and when the vault is
// saved, which writes it no more.
struct CasoDeCaducidad {
    const char* nombre;
    qint64 edad; // how long ago the entry was removed
    bool alLeer; // dropped as the file is read; otherwise as the vault is saved
    bool sigue;
};

class Caducidad : public PapeleraPrueba, public ::testing::WithParamInterface<CasoDeCaducidad> {};

TEST_P(Caducidad, SeDescartaAlLeerOAlGuardar) {
    const CasoDeCaducidad& caso = GetParam();
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("vieja"), QStringLiteral("reciente")});
    const auto vieja = entrada(0);
    ASSERT_EQ(_estado->eliminarEntrada(vieja->identificador), std::nullopt);
    _ahora += 5 * dia;
    ASSERT_EQ(_estado->eliminarEntrada(entrada(0)->identificador), std::nullopt);
    _ahora = inicio + caso.edad;
    const QStringList esperada = caso.sigue ? QStringList{QStringLiteral("vieja"), QStringLiteral("reciente")}
                                            : QStringList{QStringLiteral("reciente")};
    if (caso.alLeer) {
        EXPECT_EQ(titulosEnPapelera(*leida()), esperada);
        return;
    }
    ASSERT_EQ(_estado->guardarEntrada(entradaNueva(*_estado, QStringLiteral("nueva"))), std::nullopt);
    EXPECT_EQ(titulosEnPapelera(bd()), esperada);
    EXPECT_EQ(documento().value(QStringLiteral("papelera")).toArray().size(), esperada.size());
    EXPECT_EQ(vieja->clave.isEmpty(), !caso.sigue);
}

INSTANTIATE_TEST_SUITE_P(Edades, Caducidad,
                         ::testing::Values(CasoDeCaducidad{"UnMilisegundoAntesAlLeer", 30 * dia - 1, true, true},
                                           CasoDeCaducidad{"TreintaDiasAlLeer", 30 * dia, true, false},
                                           CasoDeCaducidad{"UnMilisegundoAntesAlGuardar", 30 * dia - 1, false, true},
                                           CasoDeCaducidad{"TreintaDiasAlGuardar", 30 * dia, false, false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Every way of saving a reinforced vault keeps the bin: a save, an import, another removal, a password change.
struct GuardadoQueConserva {
    const char* nombre;
    std::function<std::optional<QString>(EstadoGeneral&)> guardar;
    QString claveDespues;
};

class ConservanLaPapelera : public PapeleraPrueba, public ::testing::WithParamInterface<GuardadoQueConserva> {};

TEST_P(ConservanLaPapelera, TrasCadaGuardado) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("borrada"), QStringLiteral("otra")});
    ASSERT_EQ(_estado->eliminarEntrada(entrada(0)->identificador), std::nullopt);
    ASSERT_EQ(GetParam().guardar(*_estado), std::nullopt);
    EXPECT_EQ(titulosEnPapelera(*leida(GetParam().claveDespues)).value(0), QStringLiteral("borrada"));
}

INSTANTIATE_TEST_SUITE_P(
    Guardados, ConservanLaPapelera,
    ::testing::Values(
        GuardadoQueConserva{"GuardarEntrada",
                            [](EstadoGeneral& e) { return e.guardarEntrada(entradaNueva(e, QStringLiteral("n"))); },
                            clave},
        GuardadoQueConserva{
            "Importar",
            [](EstadoGeneral& e) {
                return e.agregarEntradas({entradaNueva(e, QStringLiteral("a")), entradaNueva(e, QStringLiteral("b"))});
            },
            clave},
        GuardadoQueConserva{"EliminarOtra",
                            [](EstadoGeneral& e) {
                                return e.eliminarEntrada(e.baseDeDatosActual().elemento(0).entrada->identificador);
                            },
                            clave},
        GuardadoQueConserva{"CambiarClaveMaestra",
                            [](EstadoGeneral& e) { return e.cambiarClaveMaestra(clave, QStringLiteral("la nueva")); },
                            QStringLiteral("la nueva")}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Back to the compatible format the bin goes: its entries are wiped and the file holds the elements alone.
// Forward again, the bin starts empty.
TEST_F(PapeleraPrueba, VolverAlFormatoCompatibleVaciaLaPapelera) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("borrada"), QStringLiteral("otra")});
    const auto borrada = entrada(0);
    ASSERT_EQ(_estado->eliminarEntrada(borrada->identificador), std::nullopt);
    ASSERT_EQ(_estado->volverAlFormatoCompatible(clave), std::nullopt);
    EXPECT_FALSE(_estado->hayPapelera());
    EXPECT_TRUE(bd().papelera().empty());
    EXPECT_TRUE(borrada->clave.isEmpty());
    EXPECT_FALSE(_estado->hayEliminacionQueDeshacer());
    EXPECT_EQ(documento().keys(), QStringList{QStringLiteral("elementos")});
    ASSERT_EQ(_estado->usarCifradoReforzado(), std::nullopt);
    EXPECT_TRUE(_estado->hayPapelera());
    EXPECT_TRUE(leida()->papelera().empty());
}

// A compatible vault has no bin: a removal is saved as before, byte for byte the specified document (the one
// key "elementos"), and a "papelera" key that another program put in its file is neither read nor kept.
TEST_F(PapeleraPrueba, UnaBovedaCompatibleGuardaSoloLosElementos) {
    crear(FormatoDeArchivo::compatible, {QStringLiteral("uno"), QStringLiteral("dos")});
    EXPECT_FALSE(_estado->hayPapelera());
    ASSERT_EQ(_estado->eliminarEntrada(entrada(0)->identificador), std::nullopt);
    EXPECT_TRUE(bd().papelera().empty());
    EXPECT_THROW(bd().moverAPapelera(entrada(0)->identificador), Fallo);
    const QString especificado =
        QStringLiteral(R"({"elementos":[{"tipo":"entrada","entrada":{"identificador":"%1","grupo":"","titulo":"dos",)"
                       R"("nombreDeUsuario":"usuario de dos","clave":"clave de dos","correoElectronico":"","url":"",)"
                       R"("notas":""},"grupoDeEntradas":null}]})")
            .arg(entrada(0)->identificador);
    EXPECT_EQ(leerArchivo(principal()), cifrado::cifrar(clave, especificado));
    ASSERT_EQ(_estado->deshacerEliminacion(), std::nullopt);
    EXPECT_EQ(titulos(bd()), (QStringList{QStringLiteral("uno"), QStringLiteral("dos")}));

    const QString conClaveAjena = QString::fromUtf8(BaseDeDatos::serializarElementos(bd().elementos(), 0)).chopped(1) +
                                  QStringLiteral(R"(,"papelera":[{"eliminada":1,"entrada":{"identificador":"x",)"
                                                 R"("grupo":"","titulo":"t","nombreDeUsuario":"","clave":"",)"
                                                 R"("correoElectronico":"","url":"","notas":""}}]})");
    escribirArchivo(principal(), cifrado::cifrar(clave, conClaveAjena));
    const auto enDisco = leida();
    EXPECT_TRUE(enDisco->papelera().empty());
    EXPECT_EQ(enDisco->cantidad(), 2);
    claveMaestra() = clave;
    enDisco->guardarEnDisco();
    EXPECT_EQ(documento().keys(), QStringList{QStringLiteral("elementos")});
}

// A change of the bin whose save fails leaves memory and file as they were, and can be tried again.
struct CambioQueFalla {
    const char* nombre;
    std::function<std::optional<QString>(EstadoGeneral&, const Entrada* enPapelera)> cambiar;
};

class FalloAlGuardar : public PapeleraPrueba, public ::testing::WithParamInterface<CambioQueFalla> {};

TEST_P(FalloAlGuardar, DejaLaMemoriaYElArchivoComoEstaban) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")});
    const auto dos = entrada(1);
    ASSERT_EQ(_estado->eliminarEntrada(dos->identificador), std::nullopt);
    const QStringList lista = titulos(bd());
    const boost::json::object campos = dos->toJson();
    const QByteArray archivo = leerArchivo(principal());

    _disco->fallar(Llamada::renombrar, EIO);
    EXPECT_NE(GetParam().cambiar(*_estado, dos.get()), std::nullopt);
    EXPECT_EQ(titulos(bd()), lista);
    EXPECT_EQ(titulosEnPapelera(bd()), QStringList{QStringLiteral("dos")});
    EXPECT_EQ(dos->toJson(), campos);
    EXPECT_EQ(leerArchivo(principal()), archivo);
    EXPECT_TRUE(_estado->hayEliminacionQueDeshacer());

    _disco->reparar();
    EXPECT_EQ(GetParam().cambiar(*_estado, dos.get()), std::nullopt);
    EXPECT_NE(leerArchivo(principal()), archivo);
}

INSTANTIATE_TEST_SUITE_P(
    Cambios, FalloAlGuardar,
    ::testing::Values(
        CambioQueFalla{"Eliminar",
                       [](EstadoGeneral& e, const Entrada*) {
                           return e.eliminarEntrada(e.baseDeDatosActual().elemento(0).entrada->identificador);
                       }},
        CambioQueFalla{"Deshacer", [](EstadoGeneral& e, const Entrada*) { return e.deshacerEliminacion(); }},
        CambioQueFalla{"Restaurar",
                       [](EstadoGeneral& e, const Entrada* enPapelera) { return e.restaurarDePapelera(enPapelera); }},
        CambioQueFalla{"EliminarDefinitivamente",
                       [](EstadoGeneral& e, const Entrada* enPapelera) { return e.eliminarDePapelera(enPapelera); }},
        CambioQueFalla{"Vaciar", [](EstadoGeneral& e, const Entrada*) { return e.vaciarPapelera(); }}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Removed for good, one entry or the whole bin, an entry is wiped once the file no longer holds it.
TEST_F(PapeleraPrueba, EliminarDefinitivamenteYVaciarBorranLasEntradas) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")});
    const auto uno = entrada(0);
    const auto dos = entrada(1);
    ASSERT_EQ(_estado->eliminarEntrada(uno->identificador), std::nullopt);
    ASSERT_EQ(_estado->eliminarEntrada(dos->identificador), std::nullopt);

    ASSERT_EQ(_estado->eliminarDePapelera(uno.get()), std::nullopt);
    EXPECT_TRUE(uno->clave.isEmpty());
    EXPECT_TRUE(uno->titulo.isEmpty());
    EXPECT_EQ(titulosEnPapelera(*leida()), QStringList{QStringLiteral("dos")});

    ASSERT_EQ(_estado->vaciarPapelera(), std::nullopt);
    EXPECT_TRUE(dos->clave.isEmpty());
    EXPECT_TRUE(bd().papelera().empty());
    EXPECT_EQ(documento().keys(), QStringList{QStringLiteral("elementos")});
    EXPECT_EQ(titulos(*leida()), QStringList{QStringLiteral("tres")});
    // Nothing left to undo: the entry kept for it went with the bin.
    EXPECT_FALSE(_estado->hayEliminacionQueDeshacer());
    EXPECT_EQ(_estado->deshacerEliminacion(), std::nullopt);
    EXPECT_EQ(bd().cantidad(), 1);
}

// The lock drops the bin with the document, its entries wiped; read again, every block that held one of its
// secrets was wiped before it was freed.
TEST_F(PapeleraPrueba, ElBloqueoBorraLaPapelera) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("uno")});
    auto uno = entrada(0);
    uno->clave = QStringLiteral("clave-canario-") + QString::number(inicio);
    ASSERT_EQ(_estado->guardarEntrada(uno), std::nullopt);
    ASSERT_EQ(_estado->eliminarEntrada(uno->identificador), std::nullopt);
    _estado->bloquear();
    EXPECT_TRUE(uno->clave.isEmpty());
    uno.reset();
    EXPECT_TRUE(bd().papelera().empty());

    std::optional<VigilanciaDeLiberaciones> vigilancia;
    if (VigilanciaDeLiberaciones::disponible())
        vigilancia.emplace(QList<QByteArray>{"clave-canario"});
    ASSERT_EQ(_estado->abrirBaseDeDatos(clave), std::nullopt);
    ASSERT_EQ(bd().papelera().size(), 1U);
    const auto enPapelera = bd().papelera()[0].entrada;
    EXPECT_TRUE(enPapelera->clave.startsWith(QStringLiteral("clave-canario-")));
    _estado->bloquear();
    EXPECT_TRUE(enPapelera->clave.isEmpty());
    if (!vigilancia)
        GTEST_SKIP() << "the watch of freed memory needs AddressSanitizer's free hook";
    EXPECT_EQ(vigilancia->terminar(), 0);
    EXPECT_EQ(vigilancia->vivosConCanario(), 0);
}

// The companion removes to the bin as the app does, and going back to the compatible format says what it
// removed for good with the bin.
TEST_F(PapeleraPrueba, ElCompaneroEliminaALaPapeleraYDiceQueLaVacia) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("uno"), QStringLiteral("dos")});
    _estado.reset(); // the companion takes the data folder's lock
    const auto companero = [&](const QStringList& argumentos) {
        QProcess proceso;
        proceso.setWorkingDirectory(_dir.ruta());
        proceso.start(QStringLiteral(NORVALIA_CLI), argumentos);
        proceso.write(clave.toUtf8() + '\n');
        proceso.closeWriteChannel();
        EXPECT_TRUE(proceso.waitForFinished(120000));
        EXPECT_EQ(proceso.exitCode(), 0) << proceso.readAllStandardError().toStdString();
        return QString::fromUtf8(proceso.readAllStandardError());
    };
    companero({QStringLiteral("rm"), QStringLiteral("--si"), QStringLiteral("uno")});
    EXPECT_EQ(titulosEnPapelera(*leida()), QStringList{QStringLiteral("uno")});
    EXPECT_TRUE(companero({QStringLiteral("formato"), QStringLiteral("--si"), QStringLiteral("compatible")})
                    .contains(QStringLiteral("Papelera vaciada (entradas eliminadas definitivamente: 1).")));
    const QByteArray claro = cifrado::descifrarBytes(clave, leerArchivo(principal()));
    EXPECT_EQ(QJsonDocument::fromJson(claro).object().keys(), QStringList{QStringLiteral("elementos")});
}

namespace {

// The home screen over the vault, in a window of its own.
class PapeleraEnPantalla : public PapeleraPrueba {
protected:
    void TearDown() override {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
        delete _inicio;
        PapeleraPrueba::TearDown();
    }

    void abrir() {
        _ventana.resize(800, 600);
        _inicio = new PaginaInicialInicializado(*_estado, &_ventana);
        _inicio->resize(_ventana.size());
        ASSERT_TRUE(mostrarYActivar(_ventana));
    }

    QListView* lista() const { return _inicio->conElementos()->lista(); }

    // Removes the list's row "fila" with Delete.
    void suprimir(int fila) {
        lista()->setFocus(Qt::TabFocusReason);
        lista()->setCurrentIndex(lista()->model()->index(fila, 0));
        QTest::keyClick(lista(), Qt::Key_Delete);
    }

    BarraDeMensajes* barra(const QWidget* en) const { return en->findChild<BarraDeMensajes*>(); }

    QStringList filas(const HojaDePapelera* hoja) const {
        QStringList t;
        for (const QWidget* fila : hoja->findChildren<QWidget*>(QStringLiteral("entradaEnPapelera")))
            t << fila->findChild<QLabel*>(QStringLiteral("titulo"))->text();
        return t;
    }

    template <typename T = QPushButton> T* boton(const QWidget* en, const char* nombre) const {
        return en->findChild<T*>(QLatin1String(nombre));
    }

    QWidget _ventana;
    PaginaInicialInicializado* _inicio = nullptr;
};

} // namespace

// Delete moves the entry to the bin and says so; Ctrl+Z takes it back to its row. "Papelera", just before
// "Preferencias…" in the app menu, lists it, and "Restaurar" puts it at the end of the list.
TEST_F(PapeleraEnPantalla, ElMenuAbreLaPapeleraYRestaurarDevuelveLaEntrada) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("uno"), QStringLiteral("dos")});
    abrir();
    suprimir(0);
    ASSERT_NE(barra(_inicio), nullptr);
    EXPECT_EQ(barra(_inicio)->texto(), QStringLiteral("Entrada movida a la papelera."));
    EXPECT_EQ(titulosEnPapelera(bd()), QStringList{QStringLiteral("uno")});
    QTest::keyClick(lista(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(titulos(bd()), (QStringList{QStringLiteral("uno"), QStringLiteral("dos")}));
    EXPECT_TRUE(bd().papelera().empty());
    suprimir(0);

    QTest::keyClick(lista(), Qt::Key_F10);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> acciones = menu->actions();
    QAction* papelera = menu->findChild<QAction*>(QStringLiteral("papelera"));
    ASSERT_NE(papelera, nullptr);
    EXPECT_EQ(papelera->text(), QStringLiteral("Papelera"));
    EXPECT_EQ(acciones.constLast()->objectName(), QStringLiteral("preferencias"));
    EXPECT_EQ(acciones.indexOf(papelera), acciones.size() - 2);
    menu->close();
    papelera->trigger();

    auto* hoja = contenidoVisible<HojaDePapelera>(_ventana);
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(filas(hoja), QStringList{QStringLiteral("uno")});
    const auto* detalle = hoja->findChild<QLabel*>(QStringLiteral("detalle"));
    EXPECT_TRUE(detalle->text().startsWith(QStringLiteral("usuario de uno · Eliminada el ")))
        << detalle->text().toStdString();
    EXPECT_FALSE(boton(hoja, "usarCifradoReforzado")->isVisible());
    QTest::mouseClick(boton(hoja, "restaurar"), Qt::LeftButton);
    EXPECT_EQ(titulos(bd()), (QStringList{QStringLiteral("dos"), QStringLiteral("uno")}));
    EXPECT_EQ(lista()->model()->rowCount(), 2);
    EXPECT_TRUE(esperar([&] { return hoja->findChild<QLabel*>(QStringLiteral("vacia")) != nullptr; }));
    EXPECT_TRUE(filas(hoja).isEmpty());
    EXPECT_FALSE(boton(hoja, "vaciarPapelera")->isVisible());
    // The row's button went with the row: the focus is on "Cerrar".
    EXPECT_EQ(_ventana.focusWidget(), boton(hoja, "cerrar"));
}

// Removing for good asks first, with "Cancelar" the default: Enter keeps everything. Accepted, one entry or
// the whole bin goes, and the bar says so.
TEST_F(PapeleraEnPantalla, EliminarDefinitivamenteYVaciarPreguntanAntes) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")});
    ASSERT_EQ(_estado->eliminarEntrada(entrada(0)->identificador), std::nullopt);
    _ahora += 1000;
    ASSERT_EQ(_estado->eliminarEntrada(entrada(0)->identificador), std::nullopt);
    ASSERT_EQ(_estado->eliminarEntrada(entrada(0)->identificador), std::nullopt);
    abrir();
    _inicio->abrirPapelera();
    auto* hoja = contenidoVisible<HojaDePapelera>(_ventana);
    ASSERT_NE(hoja, nullptr);
    // The latest first.
    EXPECT_EQ(filas(hoja), (QStringList{QStringLiteral("tres"), QStringLiteral("dos"), QStringLiteral("uno")}));

    QTest::mouseClick(boton(hoja, "eliminarDefinitivamente"), Qt::LeftButton);
    auto* confirmacion = contenidoVisible<Confirmacion>(_ventana);
    ASSERT_NE(confirmacion, nullptr);
    EXPECT_EQ(confirmacion->findChild<QLabel*>(QStringLiteral("texto"))->text(),
              QStringLiteral("«tres» se eliminará para siempre. No se puede deshacer."));
    EXPECT_TRUE(boton(confirmacion, "cancelar")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(esperar([&] { return _ventana.findChildren<HojaInferior*>().size() == 1; }));
    EXPECT_EQ(bd().papelera().size(), 3U);

    QTest::mouseClick(boton(hoja, "eliminarDefinitivamente"), Qt::LeftButton);
    confirmacion = contenidoVisible<Confirmacion>(_ventana);
    ASSERT_NE(confirmacion, nullptr);
    QTest::mouseClick(boton(confirmacion, "aceptar"), Qt::LeftButton);
    EXPECT_EQ(titulosEnPapelera(bd()), (QStringList{QStringLiteral("uno"), QStringLiteral("dos")}));
    ASSERT_TRUE(esperar([&] { return filas(hoja).size() == 2; }));
    EXPECT_EQ(barra(hoja)->texto(), QStringLiteral("Entrada eliminada definitivamente."));

    QTest::mouseClick(boton(hoja, "vaciarPapelera"), Qt::LeftButton);
    ASSERT_TRUE(esperar([&] { return _ventana.findChildren<HojaInferior*>().size() == 2; }));
    confirmacion = contenidoVisible<Confirmacion>(_ventana);
    ASSERT_NE(confirmacion, nullptr);
    EXPECT_EQ(confirmacion->findChild<QLabel*>(QStringLiteral("texto"))->text(),
              QStringLiteral("Las 2 entradas de la papelera se eliminarán para siempre. No se puede deshacer."));
    EXPECT_TRUE(boton(confirmacion, "cancelar")->hasFocus());
    QTest::mouseClick(boton(confirmacion, "aceptar"), Qt::LeftButton);
    EXPECT_TRUE(bd().papelera().empty());
    ASSERT_TRUE(esperar([&] { return hoja->findChild<QLabel*>(QStringLiteral("vacia")) != nullptr; }));
    EXPECT_EQ(barra(hoja)->texto(), QStringLiteral("Papelera vaciada."));
    EXPECT_TRUE(leida()->papelera().empty());
}

// In a compatible vault Delete is as it always was, and the sheet says why there is no bin and offers the
// conversion, after which it shows the bin.
TEST_F(PapeleraEnPantalla, UnaBovedaCompatibleExplicaYOfreceElCifradoReforzado) {
    crear(FormatoDeArchivo::compatible, {QStringLiteral("uno"), QStringLiteral("dos")});
    abrir();
    suprimir(0);
    ASSERT_NE(barra(_inicio), nullptr);
    EXPECT_EQ(barra(_inicio)->texto(), QStringLiteral("Entrada eliminada."));
    _inicio->abrirPapelera();
    auto* hoja = contenidoVisible<HojaDePapelera>(_ventana);
    ASSERT_NE(hoja, nullptr);
    const auto* explicacion = hoja->findChild<QLabel*>(QStringLiteral("explicacion"));
    EXPECT_TRUE(explicacion->text().startsWith(QStringLiteral("La papelera necesita el cifrado reforzado.")));
    EXPECT_TRUE(filas(hoja).isEmpty());
    EXPECT_EQ(hoja->findChild<QLabel*>(QStringLiteral("vacia")), nullptr);
    EXPECT_FALSE(boton(hoja, "vaciarPapelera")->isVisible());
    ASSERT_TRUE(boton(hoja, "usarCifradoReforzado")->isVisible());

    QTest::mouseClick(boton(hoja, "usarCifradoReforzado"), Qt::LeftButton);
    EXPECT_EQ(_estado->formato(), FormatoDeArchivo::reforzado);
    ASSERT_TRUE(esperar([&] { return hoja->findChild<QLabel*>(QStringLiteral("vacia")) != nullptr; }));
    EXPECT_FALSE(explicacion->text().startsWith(QStringLiteral("La papelera necesita")));
    EXPECT_FALSE(boton(hoja, "usarCifradoReforzado")->isVisible());
    EXPECT_FALSE(boton(hoja, "vaciarPapelera")->isVisible());
    EXPECT_EQ(barra(hoja)->texto(), QStringLiteral("La base de datos usa ahora el cifrado reforzado."));
}

// Going back to the compatible format names the bin's entries that it removes for good.
TEST_F(PapeleraEnPantalla, VolverAlFormatoCompatibleDiceQueVaciaLaPapelera) {
    crear(FormatoDeArchivo::reforzado, {QStringLiteral("uno"), QStringLiteral("dos")});
    {
        VueltaAlFormatoCompatible vuelta(*_estado, &_ventana);
        EXPECT_EQ(vuelta.findChild<QLabel*>(QStringLiteral("papelera")), nullptr);
    }
    ASSERT_EQ(_estado->eliminarEntrada(entrada(0)->identificador), std::nullopt);
    ASSERT_EQ(_estado->eliminarEntrada(entrada(0)->identificador), std::nullopt);
    VueltaAlFormatoCompatible vuelta(*_estado, &_ventana);
    const auto* aviso = vuelta.findChild<QLabel*>(QStringLiteral("papelera"));
    ASSERT_NE(aviso, nullptr);
    EXPECT_EQ(aviso->text(), QStringLiteral("La papelera se vacía: sus 2 entradas se eliminan definitivamente."));
}
