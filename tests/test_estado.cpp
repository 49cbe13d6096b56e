/*
 * Tests for EstadoGeneral, Configuracion and rutasDeDatos. They start the program state against
 * the working directory that the DirectorioDeTrabajo fixture provides, then check what ends up in
 * its data folder: the configuration file, the main database, backups, temporary files and the
 * lock file. Failures are injected by passing a SistemaDeArchivosConFallos to the EstadoGeneral
 * constructor. Log output is read back through CapturaDeRegistro, because start-up errors show the
 * user only one generic text. Tests about the data-folder lock fork child processes, so that a
 * second process meets the lock this process holds.
 */
#include "apoyo.h"
#include "base/archivo.h"
#include "base/fallo.h"
#include "estado.h"
#include "servicios/cifrado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>

#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The text that mensajeDeError returns for many different start-up failures. Tests tell those
// failures apart only by the log lines that CapturaDeRegistro collects.
const QString errorInesperado = QStringLiteral("[375230958] Error inesperado.");

// The text a start gets when another process already holds the lock on the same data folder.
const QString yaAbierto = QStringLiteral("[6203418857] Norvalia ya está abierto con esta carpeta de datos.");

// Each test gets a fresh _dir. The two helpers build the same paths that rutasDeDatos gives for
// the configuration and the main database, so assertions can compare them as plain strings.
class EstadoPrueba : public ::testing::Test {
protected:
    QString configuracion() const { return _dir.datos(QStringLiteral("norvalia.nrvcf")); }
    QString principal() const { return _dir.datos(QStringLiteral("principal.nrvbd")); }

    DirectorioDeTrabajo _dir;
};

} // namespace

// Paths are made by plain concatenation of the root and "/datos/…", with no cleanup. A root of "/"
// gives "//datos/norvalia.nrvcf", so any comparison against these paths must join them the same
// way.
TEST(RutasDeDatos, SeUnenConBarraSinNormalizar) {
    const RutasDeDatos raiz = rutasDeDatos(QStringLiteral("/"));
    EXPECT_EQ(raiz.archivoDeConfiguracion, QStringLiteral("//datos/norvalia.nrvcf"));
    EXPECT_EQ(raiz.baseDeDatosPrincipal, QStringLiteral("//datos/principal.nrvbd"));
    EXPECT_EQ(raiz.directorioDeIconos, QStringLiteral("//datos/icn"));
    EXPECT_EQ(raiz.archivoDeNavegadores, QStringLiteral("//datos/navegador.json"));
    EXPECT_EQ(raiz.archivoDePreferencias, QStringLiteral("//datos/preferencias.json"));
    EXPECT_EQ(rutasDeDatos(QStringLiteral("/home/ana")).directorioDeIconos, QStringLiteral("/home/ana/datos/icn"));
}

// On a first start the configuration is written exactly as {"basesDeDatos":[]}, with no spaces,
// and archivoCreado is set. Neither the main database nor the icon folder is created, and nothing
// is loaded until crearBaseDeDatosPrincipal runs.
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

// An existing file with an empty list also counts as first use. It is not rewritten, so unknown
// members such as "otro" and the original spacing survive byte for byte.
TEST_F(EstadoPrueba, ListaVaciaEsPrimerUsoSinReescribir) {
    escribirArchivo(configuracion(), "{ \"basesDeDatos\" : [ ], \"otro\": 1 }");
    EstadoGeneral estado;
    EXPECT_TRUE(estado.primerUso());
    EXPECT_FALSE(estado.configuracion().archivoCreado());
    EXPECT_EQ(leerArchivo(configuracion()), QByteArray("{ \"basesDeDatos\" : [ ], \"otro\": 1 }"));
}

// A non-empty list means this is not a first use. Both entries are kept even though their paths
// repeat, and the extra member "x" is ignored. The listed path does not choose the current
// database: it stays principal().
TEST_F(EstadoPrueba, ConfiguracionConBasesEsperaLaClave) {
    escribirArchivo(configuracion(),
                    "{\"basesDeDatos\":[{\"ruta\":\"/otro/sitio.nrvbd\",\"x\":[]},{\"ruta\":\"/otro/sitio.nrvbd\"}]}");
    EstadoGeneral estado;
    EXPECT_FALSE(estado.mensajeDeError());
    EXPECT_FALSE(estado.primerUso());
    ASSERT_EQ(estado.configuracion().basesDeDatos().size(), 2u);
    EXPECT_EQ(estado.baseDeDatosActual().ruta(), principal());
}

// One malformed configuration. When lineaDeTipo is empty, only the last two log lines are checked.
struct CasoDeConfiguracion {
    const char* nombre;
    QByteArray contenido;
    QString lineaDeTipo; // the "[8762305236]" line expected, if any
};

// Google Test prints a parameter through this overload, so failure output names the case instead
// of dumping its bytes.
void PrintTo(const CasoDeConfiguracion& c, std::ostream* os) {
    *os << c.nombre;
}

class ConfiguracionInvalida : public EstadoPrueba, public ::testing::WithParamInterface<CasoDeConfiguracion> {};

// Every malformed file gives the generic message and leaves the file untouched. The last two log
// lines are the configuration-read line and then a line with the [375230958] prefix. For the type
// cases, the first line names the JSON kind, and the outer line carries only the inner tag.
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

// The structural cases log no type line: not JSON, empty, invalid UTF-8 from the \xff byte, a
// top-level array, a missing or non-array member, and a non-object element. A missing "ruta" reads
// as null. An empty "ruta" fails differently, as the next test shows.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConfiguracionInvalida,
    ::testing::Values(CasoDeConfiguracion{"noEsJson", "basesDeDatos", {}}, CasoDeConfiguracion{"vacio", "", {}},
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

// Configuracion keeps the entries it read before the failure. "a" is loaded, then the empty path
// stops reading with tag [8762305235], so basesDeDatos holds 1 element.
TEST_F(EstadoPrueba, RutaVaciaFallaConSuEtiqueta) {
    escribirArchivo(configuracion(), "{\"basesDeDatos\":[{\"ruta\":\"a\"},{\"ruta\":\"\"}]}");
    CapturaDeRegistro captura;
    Configuracion c(configuracion());
    EXPECT_EQ(c.mensajeDeError(), errorInesperado);
    EXPECT_EQ(c.basesDeDatos().size(), 1u);
    EXPECT_EQ(captura.lineas().last(), QStringLiteral("[375230958] [8762305235]"));
}

// A directory standing at the configuration path cannot be read. Start-up fails without removing
// it or writing a new file in its place.
TEST_F(EstadoPrueba, ConfiguracionIlegibleNoSeRecrea) {
    QDir().mkpath(configuracion());
    EstadoGeneral estado;
    EXPECT_EQ(estado.mensajeDeError(), errorInesperado);
    EXPECT_TRUE(QFileInfo(configuracion()).isDir());
}

// A regular file where the data folder should be is an error. Its content "x" shows that nothing
// was removed to make room.
TEST_F(EstadoPrueba, CarpetaDeDatosQueEsArchivoEsError) {
    escribirArchivo(_dir.datos(), "x");
    EstadoGeneral estado;
    EXPECT_EQ(estado.mensajeDeError(), errorInesperado);
    EXPECT_EQ(leerArchivo(_dir.datos()), QByteArray("x"));
}

// Creating the main database emits exactly one notificacion, loads it and lists its path.
// claveMaestra keeps the surrounding spaces, yet the file opens with "contraseña" trimmed, so the
// padding does not change what decrypts it.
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

    // A new state sees the listed database, so this is not a first use. It still does not load it,
    // because loading waits for the password.
    EstadoGeneral siguiente;
    EXPECT_FALSE(siguiente.primerUso());
    EXPECT_FALSE(siguiente.baseDeDatosActual().cargada());
}

// Removing the file and putting a directory with a child in its place makes the configuration
// write fail. After the Fallo, the list, primerUso and notificaciones are unchanged and exactly
// one log line is written. The database file and claveMaestra from the attempt are already in
// place.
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
    // Once the path is freed, a retry lists the database once rather than twice. It moves the
    // first attempt's file to a single principal.nrvbd.respaldo-* backup holding the same bytes.
    QDir(configuracion()).removeRecursively();
    estado.crearBaseDeDatosPrincipal(QStringLiteral("segunda clave"));
    EXPECT_EQ(estado.configuracion().basesDeDatos().size(), 1u);
    EXPECT_EQ(notificaciones.count(), 1);
    const QStringList respaldos =
        QDir(_dir.datos()).entryList({QStringLiteral("principal.nrvbd.respaldo-*")}, QDir::Files);
    ASSERT_EQ(respaldos.size(), 1);
    EXPECT_EQ(leerArchivo(_dir.datos(respaldos[0])), primerIntento);
}

// guardarEntrada returns nullopt on success and notifies. When crearTemporal fails with "disco
// lleno", it returns the user text instead, sends no notification and leaves the in-memory list at
// 1 element. The cause appears only in the log.
TEST_F(EstadoPrueba, GuardarEntradaNotificaODevuelveElTexto) {
    auto disco = std::make_shared<SistemaDeArchivosConFallos>();
    EstadoGeneral estado(disco);
    estado.crearBaseDeDatosPrincipal(QStringLiteral("clave larga"));
    QSignalSpy notificaciones(&estado, &EstadoGeneral::notificacion);
    EXPECT_EQ(estado.guardarEntrada(entradaNueva(estado, QStringLiteral("uno"))), std::nullopt);
    EXPECT_EQ(notificaciones.count(), 1);

    CapturaDeRegistro captura;
    disco->interrumpir(SistemaDeArchivosConFallos::Llamada::crearTemporal, QStringLiteral("disco lleno"));
    EXPECT_EQ(estado.guardarEntrada(entradaNueva(estado, QStringLiteral("dos"))),
              QStringLiteral("[5732045872] Ocurrió un error"));
    EXPECT_EQ(notificaciones.count(), 1);
    EXPECT_EQ(estado.baseDeDatosActual().elementos().size(), 1u);
    EXPECT_EQ(captura.lineas().last(), QStringLiteral("[5732045872] Error guardando entrada: disco lleno"));
}

// The database is created first and then the configuration is rewritten to list a path that does
// not exist. With the password set directly in claveMaestra(), inicializar still loads
// principal(), which shows the listed path is ignored.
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

// A working directory that is gone reads as "": nothing may be created below "/".
TEST_F(EstadoPrueba, DirectorioDeTrabajoBorradoEsUnErrorDeArranque) {
    // The directory is made, entered and then removed, so the process's current directory no
    // longer exists.
    const QString borrado = _dir.ruta() + QStringLiteral("/borrado");
    ASSERT_TRUE(QDir().mkdir(borrado));
    ASSERT_TRUE(QDir::setCurrent(borrado));
    ASSERT_TRUE(QDir().rmdir(borrado));
    // Recorded beforehand so the check below shows this start created no "/datos", without
    // depending on whether the machine already had one.
    const bool habiaDatosEnLaRaiz = QFileInfo::exists(QStringLiteral("/datos"));
    CapturaDeRegistro captura;

    EstadoGeneral estado;

    EXPECT_EQ(estado.rutaDeDirectorioActual(), QString());
    EXPECT_EQ(estado.mensajeDeError(), errorInesperado);
    EXPECT_EQ(QFileInfo::exists(QStringLiteral("/datos")), habiaDatosEnLaRaiz);
    EXPECT_FALSE(estado.baseDeDatosActual().cargada());
    EXPECT_TRUE(captura.contiene(QStringLiteral("[375230958] Directorio de trabajo inutilizable: \"\"")));
}

// What a second process on the same data folder meets; run as a child of this test.
class SegundaInstancia : public EstadoPrueba {
protected:
    // Starts an EstadoGeneral in a child process, as the user "usuario" when given (this process
    // must then be root), and gives its start-up error text ("" for none).
    static QString arrancarEnOtroProceso(std::optional<uid_t> usuario = std::nullopt) {
        // The pipe carries the child's error text back to this process.
        int tubo[2];
        EXPECT_EQ(::pipe(tubo), 0);
        // After fork, the child builds its own EstadoGeneral, which competes for the lock with any
        // state this process holds.
        const pid_t hijo = ::fork();
        if (hijo == 0) {
            ::close(tubo[0]);
            // The group is dropped before the user, because once the uid is unprivileged, setgid
            // would be refused. Any failure exits with status 1, which the parent reports.
            if (usuario && (::setgid(*usuario) != 0 || ::setuid(*usuario) != 0))
                ::_exit(1);
            // _exit skips the test framework's teardown and static destructors inherited from the
            // parent. A short write exits with 1.
            const QByteArray texto = EstadoGeneral().mensajeDeError().value_or(QString()).toUtf8();
            const bool escrito = ::write(tubo[1], texto.constData(), static_cast<size_t>(texto.size())) == texto.size();
            ::_exit(escrito ? 0 : 1);
        }
        ::close(tubo[1]);
        QByteArray leido;
        char bloque[256];
        // The parent closed its write end first, so read returns 0 once the child exits, rather
        // than blocking forever.
        for (ssize_t n; (n = ::read(tubo[0], bloque, sizeof bloque)) > 0;)
            leido.append(bloque, n);
        ::close(tubo[0]);
        int estado = 0;
        EXPECT_EQ(::waitpid(hijo, &estado, 0), hijo);
        // Only a normal exit with status 0 counts, which means the child dropped privileges and
        // wrote its whole text.
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
        return QString::fromUtf8(leido);
    }

    // The names and contents of everything in the data folder. The lock file is not opened: closing
    // it would drop this process's lock.
    QMap<QString, QByteArray> contenidoDeDatos() const {
        // QDir::Hidden is needed because the lock file and temporary files start with a dot.
        QMap<QString, QByteArray> contenido;
        for (const QString& nombre : QDir(_dir.datos()).entryList(QDir::Files | QDir::Hidden))
            contenido.insert(nombre, nombre == QStringLiteral(".norvalia.bloqueo") ? QByteArray()
                                                                                   : leerArchivo(_dir.datos(nombre)));
        return contenido;
    }
};

// The rejected second start leaves every name and content in the data folder as it was. The first
// state then still saves, and a separate BaseDeDatos reads the entry back from disk using the
// password held in claveMaestra.
TEST_F(SegundaInstancia, SeRechazaSinEscribirYLaPrimeraSigueGuardando) {
    EstadoGeneral primera;
    primera.crearBaseDeDatosPrincipal(QStringLiteral("clave larga"));
    const auto antes = contenidoDeDatos();

    EXPECT_EQ(arrancarEnOtroProceso(), yaAbierto);
    EXPECT_EQ(contenidoDeDatos(), antes);

    EXPECT_EQ(primera.guardarEntrada(entradaNueva(primera, QStringLiteral("uno"))), std::nullopt);
    BaseDeDatos enDisco(principal());
    enDisco.inicializar(primera.rutaDeDirectorioDeIconos());
    ASSERT_EQ(enDisco.elementos().size(), 1u);
    EXPECT_EQ(enDisco.elementos()[0]->titulo(), QStringLiteral("uno"));
}

// While the first state exists, the child is refused. Once it is destroyed at the end of the
// block, a new child starts with no error.
TEST_F(SegundaInstancia, ElBloqueoSeVaConLaPrimera) {
    {
        EstadoGeneral primera;
        EXPECT_EQ(arrancarEnOtroProceso(), yaAbierto);
    }
    EXPECT_EQ(arrancarEnOtroProceso(), QString());
}

// The first state lives in a child that reports 's' when it starts cleanly and then waits forever.
// The parent confirms the lock by being refused itself. SIGKILL leaves the child no chance to
// clean up, yet a new start succeeds as a first use, so the lock does not depend on any cleanup in
// the holder.
TEST_F(SegundaInstancia, UnaPrimeraMatadaNoDejaBloqueo) {
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t primera = ::fork();
    if (primera == 0) {
        ::close(tubo[0]);
        EstadoGeneral estado;
        const char listo = estado.mensajeDeError() ? 'n' : 's';
        if (::write(tubo[1], &listo, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(tubo[1]);
    char listo = 0;
    EXPECT_EQ(::read(tubo[0], &listo, 1), 1);
    ::close(tubo[0]);
    EXPECT_EQ(listo, 's');
    EXPECT_EQ(EstadoGeneral().mensajeDeError(), yaAbierto);

    ::kill(primera, SIGKILL);
    ASSERT_EQ(::waitpid(primera, nullptr, 0), primera);
    EstadoGeneral segunda;
    EXPECT_EQ(segunda.mensajeDeError(), std::nullopt);
    EXPECT_TRUE(segunda.primerUso());
}

// Temporary files that a killed save left beside the files: only this program's own stale ones go.
struct CasoDeTemporal {
    const char* nombre;
    const char* archivo; // in the data folder
    int antiguedad;      // seconds since its last change
    bool ajeno;          // owned by another user
    bool seBorra;
};

void PrintTo(const CasoDeTemporal& c, std::ostream* os) {
    *os << c.nombre;
}

class TemporalesAbandonados : public EstadoPrueba, public ::testing::WithParamInterface<CasoDeTemporal> {};

// The file's access and modification times are both set antiguedad seconds into the past. Cases
// with another owner need root for chown and are skipped otherwise. The start must succeed whether
// or not the file is removed.
TEST_P(TemporalesAbandonados, SoloSeBorranLosPropiosYViejos) {
    const CasoDeTemporal& caso = GetParam();
    const QString ruta = _dir.datos(QString::fromLatin1(caso.archivo));
    escribirArchivo(ruta, "restos");
    const QByteArray nativa = QFile::encodeName(ruta);
    const timespec cambio[2] = {{std::time(nullptr) - caso.antiguedad, 0}, {std::time(nullptr) - caso.antiguedad, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, nativa.constData(), cambio, 0), 0);
    if (caso.ajeno) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "giving a file to another user needs root";
        ASSERT_EQ(::chown(nativa.constData(), 65534, 65534), 0);
    }

    EstadoGeneral estado;

    EXPECT_EQ(estado.mensajeDeError(), std::nullopt);
    EXPECT_EQ(QFileInfo::exists(ruta), !caso.seBorra);
}

// Only a file whose name has a leading dot, names the configuration or the main database, and has
// ".tmp-" plus six letters or digits is removed. It must also be 120 seconds old, not 5, and
// belong to this user. "a1B2c" (five characters), "a1B2c-" and "otro" stay.
INSTANTIATE_TEST_SUITE_P(
    Casos, TemporalesAbandonados,
    ::testing::Values(CasoDeTemporal{"baseDeDatosVieja", ".principal.nrvbd.tmp-a1B2c3", 120, false, true},
                      CasoDeTemporal{"configuracionVieja", ".norvalia.nrvcf.tmp-Zz9yX0", 120, false, true},
                      CasoDeTemporal{"reciente", ".principal.nrvbd.tmp-a1B2c3", 5, false, false},
                      CasoDeTemporal{"deOtroUsuario", ".principal.nrvbd.tmp-a1B2c3", 120, true, false},
                      CasoDeTemporal{"sinPunto", "principal.nrvbd.tmp-a1B2c3", 120, false, false},
                      CasoDeTemporal{"cortoDeLetras", ".principal.nrvbd.tmp-a1B2c", 120, false, false},
                      CasoDeTemporal{"otraLetra", ".principal.nrvbd.tmp-a1B2c-", 120, false, false},
                      CasoDeTemporal{"deOtroArchivo", ".otro.nrvbd.tmp-a1B2c3", 120, false, false}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A directory that matches the temporary-name pattern and is old enough is still kept: only
// regular files are removed.
TEST_F(EstadoPrueba, UnaCarpetaConNombreDeTemporalSeQueda) {
    const QString carpeta = _dir.datos(QStringLiteral(".principal.nrvbd.tmp-a1B2c3"));
    ASSERT_TRUE(QDir().mkpath(carpeta));
    const QByteArray nativa = QFile::encodeName(carpeta);
    const timespec cambio[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, nativa.constData(), cambio, 0), 0);
    EstadoGeneral estado;
    EXPECT_TRUE(QFileInfo(carpeta).isDir());
}

// A configuration kept elsewhere and linked into the data folder stays a link through every write.
TEST_F(EstadoPrueba, ConfiguracionEnlazadaSigueEnlazada) {
    // The link is relative, so it resolves from the data folder to the sibling folder
    // "sincronizada".
    const QString destino = _dir.ruta() + QStringLiteral("/sincronizada/norvalia.nrvcf");
    ASSERT_TRUE(QDir().mkpath(_dir.ruta() + QStringLiteral("/sincronizada")));
    ASSERT_TRUE(QDir().mkpath(_dir.datos()));
    ASSERT_TRUE(QFile::link(QStringLiteral("../sincronizada/norvalia.nrvcf"), configuracion()));
    {
        EstadoGeneral estado;
        EXPECT_TRUE(estado.primerUso());
        EXPECT_EQ(leerArchivo(destino), QByteArray("{\"basesDeDatos\":[]}"));
        estado.crearBaseDeDatosPrincipal(QStringLiteral("clave larga"));
    }
    // After the first write and the save of the database path, the link is still a link and its
    // target holds the new list. The target folder contains only the file, with no hidden
    // temporary left beside it. A fresh state then reads through the link.
    EXPECT_TRUE(QFileInfo(configuracion()).isSymLink());
    EXPECT_EQ(leerArchivo(destino), QByteArray("{\"basesDeDatos\":[{\"ruta\":\"") + principal().toUtf8() + "\"}]}");
    EXPECT_EQ(QDir(_dir.ruta() + QStringLiteral("/sincronizada")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("norvalia.nrvcf")});
    EXPECT_FALSE(EstadoGeneral().primerUso());
}

// The master password changes with one save: the file then opens with the new one only, and a save
// that fails leaves the file and the password in use as they were.
TEST_F(EstadoPrueba, CambiarLaClaveMaestraReescribeElArchivoOLoDejaTodo) {
    // A wrong old password gives "Contraseña no válida". Making the rename fail with EIO gives the
    // error text and leaves both the file bytes and claveMaestra as they were. The old password is
    // accepted with padding spaces.
    auto disco = std::make_shared<SistemaDeArchivosConFallos>();
    EstadoGeneral estado(disco);
    estado.crearBaseDeDatosPrincipal(QStringLiteral("la antigua"));
    ASSERT_EQ(estado.guardarEntrada(entradaNueva(estado, QStringLiteral("uno"))), std::nullopt);
    const QByteArray antes = leerArchivo(principal());

    EXPECT_EQ(estado.cambiarClaveMaestra(QStringLiteral("otra"), QStringLiteral("la nueva 1")),
              QStringLiteral("Contraseña no válida"));
    disco->fallar(SistemaDeArchivosConFallos::Llamada::renombrar, EIO);
    EXPECT_EQ(estado.cambiarClaveMaestra(QStringLiteral(" la antigua "), QStringLiteral("la nueva 1")),
              QStringLiteral("[6302958417] No se pudo cambiar la contraseña maestra; sigue siendo la anterior."));
    EXPECT_EQ(leerArchivo(principal()), antes);
    EXPECT_EQ(claveMaestra(), QStringLiteral("la antigua"));

    // After the disk is repaired, the change succeeds. The old password now throws Fallo on the
    // current file but still opens the earlier copy.
    disco->reparar();
    EXPECT_EQ(estado.cambiarClaveMaestra(QStringLiteral("la antigua"), QStringLiteral("la nueva 1")), std::nullopt);
    EXPECT_EQ(claveMaestra(), QStringLiteral("la nueva 1"));
    EXPECT_THROW(cifrado::descifrar(QStringLiteral("la antigua"), leerArchivo(principal())), Fallo);
    EXPECT_TRUE(
        cifrado::descifrar(QStringLiteral("la nueva 1"), leerArchivo(principal())).contains(QStringLiteral("uno")));
    // A copy made before the change still opens with the old password.
    EXPECT_TRUE(cifrado::descifrar(QStringLiteral("la antigua"), antes).contains(QStringLiteral("uno")));
    // claveMaestra() is assignable and shared by the process, so it is cleared to keep it out of
    // later tests.
    borrarClaveMaestra();
}

// A removed entry comes back where it was, with its identifier and fields; each step is saved.
TEST_F(EstadoPrueba, EliminarYDeshacerGuardanCadaPaso) {
    // Three entries are saved, and "dos" at index 1 is captured together with its JSON. Removal
    // saves a file without its identifier. Undo restores it at index 1 with identical JSON, and
    // each step sends one notification, two in all.
    EstadoGeneral estado;
    estado.crearBaseDeDatosPrincipal(QStringLiteral("clave larga"));
    for (const char* t : {"uno", "dos", "tres"})
        ASSERT_EQ(estado.guardarEntrada(entradaNueva(estado, QString::fromLatin1(t))), std::nullopt);
    const auto dos = estado.baseDeDatosActual().elemento(1).entrada;
    const boost::json::object campos = dos->toJson();
    QSignalSpy notificaciones(&estado, &EstadoGeneral::notificacion);

    ASSERT_EQ(estado.eliminarEntrada(dos->identificador), std::nullopt);
    EXPECT_TRUE(estado.hayEliminacionQueDeshacer());
    EXPECT_FALSE(cifrado::descifrar(claveMaestra(), leerArchivo(principal())).contains(dos->identificador));
    ASSERT_EQ(estado.deshacerEliminacion(), std::nullopt);
    EXPECT_FALSE(estado.hayEliminacionQueDeshacer());
    EXPECT_EQ(notificaciones.count(), 2);
    BaseDeDatos enDisco(principal());
    enDisco.inicializar(estado.rutaDeDirectorioDeIconos());
    ASSERT_EQ(enDisco.cantidad(), 3);
    EXPECT_EQ(enDisco.elemento(1).entrada->toJson(), campos);

    // Forgotten, the kept entry is wiped.
    ASSERT_EQ(estado.eliminarEntrada(dos->identificador), std::nullopt);
    // Forgetting the removed entry clears the object that the test's pointer still refers to, so
    // its title becomes empty. Undo then returns nullopt with nothing to restore, and only 2
    // entries remain.
    estado.olvidarEliminada();
    EXPECT_EQ(dos->titulo, QString());
    EXPECT_EQ(estado.deshacerEliminacion(), std::nullopt);
    EXPECT_EQ(estado.baseDeDatosActual().cantidad(), 2);
    borrarClaveMaestra();
}

// A lock file that this user cannot write (left by "sudo norvalia-cli", or made read-only) stops the
// start: without the lock two programs could both save and one would lose the other's entries.
TEST_F(SegundaInstancia, UnArchivoDeBloqueoQueNoSePuedeEscribirDetieneElArranque) {
    // Run as root, permission bits do not stop writing. So the folders and the lock file are given
    // to uid nadie, and the start runs in a child as that user. Without root, the read-only mode
    // alone blocks writing.
    constexpr uid_t nadie = 65534;
    ASSERT_TRUE(QDir().mkpath(_dir.datos()));
    const QString bloqueo = _dir.datos(QStringLiteral(".norvalia.bloqueo"));
    escribirArchivo(bloqueo, QByteArray());
    ASSERT_TRUE(QFile::setPermissions(bloqueo, QFile::ReadOwner));
    std::optional<uid_t> usuario;
    if (::geteuid() == 0) {
        // Root writes any file: the folder and the lock file go to an unprivileged user, who runs the start.
        for (const QString& ruta : {_dir.ruta(), _dir.datos(), bloqueo})
            ASSERT_EQ(::chown(QFile::encodeName(ruta).constData(), nadie, nadie), 0);
        usuario = nadie;
    }
    EXPECT_EQ(arrancarEnOtroProceso(usuario),
              QStringLiteral("[4170592836] No se puede bloquear la carpeta de datos: no puede escribir en «") +
                  bloqueo +
                  QStringLiteral("». Haga que el archivo sea suyo (chown) y pueda escribirlo (chmod u+w), o bórrelo."));
    // The configuration is never created, which shows that the lock is taken before the
    // configuration is read or written.
    EXPECT_FALSE(QFileInfo::exists(configuracion()));
}

// Which failures of the lock stop the start: only a file system without locks, or where nothing can be
// written, lets it go on unprotected.
struct CasoDeBloqueo {
    // error is the errno that the injected bloquear call fails with. arranca tells whether
    // start-up must still succeed.
    const char* nombre;
    int error;
    bool arranca;
};

void PrintTo(const CasoDeBloqueo& c, std::ostream* os) {
    *os << c.nombre;
}

class BloqueoFallido : public EstadoPrueba, public ::testing::WithParamInterface<CasoDeBloqueo> {};

// When bloquear fails with ENOLCK, EOPNOTSUPP or EROFS, the start proceeds and writes the
// configuration. Any other errno stops it with the [4170592836] message before the configuration
// exists.
TEST_P(BloqueoFallido, SoloSinCerrojosSeSigueSinProteccion) {
    auto sistema = std::make_shared<SistemaDeArchivosConFallos>();
    sistema->fallar(SistemaDeArchivosConFallos::Llamada::bloquear, GetParam().error);
    EstadoGeneral estado(sistema);
    if (GetParam().arranca) {
        EXPECT_EQ(estado.mensajeDeError(), std::nullopt);
        EXPECT_TRUE(QFileInfo::exists(configuracion()));
    } else {
        ASSERT_TRUE(estado.mensajeDeError());
        EXPECT_TRUE(estado.mensajeDeError()->startsWith(QStringLiteral("[4170592836] No se puede bloquear")));
        EXPECT_FALSE(QFileInfo::exists(configuracion()));
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, BloqueoFallido,
                         ::testing::Values(CasoDeBloqueo{"sinPermiso", EACCES, false},
                                           CasoDeBloqueo{"prohibido", EPERM, false},
                                           CasoDeBloqueo{"discoLleno", ENOSPC, false},
                                           CasoDeBloqueo{"sinCerrojosEnLaRed", ENOLCK, true},
                                           CasoDeBloqueo{"sinCerrojosEnElSistema", EOPNOTSUPP, true},
                                           CasoDeBloqueo{"soloLectura", EROFS, true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// A folder where others may write, or that belongs to someone else, is refused before anything is
// written: from there another account could swap a file for a link that the next save writes through.
struct CasoDeCarpeta {
    const char* nombre;
    mode_t permisos; // of the folder under test
    bool ajena;      // owned by another user
    bool enlazada;   // the folder under test holds the vault's target, linked from the data folder
    // True when start-up must succeed with this folder.
    bool segura;
};

void PrintTo(const CasoDeCarpeta& c, std::ostream* os) {
    *os << c.nombre;
}

class CarpetaDeConfianza : public EstadoPrueba, public ::testing::WithParamInterface<CasoDeCarpeta> {};

// In linked cases, principal() becomes a link to compartida/boveda.nrvbd, which need not exist.
// The folder checked is then the target's folder, and the error message names that folder.
TEST_P(CarpetaDeConfianza, SoloLaPropiaQueNadieMasEscribe) {
    const CasoDeCarpeta& caso = GetParam();
    if (caso.ajena && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    ASSERT_TRUE(QDir().mkpath(_dir.datos()));
    QString carpeta = _dir.datos();
    if (caso.enlazada) {
        carpeta = _dir.ruta() + QStringLiteral("/compartida");
        ASSERT_TRUE(QDir().mkpath(carpeta));
        ASSERT_TRUE(QFile::link(carpeta + QStringLiteral("/boveda.nrvbd"), principal()));
    }
    const QByteArray nativa = QFile::encodeName(carpeta);
    ASSERT_EQ(::chmod(nativa.constData(), caso.permisos), 0);
    if (caso.ajena) {
        ASSERT_EQ(::chown(nativa.constData(), 65534, 65534), 0);
    }

    EstadoGeneral estado;

    if (caso.segura) {
        EXPECT_EQ(estado.mensajeDeError(), std::nullopt);
        return;
    }
    EXPECT_EQ(estado.mensajeDeError(),
              QStringLiteral("[2907415368] La carpeta «%1» no es segura: pertenece a otro usuario u otros pueden "
                             "escribir en ella. Use una carpeta propia o quite ese permiso (chmod go-w «%1»).")
                  .arg(carpeta));
    // Neither the configuration nor the lock file exists, so the folder check runs before the lock
    // is taken.
    EXPECT_FALSE(QFileInfo::exists(configuracion()));
    EXPECT_FALSE(QFileInfo::exists(_dir.datos(QStringLiteral(".norvalia.bloqueo"))));
}

// Any group or other write bit refuses the folder, even with the sticky bit as in 01777. 0755 is
// accepted. Another owner is refused even at 0700.
INSTANTIATE_TEST_SUITE_P(Casos, CarpetaDeConfianza,
                         ::testing::Values(CasoDeCarpeta{"propia", 0700, false, false, true},
                                           CasoDeCarpeta{"legibleParaTodos", 0755, false, false, true},
                                           CasoDeCarpeta{"grupoEscribe", 0770, false, false, false},
                                           CasoDeCarpeta{"otrosEscriben", 0703, false, false, false},
                                           CasoDeCarpeta{"comoTmp", 01777, false, false, false},
                                           CasoDeCarpeta{"ajena", 0700, true, false, false},
                                           CasoDeCarpeta{"destinoPropio", 0700, false, true, true},
                                           CasoDeCarpeta{"destinoQueOtrosEscriben", 0777, false, true, false},
                                           CasoDeCarpeta{"destinoAjeno", 0755, true, true, false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The folders Norvalia makes are owner-only whatever the umask, so they pass its own check.
TEST_F(EstadoPrueba, LasCarpetasCreadasSonPropiasConCualquierUmask) {
    // With umask 0, mkdir would give wider modes. The old umask is restored right after
    // construction so other tests are not affected.
    const mode_t anterior = ::umask(0);
    EstadoGeneral estado;
    ::umask(anterior);
    EXPECT_EQ(estado.mensajeDeError(), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(_dir.datos()).constData(), &info), 0);
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits, so exactly 0700 must
    // remain.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}
