#include "apoyo.h"
#include "archivo.h"
#include "estado.h"
#include "fallo.h"
#include "servicios/cifrado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString errorInesperado = QStringLiteral("[375230958] Error inesperado.");

class EstadoPrueba : public ::testing::Test {
protected:
    QString configuracion() const { return _dir.datos(QStringLiteral("norvalia.nrvcf")); }
    QString principal() const { return _dir.datos(QStringLiteral("principal.nrvbd")); }

    DirectorioDeTrabajo _dir;
};

std::shared_ptr<Entrada> entradaNueva(const EstadoGeneral& estado, const QString& titulo) {
    auto e = std::make_shared<Entrada>(estado.rutaDeDirectorioDeIconos());
    e->titulo = titulo;
    return e;
}

} // namespace

TEST(RutasDeDatos, SeUnenConBarraSinNormalizar) {
    const RutasDeDatos raiz = rutasDeDatos(QStringLiteral("/"));
    EXPECT_EQ(raiz.archivoDeConfiguracion, QStringLiteral("//datos/norvalia.nrvcf"));
    EXPECT_EQ(raiz.baseDeDatosPrincipal, QStringLiteral("//datos/principal.nrvbd"));
    EXPECT_EQ(raiz.directorioDeIconos, QStringLiteral("//datos/icn"));
    EXPECT_EQ(rutasDeDatos(QStringLiteral("/home/ana")).directorioDeIconos, QStringLiteral("/home/ana/datos/icn"));
}

TEST_F(EstadoPrueba, PrimerArranqueCreaLaConfiguracionVacia) {
    EstadoGeneral estado;
    EXPECT_EQ(estado.rutaDeDirectorioActual(), QDir::currentPath());
    EXPECT_EQ(estado.rutaDeArchivoDeConfiguracion(), configuracion());
    EXPECT_FALSE(estado.mensajeDeError());
    EXPECT_TRUE(estado.primerUso());
    EXPECT_TRUE(estado.configuracion().archivoCreado());
    EXPECT_EQ(leerArchivo(configuracion()), QByteArray("{\"basesDeDatos\":[]}"));
    EXPECT_FALSE(QFileInfo::exists(principal()));
    EXPECT_FALSE(QFileInfo::exists(estado.rutaDeDirectorioDeIconos()));
    EXPECT_FALSE(estado.baseDeDatosActual().cargada());
}

TEST_F(EstadoPrueba, ListaVaciaEsPrimerUsoSinReescribir) {
    escribirArchivo(configuracion(), "{ \"basesDeDatos\" : [ ], \"otro\": 1 }");
    EstadoGeneral estado;
    EXPECT_TRUE(estado.primerUso());
    EXPECT_FALSE(estado.configuracion().archivoCreado());
    EXPECT_EQ(leerArchivo(configuracion()), QByteArray("{ \"basesDeDatos\" : [ ], \"otro\": 1 }"));
}

TEST_F(EstadoPrueba, ConfiguracionConBasesEsperaLaClave) {
    escribirArchivo(configuracion(),
                    "{\"basesDeDatos\":[{\"ruta\":\"/otro/sitio.nrvbd\",\"x\":[]},{\"ruta\":\"/otro/sitio.nrvbd\"}]}");
    EstadoGeneral estado;
    EXPECT_FALSE(estado.mensajeDeError());
    EXPECT_FALSE(estado.primerUso());
    ASSERT_EQ(estado.configuracion().basesDeDatos().size(), 2u);
    EXPECT_EQ(estado.baseDeDatosActual().ruta(), principal());
}

struct CasoDeConfiguracion {
    const char* nombre;
    QByteArray contenido;
    QString lineaDeTipo; // the "[8762305236]" line expected, if any
};

void PrintTo(const CasoDeConfiguracion& c, std::ostream* os) { *os << c.nombre; }

class ConfiguracionInvalida : public EstadoPrueba, public ::testing::WithParamInterface<CasoDeConfiguracion> {};

TEST_P(ConfiguracionInvalida, MuestraErrorSinTocarElArchivo) {
    escribirArchivo(configuracion(), GetParam().contenido);
    CapturaDeRegistro captura;
    EstadoGeneral estado;
    EXPECT_EQ(estado.mensajeDeError(), errorInesperado);
    EXPECT_EQ(leerArchivo(configuracion()), GetParam().contenido);
    const QStringList lineas = captura.lineas();
    ASSERT_GE(lineas.size(), 2);
    EXPECT_TRUE(lineas.last().startsWith(QStringLiteral("[375230958] "))) << lineas.last().toStdString();
    EXPECT_TRUE(lineas[lineas.size() - 2].startsWith(
        QStringLiteral("[75230572] Error leyendo o creando archivo de configuración: ")));
    if (!GetParam().lineaDeTipo.isEmpty()) {
        EXPECT_EQ(lineas.first(), GetParam().lineaDeTipo);
        EXPECT_EQ(lineas.last(), QStringLiteral("[375230958] [8762305236]"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ConfiguracionInvalida,
    ::testing::Values(
        CasoDeConfiguracion{"noEsJson", "basesDeDatos", {}},
        CasoDeConfiguracion{"vacio", "", {}},
        CasoDeConfiguracion{"utf8Invalido", "{\"basesDeDatos\":[{\"ruta\":\"a\xff\"}]}", {}},
        CasoDeConfiguracion{"listaArriba", "[]", {}},
        CasoDeConfiguracion{"sinMiembro", "{\"bases\":[]}", {}},
        CasoDeConfiguracion{"miembroNoLista", "{\"basesDeDatos\":{}}", {}},
        CasoDeConfiguracion{"elementoNoObjeto", "{\"basesDeDatos\":[\"a\"]}", {}},
        CasoDeConfiguracion{"rutaNumero", "{\"basesDeDatos\":[{\"ruta\":3}]}",
                            QStringLiteral("[8762305236] tipo de dato inesperado: number")},
        CasoDeConfiguracion{"rutaNula", "{\"basesDeDatos\":[{\"ruta\":null}]}",
                            QStringLiteral("[8762305236] tipo de dato inesperado: null")},
        CasoDeConfiguracion{"rutaAusente", "{\"basesDeDatos\":[{}]}",
                            QStringLiteral("[8762305236] tipo de dato inesperado: null")},
        CasoDeConfiguracion{"rutaBooleana", "{\"basesDeDatos\":[{\"ruta\":true}]}",
                            QStringLiteral("[8762305236] tipo de dato inesperado: boolean")},
        CasoDeConfiguracion{"rutaLista", "{\"basesDeDatos\":[{\"ruta\":[]}]}",
                            QStringLiteral("[8762305236] tipo de dato inesperado: array")},
        CasoDeConfiguracion{"rutaObjeto", "{\"basesDeDatos\":[{\"ruta\":{}}]}",
                            QStringLiteral("[8762305236] tipo de dato inesperado: object")},
        CasoDeConfiguracion{"rutaVacia", "{\"basesDeDatos\":[{\"ruta\":\"\"}]}", {}}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(EstadoPrueba, RutaVaciaFallaConSuEtiqueta) {
    escribirArchivo(configuracion(), "{\"basesDeDatos\":[{\"ruta\":\"a\"},{\"ruta\":\"\"}]}");
    CapturaDeRegistro captura;
    Configuracion c(configuracion());
    EXPECT_EQ(c.mensajeDeError(), errorInesperado);
    EXPECT_EQ(c.basesDeDatos().size(), 1u);
    EXPECT_EQ(captura.lineas().last(), QStringLiteral("[375230958] [8762305235]"));
}

TEST_F(EstadoPrueba, ConfiguracionIlegibleNoSeRecrea) {
    QDir().mkpath(configuracion());
    EstadoGeneral estado;
    EXPECT_EQ(estado.mensajeDeError(), errorInesperado);
    EXPECT_TRUE(QFileInfo(configuracion()).isDir());
}

TEST_F(EstadoPrueba, CarpetaDeDatosQueEsArchivoEsError) {
    escribirArchivo(_dir.datos(), "x");
    EstadoGeneral estado;
    EXPECT_EQ(estado.mensajeDeError(), errorInesperado);
    EXPECT_EQ(leerArchivo(_dir.datos()), QByteArray("x"));
}

TEST_F(EstadoPrueba, CrearBaseDeDatosPrincipalCargaYNotifica) {
    EstadoGeneral estado;
    QSignalSpy notificaciones(&estado, &EstadoGeneral::notificacion);
    estado.crearBaseDeDatosPrincipal(QStringLiteral(" contraseña "));
    EXPECT_EQ(notificaciones.count(), 1);
    EXPECT_FALSE(estado.primerUso());
    EXPECT_TRUE(estado.baseDeDatosActual().cargada());
    EXPECT_EQ(claveMaestra(), QStringLiteral(" contraseña "));
    EXPECT_EQ(leerArchivo(configuracion()),
              QByteArray("{\"basesDeDatos\":[{\"ruta\":\"") + principal().toUtf8() + "\"}]}");
    EXPECT_EQ(cifrado::descifrar(QStringLiteral("contraseña"), leerArchivo(principal())),
              QStringLiteral("{\"elementos\":[]}"));

    EstadoGeneral siguiente;
    EXPECT_FALSE(siguiente.primerUso());
    EXPECT_FALSE(siguiente.baseDeDatosActual().cargada());
}

TEST_F(EstadoPrueba, FalloAlEscribirLaConfiguracionDejaLaListaComoEstaba) {
    EstadoGeneral estado;
    QFile::remove(configuracion());
    QDir().mkpath(configuracion() + QStringLiteral("/ocupado"));
    CapturaDeRegistro captura;
    QSignalSpy notificaciones(&estado, &EstadoGeneral::notificacion);
    EXPECT_THROW(estado.crearBaseDeDatosPrincipal(QStringLiteral("primera clave")), Fallo);
    EXPECT_TRUE(estado.configuracion().basesDeDatos().empty());
    EXPECT_TRUE(estado.primerUso());
    EXPECT_EQ(notificaciones.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(principal()));
    EXPECT_EQ(claveMaestra(), QStringLiteral("primera clave"));
    ASSERT_EQ(captura.lineas().size(), 1);
    EXPECT_TRUE(captura.lineas()[0].startsWith(QStringLiteral("Error escribiendo archivo de configuración: ")));

    // The retry records exactly one database and keeps the first attempt's file as a backup.
    const QByteArray primerIntento = leerArchivo(principal());
    QDir(configuracion()).removeRecursively();
    estado.crearBaseDeDatosPrincipal(QStringLiteral("segunda clave"));
    EXPECT_EQ(estado.configuracion().basesDeDatos().size(), 1u);
    EXPECT_EQ(notificaciones.count(), 1);
    const QStringList respaldos =
        QDir(_dir.datos()).entryList({QStringLiteral("principal.nrvbd.respaldo-*")}, QDir::Files);
    ASSERT_EQ(respaldos.size(), 1);
    EXPECT_EQ(leerArchivo(_dir.datos(respaldos[0])), primerIntento);
}

TEST_F(EstadoPrueba, GuardarEntradaNotificaODevuelveElTexto) {
    EstadoGeneral estado;
    estado.crearBaseDeDatosPrincipal(QStringLiteral("clave larga"));
    QSignalSpy notificaciones(&estado, &EstadoGeneral::notificacion);
    EXPECT_EQ(estado.guardarEntrada(entradaNueva(estado, QStringLiteral("uno"))), std::nullopt);
    EXPECT_EQ(notificaciones.count(), 1);

    CapturaDeRegistro captura;
    const auto anterior = archivo::establecerGanchoDePrueba([](archivo::Etapa) {
        throw Fallo(Fallo::Tipo::sistemaDeArchivos, QStringLiteral("disco lleno"));
    });
    EXPECT_EQ(estado.guardarEntrada(entradaNueva(estado, QStringLiteral("dos"))),
              QStringLiteral("[5732045872] Ocurrió un error"));
    archivo::establecerGanchoDePrueba(anterior);
    EXPECT_EQ(notificaciones.count(), 1);
    EXPECT_EQ(estado.baseDeDatosActual().elementos().size(), 1u);
    EXPECT_EQ(captura.lineas().last(), QStringLiteral("[5732045872] Error guardando entrada: disco lleno"));
}

TEST_F(EstadoPrueba, OtraRutaListadaSeIgnoraAlDesbloquear) {
    {
        EstadoGeneral estado;
        estado.crearBaseDeDatosPrincipal(QStringLiteral("clave larga"));
    }
    escribirArchivo(configuracion(), "{\"basesDeDatos\":[{\"ruta\":\"/no/existe.nrvbd\"}]}");
    EstadoGeneral estado;
    claveMaestra() = QStringLiteral("clave larga");
    estado.baseDeDatosActual().inicializar(estado.rutaDeDirectorioDeIconos());
    EXPECT_TRUE(estado.baseDeDatosActual().cargada());
}
