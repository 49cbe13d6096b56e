// norvalia-cli run as a whole process on a fresh vault per test, made through the store; the master
// password is piped on standard input, or typed on a pseudo-terminal.
#include "apoyo.h"
#include "basededatos.h"
#include "estado.h"
#include "servicios/cifrado.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Readable texts in failure messages.
namespace {

// The master password of every vault made here. claveEnLinea, its UTF-8 followed by a line break,
// is what ejecutar pipes by default.
const QString clave = QStringLiteral("clave maestra de prueba");
const QByteArray claveEnLinea = clave.toUtf8() + '\n';
// The export's header row, which is also the program's own import layout: a CSV under it maps
// field for field onto Campos order.
const QByteArray cabecera = "titulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo";
const QString yaAbierto = QStringLiteral("[6203418857] Norvalia ya está abierto con esta carpeta de datos.");
// A new master password of exactly 8 characters, 10 bytes in UTF-8.
const QString claveNueva = QStringLiteral("ñandú123");
// Three lines in a row, claveEnLinea and then this one twice, answer cambiar-clave's current, new
// and repeated password.
const QByteArray claveNuevaEnLinea = claveNueva.toUtf8() + '\n';

// An entry's fields in the order of the export's columns: titulo, nombreDeUsuario, clave,
// correoElectronico, url, notas, grupo.
using Campos = std::array<QString, 7>;

// Exit code and both output streams of one run. codigo starts at -1 and is set from the finished
// process.
struct Resultado {
    int codigo = -1;
    QString salida;
    QString errores;
};

// Each test gets its own QTemporaryDir, which is removed with the fixture. The vault lives in
// datos/ under it, and the program runs with that folder as its working directory, so relative
// file names in arguments resolve there.
class CliPrueba : public ::testing::Test {
protected:
    // The folder the program uses as its data folder when no --datos is given: the tests that pass
    // no such option find the vault here.
    QString datos() const { return _dir.path() + QStringLiteral("/datos"); }
    QString boveda() const { return datos() + QStringLiteral("/principal.nrvbd"); }
    QString archivo(const QString& nombre) const { return _dir.path() + QLatin1Char('/') + nombre; }

    // Creates the vault under "clave" in datos/, as the first-use screen does, with "entradas" in it.
    void crearBoveda(const std::vector<Campos>& entradas = {}) {
        // The EstadoGeneral lives only until this helper returns. The refusal test shows that one
        // kept alive on the folder makes the program answer that it is already open, so it must be
        // gone before ejecutar runs.
        EstadoGeneral estado(datos());
        ASSERT_FALSE(estado.mensajeDeError());
        estado.crearBaseDeDatosPrincipal(clave);
        std::vector<std::shared_ptr<Entrada>> nuevas;
        for (const Campos& c : entradas) {
            // Each entry is made with the state's icon folder path, like the entries the state
            // makes itself.
            auto e = std::make_shared<Entrada>(estado.rutaDeDirectorioDeIconos());
            e->titulo = c[0];
            e->nombreDeUsuario = c[1];
            e->clave = c[2];
            e->correoElectronico = c[3];
            e->url = c[4];
            e->notas = c[5];
            e->grupo = c[6];
            nuevas.push_back(std::move(e));
        }
        if (!nuevas.empty()) {
            // agregarEntradas returns no value on success. The whole list is stored in one call
            // and in the given order, which the listing tests compare against.
            ASSERT_EQ(estado.agregarEntradas(std::move(nuevas)), std::nullopt);
        }
    }

    // The vault as the store loads it in this process.
    std::unique_ptr<BaseDeDatos> cargar() const {
        // claveMaestra() is process-wide state that BaseDeDatos reads, so it is set before each
        // load. cargar therefore opens only a vault that is still under clave.
        claveMaestra() = clave;
        auto bd = std::make_unique<BaseDeDatos>(boveda());
        // Initialising with the icn path does not create that folder: the listing test checks that
        // icn is absent after calling cargar.
        bd->inicializar(datos() + QStringLiteral("/icn"));
        return bd;
    }

    // Group elements have no entrada and are skipped, so the list holds entries only, in stored
    // order, ready to compare with Campos.
    std::vector<Campos> entradas() const {
        std::vector<Campos> lista;
        const auto bd = cargar();
        for (const auto& el : bd->elementos()) {
            if (const Entrada* e = el->entrada.get())
                lista.push_back(
                    {e->titulo, e->nombreDeUsuario, e->clave, e->correoElectronico, e->url, e->notas, e->grupo});
        }
        return lista;
    }

    // Runs the program in the test's folder with "entrada" on its standard input.
    Resultado ejecutar(const QStringList& argumentos, const QByteArray& entrada = claveEnLinea,
                       const std::function<void()>& antesDeEjecutar = {}) const {
        QProcess proceso;
        // Relative paths in the arguments, and the default data folder, resolve against the test's
        // folder.
        proceso.setWorkingDirectory(_dir.path());
        // The modifier runs in the child between fork and exec, so the limits and redirections it
        // sets touch only the program.
        if (antesDeEjecutar)
            proceso.setChildProcessModifier(antesDeEjecutar);
        proceso.start(QStringLiteral(NORVALIA_CLI), argumentos);
        EXPECT_TRUE(proceso.waitForStarted());
        // The whole input is written at once and the channel is closed, so the program reaches end
        // of input right after these bytes. The cases that give too few lines rely on that.
        proceso.write(entrada);
        proceso.closeWriteChannel();
        // Waits up to 60 s while processing events. Both streams are read only after the process
        // has ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return proceso.state() == QProcess::NotRunning; }, 60000));
        Resultado r;
        r.salida = QString::fromUtf8(proceso.readAllStandardOutput());
        r.errores = QString::fromUtf8(proceso.readAllStandardError());
        // A crash or a death by signal fails here, with standard error in the message.
        EXPECT_EQ(proceso.exitStatus(), QProcess::NormalExit) << r.errores.toStdString();
        r.codigo = proceso.exitCode();
        return r;
    }

    QTemporaryDir _dir;
};

// The last line that the program wrote to standard error, after any developer-log lines.
QString ultimaLinea(const QString& texto) {
    // Trimming first drops the final line break, so for "aviso\nContraseña no válida\n" the result
    // is the last message and not an empty string.
    return texto.trimmed().split(QLatin1Char('\n')).constLast();
}

// For the child: no file it writes may grow beyond "bytes"; a write past it fails with EFBIG.
std::function<void()> limitarArchivos(rlim_t bytes) {
    // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of killing the
    // program. The soft and hard limits are set alike.
    return [bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit tamano{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &tamano);
    };
}

::testing::AssertionResult esperaUso(const Resultado& r) {
    // A usage error exits with 2, prints nothing on standard output and points to norvalia-cli
    // --help on standard error.
    if (r.codigo == 2 && r.salida.isEmpty() && r.errores.contains(QStringLiteral("norvalia-cli --help")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "código " << r.codigo << ", errores: " << r.errores.toStdString();
}

// The first title contains "Banco" and the third equals it, which lets show and rm prove that an
// exact title wins over an earlier partial match. The second entry has an accented title, two-line
// notes and a group.
const std::vector<Campos> tresEntradas = {
    {QStringLiteral("Banco Andaluz"), QStringLiteral("ana"), QStringLiteral("b4nc0"), {}, {}, {}, {}},
    {QStringLiteral("Correo Ñandú"), QStringLiteral("ana@correo.es"), QStringLiteral("c0rr3o"),
     QStringLiteral("ana@correo.es"), QStringLiteral("https://correo.example"),
     QStringLiteral("primera línea\nsegunda línea"), QStringLiteral("Personal")},
    {QStringLiteral("Banco"), QStringLiteral("luis"), QStringLiteral("otra"), {}, {}, {}, {}},
};

} // namespace

// --- Command line -------------------------------------------------------------------------------

class Ayuda : public CliPrueba, public ::testing::WithParamInterface<const char*> {};

// Help needs neither a password nor a vault: with nothing piped it exits 0, and the data folder is
// never created.
TEST_P(Ayuda, SeMuestraSinTocarNada) {
    // An empty parameter means --help on its own, with no command before it.
    const QString orden = QString::fromLatin1(GetParam());
    const Resultado r =
        ejecutar(orden.isEmpty() ? QStringList{QStringLiteral("--help")} : QStringList{orden, QStringLiteral("--help")},
                 QByteArray());
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.startsWith(QStringLiteral("Uso: norvalia-cli ") + orden)) << r.salida.toStdString();
    EXPECT_TRUE(r.salida.contains(QStringLiteral("Nunca se acepta como argumento")));
    EXPECT_FALSE(QFileInfo::exists(datos()));
}

INSTANTIATE_TEST_SUITE_P(Ordenes, Ayuda,
                         ::testing::Values("", "ls", "show", "add", "import", "export", "rm", "cambiar-clave",
                                           "salud", "formato"));

class UsoIncorrecto : public CliPrueba, public ::testing::WithParamInterface<std::vector<const char*>> {};

// The password is piped, so exit code 2 with an untouched vault shows that each mistake is treated
// as a usage error.
TEST_P(UsoIncorrecto, SaleConDosSinPedirLaClave) {
    crearBoveda();
    const QByteArray antes = leerArchivo(boveda());
    QStringList argumentos;
    for (const char* a : GetParam())
        argumentos << QString::fromUtf8(a);
    EXPECT_TRUE(esperaUso(ejecutar(argumentos)));
    EXPECT_EQ(leerArchivo(boveda()), antes);
}

// Options belong to their commands: --prueba with ls, --mostrar-clave with import, --si with show
// or ls, and --actualizar with export are all refused. So are --clave with a value (the help says
// a password is never taken as an argument), an unknown field for -a, empty values, extra
// arguments, and formato compatible without --si when no terminal can ask.
INSTANTIATE_TEST_SUITE_P(
    Casos, UsoIncorrecto,
    ::testing::Values(std::vector<const char*>{}, std::vector<const char*>{"borrar"},
                      std::vector<const char*>{"ls", "sobra"}, std::vector<const char*>{"show"},
                      std::vector<const char*>{"show", "-a", "contraseña", "Banco"},
                      std::vector<const char*>{"show", "-a"}, std::vector<const char*>{"ls", "--prueba"},
                      std::vector<const char*>{"import", "--mostrar-clave", "a.csv"},
                      std::vector<const char*>{"export"}, std::vector<const char*>{"ls", "--datos"},
                      std::vector<const char*>{"ls", "--clave", "x"}, std::vector<const char*>{"rm", "--si"},
                      std::vector<const char*>{"rm", "--si", ""}, std::vector<const char*>{"show", "--si", "Banco"},
                      std::vector<const char*>{"cambiar-clave", "sobra"}, std::vector<const char*>{"salud", "sobra"},
                      std::vector<const char*>{"salud", "--filtraciones"},
                      std::vector<const char*>{"salud", "--filtraciones="},
                      std::vector<const char*>{"show", "--filtraciones", "lista.txt", "Banco"},
                      std::vector<const char*>{"formato", "otro"},
                      std::vector<const char*>{"formato", ""}, std::vector<const char*>{"formato", "compatible"},
                      std::vector<const char*>{"formato", "reforzado", "sobra"},
                      std::vector<const char*>{"ls", "--si"},
                      std::vector<const char*>{"export", "--actualizar", "a.csv"}));

// --- Opening the vault ---------------------------------------------------------------------------

TEST_F(CliPrueba, ListaEnOrdenConLosGruposTerminadosEnBarra) {
    // The group reaches the file by editing the serialized document and encrypting it again with
    // cifrado::cifrarBytes under the same password.
    crearBoveda(tresEntradas);
    // Groups come only from the file: one is appended to the document's JSON after the entries.
    QByteArray texto = cargar()->serializar();
    texto.replace(
        "]}",
        R"(,{"tipo":"grupoDeEntradas","entrada":null,"grupoDeEntradas":{"identificador":"g1","titulo":"Trabajo"}}]})");
    escribirArchivo(boveda(), cifrado::cifrarBytes(clave, texto));

    const Resultado r = ejecutar({QStringLiteral("ls")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    // Entries print in stored order, and the group comes last, marked by a trailing slash.
    EXPECT_EQ(r.salida, QStringLiteral("Banco Andaluz\nCorreo Ñandú\nBanco\nTrabajo/\n"));
    // No icon was looked up: the lookups' cache folder was never made.
    EXPECT_FALSE(QFileInfo::exists(datos() + QStringLiteral("/icn")));
}

TEST_F(CliPrueba, LaClaveSeLeeDeUnaLineaConFinalCrLfYNadaMas) {
    crearBoveda(tresEntradas);
    // A CRLF ending is stripped like LF, and input that ends without any line break still gives
    // the whole password.
    EXPECT_EQ(ejecutar({QStringLiteral("ls")}, clave.toUtf8() + "\r\n").codigo, 0);
    EXPECT_EQ(ejecutar({QStringLiteral("ls")}, clave.toUtf8()).codigo, 0);
    // Only the line end goes: an extra character inside the line is part of the password.
    const Resultado r = ejecutar({QStringLiteral("ls")}, clave.toUtf8() + "x\n");
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(ultimaLinea(r.errores), QStringLiteral("Contraseña no válida"));
}

TEST_F(CliPrueba, ClaveIncorrectaSaleConUnoYElTextoFijo) {
    crearBoveda(tresEntradas);
    // A wrong password prints nothing on standard output and leaves the vault's bytes as they
    // were.
    const QByteArray antes = leerArchivo(boveda());
    const Resultado r = ejecutar({QStringLiteral("show"), QStringLiteral("--mostrar-clave"), QStringLiteral("Banco")},
                                 "no es la clave\n");
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(ultimaLinea(r.errores), QStringLiteral("Contraseña no válida"));
    EXPECT_TRUE(r.salida.isEmpty());
    EXPECT_EQ(leerArchivo(boveda()), antes);
}

TEST_F(CliPrueba, SinClaveEnLaEntradaFalla) {
    crearBoveda();
    // Empty input is not treated as a wrong password: the program has its own text for receiving
    // none.
    const Resultado r = ejecutar({QStringLiteral("ls")}, QByteArray());
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(ultimaLinea(r.errores), QStringLiteral("No se ha recibido la contraseña maestra."));
}

// With neither a vault nor a configuration the program fails and creates neither the folder nor
// the vault.
TEST_F(CliPrueba, SinBovedaNoCreaNada) {
    const Resultado r = ejecutar({QStringLiteral("ls")});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(ultimaLinea(r.errores).startsWith(QStringLiteral("No hay ninguna base de datos")))
        << r.errores.toStdString();
    EXPECT_FALSE(QFileInfo::exists(datos()));

    // A configuration that lists no database is a first use as well: the vault is the app's to create.
    escribirArchivo(datos() + QStringLiteral("/norvalia.nrvcf"), "{\"basesDeDatos\":[]}");
    // add is refused on an empty database list too, and no vault file appears.
    EXPECT_EQ(ejecutar({QStringLiteral("add")}).codigo, 1);
    EXPECT_FALSE(QFileInfo::exists(boveda()));
}

TEST_F(CliPrueba, OtraCarpetaDeDatosConDatos) {
    crearBoveda(tresEntradas);
    QTemporaryDir otro;
    // A folder name with a space and an accent checks that the path is passed through unchanged.
    const QString carpeta = otro.path() + QStringLiteral("/mi bóveda");
    ASSERT_TRUE(QDir().rename(datos(), carpeta));

    const Resultado r = ejecutar({QStringLiteral("--datos"), carpeta, QStringLiteral("ls")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_EQ(r.salida, QStringLiteral("Banco Andaluz\nCorreo Ñandú\nBanco\n"));
    // The option works as two arguments or as --datos=, after the command as well as before it.
    EXPECT_EQ(ejecutar({QStringLiteral("ls"), QStringLiteral("--datos=") + carpeta}).salida, r.salida);
    // Nothing appeared below the working directory.
    EXPECT_FALSE(QFileInfo::exists(datos()));
}

TEST_F(CliPrueba, ConLaAplicacionAbiertaSeRechazaSinTocarLaBoveda) {
    crearBoveda(tresEntradas);
    // An EstadoGeneral kept alive on the folder holds it as a running application would, so every
    // command must be refused.
    EstadoGeneral aplicacion(datos());
    ASSERT_FALSE(aplicacion.mensajeDeError());
    const QByteArray antes = leerArchivo(boveda());
    const QByteArray configuracion = leerArchivo(datos() + QStringLiteral("/norvalia.nrvcf"));

    const QString csv = archivo(QStringLiteral("nuevas.csv"));
    escribirArchivo(csv, cabecera + "\nNueva,,,,,,\n");
    for (const QStringList& argumentos :
         {QStringList{QStringLiteral("ls")}, QStringList{QStringLiteral("import"), csv}}) {
        const Resultado r = ejecutar(argumentos);
        EXPECT_EQ(r.codigo, 1);
        EXPECT_EQ(ultimaLinea(r.errores), yaAbierto);
        EXPECT_TRUE(r.salida.isEmpty());
    }
    EXPECT_EQ(leerArchivo(boveda()), antes);
    // A refused command rewrites neither the vault nor the configuration.
    EXPECT_EQ(leerArchivo(datos() + QStringLiteral("/norvalia.nrvcf")), configuracion);
}

// --- show ----------------------------------------------------------------------------------------

TEST_F(CliPrueba, MuestraLaPrimeraIgualYSinoLaQueContieneSinAcentos) {
    crearBoveda(tresEntradas);
    // "Banco" equals the third title, though the first one contains it.
    Resultado r = ejecutar({QStringLiteral("show"), QStringLiteral("Banco")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    // Without --mostrar-clave the password prints as eight asterisks, and its text appears nowhere
    // in the output.
    EXPECT_TRUE(r.salida.contains(QStringLiteral("\ntitulo: Banco\nnombreDeUsuario: luis\nclave: ********\n")))
        << r.salida.toStdString();
    EXPECT_FALSE(r.salida.contains(QStringLiteral("otra")));

    // The partial match ignores case and accents, so NANDU finds "Correo Ñandú". Further lines of
    // the notes are indented by seven spaces, the width of "notas: ".
    r = ejecutar({QStringLiteral("show"), QStringLiteral("--mostrar-clave"), QStringLiteral("NANDU")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.endsWith(QStringLiteral("grupo: Personal\ntitulo: Correo Ñandú\n"
                                                 "nombreDeUsuario: ana@correo.es\nclave: c0rr3o\n"
                                                 "correoElectronico: ana@correo.es\nurl: https://correo.example\n"
                                                 "notas: primera línea\n       segunda línea\n")))
        << r.salida.toStdString();

    // The identifier finds its entry too, and -a gives one raw value alone.
    const QString identificador = cargar()->elementos()[0]->entrada->identificador;
    // -a takes a field name and prints only that value. The identifier also works as the search
    // text.
    r = ejecutar({QStringLiteral("show"), QStringLiteral("-a"), QStringLiteral("clave"), identificador});
    EXPECT_EQ(r.salida, QStringLiteral("b4nc0\n"));
    // With -a the notes come out raw: the line break is kept and no indent is added.
    r = ejecutar({QStringLiteral("show"), QStringLiteral("-a"), QStringLiteral("notas"), QStringLiteral("ñandú")});
    EXPECT_EQ(r.salida, QStringLiteral("primera línea\nsegunda línea\n"));

    // With no match the exit code is 1 and nothing reaches standard output.
    r = ejecutar({QStringLiteral("show"), QStringLiteral("Tienda")});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.salida.isEmpty());
}

TEST_F(CliPrueba, UnaSalidaQueNoSePuedeEscribirEsUnFallo) {
    crearBoveda(tresEntradas);
    const Resultado r =
        ejecutar({QStringLiteral("show"), QStringLiteral("-a"), QStringLiteral("clave"), QStringLiteral("Banco")},
                 claveEnLinea, [] {
                     // /dev/full fails every write with ENOSPC. dup2 puts it in place of standard
                     // output, so printing the password fails, and the program must report that
                     // instead of exiting with 0.
                     const int lleno = ::open("/dev/full", O_WRONLY);
                     ::dup2(lleno, STDOUT_FILENO);
                 });
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(ultimaLinea(r.errores), QStringLiteral("No se pudo escribir la salida."));
}

// --- add -----------------------------------------------------------------------------------------

TEST_F(CliPrueba, AgregaConLosSieteCamposLeidosDeLaEntrada) {
    crearBoveda(tresEntradas);
    // After the password come seven lines in the form's order: title, user, password, its
    // repetition, email, URL and notes. No group is asked for, so it stays empty. The title keeps
    // its spaces, and the comma in the password is plain text, not CSV.
    const Resultado r = ejecutar({QStringLiteral("add")}, claveEnLinea + "  Tienda Müller \nmaria\n"
                                                                         "s3cr,eto\ns3cr,eto\nmaria@tienda.de\n"
                                                                         "https://tienda.example\nsin notas\n");
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    const auto bd = cargar();
    const auto& lista = bd->elementos();
    // The new entry is appended after the three already stored, at index 3.
    ASSERT_EQ(lista.size(), 4u);
    const Entrada& e = *lista[3]->entrada;
    EXPECT_EQ(r.salida, QStringLiteral("Entrada guardada: ") + e.identificador + QLatin1Char('\n'));
    // Identifiers are six characters long, and the printed one is the stored one.
    EXPECT_EQ(e.identificador.size(), 6);
    EXPECT_EQ((Campos{e.titulo, e.nombreDeUsuario, e.clave, e.correoElectronico, e.url, e.notas, e.grupo}),
              (Campos{QStringLiteral("  Tienda Müller "), QStringLiteral("maria"), QStringLiteral("s3cr,eto"),
                      QStringLiteral("maria@tienda.de"), QStringLiteral("https://tienda.example"),
                      QStringLiteral("sin notas"), QString()}));
}

// An add that must fail: the lines typed after the password, and the message the entry form gives
// for them.
struct CasoDeAlta {
    const char* nombre;
    QByteArray campos;
    QString mensaje;
};

class AltaRechazada : public CliPrueba, public ::testing::WithParamInterface<CasoDeAlta> {};

TEST_P(AltaRechazada, ConElMensajeDelFormularioYSinEscribir) {
    crearBoveda(tresEntradas);
    const QByteArray antes = leerArchivo(boveda());
    const Resultado r = ejecutar({QStringLiteral("add")}, claveEnLinea + GetParam().campos);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(ultimaLinea(r.errores), GetParam().mensaje);
    EXPECT_EQ(leerArchivo(boveda()), antes);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, AltaRechazada,
    ::testing::Values(
        CasoDeAlta{"TituloEnBlanco", " \t \nu\nc\nc\n\n\n\n",
                   QStringLiteral("Se requiere un título para esta entrada")},
        CasoDeAlta{"ClavesDistintas", "T\nu\nc\nC\n\n\n\n", QStringLiteral("Las contraseñas no coinciden")},
        CasoDeAlta{"CorreoDeCincoUnidades", "T\nu\nc\nc\na@b.c\n\n\n",
                   QStringLiteral("Dirección de correo electrónico no válida.")},
        // Only the first failing check is named, in the form's order.
        CasoDeAlta{"TituloYClaves", "\nu\nc\nd\nmal\n\n\n", QStringLiteral("Se requiere un título para esta entrada")},
        CasoDeAlta{"FaltanCampos", "T\nu\nc\nc\n",
                   QStringLiteral("La entrada estándar terminó antes de dar todos los campos.")}),
    [](const auto& info) { return std::string(info.param.nombre); });

// --- import --------------------------------------------------------------------------------------

struct CasoDeImportacion {
    const char* nombre;
    const char* formato;
    QByteArray csv;
    std::vector<Campos> entradas;
    // Rows left out as copies of a row already taken, counted apart from rows of a type that is
    // not imported (noAdmitidas).
    int duplicadas;
    int noAdmitidas;
};

class Importacion : public CliPrueba, public ::testing::WithParamInterface<CasoDeImportacion> {};

// Each case starts from an empty vault, so the stored entries are exactly the imported ones, in
// file order.
TEST_P(Importacion, CampoACampoEnUnaBovedaNueva) {
    const CasoDeImportacion& caso = GetParam();
    crearBoveda();
    escribirArchivo(archivo(QStringLiteral("origen.csv")), caso.csv);

    const Resultado r = ejecutar({QStringLiteral("import"), QStringLiteral("origen.csv")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    // The report names the detected layout, then gives the imported, duplicate and unsupported
    // counts in this fixed order.
    EXPECT_EQ(r.salida, QStringLiteral("Formato: ") + QString::fromLatin1(caso.formato) +
                            QStringLiteral("\nImportadas: ") + QString::number(caso.entradas.size()) +
                            QStringLiteral(". Omitidas por duplicadas: ") + QString::number(caso.duplicadas) +
                            QStringLiteral(". Omitidas por tipo no admitido: ") + QString::number(caso.noAdmitidas) +
                            QStringLiteral(".\n"));
    // In the program's own layout, a row with every field empty still becomes an entry of empty
    // fields. A row that differs from an earlier one only in email, notes and group is a
    // duplicate.
    EXPECT_EQ(entradas(), caso.entradas);

    // The same file again finds every entry stored already.
    const Resultado otra = ejecutar({QStringLiteral("import"), QStringLiteral("origen.csv")});
    // A second run counts the imported rows and the duplicates alike as duplicates: two imported
    // and one duplicate give 3 in the first case.
    EXPECT_TRUE(otra.salida.contains(QStringLiteral("Importadas: 0. Omitidas por duplicadas: ") +
                                     QString::number(caso.entradas.size() + caso.duplicadas)))
        << otra.salida.toStdString();
    EXPECT_EQ(entradas(), caso.entradas);
}

// The first layout drops a leading Root from the group path and moves the TOTP column into the
// notes; its third row repeats the first's title, user, password and URL with another note and
// counts as a duplicate. The second skips card and note rows as unsupported (2), titles an unnamed
// login by its URI's host, and appends custom fields and then the TOTP to the notes. The third
// keeps spaces in values and a CRLF inside a quoted note. The fourth titles entries by host
// without the port.
INSTANTIATE_TEST_SUITE_P(
    Formatos, Importacion,
    ::testing::Values(
        CasoDeImportacion{"KeePassXC",
                          "KeePassXC",
                          R"("Group","Title","Username","Password","URL","Notes","TOTP","Icon","Last Modified","Created"
"Root","Correo","ana@correo.es","p,a""ss","https://correo.example","línea 1
línea 2","","0","2024-05-01T10:00:00Z","2024-05-01T10:00:00Z"
"Root/Banca/Empresa","Banco Ñandú","","clave","","","otpauth://totp/x?secret=ABC","0","",""
"Root","Correo","ana@correo.es","p,a""ss","https://correo.example","otra nota","","0","",""
)",
                          {{QStringLiteral("Correo"),
                            QStringLiteral("ana@correo.es"),
                            QStringLiteral("p,a\"ss"),
                            {},
                            QStringLiteral("https://correo.example"),
                            QStringLiteral("línea 1\nlínea 2"),
                            {}},
                           {QStringLiteral("Banco Ñandú"),
                            {},
                            QStringLiteral("clave"),
                            {},
                            {},
                            QStringLiteral("TOTP: otpauth://totp/x?secret=ABC"),
                            QStringLiteral("Banca/Empresa")}},
                          1,
                          0},
        CasoDeImportacion{
            "Bitwarden",
            "Bitwarden",
            R"(folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp
Trabajo,1,login,Intranet,"Nota con ""comillas""",,0,https://intranet.example,pepe,"se,cre
to",
,,card,Visa,,,0,,,,
,,note,Nota segura,texto,,0,,,,
,,login,,,PIN: 1234,0,https://sin-nombre.example/entrar,,x,JBSWY3DP
Trabajo,,login,Intranet,otra,,0,https://intranet.example,pepe,"se,cre
to",
)",
            {{QStringLiteral("Intranet"),
              QStringLiteral("pepe"),
              QStringLiteral("se,cre\nto"),
              {},
              QStringLiteral("https://intranet.example"),
              QStringLiteral("Nota con \"comillas\""),
              QStringLiteral("Trabajo")},
             {QStringLiteral("sin-nombre.example"),
              {},
              QStringLiteral("x"),
              {},
              QStringLiteral("https://sin-nombre.example/entrar"),
              QStringLiteral("PIN: 1234\nTOTP: JBSWY3DP"),
              {}}},
            1,
            2},
        CasoDeImportacion{"ChromiumConBomYCrLf",
                          "Chromium",
                          "\xEF\xBB\xBFname,url,username,password,note\r\n"
                          "acceso.example,https://acceso.example/login, jose ,\"a b \",\r\n"
                          ",https://vacío.example/,,,\"nota\r\nen dos líneas\"\r\n"
                          "acceso.example,https://acceso.example/login, jose ,\"a b \",\r\n",
                          {{QStringLiteral("acceso.example"),
                            QStringLiteral(" jose "),
                            QStringLiteral("a b "),
                            {},
                            QStringLiteral("https://acceso.example/login"),
                            {},
                            {}},
                           {QStringLiteral("vacío.example"),
                            {},
                            {},
                            {},
                            QStringLiteral("https://vacío.example/"),
                            QStringLiteral("nota\r\nen dos líneas"),
                            {}}},
                          1,
                          0},
        CasoDeImportacion{
            "Firefox",
            "Firefox",
            R"("url","username","password","httpRealm","formActionOrigin","guid","timeCreated","timeLastUsed","timePasswordChanged"
"https://www.música.example:8443","maría","contraseña","","https://www.música.example","{a1}","1700000000000","1700000000000","1700000000000"
"http://192.168.1.1","","admin","Router","","{a2}","1","1","1"
"https://www.música.example:8443","maría","contraseña","","","{a3}","1","1","1"
)",
            {{QStringLiteral("www.música.example"),
              QStringLiteral("maría"),
              QStringLiteral("contraseña"),
              {},
              QStringLiteral("https://www.música.example:8443"),
              {},
              {}},
             {QStringLiteral("192.168.1.1"),
              {},
              QStringLiteral("admin"),
              {},
              QStringLiteral("http://192.168.1.1"),
              {},
              {}}},
            1,
            0},
        // Valid UTF-8 of every length, a byte-order mark and a replacement character that the file
        // itself holds are all taken as they are.
        CasoDeImportacion{
            "Utf8DeTodasLasLongitudes",
            "Norvalia",
            "\xEF\xBB\xBFtitulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo\n"
            "Caf\xC3\xA9 \xE2\x82\xAC,\xF0\x9D\x84\x9E,\xEF\xBF\xBD\xEF\xBB\xBF\xF4\x8F\xBF\xBF,,,\x7F,\n",
            {{QStringLiteral("Café €"),
              QStringLiteral("𝄞"),
              QStringLiteral("\uFFFD\uFEFF") + QString::fromUcs4(U"\U0010FFFF"),
              {},
              {},
              QStringLiteral("\x7F"),
              {}}},
            0,
            0},
        CasoDeImportacion{"Norvalia",
                          "Norvalia",
                          R"(titulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo
"Título, con coma","usuario","""citada""","ana@correo.es","https://a.example","varias
líneas","Grupo"
"Título, con coma","usuario","""citada""","","https://a.example","","Otro"
"","","","","","",""
)",
                          {{QStringLiteral("Título, con coma"), QStringLiteral("usuario"), QStringLiteral("\"citada\""),
                            QStringLiteral("ana@correo.es"), QStringLiteral("https://a.example"),
                            QStringLiteral("varias\nlíneas"), QStringLiteral("Grupo")},
                           Campos{}},
                          1,
                          0}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(CliPrueba, PruebaListaLoQueImportariaYNoEscribeNada) {
    crearBoveda({tresEntradas[0]});
    const QByteArray antes = leerArchivo(boveda());
    // A four-column header without a notes column is still recognised. Its first row matches the
    // stored entry and counts as a duplicate.
    escribirArchivo(archivo(QStringLiteral("origen.csv")),
                    "name,url,username,password\nBanco Andaluz,,ana,b4nc0\nNuevo,https://n.example,,x\n");
    // --prueba names each row it would import, here only Nuevo, gives the counts in the
    // conditional and writes nothing.
    const Resultado r = ejecutar({QStringLiteral("import"), QStringLiteral("--prueba"), QStringLiteral("origen.csv")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_EQ(r.salida, QStringLiteral("Formato: Chromium\nNuevo\nSe importarían: 1. Omitidas por duplicadas: 1. "
                                       "Omitidas por tipo no admitido: 0. No se ha escrito nada.\n"));
    EXPECT_EQ(leerArchivo(boveda()), antes);
}

// A file exported before a password was changed: its row names the stored entry and would bring the old
// password back. It is named and left out, and --actualizar puts it into that entry, which keeps its
// identifier; the rows stored as they are never come in twice.
TEST_F(CliPrueba, UnaFilaConCambiosSeOmiteOSeActualiza) {
    crearBoveda({tresEntradas[0], tresEntradas[1]});
    // The identifier is kept to show that --actualizar changes the stored entry in place.
    const QString identificador = cargar()->elemento(0).entrada->identificador;
    // The first row matches Banco Andaluz by title and user, with an empty URL like the stored
    // one, but carries another password. The second row is new.
    escribirArchivo(archivo(QStringLiteral("origen.csv")),
                    "name,url,username,password\nBanco Andaluz,,ana,vieja\nNuevo,https://n.example,,x\n");
    const QByteArray antes = leerArchivo(boveda());
    const QString conCambios = QStringLiteral("Formato: Chromium\nCon cambios: Banco Andaluz (contraseña)\n");

    // Without --actualizar the changed row is named, together with the field that differs, and
    // left out. Nuevo is imported, so the vault's bytes do change.
    Resultado r = ejecutar({QStringLiteral("import"), QStringLiteral("origen.csv")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_EQ(r.salida,
              conCambios + QStringLiteral("Con --actualizar, los datos de cada fila con cambios pasan a su entrada.\n"
                                          "Importadas: 1. Omitidas con cambios: 1. Omitidas por duplicadas: 0. "
                                          "Omitidas por tipo no admitido: 0.\n"));
    std::vector<Campos> esperadas = {
        tresEntradas[0],
        tresEntradas[1],
        {QStringLiteral("Nuevo"), {}, QStringLiteral("x"), {}, QStringLiteral("https://n.example"), {}, {}}};
    EXPECT_EQ(entradas(), esperadas);
    EXPECT_NE(leerArchivo(boveda()), antes);

    // A dry run with --actualizar: Nuevo is now a duplicate and the changed row would be updated,
    // while the entries stay as they were.
    r = ejecutar({QStringLiteral("import"), QStringLiteral("--actualizar"), QStringLiteral("--prueba"),
                  QStringLiteral("origen.csv")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_EQ(r.salida, conCambios + QStringLiteral("Se importarían: 0. Se actualizarían: 1. Omitidas por "
                                                    "duplicadas: 1. Omitidas por tipo no admitido: 0. No se ha "
                                                    "escrito nada.\n"));
    EXPECT_EQ(entradas(), esperadas);

    r = ejecutar({QStringLiteral("import"), QStringLiteral("--actualizar"), QStringLiteral("origen.csv")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_EQ(r.salida, conCambios + QStringLiteral("Importadas: 0. Actualizadas: 1. Omitidas por duplicadas: 1. "
                                                    "Omitidas por tipo no admitido: 0.\n"));
    // Index 2 of Campos is the password, which now holds the row's value.
    esperadas[0][2] = QStringLiteral("vieja");
    EXPECT_EQ(entradas(), esperadas);
    EXPECT_EQ(cargar()->elemento(0).entrada->identificador, identificador);

    // Now both rows equal stored entries, so both count as duplicates and no changed row is named.
    r = ejecutar({QStringLiteral("import"), QStringLiteral("origen.csv")});
    EXPECT_EQ(r.salida, QStringLiteral("Formato: Chromium\nImportadas: 0. Omitidas por duplicadas: 2. Omitidas por "
                                       "tipo no admitido: 0.\n"));
}

// nombre also selects the NoExiste case, whose file is removed after it is written.
struct CasoNoImportable {
    const char* nombre;
    QByteArray csv;
    const char* mensaje;
};

class ArchivoNoImportable : public CliPrueba, public ::testing::WithParamInterface<CasoNoImportable> {};

// Every case must fail on the file alone. Had the program read the password first, it would have
// stopped on the missing password with another message.
TEST_P(ArchivoNoImportable, FallaAntesDePedirLaClave) {
    crearBoveda(tresEntradas);
    const QByteArray antes = leerArchivo(boveda());
    escribirArchivo(archivo(QStringLiteral("origen.csv")), GetParam().csv);
    // NoExiste writes an empty file and then removes it, so the path names nothing.
    if (GetParam().nombre == std::string("NoExiste"))
        QFile::remove(archivo(QStringLiteral("origen.csv")));
    // No password is piped: the file is refused before one would be read.
    const Resultado r = ejecutar({QStringLiteral("import"), QStringLiteral("origen.csv")}, QByteArray());
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(ultimaLinea(r.errores).startsWith(QString::fromUtf8(GetParam().mensaje))) << r.errores.toStdString();
    EXPECT_EQ(leerArchivo(boveda()), antes);
}

// Row numbers count the header as row 1, so the first data row is row 2. An unclosed quote and a
// quote inside an unquoted field both fail there.
INSTANTIATE_TEST_SUITE_P(
    Casos, ArchivoNoImportable,
    ::testing::Values(CasoNoImportable{"Vacio", "", "Formato de CSV no reconocido"},
                      CasoNoImportable{"CabeceraDesconocida", "Title,User,Pass\na,b,c\n",
                                       "Formato de CSV no reconocido"},
                      CasoNoImportable{"ComillaSinCerrar", "name,url,username,password\n\"abierta,x,y,z\n",
                                       "El archivo no es un CSV válido: error en la fila 2."},
                      CasoNoImportable{"ComillaEnCampoSinComillas", "name,url,username,password\na\"b,x,y,z\n",
                                       "El archivo no es un CSV válido: error en la fila 2."},
                      CasoNoImportable{"NoExiste", QByteArray(), "No se pudo leer el archivo"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Bytes that are not UTF-8 are named by row and column, the header being row 1; the first fault in
// the file is the one named.
INSTANTIATE_TEST_SUITE_P(
    NoUtf8, ArchivoNoImportable,
    ::testing::Values(
        CasoNoImportable{"Latin1EnLaCabecera",
                         "name,url,username,contrase\xF1"
                         "a\na,b,c,d\n",
                         "[8470888267] El archivo no está codificado en UTF-8: la fila 1, columna 4, tiene bytes "
                         "no válidos."},
        CasoNoImportable{"Latin1EnLaFila3",
                         "name,url,username,password\n"
                         "Banco,https://b.example,ana,correcta\n"
                         "Correo,https://c.example,luis,\"contrase\xF1"
                         "a\"\n"
                         "Tienda,https://t.example,eva,\xE9\n",
                         "[8470888267] El archivo no está codificado en UTF-8: la fila 3, columna 4, tiene bytes "
                         "no válidos."},
        CasoNoImportable{"SecuenciaCortadaAlFinal",
                         "\xEF\xBB\xBFname,url,username,password\nBanco,https://b.example,ana,\xE2\x82",
                         "[8470888267] El archivo no está codificado en UTF-8: la fila 2, columna 4, tiene bytes "
                         "no válidos."},
        CasoNoImportable{"SecuenciaDemasiadoLarga", "name,url,username,password\n\xC0\xAF,u,v,w\n",
                         "[8470888267] El archivo no está codificado en UTF-8: la fila 2, columna 1, tiene bytes "
                         "no válidos."},
        CasoNoImportable{"Sustituto", "name,url,username,password\nn,u,\xED\xA0\x80,w\n",
                         "[8470888267] El archivo no está codificado en UTF-8: la fila 2, columna 3, tiene bytes "
                         "no válidos."},
        CasoNoImportable{"Latin1AntesDeUnaComilla", "name,url,username,password\n\xE9,u,v,w\n\"abierta,x,y,z\n",
                         "[8470888267] El archivo no está codificado en UTF-8: la fila 2, columna 1, tiene bytes "
                         "no válidos."},
        CasoNoImportable{"ComillaAntesDeLatin1", "name,url,username,password\na\"b,x,y,z\n\xE9,u,v,w\n",
                         "El archivo no es un CSV válido: error en la fila 2."}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A file named on the command line that is no regular file: a named pipe that no one writes, which a
// blocking open would wait on for ever, or a folder. Each is refused at once, before the password is
// asked for.
struct ArchivoEspecial {
    // argumentos is the whole command line, and mensaje is the exact last line of standard error.
    const char* nombre;
    QStringList argumentos;
    const char* mensaje;
};

class ArchivoNoRegularEnLaOrden : public CliPrueba, public ::testing::WithParamInterface<ArchivoEspecial> {};

// Both the named pipe and the folder exist in every case, and each case names one of them. Nothing
// is piped on standard input.
TEST_P(ArchivoNoRegularEnLaOrden, SeRechazaSinEsperarNiPedirLaClave) {
    crearBoveda(tresEntradas);
    const QByteArray antes = leerArchivo(boveda());
    const TuberiaSinEscritor tuberia(archivo(QStringLiteral("tuberia")));
    ASSERT_TRUE(QDir().mkpath(archivo(QStringLiteral("carpeta"))));
    const Resultado r = ejecutar(GetParam().argumentos, QByteArray());
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.salida.isEmpty());
    EXPECT_EQ(ultimaLinea(r.errores), QString::fromUtf8(GetParam().mensaje));
    EXPECT_FALSE(r.errores.contains(QStringLiteral("Contraseña maestra"))) << r.errores.toStdString();
    EXPECT_EQ(leerArchivo(boveda()), antes);
}

// An export onto the pipe gets the same refusal as any file that already exists.
INSTANTIATE_TEST_SUITE_P(
    Casos, ArchivoNoRegularEnLaOrden,
    ::testing::Values(
        ArchivoEspecial{"ImportarDeUnaTuberia",
                        {QStringLiteral("import"), QStringLiteral("tuberia")},
                        "[6864072900] tuberia no es un archivo normal, sino una carpeta, una tubería o un "
                        "dispositivo: no se lee."},
        ArchivoEspecial{"ImportarDeUnaCarpeta",
                        {QStringLiteral("import"), QStringLiteral("--prueba"), QStringLiteral("carpeta")},
                        "[6864072900] carpeta no es un archivo normal, sino una carpeta, una tubería o un "
                        "dispositivo: no se lee."},
        ArchivoEspecial{"FiltracionesDeUnaTuberia",
                        {QStringLiteral("salud"), QStringLiteral("--filtraciones"), QStringLiteral("tuberia")},
                        "[8326379057] El archivo de filtraciones no es un archivo normal, sino una carpeta, una "
                        "tubería o un dispositivo: no se lee."},
        ArchivoEspecial{"FiltracionesDeUnaCarpeta",
                        {QStringLiteral("salud"), QStringLiteral("--filtraciones=carpeta")},
                        "[8326379057] El archivo de filtraciones no es un archivo normal, sino una carpeta, una "
                        "tubería o un dispositivo: no se lee."},
        ArchivoEspecial{"ExportarAUnaTuberia",
                        {QStringLiteral("export"), QStringLiteral("tuberia")},
                        "El archivo tuberia ya existe: no se sustituye."}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(CliPrueba, ImportacionQueNoSePuedeGuardarDejaLaBovedaComoEstaba) {
    crearBoveda(tresEntradas);
    const QByteArray antes = leerArchivo(boveda());
    // Fifty new rows make the saved document grow well past the 256 bytes of headroom that the
    // limit leaves.
    QByteArray csv = cabecera + '\n';
    for (int i = 0; i < 50; ++i)
        csv += "Entrada " + QByteArray::number(i) + ",usuario,clave,,,,\n";
    escribirArchivo(archivo(QStringLiteral("origen.csv")), csv);
    // A file size limit just above the vault's: the save of the larger document fails part-way.
    const rlim_t limite = static_cast<rlim_t>(antes.size() + 256);
    const Resultado r =
        ejecutar({QStringLiteral("import"), QStringLiteral("origen.csv")}, claveEnLinea, limitarArchivos(limite));
    EXPECT_EQ(r.codigo, 1);
    // A failed save gets a fixed tagged text, and the vault keeps its bytes.
    EXPECT_EQ(ultimaLinea(r.errores), QStringLiteral("[2861390457] Ocurrió un error"));
    EXPECT_EQ(leerArchivo(boveda()), antes);
    // Only the lock, the configuration and the vault remain, so nothing written part-way is left
    // in the folder. QDir::Hidden is needed to list the lock, whose name starts with a dot.
    EXPECT_EQ(QDir(datos()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".norvalia.bloqueo"), QStringLiteral("norvalia.nrvcf"),
                           QStringLiteral("principal.nrvbd")}));
}

// --- export --------------------------------------------------------------------------------------

TEST_F(CliPrueba, ExportarEImportarEnOtraBovedaEsLaIdentidad) {
    // Quotes, commas, semicolons, both kinds of line break, tabs, leading spaces, empty fields and
    // characters outside the Basic Multilingual Plane, all of which the CSV must carry unchanged.
    const std::vector<Campos> dificiles = {
        {QStringLiteral("Coma, \"comillas\" y ; punto y coma"), QStringLiteral(" espacios "),
         QStringLiteral("\"\",\n\r\n\t"), QStringLiteral("josé@correo.es"),
         QStringLiteral("https://a.example/?q=1,2&r=\"3\""), QStringLiteral("línea 1\nlínea 2\r\nlínea 3\n"),
         QStringLiteral("Grupo/Subgrupo")},
        {QStringLiteral("Café ☕ 𝄞 Ñandú"), {}, {}, {}, {}, {}, {}},
        {QStringLiteral("\"\""), QStringLiteral(","), QStringLiteral("\n"), {}, {}, QStringLiteral("\""), {}},
    };
    std::vector<Campos> todas = dificiles;
    todas.insert(todas.end(), tresEntradas.begin(), tresEntradas.end());
    crearBoveda(todas);

    const Resultado r = ejecutar({QStringLiteral("export"), QStringLiteral("copia.csv")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    // The count goes to standard output, and the warning that the file holds every password
    // unencrypted goes to standard error.
    EXPECT_EQ(r.salida, QStringLiteral("Exportadas: 6\n"));
    EXPECT_TRUE(r.errores.startsWith(QStringLiteral("Aviso: copia.csv tendrá todas las contraseñas sin cifrar.")))
        << r.errores.toStdString();
    const QString copia = archivo(QStringLiteral("copia.csv"));
    struct stat informacion {};
    ASSERT_EQ(::stat(QFile::encodeName(copia).constData(), &informacion), 0);
    // The export is created readable and writable by its owner only.
    EXPECT_EQ(informacion.st_mode & 0777, 0600u);
    EXPECT_TRUE(leerArchivo(copia).startsWith(cabecera + '\n'));

    // Into a fresh vault, in another folder.
    QTemporaryDir otra;
    // Moving datos aside lets crearBoveda make a fresh vault at the same path, so the import goes
    // into an empty vault.
    ASSERT_TRUE(QDir().rename(datos(), otra.path() + QStringLiteral("/anterior")));
    crearBoveda();
    const Resultado i = ejecutar({QStringLiteral("import"), copia});
    EXPECT_EQ(i.codigo, 0) << i.errores.toStdString();
    EXPECT_EQ(entradas(), todas);
}

TEST_F(CliPrueba, ExportarNoSustituyeUnArchivoQueExiste) {
    crearBoveda(tresEntradas);
    const QString destino = archivo(QStringLiteral("copia.csv"));
    escribirArchivo(destino, "no tocar");
    const Resultado r = ejecutar({QStringLiteral("export"), destino});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(ultimaLinea(r.errores),
              QStringLiteral("El archivo ") + destino + QStringLiteral(" ya existe: no se sustituye."));
    // The existing file keeps its content.
    EXPECT_EQ(leerArchivo(destino), QByteArray("no tocar"));

    // Nor through a symbolic link, even one that points nowhere.
    const QString enlace = archivo(QStringLiteral("enlace.csv"));
    // A link to a file that does not exist. Writing through it would create nada.csv, which must
    // not appear.
    ASSERT_TRUE(QFile::link(archivo(QStringLiteral("nada.csv")), enlace));
    EXPECT_EQ(ejecutar({QStringLiteral("export"), enlace}).codigo, 1);
    EXPECT_FALSE(QFileInfo::exists(archivo(QStringLiteral("nada.csv"))));
}

TEST_F(CliPrueba, ExportacionQueNoSePuedeEscribirSeBorra) {
    // Two hundred entries make the export far larger than the 1024-byte limit, so writing fails
    // after the file has been created, and the part written must be removed.
    std::vector<Campos> muchas;
    for (int i = 0; i < 200; ++i)
        muchas.push_back(
            {QStringLiteral("Entrada %1").arg(i), QStringLiteral("usuario"), QStringLiteral("clave"), {}, {}, {}, {}});
    crearBoveda(muchas);
    const Resultado r =
        ejecutar({QStringLiteral("export"), QStringLiteral("copia.csv")}, claveEnLinea, limitarArchivos(1024));
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(ultimaLinea(r.errores).startsWith(QStringLiteral("[5820461937] No se pudo escribir el archivo")))
        << r.errores.toStdString();
    EXPECT_FALSE(QFileInfo::exists(archivo(QStringLiteral("copia.csv"))));
}

struct CasoDeFormulas {
    const char* nombre;
    std::vector<Campos> entradas;
    // The lines that end standard error; "" when none may be written.
    QString aviso;
};

class ExportacionConFormulas : public CliPrueba, public ::testing::WithParamInterface<CasoDeFormulas> {};

// The warning counts fields, not entries or lines, whose first character is =, +, - or @.
// Importing the export gives back the same values, and exporting them again gives back the same
// bytes.
TEST_P(ExportacionConFormulas, CuentaLosCamposYElArchivoVuelveIgual) {
    const CasoDeFormulas& caso = GetParam();
    crearBoveda(caso.entradas);
    const Resultado r = ejecutar({QStringLiteral("export"), QStringLiteral("copia.csv")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    // When no field starts with a sign, no warning may mention spreadsheets. Otherwise standard
    // error must end with exactly the two given lines.
    if (caso.aviso.isEmpty())
        EXPECT_FALSE(r.errores.contains(QStringLiteral("hoja de cálculo"))) << r.errores.toStdString();
    else
        EXPECT_TRUE(r.errores.endsWith(caso.aviso)) << r.errores.toStdString();

    // The file is exact: imported into a fresh vault and exported again, it comes back byte for byte.
    const QByteArray copia = leerArchivo(archivo(QStringLiteral("copia.csv")));
    QTemporaryDir otra;
    ASSERT_TRUE(QDir().rename(datos(), otra.path() + QStringLiteral("/anterior")));
    crearBoveda();
    EXPECT_EQ(ejecutar({QStringLiteral("import"), QStringLiteral("copia.csv")}).codigo, 0);
    EXPECT_EQ(entradas(), caso.entradas);
    EXPECT_EQ(ejecutar({QStringLiteral("export"), QStringLiteral("otra.csv")}).codigo, 0);
    EXPECT_EQ(leerArchivo(archivo(QStringLiteral("otra.csv"))), copia);
}

// In EnCadaColumna all seven fields of the first entry start with a sign, and the second entry's
// password is a lone +, giving 8. Notes whose lines each start with - count once, as one field. A
// count of one uses the singular campo empieza.
INSTANTIATE_TEST_SUITE_P(
    Casos, ExportacionConFormulas,
    ::testing::Values(
        // Only the first character counts: inside a field, or after a space, a sign is no formula.
        CasoDeFormulas{
            "Ninguno", {{QStringLiteral("a=b"), QStringLiteral(" =1+1"), QStringLiteral("x-y@z"), {}, {}, {}, {}}}, {}},
        CasoDeFormulas{"Uno",
                       {{QStringLiteral("Banco"), {}, QStringLiteral("=1+1"), {}, {}, {}, {}}},
                       QStringLiteral("Aviso: 1 campo empieza por =, +, - o @, como una fórmula.\n"
                                      "No abra el archivo con una hoja de cálculo: una fórmula puede leer las "
                                      "contraseñas.\n")},
        CasoDeFormulas{"EnCadaColumna",
                       {{QStringLiteral("=HYPERLINK(\"https://a.example/?\"&C2;\"pulse\")"),
                         QStringLiteral("+34 600 000 000"), QStringLiteral("-clave-"), QStringLiteral("@ana"),
                         QStringLiteral("=1"), QStringLiteral("- primera\n- segunda"), QStringLiteral("@Grupo")},
                        {QStringLiteral("Normal"), QStringLiteral("luis"), QStringLiteral("+"), {}, {}, {}, {}}},
                       QStringLiteral("Aviso: 8 campos empiezan por =, +, - o @, como una fórmula.\n"
                                      "No abra el archivo con una hoja de cálculo: una fórmula puede leer las "
                                      "contraseñas.\n")}),
    [](const auto& info) { return std::string(info.param.nombre); });

// --- rm ------------------------------------------------------------------------------------------

struct CasoDeEliminacion {
    // The case's name. texto and fila below choose what rm receives and which entry of
    // tresEntradas must go.
    const char* nombre;
    // rm's TEXTO; nullptr for the identifier of the entry that goes.
    const char* texto;
    // The entry of tresEntradas that goes.
    std::size_t fila;
};

class Eliminacion : public CliPrueba, public ::testing::WithParamInterface<CasoDeEliminacion> {};

// rm must remove exactly the entry that show -a identificador finds for the same text, and print
// that entry's identifier.
TEST_P(Eliminacion, ConSiQuitaLaQueMostrariaShowYEscribeSuIdentificador) {
    const CasoDeEliminacion& caso = GetParam();
    crearBoveda(tresEntradas);
    const QString identificador = cargar()->elementos()[caso.fila]->entrada->identificador;
    // With no texto, the identifier itself is the search text.
    const QString texto = caso.texto ? QString::fromUtf8(caso.texto) : identificador;
    EXPECT_EQ(ejecutar({QStringLiteral("show"), QStringLiteral("-a"), QStringLiteral("identificador"), texto}).salida,
              identificador + QLatin1Char('\n'));

    const Resultado r = ejecutar({QStringLiteral("rm"), QStringLiteral("--si"), texto});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_EQ(r.salida, identificador + QLatin1Char('\n'));
    std::vector<Campos> quedan = tresEntradas;
    // The expected rest keeps the other entries in their order, and ls must list their titles.
    quedan.erase(quedan.begin() + static_cast<std::ptrdiff_t>(caso.fila));
    QString titulos;
    for (const Campos& c : quedan)
        titulos += c[0] + QLatin1Char('\n');
    EXPECT_EQ(ejecutar({QStringLiteral("ls")}).salida, titulos);
    EXPECT_EQ(entradas(), quedan);
}

INSTANTIATE_TEST_SUITE_P(Casos, Eliminacion,
                         ::testing::Values(
                             // "Banco" equals the third title, though the first one contains it.
                             CasoDeEliminacion{"TituloIgual", "Banco", 2},
                             CasoDeEliminacion{"ContieneSinAcentos", "NANDU", 1},
                             CasoDeEliminacion{"Identificador", nullptr, 0}),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(CliPrueba, EliminarSinCoincidenciaFallaComoShowSinEscribir) {
    crearBoveda(tresEntradas);
    const QByteArray antes = leerArchivo(boveda());
    // A search with no match fails in rm as it does in show, with the same last line, and nothing
    // is written.
    const Resultado r = ejecutar({QStringLiteral("rm"), QStringLiteral("--si"), QStringLiteral("Tienda")});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(ultimaLinea(r.errores), QStringLiteral("Ninguna entrada coincide con el texto dado."));
    EXPECT_EQ(ultimaLinea(ejecutar({QStringLiteral("show"), QStringLiteral("Tienda")}).errores),
              ultimaLinea(r.errores));
    EXPECT_TRUE(r.salida.isEmpty());
    EXPECT_EQ(leerArchivo(boveda()), antes);
}

TEST_F(CliPrueba, EliminarDesdeUnaTuberiaSinSiSeRechazaSinPedirLaClave) {
    crearBoveda(tresEntradas);
    const QByteArray antes = leerArchivo(boveda());
    // The "s" after the password would be the answer, were one asked for.
    const Resultado r = ejecutar({QStringLiteral("rm"), QStringLiteral("Banco")}, claveEnLinea + "s\n");
    // Without a terminal, rm without --si is a usage error: exit code 2, the reason at the start
    // of standard error, and the vault keeps its bytes.
    EXPECT_TRUE(esperaUso(r));
    EXPECT_TRUE(
        r.errores.startsWith(QStringLiteral("norvalia-cli: sin un terminal en el que preguntar, rm necesita --si\n")))
        << r.errores.toStdString();
    EXPECT_EQ(leerArchivo(boveda()), antes);
}

// --- cambiar-clave -------------------------------------------------------------------------------

TEST_F(CliPrueba, CambiarClaveAbreConLaNuevaYNoConLaAnterior) {
    crearBoveda(tresEntradas);
    // A copy of the data folder made before the change, as a backup.
    const QString copia = archivo(QStringLiteral("copia"));
    // The copy holds the configuration and the vault, the two files it takes to open the vault
    // from another folder with --datos.
    ASSERT_TRUE(QDir().mkdir(copia));
    for (const QString& nombre : {QStringLiteral("/norvalia.nrvcf"), QStringLiteral("/principal.nrvbd")})
        ASSERT_TRUE(QFile::copy(datos() + nombre, copia + nombre));

    // The new password is weak: without a terminal to ask on, --si takes it.
    const Resultado r = ejecutar({QStringLiteral("cambiar-clave"), QStringLiteral("--si")},
                                 claveEnLinea + claveNuevaEnLinea + claveNuevaEnLinea);
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_EQ(r.salida, QStringLiteral("Contraseña maestra cambiada.\n"));

    const QString titulos = QStringLiteral("Banco Andaluz\nCorreo Ñandú\nBanco\n");
    const Resultado conLaNueva = ejecutar({QStringLiteral("ls")}, claveNuevaEnLinea);
    EXPECT_EQ(conLaNueva.codigo, 0) << conLaNueva.errores.toStdString();
    EXPECT_EQ(conLaNueva.salida, titulos);
    const Resultado conLaAnterior = ejecutar({QStringLiteral("ls")});
    EXPECT_EQ(conLaAnterior.codigo, 1);
    EXPECT_EQ(ultimaLinea(conLaAnterior.errores), QStringLiteral("Contraseña no válida"));
    // The copy still opens with the old password only.
    EXPECT_EQ(ejecutar({QStringLiteral("--datos"), copia, QStringLiteral("ls")}).salida, titulos);
    EXPECT_EQ(ejecutar({QStringLiteral("--datos"), copia, QStringLiteral("ls")}, claveNuevaEnLinea).codigo, 1);
}

struct CasoDeCambioRechazado {
    const char* nombre;
    QByteArray entrada;
    QString mensaje;
};

class CambioDeClaveRechazado : public CliPrueba, public ::testing::WithParamInterface<CasoDeCambioRechazado> {};

TEST_P(CambioDeClaveRechazado, ConElMensajeYSinEscribir) {
    crearBoveda(tresEntradas);
    const QByteArray antes = leerArchivo(boveda());
    const Resultado r = ejecutar({QStringLiteral("cambiar-clave")}, GetParam().entrada);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(ultimaLinea(r.errores), GetParam().mensaje);
    EXPECT_TRUE(r.salida.isEmpty());
    EXPECT_EQ(leerArchivo(boveda()), antes);
}

// The length check counts characters: ñandú12 has seven characters in nine bytes and is refused,
// while ñandú123, eight characters in ten bytes, is accepted elsewhere. A wrong current password
// is refused whatever the new lines hold, and a missing repetition gets its own text.
INSTANTIATE_TEST_SUITE_P(
    Casos, CambioDeClaveRechazado,
    ::testing::Values(
        CasoDeCambioRechazado{"NoCoinciden", claveEnLinea + claveNuevaEnLinea + "ñandú124\n",
                              QStringLiteral("Las contraseñas no coinciden")},
        // Seven characters, though nine bytes in UTF-8.
        CasoDeCambioRechazado{"SieteCaracteres", claveEnLinea + "ñandú12\nñandú12\n",
                              QStringLiteral("Establezca una contraseña más segura, de al menos 8 caracteres")},
        CasoDeCambioRechazado{"Vacia", claveEnLinea + "\n\n",
                              QStringLiteral("Establezca una contraseña maestra para cifrar tu base de datos")},
        CasoDeCambioRechazado{"SinRepeticion", claveEnLinea + claveNuevaEnLinea,
                              QStringLiteral("No se ha recibido la nueva contraseña maestra.")},
        CasoDeCambioRechazado{"ClaveActualIncorrecta", "no es la clave\n" + claveNuevaEnLinea + claveNuevaEnLinea,
                              QStringLiteral("Contraseña no válida")}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A save that fails part-way leaves the vault's file, and the password that opens it, as they were.
struct CasoDeGuardadoFallido {
    // Arguments as C strings, the piped input, and the fixed message expected on the last line of
    // standard error.
    const char* nombre;
    std::vector<const char*> argumentos;
    QByteArray entrada;
    QString mensaje;
};

class GuardadoFallido : public CliPrueba, public ::testing::WithParamInterface<CasoDeGuardadoFallido> {};

// A 64-byte file limit is far below the vault's size, so the save fails from its first writes. The
// vault keeps its bytes, and no other file is left in the folder.
TEST_P(GuardadoFallido, DejaLaBovedaComoEstaba) {
    crearBoveda(tresEntradas);
    const QByteArray antes = leerArchivo(boveda());
    QStringList argumentos;
    for (const char* a : GetParam().argumentos)
        argumentos << QString::fromUtf8(a);
    // No file may grow beyond a few bytes, far below the vault's size.
    const Resultado r = ejecutar(argumentos, GetParam().entrada, limitarArchivos(64));
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(ultimaLinea(r.errores), GetParam().mensaje);
    EXPECT_TRUE(r.salida.isEmpty());
    EXPECT_EQ(leerArchivo(boveda()), antes);
    EXPECT_EQ(QDir(datos()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".norvalia.bloqueo"), QStringLiteral("norvalia.nrvcf"),
                           QStringLiteral("principal.nrvbd")}));
}

// A failed password change has its own message, which says that the old password still holds.
INSTANTIATE_TEST_SUITE_P(
    Ordenes, GuardadoFallido,
    ::testing::Values(
        CasoDeGuardadoFallido{
            "Eliminar", {"rm", "--si", "Banco"}, claveEnLinea, QStringLiteral("[3957204816] Ocurrió un error")},
        CasoDeGuardadoFallido{
            "CambiarClave",
            {"cambiar-clave", "--si"},
            claveEnLinea + claveNuevaEnLinea + claveNuevaEnLinea,
            QStringLiteral("[6302958417] No se pudo cambiar la contraseña maestra; sigue siendo la anterior.")}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A weak new password with no terminal to ask on: as rm and formato compatible, only --si goes on; a
// strong one needs nothing.
struct CasoDeClaveDebilSinTerminal {
    // nueva is typed twice as the new password, conSi adds --si, and cambia says whether the
    // change must go through.
    const char* nombre;
    const char* nueva;
    bool conSi;
    bool cambia;
};

class ClaveDebilSinTerminal : public CliPrueba, public ::testing::WithParamInterface<CasoDeClaveDebilSinTerminal> {};

TEST_P(ClaveDebilSinTerminal, SoloConSi) {
    const CasoDeClaveDebilSinTerminal& caso = GetParam();
    crearBoveda(tresEntradas);
    const QByteArray antes = leerArchivo(boveda());
    const QByteArray nueva = QByteArray(caso.nueva) + '\n';
    QStringList argumentos{QStringLiteral("cambiar-clave")};
    if (caso.conSi)
        argumentos << QStringLiteral("--si");
    const Resultado r = ejecutar(argumentos, claveEnLinea + nueva + nueva);
    // A change that goes through must let ls open the vault with the new password. A refused one
    // must end standard error with the reason and "No se cambió nada." and leave the bytes alone.
    if (caso.cambia) {
        EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
        EXPECT_EQ(r.salida, QStringLiteral("Contraseña maestra cambiada.\n"));
        EXPECT_EQ(ejecutar({QStringLiteral("ls")}, nueva).codigo, 0);
        return;
    }
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.errores.endsWith(
        QStringLiteral("Esta contraseña se adivina en horas. Sin un terminal en el que preguntar, cambiar-clave "
                       "necesita --si para usarla.\nNo se cambió nada.\n")))
        << r.errores.toStdString();
    EXPECT_TRUE(r.salida.isEmpty());
    EXPECT_EQ(leerArchivo(boveda()), antes);
}

// Tr0ub4dor&3 gets the "guessed in hours" refusal. The longer passphrase is strong enough to need
// no --si.
INSTANTIATE_TEST_SUITE_P(Casos, ClaveDebilSinTerminal,
                         ::testing::Values(CasoDeClaveDebilSinTerminal{"DebilSinSi", "Tr0ub4dor&3", false, false},
                                           CasoDeClaveDebilSinTerminal{"DebilConSi", "Tr0ub4dor&3", true, true},
                                           CasoDeClaveDebilSinTerminal{"FuerteSinSi", "correct horse battery staple",
                                                                       false, true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// --- Two-factor codes and the health report ------------------------------------------------------

namespace {

// The secret written into the notes' TOTP line. codigosDurante receives the same notes text.
const QString secretoDePrueba = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// Uppercase hexadecimal SHA-1 of the password's UTF-8, 40 characters, the form that each line of
// the leak list starts with.
QByteArray huella(const QString& clave) {
    return QCryptographicHash::hash(clave.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
}

// Débil has a guessable password and is the only entry with an http URL. Uno and Dos share one
// password, Sin clave has none, and Fuerte's is strong, so the report should name four problems
// and leave out the empty and the strong passwords.
const std::vector<Campos> entradasDeSalud = {
    {QStringLiteral("Débil"), {}, QStringLiteral("password"), {}, QStringLiteral("http://127.0.0.1:9/"), {}, {}},
    {QStringLiteral("Uno"), {}, QStringLiteral("Kx9#mQ2!vL7@zt8"), {}, QStringLiteral("https://127.0.0.1:9/"), {}, {}},
    {QStringLiteral("Sin clave"), {}, {}, {}, {}, {}, {}},
    {QStringLiteral("Dos"), {}, QStringLiteral("Kx9#mQ2!vL7@zt8"), {}, {}, {}, {}},
    {QStringLiteral("Fuerte"), {}, QStringLiteral("correct horse battery staple"), {}, {}, {}, {}},
};

} // namespace

TEST_F(CliPrueba, ShowAnadeElCodigoDeVerificacionYMenosAUnaEntradaSinEl) {
    crearBoveda({{QStringLiteral("Con código"), {}, {}, {}, {}, QStringLiteral("PIN: 1\nTOTP: ") + secretoDePrueba, {}},
                 {QStringLiteral("Sin código"), {}, {}, {}, {}, QStringLiteral("TOTP: ABC"), {}}});
    Resultado r;
    // What it printed is one of the test secret's codes just before and just after.
    const QString notas = QStringLiteral("TOTP: ") + secretoDePrueba;
    // codigosDurante runs the command inside it and collects the codes from around the run, so a
    // run that crosses a change of code still matches.
    QStringList codigos = codigosDurante(notas, [&] {
        r = ejecutar({QStringLiteral("show"), QStringLiteral("Con código")});
    });
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    // The code line ends the output: six digits and the seconds left, which must lie between 1 and
    // 30.
    const QRegularExpressionMatch linea =
        QRegularExpression(QStringLiteral("\ncodigo: (\\d{6}) \\(cambia en ([0-9]+) s\\)\n$")).match(r.salida);
    ASSERT_TRUE(linea.hasMatch()) << r.salida.toStdString();
    EXPECT_TRUE(codigos.contains(linea.captured(1))) << r.salida.toStdString();
    EXPECT_GE(linea.captured(2).toInt(), 1);
    EXPECT_LE(linea.captured(2).toInt(), 30);

    codigos = codigosDurante(notas, [&] {
        r = ejecutar({QStringLiteral("show"), QStringLiteral("-a"), QStringLiteral("codigo"), QStringLiteral("Con")});
    });
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    // -a codigo prints the six digits and a line break, seven characters.
    EXPECT_TRUE(r.salida.size() == 7 && codigos.contains(r.salida.chopped(1))) << r.salida.toStdString();

    // A TOTP line that gives no code: show leaves out the code line, and -a codigo fails with its
    // own text.
    r = ejecutar({QStringLiteral("show"), QStringLiteral("Sin código")});
    EXPECT_EQ(r.codigo, 0);
    EXPECT_FALSE(r.salida.contains(QStringLiteral("codigo:")));
    r = ejecutar(
        {QStringLiteral("show"), QStringLiteral("-a"), QStringLiteral("codigo"), QStringLiteral("Sin código")});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.salida.isEmpty());
    EXPECT_EQ(ultimaLinea(r.errores), QStringLiteral("La entrada no tiene código de verificación."));
}

TEST_F(CliPrueba, SaludNombraCadaProblemaSinMostrarNuncaUnaClave) {
    crearBoveda(entradasDeSalud);
    const Resultado r = ejecutar({QStringLiteral("salud")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    // Problems are grouped by kind: weak passwords first, then each entry that shares a password,
    // with the number of entries sharing it, then unencrypted URLs. No password is printed.
    EXPECT_EQ(r.salida, QStringLiteral("débil: Débil (se adivina al instante)\n"
                                       "repetida (2): Uno\n"
                                       "repetida (2): Dos\n"
                                       "sin cifrar: Débil\n"
                                       "Problemas encontrados: 4.\n"));
    EXPECT_FALSE(r.salida.contains(QStringLiteral("password")) || r.salida.contains(QStringLiteral("Kx9")));
}

TEST_F(CliPrueba, SaludSinProblemasLoDice) {
    // Only the entry without a password and the strong one, neither of which counts as a problem.
    crearBoveda({entradasDeSalud[2], entradasDeSalud[4]});
    const Resultado r = ejecutar({QStringLiteral("salud")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    EXPECT_EQ(r.salida, QStringLiteral("No se encontraron problemas.\n"));
}

TEST_F(CliPrueba, SaludConFiltracionesBuscaCadaClaveEnElArchivo) {
    crearBoveda(entradasDeSalud);
    std::map<QByteArray, int> lineas;
    // Two thousand unrelated hashes surround the two real ones. std::map keeps the lines sorted by
    // hash, which the file must be, as the next test shows.
    for (int n = 0; n < 2000; ++n)
        lineas.emplace(huella(QStringLiteral("otra-%1").arg(n)), n + 1);
    lineas.emplace(huella(QStringLiteral("password")), 9545824);
    lineas.emplace(huella(QStringLiteral("Kx9#mQ2!vL7@zt8")), 3);
    QByteArray texto;
    // Each line is HASH:count with a CRLF ending.
    for (const auto& [hash, veces] : lineas)
        texto += hash + ':' + QByteArray::number(veces) + "\r\n";
    escribirArchivo(archivo(QStringLiteral("lista.txt")), texto);

    const Resultado r =
        ejecutar({QStringLiteral("salud"), QStringLiteral("--filtraciones"), QStringLiteral("lista.txt")});
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    // Leaked passwords are listed after the earlier problems, each with the count from the file: 4
    // problems plus 3 leaked entries give 7.
    EXPECT_TRUE(r.salida.endsWith(QStringLiteral("sin cifrar: Débil\n"
                                                 "filtrada (9545824 veces): Débil\n"
                                                 "filtrada (3 veces): Uno\n"
                                                 "filtrada (3 veces): Dos\n"
                                                 "Problemas encontrados: 7.\n")))
        << r.salida.toStdString();
}

TEST_F(CliPrueba, SaludRechazaUnArchivoDeFiltracionesMaloAntesDePedirLaClave) {
    crearBoveda(entradasDeSalud);
    const QByteArray a = huella(QStringLiteral("a"));
    const QByteArray b = huella(QStringLiteral("b"));
    // Writing the larger of two hashes first breaks the sort order, and hola is not a HASH:count
    // line. Nothing is piped, so each refusal must come from the file alone.
    const std::pair<QByteArray, QString> casos[] = {
        {std::max(a, b) + ":1\n" + std::min(a, b) + ":1\n", QStringLiteral("no está ordenado por HASH")},
        {"hola\n", QStringLiteral("no tiene la forma esperada")},
    };
    for (const auto& [contenido, texto] : casos) {
        escribirArchivo(archivo(QStringLiteral("lista.txt")), contenido);
        const Resultado r =
            ejecutar({QStringLiteral("salud"), QStringLiteral("--filtraciones=lista.txt")}, QByteArray());
        EXPECT_EQ(r.codigo, 1);
        EXPECT_TRUE(r.salida.isEmpty());
        EXPECT_TRUE(ultimaLinea(r.errores).contains(texto)) << r.errores.toStdString();
    }
    const Resultado r = ejecutar(
        {QStringLiteral("salud"), QStringLiteral("--filtraciones"), QStringLiteral("no-existe.txt")}, QByteArray());
    EXPECT_EQ(r.codigo, 1);
    // A missing file has its own fixed text.
    EXPECT_EQ(ultimaLinea(r.errores), QStringLiteral("[4170258836] No se pudo leer el archivo de filtraciones."));
}

// --- formato -------------------------------------------------------------------------------------

// The format shows without the password; a conversion is one save each way, the reinforced vault
// works as any other, and a header this version does not read is refused with its own text.
TEST_F(CliPrueba, FormatoSeMuestraYSeConvierteEnAmbosSentidos) {
    crearBoveda(tresEntradas);
    const QString titulos = QStringLiteral("Banco Andaluz\nCorreo Ñandú\nBanco\n");
    // formato needs no password, so nothing is piped.
    const Resultado compatible = ejecutar({QStringLiteral("formato")}, QByteArray());
    EXPECT_EQ(compatible.codigo, 0) << compatible.errores.toStdString();
    EXPECT_TRUE(compatible.salida.startsWith(QStringLiteral("Formato: compatible\nCifrado: AES-256-CTR")));

    const Resultado convertir = ejecutar({QStringLiteral("formato"), QStringLiteral("reforzado")});
    EXPECT_EQ(convertir.codigo, 0) << convertir.errores.toStdString();
    EXPECT_EQ(convertir.salida, QStringLiteral("Base de datos convertida al formato reforzado.\n"));
    // The file now starts with the reinforced format's magic bytes.
    EXPECT_EQ(leerArchivo(boveda()).left(8), QByteArray::fromHex("894E5256320D0A1A"));
    // A vault converted here gets the default derivation of 3 passes and 65536 KiB.
    EXPECT_EQ(ejecutar({QStringLiteral("formato")}, QByteArray()).salida,
              QStringLiteral("Formato: reforzado\n"
                             "Derivación de la clave: Argon2id 1.3, t = 3 pasadas, m = 65536 KiB, p = 1\n"
                             "Cifrado: XChaCha20-Poly1305\n"
                             "Integridad: se comprueba al abrir (Poly1305)\n"));
    EXPECT_EQ(ejecutar({QStringLiteral("ls")}).salida, titulos);
    EXPECT_EQ(ultimaLinea(ejecutar({QStringLiteral("ls")}, "otra\n").errores), QStringLiteral("Contraseña no válida"));
    EXPECT_EQ(ejecutar({QStringLiteral("formato"), QStringLiteral("reforzado")}).salida,
              QStringLiteral("La base de datos ya usa el formato reforzado.\n"));

    // cambiar-clave works the same on a reinforced vault.
    const Resultado cambio = ejecutar({QStringLiteral("cambiar-clave"), QStringLiteral("--si")},
                                      claveEnLinea + claveNuevaEnLinea + claveNuevaEnLinea);
    EXPECT_EQ(cambio.codigo, 0) << cambio.errores.toStdString();
    EXPECT_EQ(ejecutar({QStringLiteral("ls")}).codigo, 1);
    EXPECT_EQ(ejecutar({QStringLiteral("ls")}, claveNuevaEnLinea).salida, titulos);

    const QByteArray reforzado = leerArchivo(boveda());
    // ejecutar's default input is the old password, which no longer opens the vault, so the
    // conversion fails and the file keeps its bytes.
    EXPECT_EQ(ejecutar({QStringLiteral("formato"), QStringLiteral("compatible"), QStringLiteral("--si")}).codigo, 1);
    EXPECT_EQ(leerArchivo(boveda()), reforzado);
    const Resultado volver =
        ejecutar({QStringLiteral("formato"), QStringLiteral("compatible"), QStringLiteral("--si")}, claveNuevaEnLinea);
    EXPECT_EQ(volver.codigo, 0) << volver.errores.toStdString();
    EXPECT_EQ(volver.salida, QStringLiteral("Base de datos convertida al formato compatible.\n"));
    // cifrado::descifrar, the compatible format's reader, opens the file with the new password.
    EXPECT_TRUE(cifrado::descifrar(claveNueva, leerArchivo(boveda())).contains(QStringLiteral("Correo Ñandú")));

    // t of 17 passes: refused before any derivation.
    QByteArray noAdmitido = reforzado;
    // Byte 9 is the low byte of the little-endian pass count, 3 until now. 17 is one above the 16
    // the header accepts.
    noAdmitido[9] = 17;
    escribirArchivo(boveda(), noAdmitido);
    const QString textoNoAdmitido =
        QStringLiteral("[7310582946] La base de datos usa un cifrado que esta versión de Norvalia no admite.");
    // formato and ls both stop at the header, with the same fixed text.
    for (const QStringList& argumentos : {QStringList{QStringLiteral("formato")}, QStringList{QStringLiteral("ls")}}) {
        const Resultado r = ejecutar(argumentos, claveNuevaEnLinea);
        EXPECT_EQ(r.codigo, 1);
        EXPECT_EQ(ultimaLinea(r.errores), textoNoAdmitido);
    }
}

// --- Failures from below ---------------------------------------------------------------------------

// A fault below a command: the user reads its fixed tagged text alone, on the last line of standard
// error; the fault's own detail, a path or a system error, goes only to the developer log (debug builds).
struct CasoDeFalloDeAbajo {
    // mensaje is the exact last line of standard error, and detalle is text that may appear only
    // on developer-log lines.
    const char* nombre;
    QStringList argumentos;
    QByteArray entrada;
    // Puts the fault in place, given the vault's path.
    std::function<void(const QString& boveda)> provocar;
    // No file the program writes may grow beyond this many bytes; 0 for no limit.
    rlim_t limite;
    QString mensaje;
    QString detalle;
};

// Prints the case by its name, which also keeps googletest from dumping the std::function member.
void PrintTo(const CasoDeFalloDeAbajo& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class FalloDeAbajo : public CliPrueba, public ::testing::WithParamInterface<CasoDeFalloDeAbajo> {};

TEST_P(FalloDeAbajo, SeDaElTextoFijoYNuncaElDetalle) {
    crearBoveda(tresEntradas);
    const CasoDeFalloDeAbajo& caso = GetParam();
    // The fault is put in place after the vault exists, so each case starts from a stored vault.
    if (caso.provocar)
        caso.provocar(boveda());
    const Resultado r = ejecutar(caso.argumentos, caso.entrada,
                                 caso.limite > 0 ? limitarArchivos(caso.limite) : std::function<void()>());
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.salida.isEmpty()) << r.salida.toStdString();
    EXPECT_EQ(ultimaLinea(r.errores), caso.mensaje);
    // A line holding the detail is allowed only when registro::activo is set. Otherwise the detail
    // must not appear anywhere on standard error.
    for (const QString& linea : r.errores.split(QLatin1Char('\n'))) {
        if (linea.contains(caso.detalle)) {
            EXPECT_TRUE(registro::activo) << linea.toStdString();
        }
    }
}

// A removed vault leaves the system's ENOENT text as the detail. The export under a 32-byte limit
// fails with EFBIG, and its message says the partial file was removed.
INSTANTIATE_TEST_SUITE_P(
    Casos, FalloDeAbajo,
    ::testing::Values(CasoDeFalloDeAbajo{"FormatoSinElArchivo",
                                         {QStringLiteral("formato")},
                                         QByteArray(),
                                         [](const QString& boveda) { ASSERT_TRUE(QFile::remove(boveda)); },
                                         0,
                                         QStringLiteral("[2750394816] No se pudo leer la base de datos."),
                                         QString::fromLocal8Bit(std::strerror(ENOENT))},
                      // The store's "Contraseña no válida" is for the unlock, not for a command that asked for none.
                      CasoDeFalloDeAbajo{"FormatoDeUnArchivoReforzadoCortado",
                                         {QStringLiteral("formato")},
                                         QByteArray(),
                                         [](const QString& boveda) {
                                             // Thirteen bytes that start with the reinforced
                                             // magic, far short of the 59-byte header, so reading
                                             // the file fails inside the store.
                                             escribirArchivo(boveda, QByteArray::fromHex("894E5256320D0A1A0103000000"));
                                         },
                                         0,
                                         QStringLiteral("[2750394816] No se pudo leer la base de datos."),
                                         QStringLiteral("Contraseña no válida")},
                      CasoDeFalloDeAbajo{
                          "ExportarSinSitio",
                          {QStringLiteral("export"), QStringLiteral("copia.csv")},
                          claveEnLinea,
                          {},
                          32,
                          QStringLiteral("[5820461937] No se pudo escribir el archivo copia.csv; se ha borrado."),
                          QString::fromLocal8Bit(std::strerror(EFBIG))}),
    [](const auto& info) { return std::string(info.param.nombre); });

// --- Terminal ------------------------------------------------------------------------------------

// The program on a pseudo-terminal of its own, as typed at a shell's prompt.
class EnTerminal : public CliPrueba {
protected:
    // Every terminal test starts with tresEntradas stored, unless a subclass replaces this SetUp.
    void SetUp() override { crearBoveda(tresEntradas); }

    // ignoradas is passed to ProgramaEnTerminal. The hang-up test lists SIGHUP there.
    void iniciar(const QStringList& argumentos = {QStringLiteral("ls")}, const std::vector<int>& ignoradas = {}) {
        _terminal =
            std::make_unique<ProgramaEnTerminal>(QStringLiteral(NORVALIA_CLI), argumentos, _dir.path(), ignoradas);
    }

    std::unique_ptr<ProgramaEnTerminal> _terminal;
};

TEST_F(EnTerminal, LaClaveTecleadaNoSeVeYElTerminalVuelveComoEstaba) {
    iniciar();
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Contraseña maestra: ")));
    // While the prompt waits, echo is off on the terminal.
    EXPECT_FALSE(_terminal->eco());
    _terminal->teclear(claveEnLinea);
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Correo Ñandú")));
    const int estado = _terminal->terminar();
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << _terminal->pantalla().toStdString();
    // The typed password is nowhere in what the terminal showed, and echo is back on after the
    // program exits.
    EXPECT_FALSE(_terminal->pantalla().contains(clave.toUtf8()));
    EXPECT_TRUE(_terminal->eco());
}

TEST_F(EnTerminal, CtrlCMientrasSePideLaClaveDevuelveElEco) {
    iniciar();
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Contraseña maestra: ")));
    EXPECT_FALSE(_terminal->eco());
    // \x03 is the terminal's interrupt character. Typed in the middle of the line, it delivers
    // SIGINT, and the program must die of that signal with echo turned back on.
    _terminal->teclear("sin terminar\x03");
    const int estado = _terminal->terminar();
    EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGINT) << _terminal->pantalla().toStdString();
    EXPECT_TRUE(_terminal->eco());
}

// A stop while the password is asked for gives the shell its terminal back as it was; the resumed
// program turns echo off again and goes on reading the same line.
struct CasoDeParada {
    const char* nombre;
    // Typed at the terminal when 0, as Ctrl+Z; otherwise sent.
    int senal;
    // The part of the password typed before the stop; the terminal drops the line on a typed Ctrl+Z.
    QByteArray antes;
};

class ParadaEnTerminal : public EnTerminal, public ::testing::WithParamInterface<CasoDeParada> {};

TEST_P(ParadaEnTerminal, DevuelveElEcoYAlSeguirLoQuitaDeNuevo) {
    const CasoDeParada& caso = GetParam();
    iniciar();
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Contraseña maestra: ")));
    EXPECT_FALSE(_terminal->eco());
    // The stop comes in the middle of typing: after the first eight bytes of the password when a
    // signal is sent.
    _terminal->teclear(caso.antes);
    if (caso.senal == 0)
        _terminal->teclear("\x1a");
    else
        _terminal->senal(caso.senal);
    // While the program is stopped, the terminal has echo on again.
    ASSERT_TRUE(_terminal->esperarDetenido());
    EXPECT_TRUE(_terminal->eco());

    _terminal->senal(SIGCONT);
    // After SIGCONT the program turns echo off again before reading on, and the wait polls for
    // that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !_terminal->eco(); }, 60000));
    // The rest of the line completes the same password. For a typed Ctrl+Z, which drops the line,
    // that rest is the whole password.
    _terminal->teclear(claveEnLinea.mid(caso.antes.size()));
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Correo Ñandú")));
    const int estado = _terminal->terminar();
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << _terminal->pantalla().toStdString();
    EXPECT_TRUE(_terminal->eco());
    // The check is made in two eight-byte pieces, before and after the point where the stop fell,
    // so neither part may have been echoed.
    EXPECT_FALSE(_terminal->pantalla().contains(claveEnLinea.left(8)));
    EXPECT_FALSE(_terminal->pantalla().contains(claveEnLinea.mid(8, 8)));
}

INSTANTIATE_TEST_SUITE_P(Casos, ParadaEnTerminal,
                         ::testing::Values(CasoDeParada{"CtrlZ", 0, {}},
                                           CasoDeParada{"SIGTSTP", SIGTSTP, claveEnLinea.left(8)},
                                           CasoDeParada{"SIGTTIN", SIGTTIN, claveEnLinea.left(8)},
                                           CasoDeParada{"SIGTTOU", SIGTTOU, claveEnLinea.left(8)}),
                         [](const auto& info) { return std::string(info.param.nombre); });

class SenalQueTermina : public EnTerminal, public ::testing::WithParamInterface<int> {};

// Each signal that ends the program still ends it, by that same signal, and echo is back on
// afterwards.
TEST_P(SenalQueTermina, MientrasSePideLaClaveDevuelveElEco) {
    iniciar();
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Contraseña maestra: ")));
    EXPECT_FALSE(_terminal->eco());
    _terminal->teclear("sin terminar");
    _terminal->senal(GetParam());
    const int estado = _terminal->terminar();
    EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == GetParam()) << _terminal->pantalla().toStdString();
    EXPECT_TRUE(_terminal->eco());
}

// sigabbrev_np gives each signal's short name, such as INT, to use in the test names.
INSTANTIATE_TEST_SUITE_P(Senales, SenalQueTermina,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(EnTerminal, UnaSenalIgnoradaAlEmpezarSigueIgnorada) {
    // As under nohup: a hang-up must not end the program, whose handler would have.
    iniciar({QStringLiteral("ls")}, {SIGHUP});
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Contraseña maestra: ")));
    // The hang-up arrives while the prompt waits, and the program still reads the password and
    // lists the entries.
    _terminal->senal(SIGHUP);
    _terminal->teclear(claveEnLinea);
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Correo Ñandú")));
    const int estado = _terminal->terminar();
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << _terminal->pantalla().toStdString();
    EXPECT_TRUE(_terminal->eco());
}

// rm asks on the terminal, with echo, and removes only on "s" or "S".
struct CasoDeRespuesta {
    // respuesta is typed at the confirmation, and elimina says whether the entry must go.
    const char* nombre;
    QByteArray respuesta;
    bool elimina;
};

class RespuestaEnTerminal : public EnTerminal, public ::testing::WithParamInterface<CasoDeRespuesta> {};

TEST_P(RespuestaEnTerminal, EliminaSoloConS) {
    const CasoDeRespuesta& caso = GetParam();
    // Banco equals the third title, so the third entry is the one asked about.
    const QString identificador = cargar()->elementos()[2]->entrada->identificador;
    const QByteArray antes = leerArchivo(boveda());
    iniciar({QStringLiteral("rm"), QStringLiteral("Banco")});
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Contraseña maestra: ")));
    _terminal->teclear(claveEnLinea);
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("¿Eliminar «Banco»? (s/N) ")));
    // The confirmation is read with echo on, unlike the password.
    EXPECT_TRUE(_terminal->eco());
    _terminal->teclear(caso.respuesta);
    const int estado = _terminal->terminar();
    ASSERT_TRUE(WIFEXITED(estado)) << _terminal->pantalla().toStdString();
    if (caso.elimina) {
        EXPECT_EQ(WEXITSTATUS(estado), 0);
        // After a yes, the screen ends with the removed entry's identifier.
        EXPECT_TRUE(_terminal->pantalla().endsWith((identificador + QStringLiteral("\r\n")).toUtf8()))
            << _terminal->pantalla().toStdString();
        EXPECT_EQ(entradas(), (std::vector<Campos>{tresEntradas[0], tresEntradas[1]}));
    } else {
        EXPECT_EQ(WEXITSTATUS(estado), 1);
        EXPECT_TRUE(_terminal->pantalla().endsWith(QStringLiteral("No se eliminó nada.\r\n").toUtf8()))
            << _terminal->pantalla().toStdString();
        EXPECT_EQ(leerArchivo(boveda()), antes);
    }
}

// Only a bare s or S removes the entry. si, a leading space, an empty line or end of input
// (Ctrl+D) leave the vault as it was.
INSTANTIATE_TEST_SUITE_P(Casos, RespuestaEnTerminal,
                         ::testing::Values(CasoDeRespuesta{"s", "s\n", true}, CasoDeRespuesta{"S", "S\n", true},
                                           CasoDeRespuesta{"n", "n\n", false}, CasoDeRespuesta{"Vacia", "\n", false},
                                           CasoDeRespuesta{"si", "si\n", false},
                                           CasoDeRespuesta{"EspacioAntesDeS", " s\n", false},
                                           CasoDeRespuesta{"CtrlD", "\x04", false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Back to the compatible format only on "s" or "S", asked after the password.
TEST_F(EnTerminal, VolverAlFormatoCompatiblePregunta) {
    // The vault is first converted by a piped run, so going back to compatible needs the
    // terminal's answer.
    ASSERT_EQ(ejecutar({QStringLiteral("formato"), QStringLiteral("reforzado")}).codigo, 0);
    // n is tried first, so the s run still starts from the reinforced file.
    for (const QByteArray& respuesta : {QByteArray("n\n"), QByteArray("s\n")}) {
        const QByteArray antes = leerArchivo(boveda());
        iniciar({QStringLiteral("formato"), QStringLiteral("compatible")});
        ASSERT_TRUE(_terminal->esperar(QStringLiteral("Contraseña maestra: ")));
        _terminal->teclear(claveEnLinea);
        ASSERT_TRUE(
            _terminal->esperar(QStringLiteral("¿Volver al formato compatible? Se pierden la derivación lenta de "
                                              "la clave y la comprobación de integridad. (s/N) ")));
        _terminal->teclear(respuesta);
        const int estado = _terminal->terminar();
        ASSERT_TRUE(WIFEXITED(estado)) << _terminal->pantalla().toStdString();
        if (respuesta.startsWith('n')) {
            EXPECT_EQ(WEXITSTATUS(estado), 1);
            EXPECT_TRUE(_terminal->pantalla().endsWith(QStringLiteral("No se cambió nada.\r\n").toUtf8()));
            EXPECT_EQ(leerArchivo(boveda()), antes);
        } else {
            EXPECT_EQ(WEXITSTATUS(estado), 0) << _terminal->pantalla().toStdString();
            // After s, the entries read back the same from the compatible format.
            EXPECT_EQ(entradas(), tresEntradas);
        }
    }
}

TEST_F(EnTerminal, CambiarClavePideLaNuevaDosVecesSinEco) {
    iniciar({QStringLiteral("cambiar-clave")});
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Contraseña maestra: ")));
    _terminal->teclear(claveEnLinea);
    for (const QString& indicacion :
         {QStringLiteral("Nueva contraseña maestra: "), QStringLiteral("Escriba nuevamente la nueva contraseña: ")}) {
        ASSERT_TRUE(_terminal->esperar(indicacion));
        // Both new-password prompts have echo off.
        EXPECT_FALSE(_terminal->eco());
        _terminal->teclear(claveNuevaEnLinea);
    }
    // The new password is weak (see PreguntaPorClaveDebilEnTerminal).
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("¿Usarla de todos modos? [s/N] ")));
    _terminal->teclear("s\n");
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Contraseña maestra cambiada.")));
    const int estado = _terminal->terminar();
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << _terminal->pantalla().toStdString();
    EXPECT_TRUE(_terminal->eco());
    // The new password never shows on the terminal.
    EXPECT_FALSE(_terminal->pantalla().contains(claveNueva.toUtf8()));
    EXPECT_EQ(ejecutar({QStringLiteral("ls")}, claveNuevaEnLinea).codigo, 0);
}

// A weak new password on a terminal: asked once, "Esta contraseña se adivina … ¿Usarla de todos modos?
// [s/N] ", and used only on "s" or "S"; anything else changes nothing.
struct CasoDeClaveDebilEnTerminal {
    // respuesta is typed at the weak-password question, and cambia says whether the new password
    // must open the vault afterwards.
    const char* nombre;
    QByteArray respuesta;
    bool cambia;
};

class PreguntaPorClaveDebilEnTerminal : public EnTerminal,
                                        public ::testing::WithParamInterface<CasoDeClaveDebilEnTerminal> {};

TEST_P(PreguntaPorClaveDebilEnTerminal, SoloConSLaUsa) {
    const CasoDeClaveDebilEnTerminal& caso = GetParam();
    const QByteArray antes = leerArchivo(boveda());
    iniciar({QStringLiteral("cambiar-clave")});
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Contraseña maestra: ")));
    _terminal->teclear(claveEnLinea);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(_terminal->esperar(i == 0 ? QStringLiteral("Nueva contraseña maestra: ")
                                              : QStringLiteral("Escriba nuevamente la nueva contraseña: ")));
        // The same password is typed at both prompts, so they match and only the strength question
        // remains.
        _terminal->teclear("Tr0ub4dor&3\n");
    }
    ASSERT_TRUE(
        _terminal->esperar(QStringLiteral("Esta contraseña se adivina en horas. ¿Usarla de todos modos? [s/N] ")));
    _terminal->teclear(caso.respuesta);
    const int estado = _terminal->terminar();
    ASSERT_TRUE(WIFEXITED(estado)) << _terminal->pantalla().toStdString();
    if (caso.cambia) {
        EXPECT_EQ(WEXITSTATUS(estado), 0) << _terminal->pantalla().toStdString();
        EXPECT_EQ(ejecutar({QStringLiteral("ls")}, "Tr0ub4dor&3\n").codigo, 0);
    } else {
        EXPECT_EQ(WEXITSTATUS(estado), 1);
        EXPECT_TRUE(_terminal->pantalla().endsWith(QStringLiteral("No se cambió nada.\r\n").toUtf8()))
            << _terminal->pantalla().toStdString();
        EXPECT_EQ(leerArchivo(boveda()), antes);
    }
}

// Only s or S accepts the weak password. n, an empty line or end of input change nothing.
INSTANTIATE_TEST_SUITE_P(Casos, PreguntaPorClaveDebilEnTerminal,
                         ::testing::Values(CasoDeClaveDebilEnTerminal{"s", "s\n", true},
                                           CasoDeClaveDebilEnTerminal{"S", "S\n", true},
                                           CasoDeClaveDebilEnTerminal{"n", "n\n", false},
                                           CasoDeClaveDebilEnTerminal{"Vacia", "\n", false},
                                           CasoDeClaveDebilEnTerminal{"CtrlD", "\x04", false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Control characters in what the vault or an imported file holds: escaped on a terminal, where they
// would act (retitle it, clear it, move over the lines above), and as they are into a pipe.
const Campos conControles = {QStringLiteral("Hostil\x1b]0;otro título\x07"),
                             QStringLiteral("ana\tlópez"),
                             QStringLiteral("C:\\x41\\b\x7f"),
                             {},
                             QStringLiteral("https://a.example/\u009b31m"),
                             QStringLiteral("primera\n\x1b[2Jsegunda\r\ntercera\rcuarta"),
                             {}};

// argumentos is the command line, which is run both into a pipe and on the terminal.
struct CasoDeControles {
    const char* nombre;
    std::vector<const char*> argumentos;
    // The output as the program writes it into a pipe, and on a terminal; "{id}" stands for the
    // entry's identifier.
    QString crudo;
    QString visible;
};

class ControlesEnLaSalida : public EnTerminal, public ::testing::WithParamInterface<CasoDeControles> {
protected:
    // Replaces EnTerminal's SetUp, so the vault holds this one entry instead of tresEntradas.
    // hostil.csv puts cursor-moving sequences into a title for the import dry run.
    void SetUp() override {
        crearBoveda({conControles});
        escribirArchivo(archivo(QStringLiteral("hostil.csv")), cabecera + "\nNueva\x1b[1A\x1b[2K,,,,,,\n");
    }

    QStringList argumentos() const {
        QStringList lista;
        for (const char* a : GetParam().argumentos)
            lista << QString::fromUtf8(a);
        return lista;
    }

    // Loads the vault to put the real identifier where the expected text has the {id} marker.
    QString conIdentificador(QString texto) const {
        return texto.replace(QStringLiteral("{id}"), cargar()->elementos()[0]->entrada->identificador);
    }
};

TEST_P(ControlesEnLaSalida, EnUnTerminalSeEscapan) {
    iniciar(argumentos());
    ASSERT_TRUE(_terminal->esperar(QStringLiteral("Contraseña maestra: ")));
    _terminal->teclear(claveEnLinea);
    const int estado = _terminal->terminar();
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    // The terminal passes each "\n" on as "\r\n"; the typed line break is echoed.
    EXPECT_EQ(QString::fromUtf8(_terminal->pantalla()),
              QStringLiteral("Contraseña maestra: \r\n") +
                  conIdentificador(GetParam().visible).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

TEST_P(ControlesEnLaSalida, EnUnaTuberiaSalenTalCual) {
    const Resultado r = ejecutar(argumentos());
    EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    // In a pipe every character goes out as stored. An empty field prints as its name and a colon,
    // with no trailing space.
    EXPECT_EQ(r.salida, conIdentificador(GetParam().crudo));
}

INSTANTIATE_TEST_SUITE_P(
    Ordenes, ControlesEnLaSalida,
    ::testing::Values(
        CasoDeControles{
            "Ls", {"ls"}, conControles[0] + QLatin1Char('\n'), QStringLiteral("Hostil\\x1b]0;otro título\\x07\n")},
        // A backslash that could be read as the start of an escape is doubled; the note keeps its
        // line breaks, "\r\n" among them, and its further lines are still indented.
        CasoDeControles{"Show",
                        {"show", "--mostrar-clave", "Hostil"},
                        QStringLiteral("identificador: {id}\ngrupo:\ntitulo: ") + conControles[0] +
                            QStringLiteral("\nnombreDeUsuario: ") + conControles[1] + QStringLiteral("\nclave: ") +
                            conControles[2] + QStringLiteral("\ncorreoElectronico:\nurl: ") + conControles[4] +
                            QStringLiteral("\nnotas: primera\n       \x1b[2Jsegunda\r\n       tercera\rcuarta\n"),
                        QStringLiteral("identificador: {id}\ngrupo:\ntitulo: Hostil\\x1b]0;otro título\\x07\n"
                                       "nombreDeUsuario: ana\\x09lópez\nclave: C:\\\\x41\\b\\x7f\n"
                                       "correoElectronico:\nurl: https://a.example/\\u009b31m\n"
                                       "notas: primera\n       \\x1b[2Jsegunda\r\n       tercera\\x0dcuarta\n")},
        CasoDeControles{"ShowUnCampo",
                        {"show", "-a", "notas", "Hostil"},
                        conControles[5] + QLatin1Char('\n'),
                        QStringLiteral("primera\n\\x1b[2Jsegunda\r\ntercera\\x0dcuarta\n")},
        CasoDeControles{"ImportarPrueba",
                        {"import", "--prueba", "hostil.csv"},
                        QStringLiteral("Formato: Norvalia\nNueva\x1b[1A\x1b[2K\nSe importarían: 1. Omitidas por "
                                       "duplicadas: 0. Omitidas por tipo no admitido: 0. No se ha escrito nada.\n"),
                        QStringLiteral("Formato: Norvalia\nNueva\\x1b[1A\\x1b[2K\nSe importarían: 1. Omitidas por "
                                       "duplicadas: 0. Omitidas por tipo no admitido: 0. No se ha escrito nada.\n")}),
    [](const auto& info) { return std::string(info.param.nombre); });
