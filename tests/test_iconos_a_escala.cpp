// The icon service at the scale of a real vault: a child process with the open-file limit of an app
// started from the macOS Finder (256) looks up the icons of 600 sites, each on a loopback address of
// its own, against one local server that answers slowly.
#include "apoyo.h"

#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <sys/resource.h>

namespace {

constexpr int numeroDeSitios = 600;

// One server listening on 127.0.A.B at one port for each address the helper uses. Every request is
// answered after a delay with a small PNG; requests are counted by the Host header they name.
class ServidorLento {
public:
    explicit ServidorLento(int sitios) {
        _png = pngCuadrado(16, Qt::red);

        for (int i = 0; i < sitios; ++i) {
            auto servidor = std::make_unique<QTcpServer>();
            const QHostAddress direccion(QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250));
            EXPECT_TRUE(servidor->listen(direccion, _puerto)) << servidor->errorString().toStdString();
            _puerto = servidor->serverPort();
            QObject::connect(servidor.get(), &QTcpServer::newConnection, servidor.get(), [this, s = servidor.get()] {
                while (QTcpSocket* conexion = s->nextPendingConnection())
                    _atender(conexion);
            });
            _servidores.push_back(std::move(servidor));
        }
    }

    quint16 puerto() const { return _puerto; }
    const QHash<QByteArray, int>& peticionesPorSitio() const { return _peticiones; }

private:
    void _atender(QTcpSocket* conexion) {
        QObject::connect(conexion, &QTcpSocket::disconnected, conexion, &QObject::deleteLater);
        auto recibido = std::make_shared<QByteArray>();
        QObject::connect(conexion, &QTcpSocket::readyRead, conexion, [this, conexion, recibido] {
            recibido->append(conexion->readAll());
            for (qsizetype fin = recibido->indexOf("\r\n\r\n"); fin >= 0; fin = recibido->indexOf("\r\n\r\n")) {
                for (const QByteArray& linea : recibido->left(fin).split('\n'))
                    if (linea.toLower().startsWith("host:"))
                        ++_peticiones[linea.mid(5).trimmed()];
                recibido->remove(0, fin + 4);
                QTimer::singleShot(50, conexion, [this, conexion] {
                    conexion->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(_png.size()) +
                                    "\r\n\r\n" + _png);
                });
            }
        });
    }

    QByteArray _png;
    quint16 _puerto = 0;
    std::vector<std::unique_ptr<QTcpServer>> _servidores;
    QHash<QByteArray, int> _peticiones;
};

TEST(IconosAEscala, SeiscientosSitiosConElLimiteDeDescriptoresDeMacOS) {
    ServidorLento servidor(numeroDeSitios);
    QTemporaryDir temporal;
    QProcess ayudante;
    ayudante.setChildProcessModifier([] {
        const rlimit limite{256, 256};
        setrlimit(RLIMIT_NOFILE, &limite);
    });
    ayudante.start(QStringLiteral(NORVALIA_AYUDANTE_ICONOS),
                   {temporal.filePath(QStringLiteral("datos/icn")), QString::number(numeroDeSitios),
                    QString::number(servidor.puerto())});
    ASSERT_TRUE(ayudante.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ayudante.state() == QProcess::NotRunning; }, 180000));

    const QByteArray errores = ayudante.readAllStandardError();
    ASSERT_EQ(ayudante.exitStatus(), QProcess::NormalExit) << errores.toStdString();
    ASSERT_EQ(ayudante.exitCode(), 0) << errores.toStdString();
    int finales = -1;
    int imagenes = -1;
    int descriptores = -1;
    const QByteArray salida = ayudante.readAllStandardOutput();
    ASSERT_EQ(
        std::sscanf(salida.constData(), "finales=%d imagenes=%d descriptores=%d", &finales, &imagenes, &descriptores),
        3)
        << salida.toStdString();
    EXPECT_EQ(finales, numeroDeSitios);
    EXPECT_EQ(imagenes, numeroDeSitios);
    EXPECT_LT(descriptores, 200);
    EXPECT_EQ(servidor.peticionesPorSitio().size(), numeroDeSitios);
    for (auto sitio = servidor.peticionesPorSitio().cbegin(); sitio != servidor.peticionesPorSitio().cend(); ++sitio)
        EXPECT_EQ(sitio.value(), 1) << sitio.key().toStdString();
}

} // namespace
