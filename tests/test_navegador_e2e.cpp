// The whole way from the vault to a web page: the application runs here, unlocked; Firefox with the
// KeePassXC-Browser extension runs in a network namespace of its own, started by a Python harness that
// connects the extension to norvalia-navegador and loads a login page that it serves on loopback. The
// test answers the application's sheets as a user would, with Enter.
#include "apoyo_ventanas.h"
#include "entrada.h"
#include "estado.h"
#include "navegador/ventana/enlace_con_el_navegador.h"
#include "pantallas/vista_inicial.h"
#include "ui/campo_texto.h"
#include "ui/contenido_de_hoja.h"
#include "ui/hoja_inferior.h"
#include "ui/tema.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>

namespace {

const QString claveMaestra = QStringLiteral("clave maestra del navegador");
const QString usuario = QStringLiteral("ana.ñandú");
const QString clave = QStringLiteral("pa55 «de» prueba");
const QString extension = QStringLiteral("/usr/share/webext/keepassxc-browser/manifest.json");

// unshare's options for a network namespace where loopback is the one interface, and a process namespace
// with its own /proc (which the sanitizers read) whose processes all end with the first one.
QStringList espacioPropio() {
    return {QStringLiteral("--net"), QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--kill-child"),
            QStringLiteral("--mount-proc")};
}

// Why this machine cannot run the test, or "" when it can.
QString faltaAlgo() {
    if (QStandardPaths::findExecutable(QStringLiteral("firefox-esr")).isEmpty())
        return QStringLiteral("firefox-esr is not installed");
    if (!QFileInfo::exists(extension))
        return QStringLiteral("the KeePassXC-Browser extension (webext-keepassxc-browser) is not installed");
    if (QStringLiteral(NORVALIA_PYTHON3).isEmpty())
        return QStringLiteral("python3 is not installed");
    QProcess prueba;
    prueba.start(QStringLiteral("unshare"),
                 espacioPropio() + QStringList{QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"),
                                               QStringLiteral("lo"), QStringLiteral("up")});
    if (!prueba.waitForFinished(30000) || prueba.exitStatus() != QProcess::NormalExit || prueba.exitCode() != 0)
        return QStringLiteral("no private namespaces here (unshare %1, ip link set lo up): %2")
            .arg(espacioPropio().join(QLatin1Char(' ')),
                 QString::fromLocal8Bit(prueba.readAllStandardError()).trimmed());
    return {};
}

// A loopback port that nothing here listens on: the entry's site, and the login page's port inside the
// namespace.
quint16 puertoLibre() {
    QTcpServer servidor;
    EXPECT_TRUE(servidor.listen(QHostAddress::LocalHost));
    return servidor.serverPort();
}

// Presses Enter once on each sheet that shows in "ventana", as soon as it has the focus, as a user who
// agrees to everything asked; keeps the class of each sheet's content, in order.
class QuienAcepta {
public:
    explicit QuienAcepta(QWidget& ventana) : _ventana(ventana) {}

    void mirar() {
        QWidget* foco = QApplication::focusWidget();
        for (HojaInferior* hoja : _ventana.findChildren<HojaInferior*>()) {
            if (!hoja->isVisible() || !foco || !hoja->isAncestorOf(foco) || _vistas.contains(hoja))
                continue;
            _vistas.append(hoja);
            auto* contenido = hoja->findChild<ContenidoDeHoja*>();
            _aceptadas.append(QString::fromLatin1(contenido ? contenido->metaObject()->className() : "?"));
            QTest::keyClick(foco, Qt::Key_Return);
            return;
        }
    }

    const QStringList& aceptadas() const { return _aceptadas; }

private:
    QWidget& _ventana;
    QList<QPointer<HojaInferior>> _vistas;
    QStringList _aceptadas;
};

class NavegadorDeVerdad : public ::testing::Test {
protected:
    void SetUp() override {
        const QString falta = faltaAlgo();
        if (!falta.isEmpty())
            GTEST_SKIP() << falta.toStdString();
        ASSERT_TRUE(_casa.isValid());
        ASSERT_TRUE(_tiempoDeEjecucion.isValid());
        _inicio.emplace("HOME", _casa.path().toLocal8Bit());
        _xdg.emplace("XDG_RUNTIME_DIR", _tiempoDeEjecucion.path().toLocal8Bit());
        QFile::setPermissions(_tiempoDeEjecucion.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        _puerto = puertoLibre();
    }

    void TearDown() override {
        _inicio.reset();
        _xdg.reset();
    }

    // A vault with the one entry for the login page, made and closed as an earlier session would.
    void crearBoveda() {
        EstadoGeneral estado;
        estado.crearBaseDeDatosPrincipal(claveMaestra);
        auto entrada = std::make_shared<Entrada>(estado.rutaDeDirectorioDeIconos());
        entrada->titulo = QStringLiteral("Página de prueba");
        entrada->nombreDeUsuario = usuario;
        entrada->clave = clave;
        entrada->url = QStringLiteral("http://127.0.0.1:%1/").arg(_puerto);
        ASSERT_EQ(estado.guardarEntrada(entrada), std::nullopt);
    }

    // The application as it starts, unlocked with the master password.
    void abrirAplicacion() {
        tema::aplicar(*qApp);
        _estado = std::make_unique<EstadoGeneral>();
        auto* pagina = new PaginaInicial(*_estado, &_ventana, [this] { return _enlace->registro(); });
        auto* capa = new QVBoxLayout(&_ventana);
        capa->setContentsMargins(0, 0, 0, 0);
        capa->addWidget(pagina);
        _ventana.resize(900, 700);
        ASSERT_TRUE(mostrarYActivar(_ventana));
        _enlace = std::make_unique<EnlaceConElNavegador>(*_estado, &_ventana, [pagina] { return pagina->bloquear(); });
        ASSERT_EQ(pagina->pantalla(), PaginaInicial::Pantalla::inicializar);
        auto* campo = pagina->vista()->findChild<CampoDeTexto*>(QStringLiteral("clave"));
        ASSERT_NE(campo, nullptr);
        campo->establecerTexto(claveMaestra);
        QTest::keyClick(campo->editor(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([pagina] { return pagina->pantalla() == PaginaInicial::Pantalla::inicializado; }));
    }

    DirectorioDeTrabajo _dir;
    QTemporaryDir _casa;
    QTemporaryDir _tiempoDeEjecucion;
    std::optional<VariableDeEntorno> _inicio;
    std::optional<VariableDeEntorno> _xdg;
    quint16 _puerto = 0;
    std::unique_ptr<EstadoGeneral> _estado;
    QWidget _ventana;
    std::unique_ptr<EnlaceConElNavegador> _enlace;
};

TEST_F(NavegadorDeVerdad, FirefoxLlenaLaPaginaDeEntradaConLaEntradaDeLaBoveda) {
    crearBoveda();
    abrirAplicacion();

    // Firefox runs only inside a network namespace of its own; nothing it started outlives the harness.
    QProcess arnes;
    arnes.start(QStringLiteral("unshare"),
                espacioPropio() + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                              QStringLiteral("ip link set lo up && exec \"$0\" \"$@\""),
                                              QStringLiteral(NORVALIA_PYTHON3), QStringLiteral(NORVALIA_ARNES_FIREFOX),
                                              QStringLiteral("--host"), QStringLiteral(NORVALIA_NAVEGADOR),
                                              QStringLiteral("--instalar"), QStringLiteral("--puerto"),
                                              QString::number(_puerto), QStringLiteral("--usuario"), usuario,
                                              QStringLiteral("--clave"), clave});
    ASSERT_TRUE(arnes.waitForStarted());
    QuienAcepta quien(_ventana);
    const bool termino = QTest::qWaitFor(
        [&] {
            quien.mirar();
            return arnes.state() == QProcess::NotRunning;
        },
        240000);
    if (!termino) {
        arnes.kill();
        arnes.waitForFinished();
    }
    const QByteArray errores = arnes.readAllStandardError();
    ASSERT_TRUE(termino) << errores.toStdString();
    EXPECT_EQ(arnes.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(arnes.exitCode(), 0) << errores.toStdString();
    EXPECT_EQ(quien.aceptadas(),
              QStringList({QStringLiteral("ConexionDeNavegador"), QStringLiteral("PermisoDeNavegador")}));

    const QByteArray salida = arnes.readAllStandardOutput().trimmed();
    const QJsonObject resultado = QJsonDocument::fromJson(salida.split('\n').last()).object();
    EXPECT_EQ(resultado.value(QStringLiteral("usuario")).toString(), usuario) << salida.toStdString();
    EXPECT_EQ(resultado.value(QStringLiteral("clave")).toString(), clave) << salida.toStdString();
    std::cout << "page load to filled fields: " << resultado.value(QStringLiteral("ms_desde_carga")).toInt() << " ms\n";
}

} // namespace
