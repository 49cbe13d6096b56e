// norvalia-navegador as the browser and the user run it: the manifests it installs and removes under a
// temporary $HOME, and the relay over its standard input and output, with no application and with one.
#include "apoyo.h"
#include "apoyo_navegador.h"

#include "base/fallo.h"
#include "base/json.h"
#include "navegador/compartido/enlace.h"
#include "navegador/compartido/instalacion.h"
#include "navegador/compartido/marco.h"
#include "navegador/protocolo.h"
#include "navegador/servidor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/stat.h>

namespace {

// Each test starts the built program as a child process, either through ejecutar or with its own
// QProcess, and points $HOME and $XDG_RUNTIME_DIR at temporary folders so that manifests and
// sockets land where the test can inspect them. It then checks exit codes, the text on standard
// error and the files left behind. Relay tests write length-prefixed JSON frames built by marcoDe
// to the child's stdin and decode its stdout with mensajesDe. For the application side they either
// run a bare QLocalServer at enlace::ruta or a ServidorDelNavegador around AplicacionBloqueada.
// Other tests call the install library, marco::Lector and json::Miembros directly in-process, with
// failures injected or input cut at awkward places.
const QString programa = QStringLiteral(NORVALIA_NAVEGADOR);

// Exit code and standard error of one run; salida stays -1 when the process did not exit normally,
// for instance when it crashed, so a crash never passes for an exit code 0, 1 or 2.
struct Ejecucion {
    int salida = -1;
    QByteArray error;
};

// Runs the program with "argumentos" under $HOME "inicio" and $XDG_RUNTIME_DIR "tiempo", giving it "entrada",
// in the working folder "carpeta" (this one's when empty).
Ejecucion ejecutar(const QStringList& argumentos, const QString& inicio, const QString& tiempo = {},
                   const QByteArray& entrada = {}, QByteArray* salida = nullptr, const QString& carpeta = {}) {
    QProcess proceso;
    // An empty carpeta leaves the child in the test's own working folder; the HOME-rejection test
    // passes a fresh folder here so it can check that nothing is created in it.
    proceso.setWorkingDirectory(carpeta);
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // HOME is overwritten even when inicio is empty or relative, so the child sees exactly the
    // value under test rather than the real one.
    entorno.insert(QStringLiteral("HOME"), inicio);
    // XDG_RUNTIME_DIR is only overridden when given; otherwise the child inherits the test's own
    // value.
    if (!tiempo.isEmpty())
        entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), tiempo);
    proceso.setProcessEnvironment(entorno);
    proceso.start(programa, argumentos);
    EXPECT_TRUE(proceso.waitForStarted());
    // All of entrada is written and stdin is then closed, so the relay sees end of input after the
    // last frame; the relay tests expect exit code 0 after that.
    proceso.write(entrada);
    proceso.closeWriteChannel();
    // A hung run is bounded at thirty seconds; a timeout fails the expectation, but the function
    // still returns whatever status and output are available.
    EXPECT_TRUE(proceso.waitForFinished(30000));
    if (salida)
        *salida = proceso.readAllStandardOutput();
    // Stdout is collected only when the caller passes a buffer, while stderr is always returned so
    // that failed assertions can print it.
    return {proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1, proceso.readAllStandardError()};
}

// One browser's install expectations: ruta is appended to $HOME to form the manifest path,
// permitidos names the JSON array that must list extension, and nombre becomes the instance's
// suffix.
struct CasoDeInstalacion {
    const char* nombre;
    const char* navegador;
    const char* ruta; // below $HOME
    const char* permitidos;
    const char* extension;
};

// Lets gtest label a failing parameter by its navegador string instead of dumping the struct's raw
// bytes.
void PrintTo(const CasoDeInstalacion& caso, std::ostream* salida) {
    *salida << caso.navegador;
}

// Every test gets a fresh temporary $HOME, which is removed together with the fixture, so installs
// from one case never leak into another.
class InstalacionPrueba : public ::testing::TestWithParam<CasoDeInstalacion> {
protected:
    QTemporaryDir _inicio;
    // Example: a temporary folder /tmp/x with the first case's ruta gives
    // /tmp/x/.mozilla/native-messaging-hosts/ followed by the manifest file name.
    QString manifiesto() const { return _inicio.path() + QLatin1String(GetParam().ruta); }
};

TEST_P(InstalacionPrueba, EscribeElManifiestoDeEstePrograma_YSoloQuitaElSuyo) {
    const CasoDeInstalacion& caso = GetParam();
    const Ejecucion instalada = ejecutar({QStringLiteral("--instalar"), QLatin1String(caso.navegador)}, _inicio.path());
    ASSERT_EQ(instalada.salida, 0) << instalada.error.constData();
    const QJsonObject objeto = leerJson(manifiesto());
    EXPECT_EQ(objeto.value(QStringLiteral("name")).toString(), QStringLiteral("org.keepassxc.keepassxc_browser"));
    EXPECT_EQ(objeto.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
    // canonicalFilePath resolves symbolic links, so the comparison holds even when the build path
    // passes through a link, as long as the manifest holds the resolved path.
    EXPECT_EQ(objeto.value(QStringLiteral("path")).toString(), QFileInfo(programa).canonicalFilePath());
    EXPECT_TRUE(objeto.value(QLatin1String(caso.permitidos)).toArray().contains(QLatin1String(caso.extension)));
    // stat is called directly because only the permission bits matter; masking with 0777 drops the
    // file type, and 0600 means read and write for the owner alone.
    struct stat informacion {};
    ASSERT_EQ(::stat(QFile::encodeName(manifiesto()).constData(), &informacion), 0);
    EXPECT_EQ(informacion.st_mode & 0777, 0600u);
    // Installing again replaces our own without asking.
    EXPECT_EQ(ejecutar({QStringLiteral("--instalar"), QLatin1String(caso.navegador)}, _inicio.path()).salida, 0);

    const Ejecucion quitada =
        ejecutar({QStringLiteral("--desinstalar"), QLatin1String(caso.navegador)}, _inicio.path());
    EXPECT_EQ(quitada.salida, 0) << quitada.error.constData();
    EXPECT_FALSE(QFile::exists(manifiesto()));
}

// A manifest with the same name but a path that is not this program counts as another program's:
// install and uninstall both exit 1 and leave its bytes identical.
TEST_P(InstalacionPrueba, NoReemplazaElDeOtroProgramaSinQueSeLePida) {
    const CasoDeInstalacion& caso = GetParam();
    // The manifest's folder has to exist before the other program's file can be planted in it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(manifiesto()).path()));
    const QByteArray ajeno =
        R"({"name":"org.keepassxc.keepassxc_browser","path":"/usr/bin/keepassxc-proxy","type":"stdio"})";
    escribirArchivo(manifiesto(), ajeno);

    const Ejecucion rechazada = ejecutar({QStringLiteral("--instalar"), QLatin1String(caso.navegador)}, _inicio.path());
    EXPECT_EQ(rechazada.salida, 1);
    // The refusal has to name the --reemplazar flag, so the user learns how to override it.
    EXPECT_TRUE(rechazada.error.contains("--reemplazar")) << rechazada.error.constData();
    EXPECT_EQ(leerArchivo(manifiesto()), ajeno);
    const Ejecucion noQuitada =
        ejecutar({QStringLiteral("--desinstalar"), QLatin1String(caso.navegador)}, _inicio.path());
    EXPECT_EQ(noQuitada.salida, 1);
    EXPECT_EQ(leerArchivo(manifiesto()), ajeno);

    // Only with --reemplazar is the other program's file overwritten; afterwards path names this
    // program.
    const Ejecucion reemplazada = ejecutar(
        {QStringLiteral("--instalar"), QLatin1String(caso.navegador), QStringLiteral("--reemplazar")}, _inicio.path());
    EXPECT_EQ(reemplazada.salida, 0) << reemplazada.error.constData();
    EXPECT_EQ(leerJson(manifiesto()).value(QStringLiteral("path")).toString(), QFileInfo(programa).canonicalFilePath());
}

// The three browser cases share the manifest name but differ in folder and in which allow-list key
// holds which extension identifier; the lambda names each instance after nombre.
INSTANTIATE_TEST_SUITE_P(
    Navegadores, InstalacionPrueba,
    ::testing::Values(
        CasoDeInstalacion{"firefox", "firefox", "/.mozilla/native-messaging-hosts/org.keepassxc.keepassxc_browser.json",
                          "allowed_extensions", "keepassxc-browser@keepassxc.org"},
        CasoDeInstalacion{"chromium", "chromium",
                          "/.config/chromium/NativeMessagingHosts/org.keepassxc.keepassxc_browser.json",
                          "allowed_origins", "chrome-extension://oboonakemofpalcgghocfoadofidjkkk/"},
        CasoDeInstalacion{"chrome", "chrome",
                          "/.config/google-chrome/NativeMessagingHosts/org.keepassxc.keepassxc_browser.json",
                          "allowed_origins", "chrome-extension://oboonakemofpalcgghocfoadofidjkkk/"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// One command line to run against a manifest that is a symbolic link; nombre names the instance.
struct CasoDeEnlace {
    const char* nombre;
    std::vector<const char*> argumentos;
};

void PrintTo(const CasoDeEnlace& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class EnlaceDelManifiestoPrueba : public ::testing::TestWithParam<CasoDeEnlace> {};

// A manifest that is a symbolic link, even to a manifest of ours, is neither written through nor removed.
TEST_P(EnlaceDelManifiestoPrueba, NuncaSeSigueNiSeQuita) {
    QTemporaryDir inicio;
    // The link target lives in a separate temporary folder, so a write through the link would show
    // up as changed bytes in destino rather than in the home folder.
    QTemporaryDir otra;
    const QString manifiesto =
        inicio.path() + QStringLiteral("/.mozilla/native-messaging-hosts/org.keepassxc.keepassxc_browser.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(manifiesto).path()));
    const QString destino = otra.path() + QStringLiteral("/otro.json");
    const QByteArray contenido = R"({"name":"org.keepassxc.keepassxc_browser","path":"/opt/x/norvalia-navegador"})";
    escribirArchivo(destino, contenido);
    // The test stops here if the platform refuses to create the link, since the remaining checks
    // would be meaningless.
    ASSERT_TRUE(QFile::link(destino, manifiesto));
    QStringList argumentos;
    for (const char* argumento : GetParam().argumentos)
        argumentos.append(QLatin1String(argumento));

    const Ejecucion ejecucion = ejecutar(argumentos, inicio.path());
    EXPECT_EQ(ejecucion.salida, 1);
    // The stderr bytes are decoded with the local 8-bit codec because the expected message
    // contains a non-ASCII letter.
    EXPECT_TRUE(QString::fromLocal8Bit(ejecucion.error).contains(QStringLiteral("enlace simbólico")))
        << ejecucion.error.constData();
    // The link must still exist and point at the same target, which shows that it was neither
    // replaced by a regular file nor removed.
    EXPECT_EQ(QFileInfo(manifiesto).symLinkTarget(), destino);
    EXPECT_EQ(leerArchivo(destino), contenido);
}

// A plain install, a forced install and an uninstall must all refuse the link in the same way.
INSTANTIATE_TEST_SUITE_P(Ordenes, EnlaceDelManifiestoPrueba,
                         ::testing::Values(CasoDeEnlace{"instalar", {"--instalar", "firefox"}},
                                           CasoDeEnlace{"reemplazar", {"--instalar", "firefox", "--reemplazar"}},
                                           CasoDeEnlace{"desinstalar", {"--desinstalar", "firefox"}}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Without an absolute home folder nothing is written, least of all under the working folder.
TEST(InstalacionInicio, UnaCarpetaPersonalVaciaORelativaSeRechaza) {
    // Two bad values are tried: an empty HOME and the relative casa, which would resolve against
    // the working folder; the emptiness check on trabajo catches any such write.
    for (const QString& inicio : {QString(), QStringLiteral("casa")}) {
        for (const char* orden : {"--instalar", "--desinstalar"}) {
            // SCOPED_TRACE labels every failure with the command and the HOME tried, since four
            // combinations share the same assertions.
            SCOPED_TRACE(orden + (" HOME=" + inicio.toStdString()));
            QTemporaryDir trabajo;
            const Ejecucion ejecucion =
                ejecutar({QLatin1String(orden), QStringLiteral("firefox")}, inicio, {}, {}, nullptr, trabajo.path());
            EXPECT_EQ(ejecucion.salida, 1);
            EXPECT_TRUE(ejecucion.error.contains("HOME")) << ejecucion.error.constData();
            // Hidden entries are counted too, because the manifest paths start under dot folders.
            EXPECT_TRUE(QDir(trabajo.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        }
    }
}

// A missing browser, an unknown browser, an unknown flag and --reemplazar on uninstall must all
// give exit code 2 and a text starting with Uso:, which sets them apart from exit 1 for failures.
TEST(InstalacionUso, ArgumentosQueNoEntiendeSonUnErrorDeUso) {
    QTemporaryDir inicio;
    for (const QStringList& argumentos :
         {QStringList{QStringLiteral("--instalar")}, QStringList{QStringLiteral("--instalar"), QStringLiteral("opera")},
          QStringList{QStringLiteral("--instalar"), QStringLiteral("firefox"), QStringLiteral("--otra")},
          QStringList{QStringLiteral("--desinstalar"), QStringLiteral("firefox"), QStringLiteral("--reemplazar")}}) {
        const Ejecucion ejecucion = ejecutar(argumentos, inicio.path());
        EXPECT_EQ(ejecucion.salida, 2) << argumentos.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(ejecucion.error.startsWith("Uso:"));
    }
    // A usage error must come before any file work, so the home folder stays empty.
    EXPECT_TRUE(QDir(inicio.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The install's outcome as the caller gets it: the text to show on success, a Fallo for the user with its
// tagged text on a failure, and no file left behind then.
TEST(InstalacionResultado, ExitoConSuTextoYFalloParaElUsuario) {
    QTemporaryDir inicio;
    // The library computes the manifest path itself, and the test reuses it to build the exact
    // expected messages.
    const QString ruta = instalacion::rutaDelManifiesto(instalacion::Navegador::firefox, inicio.path());
    const QString carpeta = QFileInfo(ruta).path();
    // This program path is only written into the manifest and never run, and the later successful
    // install shows that it need not exist.
    const QString programa = QStringLiteral("/opt/norvalia/norvalia-navegador");
    // Runs llamada and returns the Fallo it throws, or nullopt when it returns normally; any other
    // exception propagates and fails the test.
    const auto fallo = [](const std::function<void()>& llamada) -> std::optional<Fallo> {
        try {
            llamada();
        } catch (const Fallo& f) {
            return f;
        }
        return std::nullopt;
    };

    SistemaDeArchivosConFallos sistema;
    // Temporary-file creation is made to fail with ENOSPC, so the write stops before the manifest
    // would take its place.
    sistema.fallar(SistemaDeArchivosConFallos::Llamada::crearTemporal, ENOSPC);
    const std::optional<Fallo> sinSitio = fallo(
        [&] { (void)instalacion::instalar(sistema, instalacion::Navegador::firefox, inicio.path(), programa, false); });
    ASSERT_TRUE(sinSitio);
    EXPECT_TRUE(sinSitio->textoParaElUsuario());
    // The expected text nests the reasons: the manifest that could not be written, then the folder
    // where the temporary file failed, then the system's own text for ENOSPC.
    EXPECT_EQ(sinSitio->texto(), QStringLiteral("[8142067392] No se pudo escribir %1: No se pudo crear un archivo "
                                                "temporal en %2: %3")
                                     .arg(ruta, carpeta, QString::fromLocal8Bit(std::strerror(ENOSPC))));
    // The failed write must leave the manifest's folder empty, with no stray temporary file
    // behind.
    EXPECT_TRUE(QDir(carpeta).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // instalarJuntoA is told to look in the home folder, where no program of that name exists, so
    // it fails with a Fallo meant for the user.
    const std::optional<Fallo> sinPrograma = fallo([&] {
        (void)instalacion::instalarJuntoA(sistema, instalacion::Navegador::firefox, inicio.path(), inicio.path());
    });
    ASSERT_TRUE(sinPrograma);
    EXPECT_TRUE(sinPrograma->textoParaElUsuario());
    EXPECT_EQ(sinPrograma->texto(), QStringLiteral("[8142067395] No se encontró norvalia-navegador junto a Norvalia."));

    // With the failures cleared, an install and two uninstalls check the three success texts in
    // order: installed, removed, and nothing to remove, which is not treated as a failure.
    sistema.reparar();
    EXPECT_EQ(instalacion::instalar(sistema, instalacion::Navegador::firefox, inicio.path(), programa, false),
              QStringLiteral("Firefox usará Norvalia con KeePassXC-Browser (%1).").arg(ruta));
    EXPECT_EQ(instalacion::desinstalar(sistema, instalacion::Navegador::firefox, inicio.path()),
              QStringLiteral("Firefox ya no usará Norvalia (%1 quitado).").arg(ruta));
    EXPECT_EQ(instalacion::desinstalar(sistema, instalacion::Navegador::firefox, inicio.path()),
              QStringLiteral("Firefox no tenía Norvalia instalada."));
}

// The host program reports a failed install with the install's text and exit code 1.
TEST(InstalacionResultado, ElProgramaDiceElTextoDelFallo) {
    QTemporaryDir inicio;
    // A file where the manifest's folders would go; the manifest, which cannot be read, would be another
    // program's, so it is replaced.
    escribirArchivo(inicio.path() + QStringLiteral("/.mozilla"), "ocupado");
    // The manifest path only serves to build the expected message; nothing is created there.
    const QString ruta = instalacion::rutaDelManifiesto(instalacion::Navegador::firefox, inicio.path());

    const Ejecucion ejecucion = ejecutar(
        {QStringLiteral("--instalar"), QStringLiteral("firefox"), QStringLiteral("--reemplazar")}, inicio.path());
    EXPECT_EQ(ejecucion.salida, 1);
    // The whole of stderr must be the Fallo's text followed by a newline; creating the folder
    // fails with ENOTDIR because .mozilla is a regular file.
    EXPECT_EQ(QString::fromLocal8Bit(ejecucion.error),
              QStringLiteral("[8142067392] No se pudo escribir %1: No se pudo crear la carpeta %2: %3\n")
                  .arg(ruta, QFileInfo(ruta).path(), QString::fromLocal8Bit(std::strerror(ENOTDIR))));
    // The blocking file keeps its content, so the failed install did not disturb it.
    EXPECT_EQ(leerArchivo(inicio.path() + QStringLiteral("/.mozilla")), QByteArray("ocupado"));
}

// Serialises objeto as compact JSON and frames it with marco::enmarcar, the form the host reads on
// stdin.
QByteArray marcoDe(const QJsonObject& objeto) {
    return marco::enmarcar(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
}

// Decodes every complete frame in salida; a partial frame at the end stays in the reader and is
// dropped, so a caller polling output that is still growing sees only whole messages. A frame that
// is not JSON yields an empty object.
std::vector<QJsonObject> mensajesDe(const QByteArray& salida) {
    marco::Lector lector;
    lector.agregar(salida);
    std::vector<QJsonObject> mensajes;
    while (const std::optional<QByteArray> mensaje = lector.siguiente())
        mensajes.push_back(QJsonDocument::fromJson(*mensaje).object());
    return mensajes;
}

// With XDG_RUNTIME_DIR at an empty folder no application is listening, so each frame gets an
// immediate errorCode 1 reply, in the order the frames were sent.
TEST(Relevo, SinAplicacionCadaPedidoRecibeElError1AlMomento) {
    QTemporaryDir inicio;
    QTemporaryDir tiempo;
    QByteArray salida;
    const QByteArray entrada = marcoDe({{QStringLiteral("action"), QStringLiteral("change-public-keys")},
                                        {QStringLiteral("publicKey"), QStringLiteral("AAAA")},
                                        {QStringLiteral("nonce"), QStringLiteral("AAAA")}}) +
                               marcoDe({{QStringLiteral("action"), QStringLiteral("generate-password")},
                                        {QStringLiteral("requestID"), QStringLiteral("a1b2c3d4")}}) +
                               marco::enmarcar("no es JSON");
    const Ejecucion ejecucion = ejecutar({}, inicio.path(), tiempo.path(), entrada, &salida);
    EXPECT_EQ(ejecucion.salida, 0) << ejecucion.error.constData();
    const std::vector<QJsonObject> respuestas = mensajesDe(salida);
    ASSERT_EQ(respuestas.size(), 3u) << salida.toStdString();
    // The non-JSON frame has no action to echo, so its reply's action is expected empty.
    const QStringList acciones{QStringLiteral("change-public-keys"), QStringLiteral("generate-password"), QString()};
    for (std::size_t i = 0; i < respuestas.size(); ++i) {
        EXPECT_EQ(respuestas[i].value(QStringLiteral("errorCode")).toString(), QStringLiteral("1"));
        EXPECT_EQ(respuestas[i].value(QStringLiteral("action")).toString(), acciones.at(qsizetype(i)));
    }
    // A request's requestID is echoed in its error reply.
    EXPECT_EQ(respuestas[1].value(QStringLiteral("requestID")).toString(), QStringLiteral("a1b2c3d4"));
}

// "mensaje" with its length in front, however long.
QByteArray enmarcarSinLimite(const QByteArray& mensaje) {
    const auto longitud = quint32(mensaje.size());
    return QByteArray(reinterpret_cast<const char*>(&longitud), sizeof longitud) + mensaje;
}

// A request over 1 MiB as the extension writes it: its requestID after the long message.
QByteArray pedidoDeMasDeUnMiB(const QByteArray& accion, const QByteArray& identificador) {
    // The message field alone is marco::tamanoMaximo bytes, so the object exceeds the limit;
    // action comes first and requestID last, so the host has to find requestID in bytes past the
    // limit.
    return R"({"action":")" + accion + R"(","message":")" + QByteArray(marco::tamanoMaximo, 'A') +
           R"(","nonce":"AAAA","clientID":"x","requestID":")" + identificador + R"("})";
}

// The oversized frame gets errorCode 7 with its own action and requestID, a note about 1 MiB goes
// to stderr, and the next normal request still gets its own error 1 reply.
TEST(Relevo, UnMensajeDeMasDeUnMiBRecibeElError7_YElRelevoSigue) {
    QTemporaryDir inicio;
    QTemporaryDir tiempo;
    QByteArray salida;
    const QByteArray entrada = enmarcarSinLimite(pedidoDeMasDeUnMiB("get-logins", "r9")) +
                               marcoDe({{QStringLiteral("action"), QStringLiteral("generate-password")},
                                        {QStringLiteral("requestID"), QStringLiteral("a1")}});
    const Ejecucion ejecucion = ejecutar({}, inicio.path(), tiempo.path(), entrada, &salida);
    EXPECT_EQ(ejecucion.salida, 0) << ejecucion.error.constData();
    EXPECT_TRUE(ejecucion.error.contains("1 MiB")) << ejecucion.error.constData();
    const std::vector<QJsonObject> respuestas = mensajesDe(salida);
    // Only the first 500 bytes are printed on failure, to keep the log readable if the output is
    // large.
    ASSERT_EQ(respuestas.size(), 2u) << salida.left(500).toStdString();
    EXPECT_EQ(respuestas[0].value(QStringLiteral("errorCode")).toString(), QStringLiteral("7"));
    EXPECT_EQ(respuestas[0].value(QStringLiteral("action")).toString(), QStringLiteral("get-logins"));
    EXPECT_EQ(respuestas[0].value(QStringLiteral("requestID")).toString(), QStringLiteral("r9"));
    EXPECT_EQ(respuestas[1].value(QStringLiteral("errorCode")).toString(), QStringLiteral("1"));
    EXPECT_EQ(respuestas[1].value(QStringLiteral("requestID")).toString(), QStringLiteral("a1"));
}

// An application that answers each request with a reply over 1 MiB and then one of the right size: the
// browser gets error 7 for the first, then the second, over the same connection.
TEST(Relevo, UnaRespuestaDeMasDeUnMiBLlegaComoError7_YLaConexionSigue) {
    QTemporaryDir inicio;
    QTemporaryDir tiempo;
    // XDG_RUNTIME_DIR points at tiempo only while the socket folder is computed, so the folder
    // matches the one the child derives from the same value in its own environment.
    std::optional<VariableDeEntorno> xdg(std::in_place, "XDG_RUNTIME_DIR", tiempo.path().toLocal8Bit());
    const std::optional<QString> carpeta = enlace::carpeta(*SistemaDeArchivos::real());
    xdg.reset();
    ASSERT_TRUE(carpeta);
    QLocalServer servidor;
    // A bare QLocalServer listens on the path the host connects to, so the test decides exactly
    // what comes back.
    ASSERT_TRUE(servidor.listen(enlace::ruta(*carpeta)));
    int conexiones = 0;
    QObject::connect(&servidor, &QLocalServer::newConnection, [&] {
        QLocalSocket* conexion = servidor.nextPendingConnection();
        ++conexiones;
        // Each connection gets its own reader, shared with the readyRead lambda, which keeps
        // partial frames between signals.
        auto lector = std::make_shared<marco::Lector>();
        QObject::connect(conexion, &QLocalSocket::readyRead, conexion, [conexion, lector] {
            lector->agregar(conexion->readAll());
            // For each whole request it writes an oversized reply carrying r7 and then a normal
            // one carrying r8, so every request produces two replies.
            while (lector->siguiente())
                conexion->write(enmarcarSinLimite(pedidoDeMasDeUnMiB("get-logins", "r7")) +
                                marcoDe({{QStringLiteral("action"), QStringLiteral("get-logins")},
                                         {QStringLiteral("requestID"), QStringLiteral("r8")}}));
        });
    });

    QProcess proceso;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("HOME"), inicio.path());
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), tiempo.path());
    proceso.setProcessEnvironment(entorno);
    proceso.start(programa);
    ASSERT_TRUE(proceso.waitForStarted());
    QByteArray salida;
    // Polls the event loop, adding to salida, until exactly cuantas whole replies decode;
    // QTest::qWaitFor's default timeout bounds the wait.
    const auto esperar = [&](std::size_t cuantas) {
        return QTest::qWaitFor([&] {
            salida += proceso.readAllStandardOutput();
            return mensajesDe(salida).size() == cuantas;
        });
    };
    // In two rounds, one request leads to two replies and the second to four in all, which shows
    // the relay keeps going after an oversized reply.
    for (std::size_t vez = 1; vez <= 2; ++vez) {
        proceso.write(marcoDe({{QStringLiteral("action"), QStringLiteral("get-logins")}}));
        EXPECT_TRUE(esperar(2 * vez));
    }
    proceso.closeWriteChannel();
    EXPECT_TRUE(proceso.waitForFinished(30000));
    EXPECT_EQ(proceso.exitCode(), 0);
    EXPECT_TRUE(proceso.readAllStandardError().contains("la aplicación"));
    // A single connection across both rounds shows the host did not reconnect after the oversized
    // reply.
    EXPECT_EQ(conexiones, 1);
    const std::vector<QJsonObject> respuestas = mensajesDe(salida);
    ASSERT_EQ(respuestas.size(), 4u);
    // Replies come in pairs: even positions are the oversized replies turned into error 7 that
    // keep r7's action and requestID, and odd positions are the r8 replies passed through.
    for (std::size_t i = 0; i < respuestas.size(); i += 2) {
        EXPECT_EQ(respuestas[i].value(QStringLiteral("errorCode")).toString(), QStringLiteral("7"));
        EXPECT_EQ(respuestas[i].value(QStringLiteral("action")).toString(), QStringLiteral("get-logins"));
        EXPECT_EQ(respuestas[i].value(QStringLiteral("requestID")).toString(), QStringLiteral("r7"));
        EXPECT_EQ(respuestas[i + 1].value(QStringLiteral("requestID")).toString(), QStringLiteral("r8"));
    }
}

// A stream with a message over 1 MiB between two others, fed in pieces cut at every sort of place: the
// others come whole, the long one in pieces that add up to it, and nothing is lost after it.
TEST(Marco, UnLectorQueSaltaPasaPorEncimaDelMensajeDemasiadoLargo) {
    // Five bytes past the limit, so the long message is over it.
    const QByteArray largo(marco::tamanoMaximo + 5, 'L');
    const QByteArray flujo =
        marco::enmarcar("primero") + enmarcarSinLimite(largo) + marco::enmarcar("") + marco::enmarcar("ultimo");
    // Pieces of 1 and 3 bytes split the 4-byte length headers, pieces of 4096 bytes cut through
    // the long message, and the full size feeds everything at once.
    for (const qsizetype trozo : {qsizetype(1), qsizetype(3), qsizetype(4096), flujo.size()}) {
        SCOPED_TRACE(trozo);
        marco::Lector lector;
        QList<QByteArray> enteros;
        QByteArray saltado;
        int ultimas = 0;
        for (qsizetype desde = 0; desde < flujo.size(); desde += trozo) {
            lector.agregar(flujo.mid(desde, trozo));
            // siguientePieza returns whole messages as pieces with excedida unset, and the long
            // one as a run of excedida pieces that each carry its total longitud, with ultima set
            // on the last.
            while (const std::optional<marco::Lector::Pieza> pieza = lector.siguientePieza()) {
                if (!pieza->excedida) {
                    enteros.append(pieza->bytes);
                    continue;
                }
                EXPECT_EQ(pieza->longitud, largo.size());
                saltado += pieza->bytes;
                ultimas += pieza->ultima;
            }
        }
        // The empty message right after the long one must come out as well as the final one, so
        // skipping does not swallow frames that follow.
        EXPECT_EQ(enteros, (QList<QByteArray>{"primero", "", "ultimo"}));
        EXPECT_EQ(saltado, largo);
        // ultima is set on exactly one piece, so the skipped message ends once.
        EXPECT_EQ(ultimas, 1);
    }
}

// The strings expected for action and requestID when texto is fed to Miembros; nombre names the
// instance.
struct CasoDeMiembros {
    const char* nombre;
    const char* texto;
    const char* accion; // nullptr: not found
    const char* identificador;
};

void PrintTo(const CasoDeMiembros& caso, std::ostream* salida) {
    *salida << caso.texto;
}

class MiembrosPrueba : public ::testing::TestWithParam<CasoDeMiembros> {};

// What the host reads of a message too long to keep, fed one byte at a time.
TEST_P(MiembrosPrueba, TomaLosTextosDelNivelSuperior) {
    // Miembros is told which keys to collect, and agregar then gets one byte per call, so every
    // token and escape is split.
    json::Miembros miembros({"action", "requestID"});
    for (const char* c = GetParam().texto; *c; ++c)
        miembros.agregar({c, 1});
    const auto esperado = [](const char* texto) {
        // A null expectation becomes nullopt, so a key that was not found compares equal to
        // texto's result.
        return texto ? std::optional<QString>(QString::fromUtf8(texto)) : std::nullopt;
    };
    EXPECT_EQ(miembros.texto("action"), esperado(GetParam().accion));
    EXPECT_EQ(miembros.texto("requestID"), esperado(GetParam().identificador));
}

// Keys inside nested objects or arrays do not count, non-string values are not reported, escapes
// are decoded, and on cut or malformed input the keys seen before the break are kept while later
// ones are not.
INSTANTIATE_TEST_SUITE_P(
    Tabla, MiembrosPrueba,
    ::testing::Values(
        CasoDeMiembros{"ambos", R"({"action":"get-logins","message":"xyz","requestID":"r1"})", "get-logins", "r1"},
        CasoDeMiembros{"anidadosNo", R"({"a":{"action":"no","requestID":"no"},"b":[{"action":"no"}]})", nullptr,
                       nullptr},
        CasoDeMiembros{"listaNo", R"([{"action":"no"}, "action", "no"])", nullptr, nullptr},
        CasoDeMiembros{"noTextoNo", R"({"action":7,"requestID":null})", nullptr, nullptr},
        CasoDeMiembros{"escapes", R"({"action":"a\"b\u00f1","requestID":"\u0072"})", "a\"b\u00f1", "r"},
        CasoDeMiembros{"cortadoGuardaLoVisto", R"({"action":"get-logins","message":"xy)", "get-logins", nullptr},
        CasoDeMiembros{"malFormadoGuardaLoVisto", R"({"action":"uno",,"requestID":"r1"})", "uno", nullptr}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A locked application: enough to see the relay carry a key exchange both ways.
class AplicacionBloqueada : public AplicacionParaElNavegador {
public:
    // Reporting the vault as closed is what makes the get-databasehash request in the relay test
    // end in errorCode 1.
    bool bovedaAbierta() const override { return false; }
    void mostrarDesbloqueo() override {}
    bool bloquear() override { return true; }
    std::vector<std::shared_ptr<Entrada>> entradas() const override { return {}; }
    QString generarClave() override { return {}; }
    // The relay test never needs conectados; any call aborts the process, so an unexpected call
    // cannot pass unnoticed.
    NavegadoresConectados& conectados() override { std::abort(); }
    // Connection and permission requests are refused by returning false, and the callback is never
    // called.
    bool pedirConexion(const QObject*, std::function<void(std::optional<QString>)>) override { return false; }
    bool pedirPermiso(const QObject*, const QString&, const QString&,
                      std::function<void(std::optional<bool>)>) override {
        return false;
    }
};

TEST(Relevo, LlevaLosMensajesALaAplicacionYTraeSusRespuestas) {
    QTemporaryDir inicio;
    QTemporaryDir tiempo;
    // As in the bare-server test, tiempo is set only for escuchar, so the server's socket lands
    // where the child will look for it.
    std::optional<VariableDeEntorno> xdg(std::in_place, "XDG_RUNTIME_DIR", tiempo.path().toLocal8Bit());
    AplicacionBloqueada aplicacion;
    ServidorDelNavegador servidor(aplicacion);
    const bool escucha = servidor.escuchar(*SistemaDeArchivos::real());
    xdg.reset();
    ASSERT_TRUE(escucha);

    QProcess proceso;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("HOME"), inicio.path());
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), tiempo.path());
    proceso.setProcessEnvironment(entorno);
    // The two arguments have the form a browser passes at launch, a manifest path and an extension
    // identifier; the host must still run the relay with them.
    proceso.start(programa,
                  {QStringLiteral("/ruta/del/manifiesto.json"), QStringLiteral("keepassxc-browser@keepassxc.org")});
    ASSERT_TRUE(proceso.waitForStarted());
    ClienteDeExtension cliente;
    // A fresh nonce lets the test check that the reply carries exactly
    // SesionDelNavegador::incrementar of it.
    const QString nonce = ClienteDeExtension::nonceNuevo();
    proceso.write(marcoDe({{QStringLiteral("action"), QStringLiteral("change-public-keys")},
                           {QStringLiteral("publicKey"), cliente.clavePublica()},
                           {QStringLiteral("nonce"), nonce},
                           {QStringLiteral("clientID"), QStringLiteral("prueba")}}) +
                  marcoDe({{QStringLiteral("action"), QStringLiteral("get-databasehash")},
                           {QStringLiteral("requestID"), QStringLiteral("r1")}}));
    QByteArray salida;
    // Waits until both replies have arrived whole before closing stdin, because an early close
    // would end the relay before the application answered.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        salida += proceso.readAllStandardOutput();
        return mensajesDe(salida).size() == 2;
    }));
    proceso.closeWriteChannel();
    EXPECT_TRUE(proceso.waitForFinished(30000));
    EXPECT_EQ(proceso.exitCode(), 0);
    const std::vector<QJsonObject> respuestas = mensajesDe(salida);
    ASSERT_EQ(respuestas.size(), 2u);
    EXPECT_EQ(respuestas[0].value(QStringLiteral("success")).toString(), QStringLiteral("true"));
    // The application's public key, decoded from base64, must be 32 bytes.
    EXPECT_EQ(QByteArray::fromBase64(respuestas[0].value(QStringLiteral("publicKey")).toString().toLatin1()).size(),
              32);
    EXPECT_EQ(respuestas[0].value(QStringLiteral("nonce")).toString(), SesionDelNavegador::incrementar(nonce));
    // The locked vault's answer comes from the application, with the request's identifier.
    EXPECT_EQ(respuestas[1].value(QStringLiteral("errorCode")).toString(), QStringLiteral("1"));
    EXPECT_EQ(respuestas[1].value(QStringLiteral("requestID")).toString(), QStringLiteral("r1"));
}

} // namespace
