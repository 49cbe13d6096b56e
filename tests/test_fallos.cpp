// Faults of the file system met by the running application: each case provokes one, checks the
// text the user gets and that the database file survives unchanged, removes the fault and checks
// that the application goes on working. Then files that are not regular, as the seam reads them, the
// inputs that fuzzing found mishandled, and which failures' texts are the user's to read.
#include "apoyo.h"
#include "base/archivo.h"
#include "base/fallo.h"
#include "estado.h"
#include "intercambio/intercambio.h"
#include "navegador/conectados.h"
#include "pantallas/vista_inicial_inicializar.h"
#include "servicios/cifrado.h"
#include "servicios/cifrado_reforzado.h"
#include "servicios/direccion_web.h"
#include "servicios/filtraciones.h"
#include "ui/campo_texto.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString clave = QStringLiteral("clave de fallos");
const QString errorAlGuardar = QStringLiteral("[5732045872] Ocurrió un error");
const QString errorDeConfiguracion = QStringLiteral("[375230958] Error inesperado.");
const QString errorAlDesbloquear = QStringLiteral("[84579436] No se pudo descifrar");

enum class Requisito {
    ninguno,
    discoPequeno, // a 64 KiB tmpfs mounted on the data folder
    sinRoot,      // permission bits, which root ignores
};

class FallosPrueba;

struct CasoDeFallo {
    const char* nombre;
    Requisito requisito;
    // Puts the fault in place.
    std::function<void(FallosPrueba&)> provocar;
    // Checks that the fault's own files were left alone, then removes the fault.
    std::function<void(FallosPrueba&)> retirar;
};

void PrintTo(const CasoDeFallo& c, std::ostream* os) {
    *os << c.nombre;
}

class FallosPrueba : public ::testing::Test {
public:
    QString datos(const QString& nombre = {}) const { return _dir.datos(nombre); }
    QString principal() const { return datos(QStringLiteral("principal.nrvbd")); }
    QString configuracion() const { return datos(QStringLiteral("norvalia.nrvcf")); }
    QString aparte(const QString& ruta) const { return ruta + QStringLiteral(".aparte"); }

    // Moves the file or folder "ruta" aside and puts in its place a folder holding one file, or a file.
    void sustituirPorCarpeta(const QString& ruta) {
        ASSERT_TRUE(QFile::rename(ruta, aparte(ruta)));
        escribirArchivo(ruta + QStringLiteral("/dentro"), "ocupado");
    }
    void sustituirPorArchivo(const QString& ruta) {
        ASSERT_TRUE(QDir().rename(ruta, aparte(ruta)));
        escribirArchivo(ruta, "ocupado");
    }
    // Checks the stand-in untouched and puts the original back.
    void restaurarCarpeta(const QString& ruta) {
        EXPECT_EQ(leerArchivo(ruta + QStringLiteral("/dentro")), QByteArray("ocupado"));
        ASSERT_TRUE(QDir(ruta).removeRecursively());
        ASSERT_TRUE(QFile::rename(aparte(ruta), ruta));
    }
    void restaurarArchivo(const QString& ruta) {
        EXPECT_EQ(leerArchivo(ruta), QByteArray("ocupado"));
        ASSERT_TRUE(QFile::remove(ruta));
        ASSERT_TRUE(QDir().rename(aparte(ruta), ruta));
    }

    // Fills the data folder's file system with one file until no byte more fits.
    void llenarDisco() {
        const int fd = ::open(QFile::encodeName(datos(QStringLiteral("relleno"))).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const QByteArray bloque(4096, 'x');
        ssize_t n = 0;
        do
            n = ::write(fd, bloque.constData(), static_cast<size_t>(bloque.size()));
        while (n > 0);
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOSPC) << std::strerror(error);
    }
    void vaciarDisco() { ASSERT_TRUE(QFile::remove(datos(QStringLiteral("relleno")))); }

    void cambiarPermisos(const QString& ruta, QFile::Permissions permisos) {
        ASSERT_TRUE(QFile::setPermissions(ruta, permisos));
    }

protected:
    // Skips the test when "requisito" cannot be met here.
    void cumplir(Requisito requisito) {
        switch (requisito) {
        case Requisito::ninguno:
            break;
        case Requisito::sinRoot:
            if (::geteuid() == 0)
                GTEST_SKIP() << "running as root, which ignores permission bits";
            break;
        case Requisito::discoPequeno:
            QDir().mkpath(datos());
            if (::mount("tmpfs", QFile::encodeName(datos()).constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
                GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here (" << std::strerror(errno)
                             << "); the full-disk case needs root or CAP_SYS_ADMIN";
            _montado = true;
            break;
        }
    }

    void TearDown() override {
        if (_montado) {
            EXPECT_EQ(::umount2(QFile::encodeName(datos()).constData(), MNT_DETACH), 0) << std::strerror(errno);
        }
    }

    // A started application with an open database holding the entries "uno" and "dos".
    std::unique_ptr<EstadoGeneral> abrir() {
        auto estado = std::make_unique<EstadoGeneral>();
        estado->crearBaseDeDatosPrincipal(clave);
        for (const char* titulo : {"uno", "dos"})
            EXPECT_EQ(estado->guardarEntrada(entrada(*estado, QString::fromUtf8(titulo))), std::nullopt);
        return estado;
    }

    static std::shared_ptr<Entrada> entrada(const EstadoGeneral& estado, const QString& titulo) {
        auto e = std::make_shared<Entrada>(estado.rutaDeDirectorioDeIconos());
        e->titulo = titulo;
        e->clave = QStringLiteral("secreto de ") + titulo;
        return e;
    }

    // The titles in the database file, read by a fresh document as a later start would.
    QStringList titulosEnElArchivo() const {
        claveMaestra() = clave;
        return titulosEnArchivo(principal(), QStringLiteral("/tmp/icn"));
    }

    // The data folder holds the lock, the configuration and the database, and nothing else.
    void esperarCarpetaLimpia() const {
        EXPECT_EQ(QDir(datos()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  (QStringList{QStringLiteral(".norvalia.bloqueo"), QStringLiteral("norvalia.nrvcf"),
                               QStringLiteral("principal.nrvbd")}));
    }

    DirectorioDeTrabajo _dir;
    bool _montado = false;
};

const QStringList unoYDos{QStringLiteral("uno"), QStringLiteral("dos")};

class FallosConCaso : public FallosPrueba, public ::testing::WithParamInterface<CasoDeFallo> {
protected:
    void SetUp() override { cumplir(GetParam().requisito); }
};

// Saving an entry into an open database.
class FalloAlGuardar : public FallosConCaso {};

TEST_P(FalloAlGuardar, AvisaConservaElArchivoYSigueGuardando) {
    auto estado = abrir();
    const QByteArray antes = leerArchivo(principal());

    GetParam().provocar(*this);
    EXPECT_EQ(estado->guardarEntrada(entrada(*estado, QStringLiteral("tres"))), errorAlGuardar);
    EXPECT_EQ(titulos(estado->baseDeDatosActual()), unoYDos);
    GetParam().retirar(*this);

    EXPECT_EQ(leerArchivo(principal()), antes);
    EXPECT_EQ(titulosEnElArchivo(), unoYDos);
    esperarCarpetaLimpia();
    EXPECT_EQ(estado->guardarEntrada(entrada(*estado, QStringLiteral("cuatro"))), std::nullopt);
    EXPECT_EQ(titulosEnElArchivo(),
              (QStringList{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("cuatro")}));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FalloAlGuardar,
    ::testing::Values(CasoDeFallo{"discoLleno", Requisito::discoPequeno, [](FallosPrueba& p) { p.llenarDisco(); },
                                  [](FallosPrueba& p) { p.vaciarDisco(); }},
                      CasoDeFallo{"carpetaQueEsArchivo", Requisito::ninguno,
                                  [](FallosPrueba& p) { p.sustituirPorArchivo(p.datos()); },
                                  [](FallosPrueba& p) { p.restaurarArchivo(p.datos()); }},
                      CasoDeFallo{"archivoQueEsCarpeta", Requisito::ninguno,
                                  [](FallosPrueba& p) { p.sustituirPorCarpeta(p.principal()); },
                                  [](FallosPrueba& p) { p.restaurarCarpeta(p.principal()); }},
                      CasoDeFallo{
                          "carpetaDeSoloLectura", Requisito::sinRoot,
                          [](FallosPrueba& p) { p.cambiarPermisos(p.datos(), QFile::ReadOwner | QFile::ExeOwner); },
                          [](FallosPrueba& p) {
                              p.cambiarPermisos(p.datos(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                          }}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Unlocking from the unlock screen.
class FalloAlDesbloquear : public FallosConCaso {};

TEST_P(FalloAlDesbloquear, AvisaYElSiguienteIntentoAbre) {
    abrir();
    const QByteArray antes = leerArchivo(principal());
    EstadoGeneral estado;
    PaginaInicialInicializar pagina(estado);
    auto* campo = pagina.findChild<CampoDeTexto*>(QStringLiteral("clave"));
    ASSERT_NE(campo, nullptr);
    campo->establecerTexto(clave);

    GetParam().provocar(*this);
    QTest::keyClick(campo->editor(), Qt::Key_Return);
    EXPECT_EQ(pagina.mensajeDeError(), errorAlDesbloquear);
    EXPECT_FALSE(estado.baseDeDatosActual().cargada());
    GetParam().retirar(*this);

    EXPECT_EQ(leerArchivo(principal()), antes);
    QTest::keyClick(campo->editor(), Qt::Key_Return);
    EXPECT_EQ(pagina.mensajeDeError(), QString());
    EXPECT_EQ(titulos(estado.baseDeDatosActual()), unoYDos);
    EXPECT_EQ(estado.guardarEntrada(entrada(estado, QStringLiteral("tres"))), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FalloAlDesbloquear,
    ::testing::Values(CasoDeFallo{"carpetaQueEsArchivo", Requisito::ninguno,
                                  [](FallosPrueba& p) { p.sustituirPorArchivo(p.datos()); },
                                  [](FallosPrueba& p) { p.restaurarArchivo(p.datos()); }},
                      CasoDeFallo{"archivoQueEsCarpeta", Requisito::ninguno,
                                  [](FallosPrueba& p) { p.sustituirPorCarpeta(p.principal()); },
                                  [](FallosPrueba& p) { p.restaurarCarpeta(p.principal()); }},
                      CasoDeFallo{"archivoIlegible", Requisito::sinRoot,
                                  [](FallosPrueba& p) { p.cambiarPermisos(p.principal(), QFile::WriteOwner); },
                                  [](FallosPrueba& p) {
                                      p.cambiarPermisos(p.principal(), QFile::ReadOwner | QFile::WriteOwner);
                                  }}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Starting with a configuration that cannot be read. The configuration lists the database, so once
// the fault is gone the start goes to the unlock screen and the database opens.
class FalloDeConfiguracion : public FallosConCaso {};

TEST_P(FalloDeConfiguracion, MuestraElErrorYElSiguienteArranqueAbre) {
    abrir();
    const QByteArray configuracionAntes = leerArchivo(configuracion());
    const QByteArray antes = leerArchivo(principal());

    GetParam().provocar(*this);
    EXPECT_EQ(EstadoGeneral().mensajeDeError(), errorDeConfiguracion);
    GetParam().retirar(*this);

    EXPECT_EQ(leerArchivo(configuracion()), configuracionAntes);
    EXPECT_EQ(leerArchivo(principal()), antes);
    EstadoGeneral estado;
    EXPECT_EQ(estado.mensajeDeError(), std::nullopt);
    EXPECT_FALSE(estado.primerUso());
    EXPECT_EQ(titulosEnElArchivo(), unoYDos);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FalloDeConfiguracion,
    ::testing::Values(CasoDeFallo{"configuracionQueEsCarpeta", Requisito::ninguno,
                                  [](FallosPrueba& p) { p.sustituirPorCarpeta(p.configuracion()); },
                                  [](FallosPrueba& p) { p.restaurarCarpeta(p.configuracion()); }},
                      CasoDeFallo{"configuracionIlegible", Requisito::sinRoot,
                                  [](FallosPrueba& p) { p.cambiarPermisos(p.configuracion(), QFile::WriteOwner); },
                                  [](FallosPrueba& p) {
                                      p.cambiarPermisos(p.configuracion(), QFile::ReadOwner | QFile::WriteOwner);
                                  }}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The first start on a full disk: the configuration cannot be created, and nothing half-written
// stays behind to break the next start.
class PrimerArranqueConDiscoLleno : public FallosPrueba {
protected:
    void SetUp() override { cumplir(Requisito::discoPequeno); }
};

TEST_F(PrimerArranqueConDiscoLleno, MuestraElErrorSinDejarRestos) {
    llenarDisco();
    EXPECT_EQ(EstadoGeneral().mensajeDeError(), errorDeConfiguracion);
    EXPECT_EQ(QDir(datos()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral(".norvalia.bloqueo"), QStringLiteral("relleno")}));
    vaciarDisco();

    EstadoGeneral estado;
    EXPECT_EQ(estado.mensajeDeError(), std::nullopt);
    EXPECT_TRUE(estado.primerUso());
    estado.crearBaseDeDatosPrincipal(clave);
    EXPECT_EQ(estado.guardarEntrada(entrada(estado, QStringLiteral("uno"))), std::nullopt);
    esperarCarpetaLimpia();
}

using Llamada = SistemaDeArchivosConFallos::Llamada;

// Once the new file has been renamed into place the save has happened: a folder sync that fails after
// it is logged, and the user sees no error.
TEST_F(FallosPrueba, SincronizarLaCarpetaTrasRenombrarNoEsUnError) {
    auto disco = std::make_shared<SistemaDeArchivosConFallos>();
    disco->fallar(Llamada::sincronizarCarpeta, EIO);
    CapturaDeRegistro captura;
    EstadoGeneral estado(disco);
    EXPECT_EQ(estado.mensajeDeError(), std::nullopt);

    estado.crearBaseDeDatosPrincipal(clave);
    EXPECT_EQ(estado.configuracion().basesDeDatos().size(), 1u);
    EXPECT_FALSE(estado.primerUso());
    EXPECT_EQ(leerArchivo(configuracion()),
              QByteArray("{\"basesDeDatos\":[{\"ruta\":\"") + principal().toUtf8() + "\"}]}");

    EXPECT_EQ(estado.guardarEntrada(entrada(estado, QStringLiteral("uno"))), std::nullopt);
    EXPECT_EQ(titulos(estado.baseDeDatosActual()), QStringList{QStringLiteral("uno")});
    EXPECT_EQ(titulosEnElArchivo(), QStringList{QStringLiteral("uno")});
    EXPECT_GE(disco->llamadas(Llamada::sincronizarCarpeta), 3);
    EXPECT_TRUE(captura.contiene(QStringLiteral("[2690417358] Archivo guardado sin poder sincronizar la carpeta ")));
    EXPECT_FALSE(captura.contiene(QStringLiteral("[5732045872]")));
    esperarCarpetaLimpia();
}

// Exclusive creation where the file system has no hard links (FAT, exFAT, some network shares).
struct CasoDeCreacion {
    const char* nombre;
    int errorDeEnlace;              // 0: link() works
    int errorDeRenombradoExclusivo; // 0: renaming without replacing works
    Llamada colocaCon;              // the call that puts the file in place
};

void PrintTo(const CasoDeCreacion& c, std::ostream* os) {
    *os << c.nombre;
}

class CreacionExclusiva : public FallosPrueba, public ::testing::WithParamInterface<CasoDeCreacion> {
protected:
    std::shared_ptr<SistemaDeArchivosConFallos> disco() const {
        auto d = std::make_shared<SistemaDeArchivosConFallos>();
        if (GetParam().errorDeEnlace != 0)
            d->fallar(Llamada::enlazar, GetParam().errorDeEnlace);
        if (GetParam().errorDeRenombradoExclusivo != 0)
            d->fallar(Llamada::renombrarSinReemplazar, GetParam().errorDeRenombradoExclusivo);
        return d;
    }
};

TEST_P(CreacionExclusiva, ElPrimerArranqueCreaLaConfiguracion) {
    const auto d = disco();
    {
        EstadoGeneral estado(d);
        EXPECT_EQ(estado.mensajeDeError(), std::nullopt);
        EXPECT_TRUE(estado.primerUso());
        EXPECT_TRUE(estado.configuracion().archivoCreado());
        estado.crearBaseDeDatosPrincipal(clave);
    }
    EXPECT_EQ(d->llamadas(GetParam().colocaCon), 1);
    EXPECT_EQ(d->llamadas(Llamada::enlazar), 1);
    esperarCarpetaLimpia();
    EstadoGeneral siguiente(d);
    EXPECT_EQ(siguiente.mensajeDeError(), std::nullopt);
    EXPECT_FALSE(siguiente.primerUso());
}

TEST_P(CreacionExclusiva, UnArchivoQueYaExisteNoSeReemplaza) {
    const QString ruta = datos(QStringLiteral("norvalia.nrvcf"));
    escribirArchivo(ruta, "anterior");
    const auto d = disco();
    try {
        archivo::escribirAtomico(*d, ruta, "nuevo", archivo::Modo::crearExclusivo);
        ADD_FAILURE() << "created over an existing file";
    } catch (const Fallo& f) {
        EXPECT_TRUE(f.texto().contains(QString::fromLocal8Bit(std::strerror(EEXIST)))) << f.texto().toStdString();
    }
    EXPECT_EQ(leerArchivo(ruta), QByteArray("anterior"));
    EXPECT_EQ(QDir(datos()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("norvalia.nrvcf")});
}

INSTANTIATE_TEST_SUITE_P(Casos, CreacionExclusiva,
                         ::testing::Values(CasoDeCreacion{"conEnlaces", 0, 0, Llamada::enlazar},
                                           CasoDeCreacion{"sinEnlacesEPERM", EPERM, 0, Llamada::renombrarSinReemplazar},
                                           CasoDeCreacion{"sinEnlacesEXDEV", EXDEV, 0, Llamada::renombrarSinReemplazar},
                                           CasoDeCreacion{"sinEnlacesNiRenombradoExclusivo", EOPNOTSUPP, EINVAL,
                                                          Llamada::crearVacioExclusivo}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// A vault on a real FAT file system, as on a USB stick: an image mounted over a loop device.
class VolumenFat : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a FAT image needs root";
        const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"),
                                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (mkfs.isEmpty())
            GTEST_SKIP() << "mkfs.vfat not found (Debian package dosfstools)";
        ASSERT_TRUE(_carpeta.isValid());
        QFile imagen(imagenFat());
        ASSERT_TRUE(imagen.open(QIODevice::WriteOnly));
        ASSERT_TRUE(imagen.resize(8 * 1024 * 1024));
        imagen.close();
        ASSERT_EQ(ejecutar(mkfs, {QStringLiteral("-n"), QStringLiteral("NORVALIA"), imagenFat()}), QString());
        ASSERT_TRUE(QDir().mkpath(puntoDeMontaje()));
        const QString error =
            ejecutar(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("vfat"), QStringLiteral("-o"),
                                               QStringLiteral("loop,umask=077"), imagenFat(), puntoDeMontaje()});
        if (!error.isEmpty())
            GTEST_SKIP() << "cannot mount a FAT image here: " << error.toStdString();
        _montado = true;
        _anterior = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(puntoDeMontaje()));
    }

    void TearDown() override {
        if (!_montado)
            return;
        QDir::setCurrent(_anterior);
        EXPECT_EQ(ejecutar(QStringLiteral("umount"), {puntoDeMontaje()}), QString());
    }

    QString imagenFat() const { return _carpeta.filePath(QStringLiteral("fat.img")); }
    QString puntoDeMontaje() const { return _carpeta.filePath(QStringLiteral("usb")); }

    // Runs a program; gives "" when it ends well, or what went wrong.
    static QString ejecutar(const QString& programa, const QStringList& argumentos) {
        QProcess proceso;
        proceso.start(programa, argumentos);
        if (!proceso.waitForFinished(60'000))
            return programa + QStringLiteral(": ") + proceso.errorString();
        if (proceso.exitStatus() != QProcess::NormalExit || proceso.exitCode() != 0)
            return QString::fromLocal8Bit(proceso.readAllStandardError()).trimmed();
        return QString();
    }

    QTemporaryDir _carpeta;
    QString _anterior;
    bool _montado = false;
};

TEST_F(VolumenFat, ElPrimerArranqueCreaYLosSiguientesAbren) {
    {
        EstadoGeneral estado;
        ASSERT_EQ(estado.mensajeDeError(), std::nullopt);
        EXPECT_TRUE(estado.primerUso());
        estado.crearBaseDeDatosPrincipal(clave);
        auto e = std::make_shared<Entrada>(estado.rutaDeDirectorioDeIconos());
        e->titulo = QStringLiteral("uno");
        EXPECT_EQ(estado.guardarEntrada(e), std::nullopt);
    }
    EstadoGeneral estado;
    ASSERT_EQ(estado.mensajeDeError(), std::nullopt);
    EXPECT_FALSE(estado.primerUso());
    claveMaestra() = clave;
    estado.baseDeDatosActual().inicializar(estado.rutaDeDirectorioDeIconos());
    ASSERT_EQ(estado.baseDeDatosActual().elementos().size(), 1u);
    EXPECT_EQ(estado.baseDeDatosActual().elementos()[0]->titulo(), QStringLiteral("uno"));
}

// Files that are not regular, as a user may name one: both reads of the file-system seam refuse each
// at once with its errno, and never wait on a named pipe without a writer or on a device.
struct NoRegular {
    const char* nombre;
    // The file's path, given a folder that holds a named pipe "tuberia" and a socket "socket".
    std::function<QString(const QString& carpeta)> ruta;
    int error;
};

void PrintTo(const NoRegular& c, std::ostream* os) {
    *os << c.nombre;
}

class ArchivoNoRegular : public ::testing::TestWithParam<NoRegular> {};

TEST_P(ArchivoNoRegular, LasLecturasLoRechazanSinEsperar) {
    const DirectorioDeTrabajo dir;
    const TuberiaSinEscritor tuberia(dir.ruta() + QStringLiteral("/tuberia"));
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    const QByteArray socket = QFile::encodeName(dir.ruta() + QStringLiteral("/socket"));
    ASSERT_LT(static_cast<std::size_t>(socket.size()), sizeof direccion.sun_path);
    std::memcpy(direccion.sun_path, socket.constData(), static_cast<std::size_t>(socket.size()));
    const int extremo = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(extremo, 0);
    const auto cerrarSocket = qScopeGuard([&] { ::close(extremo); });
    ASSERT_EQ(::bind(extremo, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion), 0);

    const QString ruta = GetParam().ruta(dir.ruta());
    SistemaDeArchivos& sistema = *SistemaDeArchivos::real();
    QByteArray datos;
    const int alLeer = sistema.leer(ruta, datos);
    EXPECT_EQ(alLeer, GetParam().error) << std::strerror(alLeer);
    int descriptor = -1;
    qint64 tamano = 0;
    const int alAbrir = sistema.abrirParaLeer(ruta, descriptor, tamano);
    if (alAbrir == 0)
        static_cast<void>(sistema.cerrar(descriptor));
    EXPECT_EQ(alAbrir, GetParam().error) << std::strerror(alAbrir);
    EXPECT_TRUE(archivo::noEsArchivoRegular(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ArchivoNoRegular,
    ::testing::Values(NoRegular{"TuberiaConNombre",
                                [](const QString& carpeta) { return carpeta + QStringLiteral("/tuberia"); }, ENXIO},
                      NoRegular{"Socket", [](const QString& carpeta) { return carpeta + QStringLiteral("/socket"); },
                                ENXIO},
                      NoRegular{"Dispositivo", [](const QString&) { return QStringLiteral("/dev/zero"); }, ENXIO},
                      NoRegular{"Carpeta", [](const QString& carpeta) { return carpeta; }, EISDIR}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Inputs that fuzzing found mishandled. Each is tried as the decrypted text of the database and as
// the configuration file: it must fail as unreadable JSON through Fallo, and no error text or log
// line may quote the bytes it was given, which in the database are decrypted secrets.
struct HallazgoDeFuzzing {
    const char* nombre;
    QByteArray texto;
    QString fragmento; // a piece of "texto" that must not reach any error text
};

void PrintTo(const HallazgoDeFuzzing& h, std::ostream* os) {
    *os << h.nombre;
}

// As found, NUL bytes included.
const char hallazgoNumeroDesbordado[] = "2e11111i\0\0\0\0\0\0\0\0\0\0"
                                        "11111i\0\0\0\0\0\0vle\x1en11111)11\0"
                                        "111#\0\0\0";

class HallazgoDeFuzzingPrueba : public ::testing::TestWithParam<HallazgoDeFuzzing> {
protected:
    DirectorioDeTrabajo _dir;
};

TEST_P(HallazgoDeFuzzingPrueba, ElDocumentoFallaSinCitarSuContenido) {
    const QString ruta = _dir.datos(QStringLiteral("principal.nrvbd"));
    escribirArchivo(ruta, cifrado::cifrarBytes(clave, GetParam().texto));
    claveMaestra() = clave;
    BaseDeDatos bd(ruta);
    try {
        bd.inicializar(QStringLiteral("/tmp/icn"));
        ADD_FAILURE() << "loaded";
    } catch (const Fallo& f) {
        EXPECT_EQ(f.tipo(), Fallo::Tipo::json);
        EXPECT_FALSE(f.texto().contains(GetParam().fragmento)) << f.texto().toStdString();
    }
    EXPECT_FALSE(bd.cargada());
}

TEST_P(HallazgoDeFuzzingPrueba, LaConfiguracionFallaSinCitarSuContenido) {
    const QString ruta = _dir.datos(QStringLiteral("norvalia.nrvcf"));
    escribirArchivo(ruta, GetParam().texto);
    CapturaDeRegistro captura;
    EXPECT_EQ(Configuracion(ruta).mensajeDeError(), errorDeConfiguracion);
    EXPECT_TRUE(captura.contiene(QStringLiteral("[75230572] Error leyendo o creando archivo de configuración: ")));
    EXPECT_FALSE(captura.contiene(GetParam().fragmento)) << captura.lineas().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, HallazgoDeFuzzingPrueba,
    ::testing::Values(
        // fuzz_descifrar, plaintext path: a number too large for a double is not a syntax error, and
        // the first parser's message for it quoted the number.
        HallazgoDeFuzzing{"numeroDesbordado", QByteArray(hallazgoNumeroDesbordado, sizeof hallazgoNumeroDesbordado - 1),
                          QStringLiteral("2e11111")},
        HallazgoDeFuzzing{"numeroDesbordadoDentroDeUnObjeto", "{\"basesDeDatos\":[],\"elementos\":[],\"n\":-7e999}",
                          QStringLiteral("7e999")},
        // Deep nesting must fail before the recursive parser runs out of stack.
        HallazgoDeFuzzing{"cienMilCorchetesAnidados",
                          "{\"basesDeDatos\":[],\"elementos\":[],\"n\":" + QByteArray(100'000, '[') +
                              QByteArray(100'000, ']') + "}",
                          QStringLiteral("[[")}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Who may read a failure's text. A text that the screens and the companion show as it is must be marked
// Fallo::Texto::paraElUsuario where it is thrown; a text for the developer log, which names paths and
// system errors, must not.
struct CasoDeTexto {
    const char* nombre;
    // Provokes the failure in the empty folder "carpeta", having set "paraElUsuario" to the text the user
    // must see, or left it empty for a failure whose text is the log's alone.
    std::function<void(const QString& carpeta, QString& paraElUsuario)> provocar;
};

void PrintTo(const CasoDeTexto& c, std::ostream* os) {
    *os << c.nombre;
}

// A reinforced file's header with t = "pasadas", then a tag's worth of zeros.
QByteArray cabeceraReforzada(quint32 pasadas) {
    QByteArray archivo = QByteArray::fromHex("894E5256320D0A1A01");
    for (const quint32 valor : {pasadas, quint32(65536)})
        for (int i = 0; i < 4; ++i)
            archivo.append(char((valor >> (8 * i)) & 0xFF));
    archivo.append(char(1));
    archivo.append(QByteArray(reforzado::tamanoDeSal, 's'));
    archivo.append(char(1));
    archivo.append(QByteArray(reforzado::tamanoDeNonce, 'n'));
    return archivo + QByteArray(reforzado::tamanoDeEtiqueta, 0);
}

class TextoDelFallo : public ::testing::TestWithParam<CasoDeTexto> {};

TEST_P(TextoDelFallo, SoloElFijoEsParaElUsuario) {
    const QTemporaryDir carpeta;
    QString paraElUsuario;
    try {
        GetParam().provocar(carpeta.path(), paraElUsuario);
        ADD_FAILURE() << "no failure";
    } catch (const Fallo& f) {
        EXPECT_EQ(f.textoParaElUsuario(), !paraElUsuario.isEmpty()) << f.texto().toStdString();
        if (!paraElUsuario.isEmpty()) {
            EXPECT_EQ(f.texto(), paraElUsuario);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, TextoDelFallo,
    ::testing::Values(
        CasoDeTexto{"ImportarUnArchivoQueNoExiste",
                    [](const QString& carpeta, QString& paraElUsuario) {
                        const QString ruta = carpeta + QStringLiteral("/nada.csv");
                        paraElUsuario = QStringLiteral("No se pudo leer el archivo ") + ruta + QLatin1Char('.');
                        intercambio::leerArchivo(ruta);
                    }},
        CasoDeTexto{"ImportarUnCsvRoto",
                    [](const QString& carpeta, QString& paraElUsuario) {
                        paraElUsuario = QStringLiteral("El archivo no es un CSV válido: error en la fila 2.");
                        escribirArchivo(carpeta + QStringLiteral("/roto.csv"),
                                        "name,url,username,password\n\"abierta,x,y,z\n");
                        intercambio::leerArchivo(carpeta + QStringLiteral("/roto.csv"));
                    }},
        CasoDeTexto{"ExportarSinPoderEscribir",
                    [](const QString& carpeta, QString& paraElUsuario) {
                        const QString ruta = carpeta + QStringLiteral("/copia.csv");
                        paraElUsuario = QStringLiteral("[5820461937] No se pudo escribir el archivo ") + ruta +
                                        QStringLiteral("; se ha borrado.");
                        SistemaDeArchivosConFallos sistema;
                        sistema.fallar(SistemaDeArchivosConFallos::Llamada::escribir, ENOSPC);
                        intercambio::escribirArchivoNuevo(ruta, "titulo\n", sistema);
                    }},
        CasoDeTexto{"FiltracionesDesordenadas",
                    [](const QString& carpeta, QString& paraElUsuario) {
                        paraElUsuario = ListaDeFiltraciones::textoDeOrden;
                        escribirArchivo(carpeta + QStringLiteral("/lista.txt"),
                                        QByteArray(40, 'F') + ":1\n" + QByteArray(40, '0') + ":1\n");
                        ListaDeFiltraciones lista(carpeta + QStringLiteral("/lista.txt"));
                    }},
        CasoDeTexto{"DireccionDeOtroEsquema",
                    [](const QString&, QString& paraElUsuario) {
                        paraElUsuario = QStringLiteral("[3318604527] Solo se abren direcciones http y https.");
                        direccion_web::paraAbrir(QStringLiteral("ftp://127.0.0.1/"));
                    }},
        CasoDeTexto{"CabeceraReforzadaNoAdmitida",
                    [](const QString&, QString& paraElUsuario) {
                        paraElUsuario = QStringLiteral(
                            "[7310582946] La base de datos usa un cifrado que esta versión de Norvalia no admite.");
                        reforzado::leerCabecera(cabeceraReforzada(17));
                    }},
        CasoDeTexto{"ClaveReforzadaIncorrecta",
                    [](const QString&, QString& paraElUsuario) {
                        paraElUsuario = QStringLiteral("Contraseña no válida");
                        const QByteArray archivo = cabeceraReforzada(3);
                        reforzado::descifrar(reforzado::Clave::deBytes(QByteArray(reforzado::tamanoDeClave, 'k'),
                                                                       reforzado::leerCabecera(archivo)),
                                             archivo);
                    }},
        CasoDeTexto{
            "RegistroDeNavegadoresIlegible",
            [](const QString& carpeta, QString& paraElUsuario) {
                QJsonParseError error;
                QJsonDocument::fromJson("no es json", &error);
                paraElUsuario =
                    QStringLiteral("[6093817254] navegador.json no es JSON válido (posición %1)").arg(error.offset);
                escribirArchivo(carpeta + QStringLiteral("/navegador.json"), "no es json");
                NavegadoresConectados(SistemaDeArchivos::real(), carpeta + QStringLiteral("/navegador.json"))
                    .navegadores();
            }},
        CasoDeTexto{"LecturaDelSistemaDeArchivos",
                    [](const QString& carpeta, QString&) {
                        archivo::leerTodo(*SistemaDeArchivos::real(), carpeta + QStringLiteral("/nada"));
                    }},
        CasoDeTexto{"CifradoCompatibleVacio",
                    [](const QString&, QString&) { cifrado::descifrarBytes(clave, QByteArray()); }}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A screen shows a failure's own text only when it is for the user; any other is replaced by the screen's
// fixed text, and its own text goes to the developer log alone.
TEST(TextoParaMostrar, ElTextoDelRegistroNuncaLlegaAlUsuario) {
    const QString fijo = QStringLiteral("[1111111111] No se pudo.");
    CapturaDeRegistro registro;
    EXPECT_EQ(textoParaMostrar(Fallo(Fallo::Tipo::sistemaDeArchivos, QStringLiteral("/ruta: Permission denied")), fijo),
              fijo);
    EXPECT_TRUE(registro.contiene(fijo + QStringLiteral(" /ruta: Permission denied")));
    const QString propio = QStringLiteral("El archivo no es un CSV válido: error en la fila 2.");
    EXPECT_EQ(textoParaMostrar(Fallo(Fallo::Tipo::general, propio, Fallo::Texto::paraElUsuario), fijo), propio);
}

} // namespace
