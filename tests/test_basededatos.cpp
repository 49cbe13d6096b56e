#include "apoyo.h"
#include "base/fallo.h"
#include "basededatos.h"
#include "servicios/cifrado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

const QString iconos = QStringLiteral("/tmp/icn");

class BaseDeDatosPrueba : public ::testing::Test {
protected:
    void SetUp() override { claveMaestra() = QStringLiteral("clave maestra"); }

    QString ruta() const { return _dir.datos(QStringLiteral("principal.nrvbd")); }

    std::shared_ptr<Entrada> nueva(const QString& titulo) {
        auto e = std::make_shared<Entrada>(iconos);
        e->titulo = titulo;
        e->clave = titulo + QStringLiteral("-clave");
        return e;
    }

    // A loaded document holding entries "a", "b", "c", writing through _disco.
    std::unique_ptr<BaseDeDatos> conTresEntradas() {
        BaseDeDatos(ruta()).guardarEnDisco();
        auto bd = std::make_unique<BaseDeDatos>(ruta(), _disco);
        bd->inicializar(iconos);
        for (const char* t : {"a", "b", "c"})
            bd->guardarEntrada(iconos, nueva(QString::fromLatin1(t)));
        return bd;
    }

    QString textoDelArchivo() const { return cifrado::descifrar(claveMaestra(), leerArchivo(ruta())); }
    DirectorioDeTrabajo _dir;
    std::shared_ptr<SistemaDeArchivosConFallos> _disco = std::make_shared<SistemaDeArchivosConFallos>();
};

using Llamada = SistemaDeArchivosConFallos::Llamada;

Fallo falloDe(const std::function<void()>& accion) {
    try {
        accion();
    } catch (const Fallo& f) {
        return f;
    }
    ADD_FAILURE() << "no falló";
    return Fallo(Fallo::Tipo::general, {});
}

} // namespace

TEST_F(BaseDeDatosPrueba, DocumentoVacioOcupa32BytesYCreaCarpetas) {
    BaseDeDatos bd(ruta());
    EXPECT_FALSE(bd.cargada());
    EXPECT_FALSE(QFileInfo::exists(_dir.datos()));
    bd.guardarEnDisco();
    EXPECT_EQ(QFileInfo(ruta()).size(), 32);
    EXPECT_EQ(textoDelArchivo(), QStringLiteral("{\"elementos\":[]}"));
    EXPECT_EQ(QFileInfo(ruta()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(QDir(_dir.datos()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("principal.nrvbd")});
}

TEST_F(BaseDeDatosPrueba, AgregaAlFinalYReemplazaEnSuSitio) {
    auto bd = conTresEntradas();
    EXPECT_EQ(titulos(*bd), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    auto sustituta = nueva(QStringLiteral("B2"));
    sustituta->identificador = bd->elementos()[1]->entrada->identificador;
    bd->guardarEntrada(iconos, sustituta);
    EXPECT_EQ(titulos(*bd), (QStringList{QStringLiteral("a"), QStringLiteral("B2"), QStringLiteral("c")}));
    EXPECT_EQ(bd->elementos()[1]->entrada, sustituta);

    BaseDeDatos leida(ruta());
    leida.inicializar(iconos);
    EXPECT_EQ(boost::json::serialize(leida.toJson()), boost::json::serialize(bd->toJson()));
}

TEST_F(BaseDeDatosPrueba, IdaYVueltaDeTodosLosCamposConTextoNoAscii) {
    BaseDeDatos(ruta()).guardarEnDisco();
    BaseDeDatos bd(ruta());
    bd.inicializar(iconos);
    auto e = std::make_shared<Entrada>(iconos);
    e->titulo = QStringLiteral("Café ☕");
    e->nombreDeUsuario = QStringLiteral("   ");
    e->clave = QStringLiteral("p\"a\\s\ts 🐧");
    e->correoElectronico = QStringLiteral("ñ@ü.es");
    e->url = QStringLiteral("http://127.0.0.1:9/例え/ruta?q=1");
    e->notas = QStringLiteral("línea 1\nlínea 2\r\n\u0001");
    bd.guardarEntrada(iconos, e);
    EXPECT_TRUE(textoDelArchivo().contains(QStringLiteral("Café ☕")));

    BaseDeDatos leida(ruta());
    leida.inicializar(QStringLiteral("/otra/icn"));
    ASSERT_EQ(leida.elementos().size(), 1u);
    const Entrada& r = *leida.elementos()[0]->entrada;
    EXPECT_EQ(r.toJson(), e->toJson());
    EXPECT_EQ(r.rutaDeDirectorioDeIconos(), QStringLiteral("/otra/icn"));
}

TEST_F(BaseDeDatosPrueba, DocumentoGrandeCruzaElAcarreoDelContador) {
    auto bd = conTresEntradas();
    auto larga = nueva(QStringLiteral("larga"));
    larga->notas = QString(6000, QLatin1Char('n'));
    bd->guardarEntrada(iconos, larga);
    EXPECT_GT(QFileInfo(ruta()).size(), 256 * 16);
    BaseDeDatos leida(ruta());
    leida.inicializar(iconos);
    EXPECT_EQ(boost::json::serialize(leida.toJson()), boost::json::serialize(bd->toJson()));
}

TEST_F(BaseDeDatosPrueba, CargaUnaSolaVez) {
    auto bd = conTresEntradas();
    QFile::remove(ruta());
    bd->inicializar(iconos);
    EXPECT_EQ(bd->elementos().size(), 3u);
}

TEST_F(BaseDeDatosPrueba, ClaveIncorrectaNoCargaYReintentarNoDuplica) {
    conTresEntradas();
    BaseDeDatos bd(ruta());
    claveMaestra() = QStringLiteral("otra clave");
    EXPECT_EQ(falloDe([&] { bd.inicializar(iconos); }).texto(), QStringLiteral("Contraseña no válida"));
    EXPECT_FALSE(bd.cargada());
    claveMaestra() = QStringLiteral("\t clave maestra  ");
    bd.inicializar(iconos);
    EXPECT_TRUE(bd.cargada());
    EXPECT_EQ(titulos(bd), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

class ArchivoDanado : public BaseDeDatosPrueba, public ::testing::WithParamInterface<int> {};

TEST_P(ArchivoDanado, TruncadoOVacioNoEsClaveIncorrecta) {
    conTresEntradas();
    escribirArchivo(ruta(), leerArchivo(ruta()).left(GetParam()));
    BaseDeDatos bd(ruta());
    const Fallo f = falloDe([&] { bd.inicializar(iconos); });
    EXPECT_EQ(f.tipo(), Fallo::Tipo::longitud);
    EXPECT_FALSE(f.texto().contains(QStringLiteral("no válida")));
}

INSTANTIATE_TEST_SUITE_P(Longitudes, ArchivoDanado, ::testing::Values(0, 1, 31, 33));

// The file is read a piece at a time as it is decrypted: a read that fails part of the way through,
// or a file cut short while it is read, fails the load as a file error and loads nothing.
TEST_F(BaseDeDatosPrueba, LecturaQueFallaAMitadNoCargaNada) {
    std::vector<std::unique_ptr<Elemento>> elementos;
    for (int i = 0; i < 2000; ++i)
        elementos.push_back(std::make_unique<Elemento>(nueva(QStringLiteral("entrada %1").arg(i))));
    escribirArchivo(ruta(), cifrado::cifrarBytes(claveMaestra(), BaseDeDatos::serializarElementos(elementos, 0)));
    ASSERT_GT(QFileInfo(ruta()).size(), 3 * cifrado::trozoDeDescifrado);
    for (const int vez : {2, 3}) {
        auto disco = std::make_shared<SistemaDeArchivosConFallos>();
        disco->fallar(Llamada::leerEn, EIO, vez);
        BaseDeDatos bd(ruta(), disco);
        const Fallo f = falloDe([&] { bd.inicializar(iconos); });
        EXPECT_EQ(f.tipo(), Fallo::Tipo::sistemaDeArchivos) << vez;
        EXPECT_FALSE(bd.cargada());
        EXPECT_TRUE(bd.elementos().empty());
    }
    BaseDeDatos bd(ruta());
    BaseDeDatos::ArchivoLeido archivo = bd.leerArchivo();
    QFile::resize(ruta(), QFileInfo(ruta()).size() / 2);
    EXPECT_EQ(falloDe([&] { bd.inicializar(iconos, std::move(archivo), nullptr); }).tipo(),
              Fallo::Tipo::sistemaDeArchivos);
    EXPECT_FALSE(bd.cargada());
}

TEST_F(BaseDeDatosPrueba, ArchivoAusenteDaErrorDeArchivo) {
    BaseDeDatos bd(ruta());
    EXPECT_EQ(falloDe([&] { bd.inicializar(iconos); }).tipo(), Fallo::Tipo::noExiste);
}

TEST_F(BaseDeDatosPrueba, ErrorDeJsonNoCitaElContenidoDescifrado) {
    escribirArchivo(ruta(),
                    cifrado::cifrar(claveMaestra(), QStringLiteral("{\"elementos\":[\"secreto-Zq9\" secreto-Zq9")));
    BaseDeDatos bd(ruta());
    const Fallo f = falloDe([&] { bd.inicializar(iconos); });
    EXPECT_EQ(f.tipo(), Fallo::Tipo::json);
    EXPECT_FALSE(f.texto().contains(QStringLiteral("Zq9"))) << f.texto().toStdString();
}

class FormaIncorrecta : public BaseDeDatosPrueba, public ::testing::WithParamInterface<const char*> {};

TEST_P(FormaIncorrecta, FallaYNoCarga) {
    escribirArchivo(ruta(), cifrado::cifrar(claveMaestra(), QString::fromUtf8(GetParam())));
    BaseDeDatos bd(ruta());
    EXPECT_THROW(bd.inicializar(iconos), Fallo);
    EXPECT_FALSE(bd.cargada());
    EXPECT_TRUE(bd.elementos().empty());
}

// Texts that have always loaded: a byte-order mark before the JSON, and anything after a NUL byte.
class FormaAceptada : public BaseDeDatosPrueba, public ::testing::WithParamInterface<QByteArray> {};

TEST_P(FormaAceptada, Carga) {
    escribirArchivo(ruta(), cifrado::cifrarBytes(claveMaestra(), GetParam()));
    BaseDeDatos bd(ruta());
    bd.inicializar(iconos);
    EXPECT_TRUE(bd.cargada());
    EXPECT_EQ(titulos(bd), QStringList{QStringLiteral("t")});
}

const char documentoTrasNul[] = "{\"elementos\":[{\"tipo\":\"grupoDeEntradas\",\"grupoDeEntradas\":"
                                "{\"identificador\":\"g\",\"titulo\":\"t\"}}]}\0}}basura";

INSTANTIATE_TEST_SUITE_P(
    Casos, FormaAceptada,
    ::testing::Values("\xEF\xBB\xBF{\"elementos\":[{\"tipo\":\"grupoDeEntradas\",\"grupoDeEntradas\":"
                      "{\"identificador\":\"g\",\"titulo\":\"t\"}}]}",
                      QByteArray(documentoTrasNul, sizeof documentoTrasNul - 1)));

INSTANTIATE_TEST_SUITE_P(Casos, FormaIncorrecta,
                         ::testing::Values("[]", "{}", "{\"elementos\":{}}", "{\"elementos\":[1]}",
                                           "{\"elementos\":[{\"tipo\":\"grupoDeEntradas\",\"grupoDeEntradas\":"
                                           "{\"identificador\":\"g\",\"titulo\":\"t\"}},{\"tipo\":\"x\"}]}"));

TEST_F(BaseDeDatosPrueba, EscrituraInterrumpidaDeshaceAltaYConservaArchivo) {
    auto bd = conTresEntradas();
    const QByteArray antes = leerArchivo(ruta());
    CapturaDeRegistro captura;
    _disco->interrumpir(Llamada::renombrar, QStringLiteral("interrumpido"));
    EXPECT_EQ(falloDe([&] { bd->guardarEntrada(iconos, nueva(QStringLiteral("d"))); }).texto(),
              QStringLiteral("interrumpido"));
    EXPECT_EQ(titulos(*bd), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(leerArchivo(ruta()), antes);
    EXPECT_EQ(QDir(_dir.datos()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("principal.nrvbd")});
    EXPECT_EQ(captura.lineas(),
              QStringList{QStringLiteral("[67201483] Error escribiendo base de datos: interrumpido")});
}

TEST_F(BaseDeDatosPrueba, EscrituraFallidaRestauraLaEntradaReemplazada) {
    auto bd = conTresEntradas();
    const QByteArray antes = leerArchivo(ruta());
    const auto original = bd->elementos()[1]->entrada;
    const boost::json::object valoresOriginales = original->toJson();
    auto sustituta = nueva(QStringLiteral("B2"));
    sustituta->identificador = original->identificador;

    // A folder where the temporary file's folder should be makes the write fail, for root too.
    QFile::remove(ruta());
    QDir().mkpath(ruta() + QStringLiteral("/ocupado"));
    EXPECT_THROW(bd->guardarEntrada(QStringLiteral("/nuevo/icn"), sustituta), Fallo);
    QDir(ruta()).removeRecursively();
    escribirArchivo(ruta(), antes);

    const auto& restaurada = bd->elementos()[1]->entrada;
    EXPECT_NE(restaurada, sustituta);
    EXPECT_NE(restaurada, original);
    EXPECT_EQ(restaurada->toJson(), valoresOriginales);
    EXPECT_EQ(restaurada->rutaDeDirectorioDeIconos(), QStringLiteral("/nuevo/icn"));
    EXPECT_EQ(bd->elementos().size(), 3u);
}

TEST_F(BaseDeDatosPrueba, EdicionEnElMismoObjetoQueFallaConservaLosValoresEditados) {
    auto bd = conTresEntradas();
    const QByteArray antes = leerArchivo(ruta());
    const auto editada = bd->elementos()[0]->entrada;
    editada->titulo = QStringLiteral("A editada");
    _disco->fallar(Llamada::renombrar, EIO);
    EXPECT_THROW(bd->guardarEntrada(iconos, editada), Fallo);
    _disco->reparar();
    EXPECT_EQ(bd->elementos()[0]->titulo(), QStringLiteral("A editada"));
    EXPECT_EQ(leerArchivo(ruta()), antes);
    bd->guardarEntrada(iconos, bd->elementos()[0]->entrada);
    EXPECT_TRUE(textoDelArchivo().contains(QStringLiteral("A editada")));
}

// Removing and putting back: each is one save, tells its row, and a failed save leaves memory and file as
// they were.
TEST_F(BaseDeDatosPrueba, QuitarYReponerGuardanYDicenLaFila) {
    auto bd = conTresEntradas();
    const auto b = bd->elementos()[1]->entrada;
    const boost::json::object camposDeB = b->toJson();
    QSignalSpy quitadas(bd.get(), &BaseDeDatos::filaQuitada);
    QSignalSpy agregadas(bd.get(), &BaseDeDatos::filasAgregadas);

    const BaseDeDatos::EntradaQuitada quitada = bd->quitarEntrada(b->identificador);
    EXPECT_EQ(quitada.fila, 1);
    EXPECT_EQ(titulos(*bd), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_FALSE(textoDelArchivo().contains(b->identificador));
    EXPECT_EQ(quitadas.takeFirst(), (QVariantList{1}));

    bd->reponerEntrada(quitada);
    EXPECT_EQ(titulos(*bd), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(bd->elementos()[1]->entrada->toJson(), camposDeB);
    EXPECT_EQ(agregadas.takeFirst(), (QVariantList{1, 1}));
    BaseDeDatos leida(ruta());
    leida.inicializar(iconos);
    EXPECT_EQ(leida.elementos()[1]->entrada->toJson(), camposDeB);
    EXPECT_THROW(bd->quitarEntrada(QStringLiteral("no-existe")), Fallo);
}

TEST_F(BaseDeDatosPrueba, QuitarOReponerQueNoSeGuardaNoCambiaNada) {
    auto bd = conTresEntradas();
    const QString b = bd->elementos()[1]->entrada->identificador;
    const QByteArray conB = leerArchivo(ruta());
    QSignalSpy quitadas(bd.get(), &BaseDeDatos::filaQuitada);
    _disco->fallar(Llamada::renombrar, EIO);
    EXPECT_THROW(bd->quitarEntrada(b), Fallo);
    EXPECT_EQ(titulos(*bd), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(leerArchivo(ruta()), conB);
    EXPECT_EQ(quitadas.count(), 0);

    _disco->reparar();
    const BaseDeDatos::EntradaQuitada quitada = bd->quitarEntrada(b);
    const QByteArray sinB = leerArchivo(ruta());
    _disco->fallar(Llamada::renombrar, EIO);
    EXPECT_THROW(bd->reponerEntrada(quitada), Fallo);
    EXPECT_EQ(titulos(*bd), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(leerArchivo(ruta()), sinB);
}

TEST_F(BaseDeDatosPrueba, CarpetaQueEsUnArchivoHaceFallarElGuardado) {
    escribirArchivo(_dir.datos(), "no es una carpeta");
    EXPECT_THROW(BaseDeDatos(ruta()).guardarEnDisco(), Fallo);
    EXPECT_EQ(leerArchivo(_dir.datos()), QByteArray("no es una carpeta"));
}

TEST_F(BaseDeDatosPrueba, SerializarDaLosMismosBytesQueElArbolCompleto) {
    const QByteArray texto =
        QStringLiteral(
            "{\"elementos\":[{\"tipo\":\"grupoDeEntradas\",\"entrada\":null,\"grupoDeEntradas\":{\"identificador\":"
            "\"g\","
            "\"titulo\":\"Año "
            "\\\"2024\\\"\"}},{\"tipo\":\"entrada\",\"entrada\":{\"identificador\":\"x\",\"grupo\":\"g\","
            "\"titulo\":\"Café ☕\",\"nombreDeUsuario\":\"\",\"clave\":\"a\\\\b\\tc\",\"correoElectronico\":\"\","
            "\"url\":\"\",\"notas\":\"línea\\nfin\\u0001\"},\"grupoDeEntradas\":null}]}")
            .toUtf8();
    escribirArchivo(ruta(), cifrado::cifrarBytes(claveMaestra(), texto));
    BaseDeDatos bd(ruta());
    EXPECT_EQ(bd.serializar(), QByteArray("{\"elementos\":[]}"));
    bd.inicializar(iconos);
    EXPECT_EQ(bd.serializar(), texto);
    EXPECT_EQ(bd.serializar(), json::serializar(bd.toJson()));
}

// A vault kept in another folder (a synced one, say) and linked into the data folder: every save
// writes the file the link points to, beside it, and the link stays a link.
struct CasoDeEnlace {
    const char* nombre;
    QStringList saltos; // the links from the database path to the file, each as stored in the link
};

void PrintTo(const CasoDeEnlace& c, std::ostream* os) {
    *os << c.nombre;
}

class BovedaEnlazada : public BaseDeDatosPrueba, public ::testing::WithParamInterface<CasoDeEnlace> {
protected:
    QString sincronizada(const QString& nombre = {}) const {
        return _dir.ruta() + QStringLiteral("/sincronizada") +
               (nombre.isEmpty() ? QString() : QStringLiteral("/") + nombre);
    }
};

TEST_P(BovedaEnlazada, GuardarDosVecesConservaElEnlace) {
    ASSERT_TRUE(QDir().mkpath(sincronizada()));
    ASSERT_TRUE(QDir().mkpath(_dir.datos()));
    const QString destino = sincronizada(QStringLiteral("boveda.nrvbd"));
    BaseDeDatos(destino).guardarEnDisco();
    // Each link is made where the previous one points, the first at the database path.
    QString enlace = ruta();
    for (QString salto : GetParam().saltos) {
        salto.replace(QStringLiteral("%1"), _dir.ruta());
        ASSERT_TRUE(QFile::link(salto, enlace)) << salto.toStdString();
        enlace = salto.startsWith(QLatin1Char('/')) ? salto : QFileInfo(enlace).path() + QStringLiteral("/") + salto;
    }

    BaseDeDatos bd(ruta());
    bd.inicializar(iconos);
    bd.guardarEntrada(iconos, nueva(QStringLiteral("a")));
    bd.guardarEntrada(iconos, nueva(QStringLiteral("b")));

    EXPECT_TRUE(QFileInfo(ruta()).isSymLink());
    EXPECT_EQ(QFileInfo(ruta()).canonicalFilePath(), QFileInfo(destino).canonicalFilePath());
    BaseDeDatos leida(destino);
    leida.inicializar(iconos);
    EXPECT_EQ(titulos(leida), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(QDir(sincronizada()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList{QStringLiteral("boveda.nrvbd")} +
                  (GetParam().saltos.size() > 1 ? QStringList{QStringLiteral("intermedio")} : QStringList{}));
}

INSTANTIATE_TEST_SUITE_P(Casos, BovedaEnlazada,
                         ::testing::Values(CasoDeEnlace{"relativo", {QStringLiteral("../sincronizada/boveda.nrvbd")}},
                                           CasoDeEnlace{"absoluto", {QStringLiteral("%1/sincronizada/boveda.nrvbd")}},
                                           CasoDeEnlace{"enCadena",
                                                        {QStringLiteral("../sincronizada/intermedio"),
                                                         QStringLiteral("boveda.nrvbd")}}),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(BaseDeDatosPrueba, FalloDeSincronizarLaCarpetaTrasRenombrarNoDeshaceNada) {
    auto bd = conTresEntradas();
    _disco->fallar(Llamada::sincronizarCarpeta, EIO);
    bd->guardarEntrada(iconos, nueva(QStringLiteral("d")));
    EXPECT_EQ(titulos(*bd),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    BaseDeDatos leida(ruta());
    leida.inicializar(iconos);
    EXPECT_EQ(titulos(leida), titulos(*bd));
}
