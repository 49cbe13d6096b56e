// norvalia-navegador as the browser and the user run it: the manifests it installs and removes under a
// temporary $HOME, and the relay over its standard input and output, with no application and with one.
#include "apoyo.h"
#include "apoyo_navegador.h"

#include "navegador_enlace.h"
#include "navegador_instalacion.h"
#include "navegador_marco.h"
#include "servicios/protocolo_navegador.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

namespace {

const QString programa = QStringLiteral(NORVALIA_NAVEGADOR);

struct Ejecucion {
    int salida = -1;
    QByteArray error;
};

// Runs the program with "argumentos" under $HOME "inicio" and $XDG_RUNTIME_DIR "tiempo", giving it "entrada".
Ejecucion ejecutar(const QStringList& argumentos, const QString& inicio, const QString& tiempo = {},
                   const QByteArray& entrada = {}, QByteArray* salida = nullptr) {
    QProcess proceso;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("HOME"), inicio);
    if (!tiempo.isEmpty())
        entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), tiempo);
    proceso.setProcessEnvironment(entorno);
    proceso.start(programa, argumentos);
    EXPECT_TRUE(proceso.waitForStarted());
    proceso.write(entrada);
    proceso.closeWriteChannel();
    EXPECT_TRUE(proceso.waitForFinished(30000));
    if (salida)
        *salida = proceso.readAllStandardOutput();
    return {proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1, proceso.readAllStandardError()};
}

QJsonObject leerJson(const QString& ruta) {
    return QJsonDocument::fromJson(leerArchivo(ruta)).object();
}

struct CasoDeInstalacion {
    const char* nombre;
    const char* navegador;
    const char* ruta; // below $HOME
    const char* permitidos;
    const char* extension;
};

void PrintTo(const CasoDeInstalacion& caso, std::ostream* salida) {
    *salida << caso.navegador;
}

class InstalacionPrueba : public ::testing::TestWithParam<CasoDeInstalacion> {
protected:
    QTemporaryDir _inicio;
    QString manifiesto() const { return _inicio.path() + QLatin1String(GetParam().ruta); }
};

TEST_P(InstalacionPrueba, EscribeElManifiestoDeEstePrograma_YSoloQuitaElSuyo) {
    const CasoDeInstalacion& caso = GetParam();
    const Ejecucion instalada = ejecutar({QStringLiteral("--instalar"), QLatin1String(caso.navegador)}, _inicio.path());
    ASSERT_EQ(instalada.salida, 0) << instalada.error.constData();
    const QJsonObject objeto = leerJson(manifiesto());
    EXPECT_EQ(objeto.value(QStringLiteral("name")).toString(), QStringLiteral("org.keepassxc.keepassxc_browser"));
    EXPECT_EQ(objeto.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
    EXPECT_EQ(objeto.value(QStringLiteral("path")).toString(), QFileInfo(programa).canonicalFilePath());
    EXPECT_TRUE(objeto.value(QLatin1String(caso.permitidos)).toArray().contains(QLatin1String(caso.extension)));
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

TEST_P(InstalacionPrueba, NoReemplazaElDeOtroProgramaSinQueSeLePida) {
    const CasoDeInstalacion& caso = GetParam();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(manifiesto()).path()));
    const QByteArray ajeno =
        R"({"name":"org.keepassxc.keepassxc_browser","path":"/usr/bin/keepassxc-proxy","type":"stdio"})";
    escribirArchivo(manifiesto(), ajeno);

    const Ejecucion rechazada = ejecutar({QStringLiteral("--instalar"), QLatin1String(caso.navegador)}, _inicio.path());
    EXPECT_EQ(rechazada.salida, 1);
    EXPECT_TRUE(rechazada.error.contains("--reemplazar")) << rechazada.error.constData();
    EXPECT_EQ(leerArchivo(manifiesto()), ajeno);
    const Ejecucion noQuitada =
        ejecutar({QStringLiteral("--desinstalar"), QLatin1String(caso.navegador)}, _inicio.path());
    EXPECT_EQ(noQuitada.salida, 1);
    EXPECT_EQ(leerArchivo(manifiesto()), ajeno);

    const Ejecucion reemplazada = ejecutar(
        {QStringLiteral("--instalar"), QLatin1String(caso.navegador), QStringLiteral("--reemplazar")}, _inicio.path());
    EXPECT_EQ(reemplazada.salida, 0) << reemplazada.error.constData();
    EXPECT_EQ(leerJson(manifiesto()).value(QStringLiteral("path")).toString(), QFileInfo(programa).canonicalFilePath());
}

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
    EXPECT_TRUE(QDir(inicio.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

QByteArray marcoDe(const QJsonObject& objeto) {
    return marco::enmarcar(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
}

std::vector<QJsonObject> mensajesDe(const QByteArray& salida) {
    marco::Lector lector;
    lector.agregar(salida);
    std::vector<QJsonObject> mensajes;
    while (const std::optional<QByteArray> mensaje = lector.siguiente())
        mensajes.push_back(QJsonDocument::fromJson(*mensaje).object());
    return mensajes;
}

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
    const QStringList acciones{QStringLiteral("change-public-keys"), QStringLiteral("generate-password"), QString()};
    for (std::size_t i = 0; i < respuestas.size(); ++i) {
        EXPECT_EQ(respuestas[i].value(QStringLiteral("errorCode")).toString(), QStringLiteral("1"));
        EXPECT_EQ(respuestas[i].value(QStringLiteral("action")).toString(), acciones.at(qsizetype(i)));
    }
    EXPECT_EQ(respuestas[1].value(QStringLiteral("requestID")).toString(), QStringLiteral("a1b2c3d4"));
}

TEST(Relevo, UnMensajeDeMasDeUnMiBTerminaElPrograma) {
    QTemporaryDir inicio;
    QTemporaryDir tiempo;
    QByteArray salida;
    const quint32 longitud = quint32(marco::tamanoMaximo) + 1;
    const QByteArray entrada = QByteArray(reinterpret_cast<const char*>(&longitud), sizeof longitud) + "{}";
    const Ejecucion ejecucion = ejecutar({}, inicio.path(), tiempo.path(), entrada, &salida);
    EXPECT_EQ(ejecucion.salida, 1);
    EXPECT_TRUE(salida.isEmpty());
    EXPECT_TRUE(ejecucion.error.contains("1 MiB")) << ejecucion.error.constData();
}

// A locked application: enough to see the relay carry a key exchange both ways.
class AplicacionBloqueada : public AplicacionParaElNavegador {
public:
    bool bovedaAbierta() const override { return false; }
    void mostrarDesbloqueo() override {}
    bool bloquear() override { return true; }
    std::vector<std::shared_ptr<Entrada>> entradas() const override { return {}; }
    QString generarClave() override { return {}; }
    NavegadoresConectados& conectados() override { std::abort(); }
    bool pedirConexion(const QObject*, std::function<void(std::optional<QString>)>) override { return false; }
    bool pedirPermiso(const QObject*, const QString&, const QString&,
                      std::function<void(std::optional<bool>)>) override {
        return false;
    }
};

TEST(Relevo, LlevaLosMensajesALaAplicacionYTraeSusRespuestas) {
    QTemporaryDir inicio;
    QTemporaryDir tiempo;
    const QByteArray anterior = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", tiempo.path().toLocal8Bit());
    AplicacionBloqueada aplicacion;
    ServidorDelNavegador servidor(aplicacion);
    const bool escucha = servidor.escuchar(*SistemaDeArchivos::real());
    qputenv("XDG_RUNTIME_DIR", anterior);
    ASSERT_TRUE(escucha);

    QProcess proceso;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("HOME"), inicio.path());
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), tiempo.path());
    proceso.setProcessEnvironment(entorno);
    proceso.start(programa,
                  {QStringLiteral("/ruta/del/manifiesto.json"), QStringLiteral("keepassxc-browser@keepassxc.org")});
    ASSERT_TRUE(proceso.waitForStarted());
    ClienteDeExtension cliente;
    const QString nonce = ClienteDeExtension::nonceNuevo();
    proceso.write(marcoDe({{QStringLiteral("action"), QStringLiteral("change-public-keys")},
                           {QStringLiteral("publicKey"), cliente.clavePublica()},
                           {QStringLiteral("nonce"), nonce},
                           {QStringLiteral("clientID"), QStringLiteral("prueba")}}) +
                  marcoDe({{QStringLiteral("action"), QStringLiteral("get-databasehash")},
                           {QStringLiteral("requestID"), QStringLiteral("r1")}}));
    QByteArray salida;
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
    EXPECT_EQ(QByteArray::fromBase64(respuestas[0].value(QStringLiteral("publicKey")).toString().toLatin1()).size(),
              32);
    EXPECT_EQ(respuestas[0].value(QStringLiteral("nonce")).toString(), SesionDelNavegador::incrementar(nonce));
    // The locked vault's answer comes from the application, with the request's identifier.
    EXPECT_EQ(respuestas[1].value(QStringLiteral("errorCode")).toString(), QStringLiteral("1"));
    EXPECT_EQ(respuestas[1].value(QStringLiteral("requestID")).toString(), QStringLiteral("r1"));
}

} // namespace
