// Backups of a reinforced vault: the file each save replaces, owner-only in datos/copias, the ten newest
// kept, never a compatible file, all gone after a password change, and never in the way of a save.
// Pruning removes only this user's owner-only backups dated up to the save, never the new one; a
// backup folder that is a link or that others may write in is refused.
#include "apoyo.h"

#include "copias.h"
#include "estado.h"
#include "servicios/cifrado_reforzado.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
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
        return _estado->guardarEntrada(entradaNueva(*_estado, titulo));
    }

    // Puts the file "nombre", with "permisos", in the backup folder.
    void plantar(const QString& nombre, mode_t permisos = 0600) {
        const QString ruta = carpeta() + QLatin1Char('/') + nombre;
        escribirArchivo(ruta, "x");
        ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), permisos), 0);
    }

    // A backup as the store makes it, of the vault as it is, at "momento".
    void copiar(const QDateTime& momento) { ASSERT_NO_THROW(copias::guardar(*_disco, principal(), momento)); }

    static QString nombreDe(const QDateTime& momento) {
        return QStringLiteral("principal-") + momento.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
               QStringLiteral(".nrvbd");
    }

    // The names of the backups, oldest first.
    QStringList copiasPorNombre() const {
        QStringList lista;
        for (const QString& ruta : copias::listar(*_disco, principal()))
            lista << QFileInfo(ruta).fileName();
        return lista;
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
        plantar(nombre);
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

// How names dated after the save came to be in the backup folder.
struct Futuras {
    const char* nombre;
    bool plantadas; // ten files put there; otherwise ten backups made while the clock was ahead
};

class CopiasFuturas : public Copias, public ::testing::WithParamInterface<Futuras> {};

// Names dated after the save neither count nor go: the ten newest real backups stay, the new one
// among them, and so do the others.
TEST_P(CopiasFuturas, NiCuentanNiSeBorranNiBorranLasReales) {
    ASSERT_EQ(_estado->usarCifradoReforzado(), std::nullopt);
    ASSERT_TRUE(QDir().mkpath(carpeta()));
    QStringList futuras;
    for (int n = 0; n < 10; ++n) {
        const QDateTime adelantado(QDate(2099, 1, 1), QTime(0, 0, n), Qt::UTC);
        futuras << nombreDe(adelantado);
        if (GetParam().plantadas)
            plantar(futuras.last());
        else
            copiar(adelantado);
    }
    ASSERT_EQ(copiasPorNombre(), futuras);
    const QDateTime ahora = QDateTime::currentDateTimeUtc();
    QStringList reales;
    for (int minutos = 12; minutos >= 1; --minutos) {
        copiar(ahora.addSecs(-60 * minutos));
        reales << nombreDe(ahora.addSecs(-60 * minutos));
    }
    EXPECT_EQ(copiasPorNombre(), reales.mid(2) + futuras);

    CapturaDeRegistro registro;
    ASSERT_EQ(guardar(QStringLiteral("dos")), std::nullopt);
    const QStringList tras = copiasPorNombre();
    ASSERT_EQ(tras.size(), 2 * copias::conservadas);
    EXPECT_EQ(tras.mid(0, 9), reales.mid(3));
    EXPECT_GE(tras[9], nombreDe(ahora));
    EXPECT_LT(tras[9], futuras.first());
    EXPECT_EQ(tras.mid(10), futuras);
    EXPECT_TRUE(registro.contiene(QStringLiteral("[4306215571]")));
}

INSTANTIATE_TEST_SUITE_P(Casos, CopiasFuturas,
                         ::testing::Values(Futuras{"Plantadas", true}, Futuras{"RelojAdelantado", false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Only regular, owner-only (0600) files of this user are backups to prune: anything else with a
// backup's name neither counts nor goes, however recent.
TEST_F(Copias, SoloSePodanArchivosNormalesSoloDelPropietario) {
    ASSERT_EQ(_estado->usarCifradoReforzado(), std::nullopt);
    const QDateTime ahora = QDateTime::currentDateTimeUtc();
    QStringList reales;
    for (int minutos = 20; minutos >= 9; --minutos) {
        copiar(ahora.addSecs(-60 * minutos));
        reales << nombreDe(ahora.addSecs(-60 * minutos));
    }
    const QStringList ajenas = {nombreDe(ahora.addSecs(-300)), nombreDe(ahora.addSecs(-240)),
                                nombreDe(ahora.addSecs(-180)), nombreDe(ahora.addSecs(-120))};
    plantar(ajenas[0], 0644);
    plantar(ajenas[1], 0400);
    ASSERT_TRUE(QDir(carpeta()).mkdir(ajenas[2]));
    ASSERT_TRUE(QFile::link(principal(), carpeta() + QLatin1Char('/') + ajenas[3]));

    ASSERT_EQ(guardar(QStringLiteral("dos")), std::nullopt);
    const QStringList tras = copiasPorNombre();
    ASSERT_EQ(tras.size(), copias::conservadas + ajenas.size());
    EXPECT_EQ(tras.mid(0, 9), reales.mid(3));
    EXPECT_EQ(tras.mid(9, 4), ajenas);
    EXPECT_EQ(leerArchivo(carpeta() + QLatin1Char('/') + ajenas[0]), QByteArray("x"));
    EXPECT_TRUE(QFileInfo(carpeta() + QLatin1Char('/') + ajenas[3]).isSymLink());
}

// How the backup folder is made unsafe.
struct CarpetaInsegura {
    const char* nombre;
    std::function<void(const QString& carpeta, const QString& otra)> preparar;
    const char* etiqueta;
};

class CarpetaDeCopiasInsegura : public Copias, public ::testing::WithParamInterface<CarpetaInsegura> {};

// A backup folder that is a symbolic link, or that group or others may write in, is refused as the
// data folder is: no backup is made and nothing there is pruned, and the save goes on.
TEST_P(CarpetaDeCopiasInsegura, SeRechazaYElGuardadoSigue) {
    ASSERT_EQ(_estado->usarCifradoReforzado(), std::nullopt);
    const QString otra = _dir.ruta() + QStringLiteral("/otra");
    ASSERT_TRUE(QDir().mkpath(otra));
    GetParam().preparar(carpeta(), otra);
    const QString donde = QFileInfo(carpeta()).isSymLink() ? otra : carpeta();
    QStringList antiguas;
    for (int i = 10; i < 22; ++i) {
        antiguas << QStringLiteral("principal-200001%1-120000.nrvbd").arg(i);
        escribirArchivo(donde + QLatin1Char('/') + antiguas.last(), "x");
        ASSERT_EQ(::chmod(QFile::encodeName(donde + QLatin1Char('/') + antiguas.last()).constData(), 0600), 0);
    }
    const QByteArray antes = leerArchivo(principal());

    CapturaDeRegistro registro;
    ASSERT_EQ(guardar(QStringLiteral("dos")), std::nullopt);
    EXPECT_NE(leerArchivo(principal()), antes);
    EXPECT_EQ(QDir(donde).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), antiguas);
    EXPECT_TRUE(registro.contiene(QString::fromLatin1(GetParam().etiqueta)));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CarpetaDeCopiasInsegura,
    ::testing::Values(CarpetaInsegura{"Enlace",
                                      [](const QString& carpeta, const QString& otra) {
                                          ASSERT_TRUE(QFile::link(otra, carpeta));
                                      },
                                      "[9081651112]"},
                      CarpetaInsegura{"ElGrupoPuedeEscribir",
                                      [](const QString& carpeta, const QString&) {
                                          ASSERT_TRUE(QDir().mkpath(carpeta));
                                          ASSERT_EQ(::chmod(QFile::encodeName(carpeta).constData(), 0770), 0);
                                      },
                                      "[4731631032]"},
                      CarpetaInsegura{"OtrosPuedenEscribir",
                                      [](const QString& carpeta, const QString&) {
                                          ASSERT_TRUE(QDir().mkpath(carpeta));
                                          ASSERT_EQ(::chmod(QFile::encodeName(carpeta).constData(), 01733), 0);
                                      },
                                      "[4731631032]"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A password change removes nothing through a backup folder that is a link.
TEST_F(Copias, CambiarLaClaveNoBorraNadaTrasUnEnlace) {
    ASSERT_EQ(_estado->usarCifradoReforzado(), std::nullopt);
    const QString otra = _dir.ruta() + QStringLiteral("/otra");
    const QString ajena = otra + QStringLiteral("/principal-20000110-120000.nrvbd");
    escribirArchivo(ajena, "x");
    ASSERT_TRUE(QFile::link(otra, carpeta()));
    CapturaDeRegistro registro;
    ASSERT_EQ(_estado->cambiarClaveMaestra(clave, QStringLiteral("la clave nueva")), std::nullopt);
    EXPECT_EQ(leerArchivo(ajena), QByteArray("x"));
    EXPECT_TRUE(registro.contiene(QStringLiteral("[9081651112]")));
}

} // namespace
