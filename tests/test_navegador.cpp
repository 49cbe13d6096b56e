// The browser link as the extension meets it: a scripted KeePassXC-Browser client (tests/apoyo_navegador.h)
// over the application's real socket, the vault of a real EstadoGeneral, and the sheets answered with the keys
// a user presses. Entry URLs are loopback addresses only, and no list is shown, so nothing is looked up.
#include "apoyo.h"
#include "apoyo_navegador.h"

#include "entrada.h"
#include "estado.h"
#include "navegador/coincidencia.h"
#include "navegador/compartido/enlace.h"
#include "navegador/compartido/marco.h"
#include "navegador/conectados.h"
#include "navegador/servidor.h"
#include "navegador/sesion.h"
#include "navegador/ventana/enlace_con_el_navegador.h"
#include "navegador/ventana/navegadores_conectados.h"
#include "navegador/ventana/preguntas.h"
#include "servicios/totp.h"
#include "ui/barra_mensajes.h"
#include "ui/campo_texto.h"
#include "ui/tema.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The connected-browsers file stays absent until the first get-databasehash. That request's hash
// is the SHA-256 of the identifier stored in the file, not of anything in the vault. The file is
// private to its owner, and a second session with other keys gets the same hash.
TEST_F(NavegadorPrueba, NadaSeEscribeHastaQueUnNavegadorPregunta_YElHashEsEstableYNoRevelaLaBoveda) {
    // Starting the link and opening the vault have written nothing yet.
    EXPECT_FALSE(QFile::exists(rutaDeConectados()));
    ASSERT_TRUE(_cliente.cambiarClaves());
    const std::optional<QJsonObject> primera = _cliente.pedir(QStringLiteral("get-databasehash"));
    ASSERT_TRUE(primera);
    EXPECT_EQ(primera->value(QStringLiteral("success")).toString(), QStringLiteral("true"));
    const QString hash = primera->value(QStringLiteral("hash")).toString();
    // Sixty-four characters is the hex form of a 32-byte SHA-256 digest.
    EXPECT_EQ(hash.size(), 64);

    const QJsonObject guardado = leerJson(rutaDeConectados());
    const QString identificador = guardado.value(QStringLiteral("identificador")).toString();
    // The hash comes from the stored identifier alone, so it stays the same while the file does
    // and tells nothing about entries or keys.
    EXPECT_EQ(hash, QString::fromLatin1(
                        QCryptographicHash::hash(identificador.toUtf8(), QCryptographicHash::Sha256).toHex()));
    struct stat informacion {};
    ASSERT_EQ(::stat(QFile::encodeName(rutaDeConectados()).constData(), &informacion), 0);
    // Masking with 0777 drops the file-type bits and leaves only the permissions: read and write
    // for the owner, nothing for anyone else.
    EXPECT_EQ(informacion.st_mode & 0777, 0600u);

    // Another connection, with new keys, gets the same hash.
    ClienteDeExtension otro;
    // A second client joins through the same socket path as the fixture's client.
    ASSERT_TRUE(otro.conectar(_enlace->servidor().ruta()));
    ASSERT_TRUE(otro.cambiarClaves());
    const std::optional<QJsonObject> segunda = otro.pedir(QStringLiteral("get-databasehash"));
    ASSERT_TRUE(segunda);
    EXPECT_EQ(segunda->value(QStringLiteral("hash")).toString(), hash);
}

// Associating through the sheet stores the browser under the name shown, with the client's
// identification key. test-associate checks that key in any later session.
TEST_F(NavegadorPrueba, EnterEnLaHojaConecta_YLaClaveDeIdentificacionSeReconoceDespues) {
    ASSERT_TRUE(_cliente.cambiarClaves());
    const std::optional<QJsonObject> respuesta =
        conHoja<ConexionDeNavegador>(_cliente, asociacion(_cliente), [this](ConexionDeNavegador* hoja) {
            auto* nombre = hoja->findChild<CampoDeTexto*>(QStringLiteral("nombre"));
            ASSERT_NE(nombre, nullptr);
            // The name field comes filled with "Navegador", and Enter accepts it unchanged.
            EXPECT_EQ(nombre->texto(), QStringLiteral("Navegador"));
            pulsarEnter();
        });
    ASSERT_TRUE(respuesta);
    EXPECT_EQ(respuesta->value(QStringLiteral("success")).toString(), QStringLiteral("true"));
    EXPECT_EQ(respuesta->value(QStringLiteral("id")).toString(), QStringLiteral("Navegador"));
    const auto navegadores = conectados().navegadores();
    ASSERT_EQ(navegadores.size(), 1u);
    // Exactly one browser is stored, and it holds the identification key sent in the associate
    // request.
    EXPECT_EQ(navegadores[0].clave, _cliente.claveDeIdentificacion());

    // A later session proves itself with the identification key; any other key is refused.
    ClienteDeExtension despues;
    ASSERT_TRUE(despues.conectar(_enlace->servidor().ruta()));
    ASSERT_TRUE(despues.cambiarClaves());
    // probar sends test-associate for the stored name with the given key; the reply's code tells
    // whether the key was accepted.
    const auto probar = [&despues](const QString& clave) {
        return despues.pedir(QStringLiteral("test-associate"),
                             {{QStringLiteral("id"), QStringLiteral("Navegador")}, {QStringLiteral("key"), clave}});
    };
    const std::optional<QJsonObject> aceptada = probar(_cliente.claveDeIdentificacion());
    ASSERT_TRUE(aceptada);
    EXPECT_EQ(aceptada->value(QStringLiteral("id")).toString(), QStringLiteral("Navegador"));
    // The session's public key is valid base64 but is not the stored key, so it is refused with
    // the same code as a key that is not base64 at all.
    EXPECT_EQ(codigo(probar(despues.clavePublica())), QStringLiteral("8"));
    EXPECT_EQ(codigo(probar(QStringLiteral("no es base64 ***"))), QStringLiteral("8"));
}

TEST_F(NavegadorPrueba, CancelarEnLaHojaRechaza_YUnaClaveQueNoEsLaDeLaSesionNiAbreHoja) {
    ASSERT_TRUE(_cliente.cambiarClaves());
    // Cancel ends the associate request with code 6 and stores no browser.
    const std::optional<QJsonObject> cancelada =
        conHoja<ConexionDeNavegador>(_cliente, asociacion(_cliente), [](ConexionDeNavegador* hoja) {
            QTest::mouseClick(hoja->findChild<QPushButton*>(QStringLiteral("cancelar")), Qt::LeftButton);
        });
    EXPECT_EQ(codigo(cancelada), QStringLiteral("6"));
    EXPECT_TRUE(conectados().navegadores().empty());

    // Here "key" carries the identification key and "idKey" the public key, the other way round.
    // Because "key" is not the session's public key, the request is refused with 8 before any
    // sheet opens.
    const std::optional<QJsonObject> ajena =
        _cliente.pedir(QStringLiteral("associate"), {{QStringLiteral("key"), _cliente.claveDeIdentificacion()},
                                                     {QStringLiteral("idKey"), _cliente.clavePublica()}});
    EXPECT_EQ(codigo(ajena), QStringLiteral("8"));
    EXPECT_EQ(_ventana.findChild<ConexionDeNavegador*>(), nullptr);
}

// One URL asked for, and the titles it must be offered among the entries made in the test below.
struct CasoDePagina {
    const char* nombre;
    const char* url;
    std::vector<const char*> ofrecidas; // titles; none: error 15
};

void PrintTo(const CasoDePagina& caso, std::ostream* salida) {
    *salida << caso.url;
}

// Combines the fixture's socket, vault and window with a table parameter.
class PaginasPrueba : public NavegadorPrueba, public ::testing::WithParamInterface<CasoDePagina> {};

// The matching that get-logins applies, with every answer already given, so that only the URLs decide.
TEST_P(PaginasPrueba, OfreceLasEntradasDeEseAnfitrionYPuerto) {
    // Five entries: one with a named port, one https without a port, one http without a port, one
    // on another loopback host, and one with no URL.
    const std::vector<std::pair<QString, QString>> entradas{
        {QStringLiteral("Puerto 9"), QStringLiteral("http://127.0.0.1:9/entrar")},
        {QStringLiteral("Segura"), QStringLiteral("https://127.0.0.1/entrar")},
        {QStringLiteral("Sin puerto"), QStringLiteral("http://127.0.0.1/")},
        {QStringLiteral("Otro anfitrión"), QStringLiteral("http://127.0.0.2:9/")},
        {QStringLiteral("Sin dirección"), QString()},
    };
    // conectar associates the client and returns the keys array later sent with get-logins; its
    // first element's id is the stored browser name.
    const QJsonArray claves = conectar(_cliente);
    const std::optional<coincidencia::Pagina> pagina = coincidencia::paginaDe(QLatin1String(GetParam().url));
    NavegadoresConectados& registro = conectados();
    const QString navegador = claves.at(0).toObject().value(QStringLiteral("id")).toString();
    for (const auto& [titulo, url] : entradas) {
        const auto entrada = agregar(titulo, url);
        // Permission for every entry on the page's site is recorded as granted in advance, so no
        // sheet opens. For a URL that is not a page, paginaDe gives nothing and nothing is
        // recorded.
        if (pagina)
            registro.recordar(navegador, entrada->identificador, coincidencia::sitio(*pagina), true);
    }
    const std::optional<QJsonObject> respuesta =
        _cliente.respuestaA(buscarEntradas(QLatin1String(GetParam().url), claves));
    QStringList esperadas;
    for (const char* titulo : GetParam().ofrecidas)
        esperadas.append(QString::fromUtf8(titulo));
    // Sorted so that the comparison with titulos does not depend on the order written in the
    // table.
    esperadas.sort();
    if (esperadas.isEmpty())
        EXPECT_EQ(codigo(respuesta), pagina ? QStringLiteral("15") : QStringLiteral("14"));
    else
        EXPECT_EQ(titulos(respuesta), esperadas);
    // The recorded permissions mean no PermisoDeNavegador sheet was ever needed.
    EXPECT_EQ(_ventana.findChild<PermisoDeNavegador*>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, PaginasPrueba,
    ::testing::Values(CasoDePagina{"puertoNombrado", "http://127.0.0.1:9/login", {"Puerto 9", "Sin puerto"}},
                      CasoDePagina{
                          "httpsVeTambienLasHttp", "https://127.0.0.1:9/", {"Puerto 9", "Segura", "Sin puerto"}},
                      CasoDePagina{"httpNoVeLasHttps_NiOtroPuerto", "http://127.0.0.1/", {"Sin puerto"}},
                      CasoDePagina{"otroAnfitrion", "http://127.0.0.3:9/", {}},
                      CasoDePagina{"noEsHttp", "ftp://127.0.0.1:9/", {}}),
    [](const auto& info) { return std::string(info.param.nombre); });

struct CasoDePermiso {
    const char* nombre;
    bool enter; // else "Denegar"
};

void PrintTo(const CasoDePermiso& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class PermisoPrueba : public NavegadorPrueba, public ::testing::WithParamInterface<CasoDePermiso> {};

// The first get-logins for the entry opens a sheet naming the entry and host:port; Enter allows
// and "denegar" denies. A second request for another path on the same site gets the same answer
// without a sheet, because the answer is kept for the entry and the site, not the path.
TEST_P(PermisoPrueba, LaPrimeraVezSePregunta_YLaRespuestaSeRecuerdaPorEntradaYSitio) {
    const QJsonArray claves = conectar(_cliente);
    agregar(QStringLiteral("Banco"), QStringLiteral("http://127.0.0.1:9/"));
    const QJsonObject pedido = buscarEntradas(QStringLiteral("http://127.0.0.1:9/entrar"), claves);
    const bool enter = GetParam().enter;
    const std::optional<QJsonObject> primera =
        conHoja<PermisoDeNavegador>(_cliente, pedido, [this, enter](PermisoDeNavegador* hoja) {
            auto* pregunta = hoja->findChild<QLabel*>(QStringLiteral("pregunta"));
            ASSERT_NE(pregunta, nullptr);
            EXPECT_EQ(pregunta->text(), QStringLiteral("¿Permitir que el navegador use «Banco» en 127.0.0.1:9?"));
            if (enter)
                pulsarEnter();
            else
                QTest::mouseClick(hoja->findChild<QPushButton*>(QStringLiteral("denegar")), Qt::LeftButton);
        });
    // If allowed, the reply carries the one entry with its login and password; if denied, it gets
    // 15, as when nothing matches.
    const auto comprobar = [enter](const std::optional<QJsonObject>& respuesta) {
        if (enter) {
            ASSERT_TRUE(respuesta);
            EXPECT_EQ(titulos(respuesta), QStringList{QStringLiteral("Banco")});
            const QJsonObject entrada = respuesta->value(QStringLiteral("entries")).toArray().at(0).toObject();
            EXPECT_EQ(entrada.value(QStringLiteral("login")).toString(), QStringLiteral("usuario de Banco"));
            EXPECT_EQ(entrada.value(QStringLiteral("password")).toString(), QStringLiteral("secreto de Banco"));
        } else {
            EXPECT_EQ(codigo(respuesta), QStringLiteral("15"));
        }
    };
    comprobar(primera);
    // Waiting for the sheet to close keeps the check after the second request from finding this
    // one.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !_ventana.findChild<PermisoDeNavegador*>(); }));

    // Asked again, the answer given stands and no sheet opens.
    comprobar(_cliente.respuestaA(buscarEntradas(QStringLiteral("http://127.0.0.1:9/otra"), claves)));
    EXPECT_EQ(_ventana.findChild<PermisoDeNavegador*>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Respuestas, PermisoPrueba,
                         ::testing::Values(CasoDePermiso{"enterPermite", true}, CasoDePermiso{"denegar", false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// With the vault locked, only key exchange is answered. Every other action, an unknown one
// included, gets 1 even with triggerUnlock, and both locking and unlocking are announced unasked.
TEST_F(NavegadorPrueba, ConLaBovedaBloqueadaSoloSeCambianClaves_NadaSeEnvia_YSeAvisaDelBloqueo) {
    const QJsonArray claves = conectar(_cliente);
    agregar(QStringLiteral("Banco"), QStringLiteral("http://127.0.0.1:9/"));
    // A question left open when the vault locks gets error 1, not the entry.
    _cliente.enviar(buscarEntradas(QStringLiteral("http://127.0.0.1:9/"), claves));
    // The permission sheet is open, so the request is still waiting for its answer when the vault
    // locks.
    ASSERT_NE(hoja<PermisoDeNavegador>(), nullptr);
    _estado->bloquear();
    const std::optional<QJsonObject> aviso = _cliente.recibir();
    // The lock notice arrives unasked, before the pending request's reply.
    EXPECT_EQ(aviso, (QJsonObject{{QStringLiteral("action"), QStringLiteral("database-locked")}}));
    // Pressing Enter on the sheet that is still open now answers with error 1 and no entry.
    pulsarEnter();
    const std::optional<QJsonObject> pendiente = _cliente.recibir();
    EXPECT_EQ(codigo(pendiente), QStringLiteral("1"));

    for (const QString& accion : {QStringLiteral("get-databasehash"), QStringLiteral("get-logins"),
                                  QStringLiteral("generate-password"), QStringLiteral("no-existe")}) {
        QJsonObject pedido = _cliente.pedido(accion, {{QStringLiteral("action"), accion}});
        pedido.insert(QStringLiteral("triggerUnlock"), QStringLiteral("true"));
        EXPECT_EQ(codigo(_cliente.respuestaA(pedido)), QStringLiteral("1")) << accion.toStdString();
    }
    // Exchanging keys still works while the vault is locked.
    EXPECT_TRUE(_cliente.cambiarClaves());

    // abrirBaseDeDatos gives no error on success, and the unlock notice follows notificar.
    ASSERT_EQ(_estado->abrirBaseDeDatos(claveMaestra), std::nullopt);
    _estado->notificar();
    EXPECT_EQ(_cliente.recibir(), (QJsonObject{{QStringLiteral("action"), QStringLiteral("database-unlocked")}}));
}

// Each malformed request gets its own error code and the session survives them, but an announced
// length over tamanoMaximo closes the connection.
TEST_F(NavegadorPrueba, AccionDesconocidaMalFormadaORepetidaSeRechaza_YDemasiadoLargaCierra) {
    ASSERT_TRUE(_cliente.cambiarClaves());
    // set-login is not served, so it gets 12.
    EXPECT_EQ(codigo(_cliente.pedir(QStringLiteral("set-login"))), QStringLiteral("12"));

    // A frame whose body is not JSON gets 13.
    _cliente.enviarBytes(marco::enmarcar("{no es JSON"));
    EXPECT_EQ(codigo(_cliente.recibir()), QStringLiteral("13"));
    QJsonObject ilegible = _cliente.pedido(QStringLiteral("get-databasehash"), {});
    // A message that is base64 but was not sealed with the session's keys cannot be opened, so it
    // gets 4.
    ilegible.insert(QStringLiteral("message"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
    EXPECT_EQ(codigo(_cliente.respuestaA(ilegible)), QStringLiteral("4"));

    const QJsonObject pedido = _cliente.pedido(QStringLiteral("get-databasehash"),
                                               {{QStringLiteral("action"), QStringLiteral("get-databasehash")}});
    EXPECT_EQ(_cliente.respuestaA(pedido)->value(QStringLiteral("success")).toString(), QStringLiteral("true"));
    // Sending the identical request again reuses its nonce, so the second copy gets 4 while the
    // first succeeded.
    EXPECT_EQ(codigo(_cliente.respuestaA(pedido)), QStringLiteral("4"));

    // Still served after all that; a length over 1 MiB ends the connection.
    EXPECT_TRUE(_cliente.pedir(QStringLiteral("get-databasehash"))->contains(QStringLiteral("hash")));
    const quint32 longitud = quint32(marco::tamanoMaximo) + 1;
    // Only the four-byte length is sent, in the machine's byte order as native-messaging prefixes
    // are. The announced length alone ends the connection, without waiting for a body.
    _cliente.enviarBytes(QByteArray(reinterpret_cast<const char*>(&longitud), sizeof longitud));
    EXPECT_TRUE(QTest::qWaitFor([this] { return _cliente.socket().state() == QLocalSocket::UnconnectedState; }));
}

// generate-password returns a password of at least 12 characters and echoes requestID.
// lock-database warns every connection first, answers success after, and leaves the vault
// unloaded.
TEST_F(NavegadorPrueba, DaContrasenasNuevas_YBloqueaLaBoveda) {
    conectar(_cliente);
    const std::optional<QJsonObject> generada = _cliente.pedir(QStringLiteral("generate-password"));
    ASSERT_TRUE(generada);
    EXPECT_GE(generada->value(QStringLiteral("password")).toString().size(), 12);
    QJsonObject conIdentificador = _cliente.pedido(QStringLiteral("generate-password"),
                                                   {{QStringLiteral("action"), QStringLiteral("generate-password")}});
    conIdentificador.insert(QStringLiteral("requestID"), QStringLiteral("a1b2"));
    _cliente.enviar(conIdentificador);
    // The requestID sent comes back unchanged.
    EXPECT_EQ(_cliente.recibir()->value(QStringLiteral("requestID")).toString(), QStringLiteral("a1b2"));

    // The lock is told to every connection, this one too, before the reply.
    const QJsonObject bloqueo =
        _cliente.pedido(QStringLiteral("lock-database"), {{QStringLiteral("action"), QStringLiteral("lock-database")}});
    _cliente.enviar(bloqueo);
    EXPECT_EQ(_cliente.recibir(), (QJsonObject{{QStringLiteral("action"), QStringLiteral("database-locked")}}));
    // The reply to lock-database comes only after the lock notice has been read.
    const std::optional<QJsonObject> bloqueada = _cliente.leerRespuesta(bloqueo);
    ASSERT_TRUE(bloqueada);
    EXPECT_EQ(bloqueada->value(QStringLiteral("success")).toString(), QStringLiteral("true"));
    EXPECT_FALSE(_estado->baseDeDatosActual().cargada());
}

// An entry whose password and two-factor code are canaries, and the codes its notes give today and tomorrow
// (its period is a day, so a run that passes midnight is watched too).
struct EntradaCanario {
    // The password that the watch looks for in freed memory.
    static inline const QString clave = QStringLiteral("clave-canario-5e0d");
    // A TOTP with 8 digits and a period of 86400 seconds, so one code lasts a day.
    static inline const QString notas =
        QStringLiteral("TOTP:otpauth://totp/Banco?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&digits=8&period=86400");

    // The byte strings the watch looks for: the password in UTF-8 and the codes of the period
    // holding now and of the next. Now plus 86400 always falls in the next period.
    static QList<QByteArray> canarios() {
        QList<QByteArray> lista{clave.toUtf8()};
        const qint64 ahora = QDateTime::currentSecsSinceEpoch();
        for (const qint64 momento : {ahora, ahora + 86400})
            lista.append(totp::codigoDeNotas(notas, momento)->texto.toUtf8());
        return lista;
    }
};

// What the link decrypts and what it seals for the browser goes wiped: many get-logins that carry the password
// and the code, a new password and the lock leave neither in freed memory. The client reads the replies sealed,
// so that only the application's memory is watched.
TEST_F(NavegadorPrueba, LoQueSeDescifraYSeSellaSeBorraAntesDeLiberarse) {
    // The watch relies on AddressSanitizer's free hook; without it the test is skipped, not
    // failed.
    if (!VigilanciaDeLiberaciones::disponible())
        GTEST_SKIP() << "needs AddressSanitizer's free hook";
    const QJsonArray claves = conectar(_cliente);
    auto entrada = std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos());
    entrada->titulo = QStringLiteral("Banco");
    entrada->nombreDeUsuario = QStringLiteral("ana");
    entrada->clave = EntradaCanario::clave;
    entrada->notas = EntradaCanario::notas;
    entrada->url = QStringLiteral("http://127.0.0.1:9/");
    ASSERT_EQ(_estado->guardarEntrada(entrada), std::nullopt);
    entrada.reset();
    const QJsonObject pedido = buscarEntradas(QStringLiteral("http://127.0.0.1:9/"), claves);
    // The first get-logins opens the permission sheet and Enter allows it, so the later requests
    // are answered without one.
    const std::optional<QJsonObject> primera =
        conHoja<PermisoDeNavegador>(_cliente, pedido, [this](PermisoDeNavegador*) { pulsarEnter(); });
    ASSERT_TRUE(primera);
    const QJsonObject ofrecida = primera->value(QStringLiteral("entries")).toArray().at(0).toObject();
    EXPECT_EQ(ofrecida.value(QStringLiteral("password")).toString(), EntradaCanario::clave);
    // Eight characters, as digits=8 in the notes asks.
    EXPECT_EQ(ofrecida.value(QStringLiteral("totp")).toString().size(), 8);
    // The canaries are built before watching starts, so the test's own temporary copies of them
    // are freed unwatched.
    const QList<QByteArray> canarios = EntradaCanario::canarios();

    // From here every freed block is searched for the canaries, and the test expects terminar to
    // report none.
    VigilanciaDeLiberaciones vigilancia(canarios);
    // sellada sends one request and succeeds if the reply came back with a "message".
    const auto sellada = [this](const QString& accion, const QJsonObject& contenido) {
        _cliente.enviar(_cliente.pedido(accion, contenido));
        const std::optional<QJsonObject> respuesta = _cliente.recibir();
        return respuesta && respuesta->contains(QStringLiteral("message"));
    };
    // Three hundred rounds repeat the decryption of the entry and the sealing of its password and
    // code many times over.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(
            sellada(QStringLiteral("get-logins"), {{QStringLiteral("action"), QStringLiteral("get-logins")},
                                                   {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/")},
                                                   {QStringLiteral("keys"), claves}}))
            << i;
    EXPECT_TRUE(sellada(QStringLiteral("generate-password"),
                        {{QStringLiteral("action"), QStringLiteral("generate-password")}}));
    _cliente.enviar(_cliente.pedido(QStringLiteral("lock-database"),
                                    {{QStringLiteral("action"), QStringLiteral("lock-database")}}));
    EXPECT_EQ(_cliente.recibir(), (QJsonObject{{QStringLiteral("action"), QStringLiteral("database-locked")}}));
    // The lock's own reply comes after the notice and is sealed as well.
    EXPECT_TRUE(_cliente.recibir()->contains(QStringLiteral("message")));
    ASSERT_FALSE(_estado->baseDeDatosActual().cargada());
    // Objects scheduled with deleteLater during the lock are destroyed now, so their frees are
    // watched before terminar.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(vigilancia.terminar(), 0);
}

struct CasoSinAsociar {
    const char* nombre;
    const char* accion;
    bool conMensaje; // the older extension asks for a password without one
};

void PrintTo(const CasoSinAsociar& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class SinAsociarPrueba : public NavegadorPrueba, public ::testing::WithParamInterface<CasoSinAsociar> {};

// A client that only exchanged keys is any process of the user: it gets none of the actions that act or give
// secrets, and the vault stays open.
TEST_P(SinAsociarPrueba, UnClienteQueSoloCambioClavesNoEsAtendido) {
    // Each action gets 8 when the client has only exchanged keys. The vault stays loaded, so
    // lock-database was not carried out, and no permission sheet opens. The uuid and url are
    // present so the refusal is not for lack of them.
    const QString uuid = agregar(QStringLiteral("Banco"), QStringLiteral("http://127.0.0.1:9/"))->identificador;
    ASSERT_TRUE(_cliente.cambiarClaves());
    const QString accion = QLatin1String(GetParam().accion);
    QJsonObject pedido = _cliente.pedido(accion, {{QStringLiteral("action"), accion},
                                                  {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/")},
                                                  {QStringLiteral("uuid"), uuid}});
    // Dropping "message" makes the request unsealed, and it is refused just the same.
    if (!GetParam().conMensaje)
        pedido.remove(QStringLiteral("message"));
    EXPECT_EQ(codigo(_cliente.respuestaA(pedido)), QStringLiteral("8"));
    EXPECT_TRUE(_estado->baseDeDatosActual().cargada());
    EXPECT_EQ(_ventana.findChild<PermisoDeNavegador*>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Acciones, SinAsociarPrueba,
                         ::testing::Values(CasoSinAsociar{"bloquear", "lock-database", true},
                                           CasoSinAsociar{"generar", "generate-password", true},
                                           CasoSinAsociar{"generarSinMensaje", "generate-password", false},
                                           CasoSinAsociar{"codigo", "get-totp", true},
                                           CasoSinAsociar{"entradasSinClaves", "get-logins", true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// While locked, "triggerUnlock" brings the window up for a browser that proved itself in its session only.
TEST_F(NavegadorPrueba, SoloUnNavegadorConectadoTraeLaVentanaParaDesbloquear) {
    // Both clients get the lock notice, including the one that only exchanged keys, and both get
    // 1. Only the associated client's triggerUnlock restores the minimized window.
    conectar(_cliente);
    ClienteDeExtension ajeno;
    ASSERT_TRUE(ajeno.conectar(_enlace->servidor().ruta()));
    ASSERT_TRUE(ajeno.cambiarClaves());
    _estado->bloquear();
    for (ClienteDeExtension* cliente : {&_cliente, &ajeno})
        EXPECT_EQ(cliente->recibir(), (QJsonObject{{QStringLiteral("action"), QStringLiteral("database-locked")}}));
    // Minimizing first lets the window's return show as isMinimized turning false.
    _ventana.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(_ventana.isMinimized());
    const auto pedirDesbloqueo = [](ClienteDeExtension& cliente) {
        QJsonObject pedido = cliente.pedido(QStringLiteral("get-databasehash"),
                                            {{QStringLiteral("action"), QStringLiteral("get-databasehash")}});
        pedido.insert(QStringLiteral("triggerUnlock"), QStringLiteral("true"));
        return codigo(cliente.respuestaA(pedido));
    };
    EXPECT_EQ(pedirDesbloqueo(ajeno), QStringLiteral("1"));
    EXPECT_TRUE(_ventana.isMinimized());
    EXPECT_EQ(pedirDesbloqueo(_cliente), QStringLiteral("1"));
    EXPECT_FALSE(_ventana.isMinimized());
}

// "nonce" minus one, as a little-endian number: the nonce of the request whose reply would carry "nonce".
QString anterior(const QString& nonce) {
    // Working from byte 0, each byte is decremented. A byte that was nonzero takes the borrow and
    // ends the loop, while a zero wraps to 0xFF and passes the borrow to the next byte. For
    // example, bytes 00 05 become FF 04.
    QByteArray crudo = QByteArray::fromBase64(nonce.toLatin1());
    for (char& byte : crudo)
        if (byte-- != 0)
            break;
    return QString::fromLatin1(crudo.toBase64());
}

// respuestaDevuelta sends the server's reply back as a request, and nonceDeUnaRespuesta uses the
// nonce of the reply to the first request. suRespuestaUsariaUnPedido uses the nonce whose
// successor is the first request's own, and respuestaDelCambio uses the nonce of the key
// exchange's reply.
enum class Reuso { respuestaDevuelta, nonceDeUnaRespuesta, suRespuestaUsariaUnPedido, respuestaDelCambio };

struct CasoDeNonce {
    const char* nombre;
    Reuso reuso;
};

void PrintTo(const CasoDeNonce& caso, std::ostream* salida) {
    *salida << caso.nombre;
}

class NoncePrueba : public NavegadorPrueba, public ::testing::WithParamInterface<CasoDeNonce> {};

// Both directions share one key, so no nonce seals two messages: a request whose nonce, or its reply's, was
// already used either way is refused unread.
TEST_P(NoncePrueba, UnNonceYaUsadoEnCualquierSentidoSeRechaza) {
    const QString nonceDelCambio = ClienteDeExtension::nonceNuevo();
    // The key exchange's nonce is chosen here so that its reply's nonce can be derived below.
    ASSERT_TRUE(_cliente.cambiarClaves(nonceDelCambio));
    const QJsonObject contenido{{QStringLiteral("action"), QStringLiteral("get-databasehash")}};
    const QJsonObject primero = _cliente.pedido(QStringLiteral("get-databasehash"), contenido);
    _cliente.enviar(primero);
    const std::optional<QJsonObject> respuesta = _cliente.recibir();
    // The first request is served, so its nonce and its reply's nonce are both used now.
    ASSERT_TRUE(respuesta && respuesta->contains(QStringLiteral("message")));
    const QString nonce = primero.value(QStringLiteral("nonce")).toString();

    QJsonObject otro;
    switch (GetParam().reuso) {
    case Reuso::respuestaDevuelta:
        otro = *respuesta;
        break;
    case Reuso::nonceDeUnaRespuesta:
        otro = _cliente.pedido(QStringLiteral("get-databasehash"), contenido, SesionDelNavegador::incrementar(nonce));
        break;
    case Reuso::suRespuestaUsariaUnPedido:
        otro = _cliente.pedido(QStringLiteral("get-databasehash"), contenido, anterior(nonce));
        break;
    case Reuso::respuestaDelCambio:
        otro = _cliente.pedido(QStringLiteral("get-databasehash"), contenido,
                               SesionDelNavegador::incrementar(nonceDelCambio));
        break;
    }
    // Capturing starts after the setup so that only the refusal is looked for.
    CapturaDeRegistro registro;
    EXPECT_EQ(codigo(_cliente.respuestaA(otro)), QStringLiteral("4"));
    EXPECT_TRUE(registro.contiene(QStringLiteral("[4471920385]")));
    // A refused reuse does not end the session.
    EXPECT_TRUE(_cliente.pedir(QStringLiteral("get-databasehash"))->contains(QStringLiteral("hash")));
}

INSTANTIATE_TEST_SUITE_P(Reusos, NoncePrueba,
                         ::testing::Values(CasoDeNonce{"respuestaDevuelta", Reuso::respuestaDevuelta},
                                           CasoDeNonce{"nonceDeUnaRespuesta", Reuso::nonceDeUnaRespuesta},
                                           CasoDeNonce{"suRespuestaUsariaUnPedido", Reuso::suRespuestaUsariaUnPedido},
                                           CasoDeNonce{"respuestaDelCambioDeClaves", Reuso::respuestaDelCambio}),
                         [](const auto& info) { return std::string(info.param.nombre); });

struct CasoDeClaves {
    const char* nombre;
    int cuantas; // the connected browser's last
    const char* codigo;
};

void PrintTo(const CasoDeClaves& caso, std::ostream* salida) {
    *salida << caso.cuantas;
}

class ClavesPrueba : public NavegadorPrueba, public ::testing::WithParamInterface<CasoDeClaves> {};

// Each key of get-logins may be looked up: past the cap none is, the connected browser's own included.
TEST_P(ClavesPrueba, UnGetLoginsConDemasiadasClavesSeRechazaSinBuscarNinguna) {
    // cuantas minus one made-up keys come first and the connected browser's key comes last. With
    // 64 keys it is found and, with no entry, gets 15; with 65 the request gets 8 even though that
    // key is among them.
    const QJsonArray conectada = conectar(_cliente);
    // A second client sends the request, and having the connected browser's id and key in the list
    // is what gets it served.
    ClienteDeExtension nuevo;
    ASSERT_TRUE(nuevo.conectar(_enlace->servidor().ruta()));
    ASSERT_TRUE(nuevo.cambiarClaves());
    QJsonArray claves;
    // For 65, the loop makes 64 made-up keys and the append adds the 65th.
    for (int i = 1; i < GetParam().cuantas; ++i)
        claves.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("Otro %1").arg(i)},
                                  {QStringLiteral("key"), ClienteDeExtension::nonceNuevo()}});
    claves.append(conectada.at(0));
    // No entry: a served request gets error 15.
    EXPECT_EQ(codigo(nuevo.pedir(
                  QStringLiteral("get-logins"),
                  {{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/")}, {QStringLiteral("keys"), claves}})),
              QLatin1String(GetParam().codigo));
}

INSTANTIATE_TEST_SUITE_P(Limite, ClavesPrueba,
                         ::testing::Values(CasoDeClaves{"hasta64", 64, "15"}, CasoDeClaves{"mas", 65, "8"}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// No reply is over 1 MiB, which the browser would not take: error 7 goes instead, with the request's action
// and requestID while they fit, and the session goes on.
TEST_F(NavegadorPrueba, UnaRespuestaDeMasDeUnMiBSeCambiaPorElError7_YLaSesionSigue) {
    // A password too large to send makes the reply exceed the limit; the cases below then push
    // requests themselves to exactly 1 MiB.
    const QJsonArray claves = conectar(_cliente);
    auto entrada = agregar(QStringLiteral("Grande"), QStringLiteral("http://127.0.0.1:9/"));
    // 800 KiB of password in plain text grows by about a third once sealed and put in base64, to
    // some 1067 KiB, past the 1 MiB limit.
    entrada->clave = QString(800 * 1024, QLatin1Char('x'));
    ASSERT_EQ(_estado->guardarEntrada(entrada), std::nullopt);
    CapturaDeRegistro registro;
    QJsonObject pedido = buscarEntradas(QStringLiteral("http://127.0.0.1:9/"), claves);
    pedido.insert(QStringLiteral("requestID"), QStringLiteral("r1"));
    const std::optional<QJsonObject> respuesta =
        conHoja<PermisoDeNavegador>(_cliente, pedido, [this](PermisoDeNavegador*) { pulsarEnter(); });
    ASSERT_TRUE(respuesta);
    EXPECT_EQ(codigo(respuesta), QStringLiteral("7"));
    EXPECT_EQ(respuesta->value(QStringLiteral("action")).toString(), QStringLiteral("get-logins"));
    EXPECT_EQ(respuesta->value(QStringLiteral("requestID")).toString(), QStringLiteral("r1"));
    EXPECT_TRUE(registro.contiene(QStringLiteral("[6617042958]")));
    EXPECT_TRUE(_cliente.pedir(QStringLiteral("get-databasehash"))->contains(QStringLiteral("hash")));

    // Requests of exactly 1 MiB, nearly all requestID: a sealed reply would be longer, and so would the error
    // to one that carries nothing else, which goes without it then.
    const auto deUnMiB = [](QJsonObject pedido) {
        // deUnMiB measures the compact JSON with requestID empty, then fills requestID with
        // tamanoMaximo minus that many 'r's. The quotes are already counted and each 'r' is one
        // byte, so the total is exactly tamanoMaximo.
        pedido.insert(QStringLiteral("requestID"), QString());
        const qsizetype resto = QJsonDocument(pedido).toJson(QJsonDocument::Compact).size();
        pedido.insert(QStringLiteral("requestID"), QString(marco::tamanoMaximo - resto, QLatin1Char('r')));
        EXPECT_EQ(QJsonDocument(pedido).toJson(QJsonDocument::Compact).size(), marco::tamanoMaximo);
        return pedido;
    };
    const QJsonObject sellado = deUnMiB(_cliente.pedido(
        QStringLiteral("get-databasehash"), {{QStringLiteral("action"), QStringLiteral("get-databasehash")}}));
    // This request carries the sealed fields besides requestID, so its requestID is shorter and an
    // error echoing it still fits.
    const std::optional<QJsonObject> conIdentificador = _cliente.respuestaA(sellado);
    ASSERT_TRUE(conIdentificador);
    EXPECT_EQ(codigo(conIdentificador), QStringLiteral("7"));
    EXPECT_EQ(conIdentificador->value(QStringLiteral("requestID")), sellado.value(QStringLiteral("requestID")));
    _cliente.enviar(deUnMiB({{QStringLiteral("action"), QStringLiteral("get-databasehash")}}));
    const std::optional<QJsonObject> sinIdentificador = _cliente.recibir();
    ASSERT_TRUE(sinIdentificador);
    EXPECT_EQ(codigo(sinIdentificador), QStringLiteral("7"));
    EXPECT_EQ(sinIdentificador->value(QStringLiteral("action")).toString(), QStringLiteral("get-databasehash"));
    EXPECT_FALSE(sinIdentificador->contains(QStringLiteral("requestID")));
}

// A client that never reads its replies cannot make the application hold them without end.
TEST_F(NavegadorPrueba, UnClienteQueNoLeeSeCierraAlPasarDe4MiBPendientes) {
    // A raw non-blocking socket keeps sending without ever reading until the application logs that
    // it drops the client. The hangup then shows on the socket, and other clients are still
    // served.
    CapturaDeRegistro registro;
    const QByteArray ruta = QFile::encodeName(_enlace->servidor().ruta());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    // sun_path must hold the path and a terminating zero, which the zero-initialized address
    // supplies.
    ASSERT_LT(std::size_t(ruta.size()), sizeof direccion.sun_path);
    std::copy(ruta.begin(), ruta.end(), direccion.sun_path);
    ASSERT_EQ(::connect(descriptor, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion), 0);
    // Empty messages, each answered with error 13, some 60 bytes.
    const QByteArray rafaga = marco::enmarcar(QByteArray()).repeated(16 * 1024);
    qsizetype enviado = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const ssize_t n =
                ::send(descriptor, rafaga.constData() + enviado, std::size_t(rafaga.size() - enviado), MSG_NOSIGNAL);
            // A partial send resumes where it stopped, and the modulo starts the burst again once
            // all of it is sent. A failed send, such as one on a full buffer, just tries again at
            // the next poll.
            if (n > 0)
                enviado = (enviado + n) % rafaga.size();
            // The wait ends once the application logs the line with this tag, within 60 seconds.
            return registro.contiene(QStringLiteral("[2718093650]"));
        },
        60000));
    EXPECT_TRUE(QTest::qWaitFor([descriptor] {
        pollfd vigilado{descriptor, POLLIN, 0};
        // POLLHUP shows that the application has closed its end.
        return ::poll(&vigilado, 1, 0) == 1 && (vigilado.revents & POLLHUP);
    }));
    ::close(descriptor);
    // The fixture's client is still served.
    EXPECT_TRUE(_cliente.cambiarClaves());
}

// The sheet lists both stored browsers and removes one through its button, after which that
// browser's key is refused. It also writes Firefox's host manifest under HOME, pointing at the
// host program.
TEST_F(NavegadorPrueba, LaHojaDeNavegadoresConectadosLosListaDesconectaEInstalaFirefox) {
    conectar(_cliente);
    NavegadoresConectados& registro = conectados();
    // A second browser asking for the name "Navegador", which is already taken, is stored as
    // "Navegador 2".
    ASSERT_EQ(registro.conectar(QStringLiteral("Navegador"), QStringLiteral("AQID")), QStringLiteral("Navegador 2"));
    QTemporaryDir inicio;
    // HOME points at a temporary folder while casa lives, so the install writes only there.
    const VariableDeEntorno casa("HOME", inicio.path().toLocal8Bit());

    VistaNavegadoresConectados::abrir(*_estado, &_ventana, _enlace->registro());
    auto* vista = hoja<VistaNavegadoresConectados>();
    ASSERT_NE(vista, nullptr);
    const auto nombres = [vista] {
        QStringList lista;
        for (const QWidget* fila : vista->findChildren<QWidget*>(QStringLiteral("navegador")))
            lista.append(fila->findChild<QLabel*>(QStringLiteral("nombre"))->text());
        return lista;
    };
    EXPECT_EQ(nombres(), (QStringList{QStringLiteral("Navegador"), QStringLiteral("Navegador 2")}));

    QTest::mouseClick(vista->findChildren<QWidget*>(QStringLiteral("navegador"))
                          .at(0)
                          ->findChild<QPushButton*>(QStringLiteral("desconectar")),
                      Qt::LeftButton);
    // This is waited for, since the list may be rebuilt after the click rather than during it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return nombres() == QStringList{QStringLiteral("Navegador 2")}; }));
    ASSERT_EQ(conectados().navegadores().size(), 1u);
    EXPECT_EQ(conectados().navegadores()[0].nombre, QStringLiteral("Navegador 2"));
    // The browser that was disconnected is not known any more.
    ClienteDeExtension despues;
    ASSERT_TRUE(despues.conectar(_enlace->servidor().ruta()));
    ASSERT_TRUE(despues.cambiarClaves());
    EXPECT_EQ(codigo(despues.pedir(QStringLiteral("test-associate"),
                                   {{QStringLiteral("id"), QStringLiteral("Navegador")},
                                    {QStringLiteral("key"), _cliente.claveDeIdentificacion()}})),
              QStringLiteral("8"));

    // The host program is built beside the tests.
    QTest::mouseClick(vista->findChild<QPushButton*>(QStringLiteral("instalarEnFirefox")), Qt::LeftButton);
    const QString manifiesto =
        inicio.path() + QStringLiteral("/.mozilla/native-messaging-hosts/org.keepassxc.keepassxc_browser.json");
    EXPECT_EQ(leerJson(manifiesto).value(QStringLiteral("path")).toString(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/norvalia-navegador"));
    // Installing shows a message bar.
    EXPECT_NE(vista->findChild<BarraDeMensajes*>(), nullptr);
}

// enlace::carpeta creates the runtime folder with mode 0700 and accepts it. An existing folder
// with wider permissions, or a symbolic link in its place, is refused.
TEST(CarpetaDelEnlace, SoloUnaCarpetaPropiaDeModo0700) {
    QTemporaryDir tiempo;
    const VariableDeEntorno xdg("XDG_RUNTIME_DIR", tiempo.path().toLocal8Bit());
    const QString carpeta = tiempo.path() + QStringLiteral("/norvalia");
    CapturaDeRegistro registro;

    EXPECT_EQ(enlace::carpeta(*SistemaDeArchivos::real()), carpeta);
    struct stat informacion {};
    ASSERT_EQ(::stat(QFile::encodeName(carpeta).constData(), &informacion), 0);
    // Masking with 07777 keeps the setuid, setgid and sticky bits, so those must be clear too.
    EXPECT_EQ(informacion.st_mode & 07777, 0700u);

    ASSERT_EQ(::chmod(QFile::encodeName(carpeta).constData(), 0755), 0);
    // The same folder, now readable by others, is refused even though it is the user's own.
    EXPECT_EQ(enlace::carpeta(*SistemaDeArchivos::real()), std::nullopt);
    ASSERT_EQ(::rmdir(QFile::encodeName(carpeta).constData()), 0);

    QTemporaryDir ajena;
    // A symbolic link to another of the user's folders, put in its place, is refused, and the log
    // names it.
    ASSERT_TRUE(QFile::link(ajena.path(), carpeta));
    EXPECT_EQ(enlace::carpeta(*SistemaDeArchivos::real()), std::nullopt);
    EXPECT_TRUE(registro.contiene(QStringLiteral("enlace simbólico")));
}

struct CasoDeCoincidencia {
    const char* nombre;
    const char* entrada;
    const char* pagina;
    bool ofrecida;
};

void PrintTo(const CasoDeCoincidencia& caso, std::ostream* salida) {
    *salida << caso.entrada << " en " << caso.pagina;
}

class CoincidenciaPrueba : public ::testing::TestWithParam<CasoDeCoincidencia> {};

// Host names appear here as text only: no entry is made, nothing is looked up.
TEST_P(CoincidenciaPrueba, Ofrecer) {
    // entrada is an entry's URL and pagina the page's, and ofrecer says whether the entry is
    // offered there. Per the table, hosts must match exactly, compared without case and across IDN
    // forms. A named port must match, while an entry without one matches any port. https entries
    // never show on http pages, http ones show on https, and a URL with no scheme counts as https.
    const std::optional<coincidencia::Pagina> pagina = coincidencia::paginaDe(QString::fromUtf8(GetParam().pagina));
    ASSERT_TRUE(pagina);
    EXPECT_EQ(coincidencia::ofrecer(QString::fromUtf8(GetParam().entrada), *pagina), GetParam().ofrecida);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, CoincidenciaPrueba,
    ::testing::Values(
        CasoDeCoincidencia{"mayusculasEnLaEntrada", "HTTPS://Banco.Prueba.INVALID/entrar",
                           "https://banco.prueba.invalid/", true},
        CasoDeCoincidencia{"mayusculasEnLaPagina", "https://banco.prueba.invalid", "https://BANCO.prueba.invalid/x",
                           true},
        CasoDeCoincidencia{"subdominioNo", "https://prueba.invalid/", "https://banco.prueba.invalid/", false},
        CasoDeCoincidencia{"dominioPadreNo", "https://banco.prueba.invalid/", "https://prueba.invalid/", false},
        CasoDeCoincidencia{"sufijoNo", "https://prueba.invalid/", "https://malaprueba.invalid/", false},
        CasoDeCoincidencia{"idnUnicodeYAscii", "https://bücher.invalid/", "https://xn--bcher-kva.invalid/", true},
        CasoDeCoincidencia{"idnAsciiYUnicode", "https://XN--BCHER-KVA.invalid/", "https://Bücher.invalid/", true},
        CasoDeCoincidencia{"puertoIgual", "http://127.0.0.1:8080/", "http://127.0.0.1:8080/a", true},
        CasoDeCoincidencia{"puertoDistinto", "http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
        CasoDeCoincidencia{"puertoPorDefectoNombrado", "https://127.0.0.1:443/", "https://127.0.0.1/", true},
        CasoDeCoincidencia{"sinPuertoCualquiera", "http://127.0.0.1/", "http://127.0.0.1:9/", true},
        CasoDeCoincidencia{"httpsNuncaEnHttp", "https://127.0.0.1/", "http://127.0.0.1/", false},
        CasoDeCoincidencia{"httpEnHttps", "http://127.0.0.1/", "https://127.0.0.1/", true},
        CasoDeCoincidencia{"sinEsquemaEsHttps", "127.0.0.1/entrar", "http://127.0.0.1/", false},
        CasoDeCoincidencia{"otroEsquemaNo", "ftp://127.0.0.1/", "https://127.0.0.1/", false},
        CasoDeCoincidencia{"vaciaNo", "", "https://127.0.0.1/", false}),
    [](const auto& info) { return std::string(info.param.nombre); });

} // namespace
