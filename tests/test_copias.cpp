// Backups of a reinforced vault: the file each save replaces, owner-only in datos/copias, the ten newest
// kept, never a compatible file, all gone after a password change, and never in the way of a save.
#include "apoyo.h"

#include "copias.h"
#include "estado.h"
#include "servicios/cifrado_reforzado.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr reforzado::Parametros rapidos{1, 8192};
const QString clave = QStringLiteral("clave de las copias");

class Copias : public ::testing::Test {
protected:
    void SetUp() override {
        _estado = std::make_unique<EstadoGeneral>(_disco);
        _estado->ajustarParametrosReforzados(rapidos);
        _estado->crearBaseDeDatosPrincipal(clave);
        ASSERT_EQ(guardar(QStringLiteral("uno")), std::nullopt);
    }
    void TearDown() override {
        _estado.reset();
        borrarClaveMaestra();
    }

    QString principal() const { return _dir.datos(QStringLiteral("principal.nrvbd")); }
    QString carpeta() const { return _dir.datos(QStringLiteral("copias")); }
    QStringList nombres() const { return QDir(carpeta()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    std::optional<QString> guardar(const QString& titulo) {
        auto e = std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos());
        e->titulo = titulo;
        return _estado->guardarEntrada(std::move(e));
    }

    static unsigned permisos(const QString& ruta) {
        struct stat informacion {};
        return ::stat(QFile::encodeName(ruta).constData(), &informacion) == 0 ? informacion.st_mode & 07777 : 0;
    }

    DirectorioDeTrabajo _dir;
    std::shared_ptr<SistemaDeArchivosConFallos> _disco = std::make_shared<SistemaDeArchivosConFallos>();
    std::unique_ptr<EstadoGeneral> _estado;
};

// The conversion replaces a compatible file: nothing is kept. The next save keeps the reinforced file
// it replaces, byte for byte, owner-only, and the backup opens with the password.
TEST_F(Copias, CadaGuardadoReforzadoGuardaElArchivoAnterior) {
    ASSERT_EQ(_estado->usarCifradoReforzado(), std::nullopt);
    EXPECT_TRUE(copias::listar(*_disco, principal()).isEmpty());
    const QByteArray convertido = leerArchivo(principal());
    ASSERT_EQ(guardar(QStringLiteral("dos")), std::nullopt);

    const QStringList lista = copias::listar(*_disco, principal());
    ASSERT_EQ(lista.size(), 1);
    EXPECT_TRUE(QFileInfo(lista.first())
                    .fileName()
                    .contains(QRegularExpression(QStringLiteral("^principal-\\d{8}-\\d{6}\\.nrvbd$"))));
    EXPECT_EQ(leerArchivo(lista.first()), convertido);
    EXPECT_EQ(permisos(lista.first()), 0600u);
    EXPECT_EQ(permisos(carpeta()), 0700u);
    EXPECT_NE(leerArchivo(principal()), convertido);

    _estado.reset();
    escribirArchivo(principal(), leerArchivo(lista.first()));
    EstadoGeneral restaurado;
    ASSERT_EQ(restaurado.abrirBaseDeDatos(clave), std::nullopt);
    EXPECT_EQ(restaurado.baseDeDatosActual().cantidad(), 1);
}

// The ten newest stay; other files in the folder are not backups and stay too.
TEST_F(Copias, SoloQuedanLasDiezMasRecientes) {
    ASSERT_EQ(_estado->usarCifradoReforzado(), std::nullopt);
    ASSERT_TRUE(QDir().mkpath(carpeta()));
    QStringList antiguas;
    for (int i = 10; i < 22; ++i)
        antiguas << QStringLiteral("principal-200001%1-120000.nrvbd").arg(i);
    for (const QString& nombre :
         antiguas + QStringList{QStringLiteral("notas.txt"), QStringLiteral("principal-1.nrvbd")})
        escribirArchivo(carpeta() + QLatin1Char('/') + nombre, "x");
    ASSERT_EQ(guardar(QStringLiteral("dos")), std::nullopt);

    const QStringList lista = copias::listar(*_disco, principal());
    ASSERT_EQ(lista.size(), copias::conservadas);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(QFileInfo(lista[i]).fileName(), antiguas[i + 3]);
    EXPECT_FALSE(QFileInfo(lista.last()).fileName().startsWith(QStringLiteral("principal-2000")));
    EXPECT_TRUE(nombres().contains(QStringLiteral("notas.txt")));
    EXPECT_TRUE(nombres().contains(QStringLiteral("principal-1.nrvbd")));
}

// Back to the compatible format, the reinforced file is the last one kept; compatible saves keep none.
TEST_F(Copias, NingunaCopiaEsDeUnArchivoCompatible) {
    ASSERT_EQ(_estado->usarCifradoReforzado(), std::nullopt);
    ASSERT_EQ(guardar(QStringLiteral("dos")), std::nullopt);
    ASSERT_EQ(_estado->volverAlFormatoCompatible(clave), std::nullopt);
    const QStringList tras = copias::listar(*_disco, principal());
    ASSERT_FALSE(tras.isEmpty());
    ASSERT_EQ(guardar(QStringLiteral("tres")), std::nullopt);
    ASSERT_EQ(guardar(QStringLiteral("cuatro")), std::nullopt);
    EXPECT_EQ(copias::listar(*_disco, principal()), tras);
    for (const QString& copia : tras)
        EXPECT_TRUE(reforzado::esReforzado(leerArchivo(copia))) << copia.toStdString();
}

// They open with the old password: a change removes them all once the new file is in place.
TEST_F(Copias, CambiarLaClaveLasBorraTodas) {
    ASSERT_EQ(_estado->usarCifradoReforzado(), std::nullopt);
    ASSERT_EQ(guardar(QStringLiteral("dos")), std::nullopt);
    ASSERT_FALSE(copias::listar(*_disco, principal()).isEmpty());
    _disco->fallar(SistemaDeArchivosConFallos::Llamada::renombrar, EIO);
    ASSERT_NE(_estado->cambiarClaveMaestra(clave, QStringLiteral("la clave nueva")), std::nullopt);
    EXPECT_FALSE(copias::listar(*_disco, principal()).isEmpty());
    _disco->reparar();
    ASSERT_EQ(_estado->cambiarClaveMaestra(clave, QStringLiteral("la clave nueva")), std::nullopt);
    EXPECT_TRUE(copias::listar(*_disco, principal()).isEmpty());
}

// Where the file cannot get a second name it is copied; where no backup can be made the save goes on.
TEST_F(Copias, SinEnlacesSeCopiaYSinCopiaSeGuardaIgual) {
    ASSERT_EQ(_estado->usarCifradoReforzado(), std::nullopt);
    const QByteArray convertido = leerArchivo(principal());
    _disco->fallar(SistemaDeArchivosConFallos::Llamada::enlazar, EXDEV, 1);
    ASSERT_EQ(guardar(QStringLiteral("dos")), std::nullopt);
    const QStringList lista = copias::listar(*_disco, principal());
    ASSERT_EQ(lista.size(), 1);
    EXPECT_EQ(leerArchivo(lista.first()), convertido);
    EXPECT_EQ(permisos(lista.first()), 0600u);

    ASSERT_TRUE(QDir(carpeta()).removeRecursively());
    escribirArchivo(carpeta(), "no es una carpeta");
    CapturaDeRegistro registro;
    const QByteArray antes = leerArchivo(principal());
    ASSERT_EQ(guardar(QStringLiteral("tres")), std::nullopt);
    EXPECT_NE(leerArchivo(principal()), antes);
    EXPECT_TRUE(registro.contiene(QStringLiteral("[9047318265]")));
}

} // namespace
