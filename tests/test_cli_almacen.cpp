// The store operations that the command-line companion adds: many entries with one save, all or none,
// and the shared state on a data folder named by the caller.
#include "apoyo.h"
#include "basededatos.h"
#include "estado.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Llamada = SistemaDeArchivosConFallos::Llamada;

class AgregarEntradas : public ::testing::Test {
protected:
    void SetUp() override {
        // The data folder is given explicitly as "datos" under a temporary directory, so every
        // file the store makes lands there. The fault-injecting disk is handed in so tests can
        // count its calls and make them fail.
        _estado = std::make_unique<EstadoGeneral>(_carpeta.path() + QStringLiteral("/datos"), _disco);
        // An empty mensajeDeError means construction worked; an ASSERT in SetUp stops the test
        // before any use of a broken state.
        ASSERT_FALSE(_estado->mensajeDeError());
        _estado->crearBaseDeDatosPrincipal(QStringLiteral("clave maestra"));
        // Seeding through agregarEntradas itself means each test starts with a and b already
        // saved, so later checks can see that new entries go after them.
        ASSERT_EQ(_estado->agregarEntradas(nuevas({"a", "b"})), std::nullopt);
    }

    // Builds one fresh entry per title, in the order given, through entradaNueva on the fixture's
    // state.
    std::vector<std::shared_ptr<Entrada>> nuevas(std::initializer_list<const char*> titulos) const {
        std::vector<std::shared_ptr<Entrada>> lista;
        for (const char* t : titulos)
            lista.push_back(entradaNueva(*_estado, QString::fromLatin1(t)));
        return lista;
    }

    // Reads the titles back from the saved file instead of memory, so a test can compare disk with
    // baseDeDatosActual.
    QStringList titulosEnDisco() const {
        return titulosEnArchivo(_estado->rutaDeBaseDeDatosPrincipal(), _estado->rutaDeDirectorioDeIconos());
    }

    QTemporaryDir _carpeta;
    std::shared_ptr<SistemaDeArchivosConFallos> _disco = std::make_shared<SistemaDeArchivosConFallos>();
    std::unique_ptr<EstadoGeneral> _estado;
};

} // namespace

TEST_F(AgregarEntradas, AlFinalEnOrdenConUnaSolaEscritura) {
    // SetUp's own save already renamed once, so renames are counted before the call and only the
    // difference is checked.
    const int antes = _disco->llamadas(Llamada::renombrar);
    QSignalSpy notificaciones(_estado.get(), &EstadoGeneral::notificacion);
    EXPECT_EQ(_estado->agregarEntradas(nuevas({"c", "d", "e"})), std::nullopt);
    // Three entries, one rename: the batch is written with a single save, not one save per entry.
    EXPECT_EQ(_disco->llamadas(Llamada::renombrar) - antes, 1);
    EXPECT_EQ(notificaciones.size(), 1);
    const QStringList esperados = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                   QStringLiteral("e")};
    EXPECT_EQ(titulos(_estado->baseDeDatosActual()), esperados);
    EXPECT_EQ(titulosEnDisco(), esperados);
}

TEST_F(AgregarEntradas, UnFalloQuitaTodasYDejaElArchivo) {
    const QByteArray antes = leerArchivo(_estado->rutaDeBaseDeDatosPrincipal());
    QSignalSpy notificaciones(_estado.get(), &EstadoGeneral::notificacion);
    CapturaDeRegistro captura;
    // From here every write fails with "no space left", so saving c and d cannot finish.
    _disco->fallar(Llamada::escribir, ENOSPC);

    // The caller gets only the generic message; the detailed cause goes to the log, as the captura
    // checks below show.
    EXPECT_EQ(_estado->agregarEntradas(nuevas({"c", "d"})), QStringLiteral("[2861390457] Ocurrió un error"));
    EXPECT_EQ(notificaciones.size(), 0);
    // Memory is rolled back too: neither c nor d stays, not just the last one.
    EXPECT_EQ(titulos(_estado->baseDeDatosActual()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(leerArchivo(_estado->rutaDeBaseDeDatosPrincipal()), antes);
    EXPECT_TRUE(captura.contiene(QStringLiteral("[3094715628] Error escribiendo base de datos: ")));
    EXPECT_TRUE(captura.contiene(QStringLiteral("[2861390457] Error agregando entradas: ")));

    // The next save writes what memory holds: the failed entries do not come back.
    _disco->reparar();
    // With the disk repaired, a new batch saves whatever memory holds at that point.
    ASSERT_EQ(_estado->agregarEntradas(nuevas({"f"})), std::nullopt);
    // c and d are absent on disk, which shows the failed batch was fully dropped from memory
    // rather than left to be written by the next save.
    EXPECT_EQ(titulosEnDisco(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("f")}));
}

TEST(EstadoEnOtraCarpeta, TodoVaEnEsaCarpetaYNadaBajoElDirectorioDeTrabajo) {
    // The working directory's own data path is checked at the end to prove nothing was created
    // there.
    DirectorioDeTrabajo trabajo;
    QTemporaryDir otra;
    // The folder name has a space and a non-ASCII letter, and the folder does not exist yet.
    const QString carpeta = otra.path() + QStringLiteral("/bóveda de ana");
    EstadoGeneral estado(carpeta);
    EXPECT_FALSE(estado.mensajeDeError());
    // The folder was new, so this is a first use.
    EXPECT_TRUE(estado.primerUso());
    // Only the data paths move to the named folder; the current directory stays the process's
    // working directory.
    EXPECT_EQ(estado.rutaDeDirectorioActual(), QDir::currentPath());
    EXPECT_EQ(estado.rutaDeArchivoDeConfiguracion(), carpeta + QStringLiteral("/norvalia.nrvcf"));
    EXPECT_EQ(estado.rutaDeBaseDeDatosPrincipal(), carpeta + QStringLiteral("/principal.nrvbd"));
    EXPECT_EQ(estado.rutaDeDirectorioDeIconos(), carpeta + QStringLiteral("/icn"));
    // Construction alone creates the configuration file and the lock file in the named folder.
    EXPECT_TRUE(QFileInfo::exists(carpeta + QStringLiteral("/norvalia.nrvcf")));
    EXPECT_TRUE(QFileInfo::exists(carpeta + QStringLiteral("/.norvalia.bloqueo")));
    EXPECT_FALSE(QFileInfo::exists(trabajo.datos()));
}
