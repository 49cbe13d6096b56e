/*
 * Plays the browser extension's side of the link for the tests. Each client makes a session key
 * pair and an identification key pair at construction. cambiarClaves must succeed first, since it
 * stores the application's public key that pedido seals every later request with; without it
 * requests go out empty. Replies come in through recibir, which feeds the socket's bytes to the
 * frame reader kept between calls. The fixture opens a vault, builds the link over a shown, active
 * window and connects its own client, in that order.
 */
#include "apoyo_navegador.h"

#include "entrada.h"
#include "estado.h"
#include "navegador/servidor.h"
#include "navegador/ventana/enlace_con_el_navegador.h"
#include "navegador/ventana/preguntas.h"
#include "ui/tema.h"

#include <QJsonDocument>
#include <QTest>

#include <sodium.h>

namespace {

QString base64(const unsigned char* datos, int longitud) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(datos), longitud).toBase64());
}

} // namespace

// sodium_init must succeed before any key or random bytes are made, so a failure aborts instead of
// going on. Only the public half of the identification pair is kept: its secret is not used by
// this code and is wiped at once.
ClienteDeExtension::ClienteDeExtension() {
    if (sodium_init() < 0)
        std::abort();
    crypto_box_keypair(_publica, _secreta);
    unsigned char secretaDeIdentificacion[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(_publicaDeIdentificacion, secretaDeIdentificacion);
    sodium_memzero(secretaDeIdentificacion, sizeof secretaDeIdentificacion);
}

// Only the session secret is wiped; the public keys are not secret.
ClienteDeExtension::~ClienteDeExtension() {
    sodium_memzero(_secreta, sizeof _secreta);
}

bool ClienteDeExtension::conectar(const QString& ruta) {
    _socket.connectToServer(ruta);
    return _socket.waitForConnected(5000);
}

void ClienteDeExtension::enviar(const QJsonObject& mensaje) {
    enviarBytes(marco::enmarcar(QJsonDocument(mensaje).toJson(QJsonDocument::Compact)));
}

void ClienteDeExtension::enviarBytes(const QByteArray& bytes) {
    _socket.write(bytes);
    _socket.flush();
}

// Each poll reads whatever has arrived and hands it to the frame reader, so a frame split over
// several reads is joined. The wait ends on a whole message or on a lost connection, or after
// qWaitFor's default five seconds.
std::optional<QJsonObject> ClienteDeExtension::recibir() {
    std::optional<QByteArray> mensaje;
    const bool llego = QTest::qWaitFor([this, &mensaje] {
        _lector.agregar(_socket.readAll());
        mensaje = _lector.siguiente();
        return mensaje.has_value() || _socket.state() != QLocalSocket::ConnectedState;
    });
    if (!llego || !mensaje)
        return std::nullopt;
    // A message that is not a JSON object gives an empty object, not nothing.
    return QJsonDocument::fromJson(*mensaje).object();
}

QString ClienteDeExtension::nonceNuevo() {
    unsigned char nonce[crypto_box_NONCEBYTES];
    randombytes_buf(nonce, sizeof nonce);
    return base64(nonce, sizeof nonce);
}

QString ClienteDeExtension::clavePublica() const {
    return base64(_publica, sizeof _publica);
}

QString ClienteDeExtension::claveDeIdentificacion() const {
    return base64(_publicaDeIdentificacion, sizeof _publicaDeIdentificacion);
}

// The application must answer with the sent nonce plus one. sodium_increment counts it as a
// little-endian number: a nonce whose first byte is 0xFF becomes 0x00 there and carries 1 into the
// second byte. The application's key is stored even when the nonce check then fails.
bool ClienteDeExtension::cambiarClaves(QString nonce) {
    if (nonce.isEmpty())
        nonce = nonceNuevo();
    enviar({{QStringLiteral("action"), QStringLiteral("change-public-keys")},
            {QStringLiteral("publicKey"), clavePublica()},
            {QStringLiteral("nonce"), nonce},
            {QStringLiteral("clientID"), nonceNuevo()}});
    const std::optional<QJsonObject> respuesta = recibir();
    if (!respuesta || respuesta->value(QStringLiteral("success")).toString() != QLatin1String("true"))
        return false;
    QByteArray esperado = QByteArray::fromBase64(nonce.toLatin1());
    sodium_increment(reinterpret_cast<unsigned char*>(esperado.data()), std::size_t(esperado.size()));
    _delServidor = QByteArray::fromBase64(respuesta->value(QStringLiteral("publicKey")).toString().toLatin1());
    return respuesta->value(QStringLiteral("nonce")).toString() == QString::fromLatin1(esperado.toBase64()) &&
           _delServidor.size() == crypto_box_PUBLICKEYBYTES;
}

// The content is sealed with this client's session secret and the application's public key. The
// sealed text is the plain text plus crypto_box_MACBYTES (16): 100 bytes of compact JSON give 116
// sealed bytes before base64.
QJsonObject ClienteDeExtension::pedido(const QString& accion, const QJsonObject& contenido, QString nonce) const {
    if (nonce.isEmpty())
        nonce = nonceNuevo();
    const QByteArray claro = QJsonDocument(contenido).toJson(QJsonDocument::Compact);
    const QByteArray crudo = QByteArray::fromBase64(nonce.toLatin1());
    QByteArray sellado(claro.size() + crypto_box_MACBYTES, Qt::Uninitialized);
    // Without the application's key nothing is sealed: the message goes empty, as a broken client's would.
    if (_delServidor.size() != crypto_box_PUBLICKEYBYTES ||
        crypto_box_easy(reinterpret_cast<unsigned char*>(sellado.data()),
                        reinterpret_cast<const unsigned char*>(claro.constData()), std::size_t(claro.size()),
                        reinterpret_cast<const unsigned char*>(crudo.constData()),
                        reinterpret_cast<const unsigned char*>(_delServidor.constData()), _secreta) != 0)
        sellado.clear();
    // Unlike cambiarClaves, which sends a fresh random clientID, every request names the client
    // "prueba".
    return {{QStringLiteral("action"), accion},
            {QStringLiteral("message"), QString::fromLatin1(sellado.toBase64())},
            {QStringLiteral("nonce"), nonce},
            {QStringLiteral("clientID"), QStringLiteral("prueba")}};
}

// The action goes inside the encrypted content as well as outside it, so both carry it.
std::optional<QJsonObject> ClienteDeExtension::pedir(const QString& accion, const QJsonObject& contenido) {
    QJsonObject completo = contenido;
    completo.insert(QStringLiteral("action"), accion);
    return respuestaA(pedido(accion, completo));
}

std::optional<QJsonObject> ClienteDeExtension::respuestaA(const QJsonObject& pedido) {
    enviar(pedido);
    return leerRespuesta(pedido);
}

// A reply with no "message" is an unencrypted one, such as an error, and is given as it came. An
// encrypted reply passes three checks in turn: the outer nonce, the decryption, then the inner
// nonce. Each failure gives an object whose "fallo" names the check that failed, so a test can
// tell them apart.
std::optional<QJsonObject> ClienteDeExtension::leerRespuesta(const QJsonObject& pedido) {
    const std::optional<QJsonObject> respuesta = recibir();
    if (!respuesta || !respuesta->contains(QStringLiteral("message")))
        return respuesta;
    QByteArray nonce = QByteArray::fromBase64(pedido.value(QStringLiteral("nonce")).toString().toLatin1());
    sodium_increment(reinterpret_cast<unsigned char*>(nonce.data()), std::size_t(nonce.size()));
    const QString incrementado = QString::fromLatin1(nonce.toBase64());
    const QByteArray sellado =
        QByteArray::fromBase64(respuesta->value(QStringLiteral("message")).toString().toLatin1());
    // A sealed text shorter than the tag would give a negative size for the plain text below.
    if (respuesta->value(QStringLiteral("nonce")).toString() != incrementado || sellado.size() < crypto_box_MACBYTES)
        return QJsonObject{{QStringLiteral("fallo"), QStringLiteral("nonce de respuesta")}};
    QByteArray claro(sellado.size() - crypto_box_MACBYTES, Qt::Uninitialized);
    if (crypto_box_open_easy(reinterpret_cast<unsigned char*>(claro.data()),
                             reinterpret_cast<const unsigned char*>(sellado.constData()), std::size_t(sellado.size()),
                             reinterpret_cast<const unsigned char*>(nonce.constData()),
                             reinterpret_cast<const unsigned char*>(_delServidor.constData()), _secreta) != 0)
        return QJsonObject{{QStringLiteral("fallo"), QStringLiteral("no se descifra")}};
    QJsonObject contenido = QJsonDocument::fromJson(claro).object();
    if (contenido.value(QStringLiteral("nonce")).toString() != incrementado)
        return QJsonObject{{QStringLiteral("fallo"), QStringLiteral("nonce interior")}};
    return contenido;
}

// A reply without "errorCode" gives an empty string.
QString codigo(const std::optional<QJsonObject>& respuesta) {
    return respuesta ? respuesta->value(QStringLiteral("errorCode")).toString() : QStringLiteral("sin respuesta");
}

QStringList titulos(const std::optional<QJsonObject>& respuesta) {
    QStringList lista;
    if (respuesta)
        for (const QJsonValue& valor : respuesta->value(QStringLiteral("entries")).toArray())
            lista.append(valor.toObject().value(QStringLiteral("name")).toString());
    // Sorted so that tests compare names whatever order the application lists them in.
    lista.sort();
    return lista;
}

const QString NavegadorPrueba::claveMaestra = QStringLiteral("clave maestra");

NavegadorPrueba::NavegadorPrueba() = default;

NavegadorPrueba::~NavegadorPrueba() = default;

// The runtime folder variable is set first, before the state and the link are created.
void NavegadorPrueba::SetUp() {
    _xdg.emplace("XDG_RUNTIME_DIR", _tiempoDeEjecucion.path().toLocal8Bit());
    tema::aplicar(*qApp);
    _estado = std::make_unique<EstadoGeneral>();
    _estado->crearBaseDeDatosPrincipal(claveMaestra);
    _ventana.resize(900, 700);
    // When the link asks for the vault to be locked, this callback locks it and reports success.
    _enlace = new EnlaceConElNavegador(*_estado, &_ventana, [this] {
        _estado->bloquear();
        return true;
    });
    // A fatal failure here ends SetUp, and GoogleTest then skips the test body.
    ASSERT_TRUE(mostrarYActivar(_ventana));
    ASSERT_TRUE(_cliente.conectar(_enlace->servidor().ruta()));
}

// The link is deleted while the state and the window it was given still exist; the variable gets
// its former value back after that.
void NavegadorPrueba::TearDown() {
    delete _enlace;
    _xdg.reset();
}

// guardarEntrada gives nothing on success. EXPECT rather than ASSERT lets the test go on and still
// return the entry.
std::shared_ptr<Entrada> NavegadorPrueba::agregar(const QString& titulo, const QString& url) {
    auto entrada = std::make_shared<Entrada>(_estado->rutaDeDirectorioDeIconos());
    entrada->titulo = titulo;
    entrada->nombreDeUsuario = QStringLiteral("usuario de ") + titulo;
    entrada->clave = QStringLiteral("secreto de ") + titulo;
    entrada->url = url;
    EXPECT_EQ(_estado->guardarEntrada(entrada), std::nullopt);
    return entrada;
}

QString NavegadorPrueba::rutaDeConectados() const {
    return _estado->carpetaDeDatos() + QStringLiteral("/navegador.json");
}

NavegadoresConectados& NavegadorPrueba::conectados() const {
    return _enlace->conectados();
}

// The key goes to whatever widget has the focus, so a sheet must hold it first, as hoja waits for.
void NavegadorPrueba::pulsarEnter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// The action is repeated inside the encrypted content.
QJsonObject NavegadorPrueba::asociacion(const ClienteDeExtension& cliente) {
    return cliente.pedido(QStringLiteral("associate"), {{QStringLiteral("action"), QStringLiteral("associate")},
                                                        {QStringLiteral("key"), cliente.clavePublica()},
                                                        {QStringLiteral("idKey"), cliente.claveDeIdentificacion()}});
}

// The keys array pairs the id from the associate reply with the identification key. When no reply
// comes the id is empty, and the array is still returned.
QJsonArray NavegadorPrueba::conectar(ClienteDeExtension& cliente) {
    EXPECT_TRUE(cliente.cambiarClaves());
    const std::optional<QJsonObject> respuesta =
        conHoja<ConexionDeNavegador>(cliente, asociacion(cliente), [this](ConexionDeNavegador*) { pulsarEnter(); });
    EXPECT_EQ(respuesta ? respuesta->value(QStringLiteral("success")).toString() : QString(), QStringLiteral("true"));
    const QString id = respuesta ? respuesta->value(QStringLiteral("id")).toString() : QString();
    return {QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("key"), cliente.claveDeIdentificacion()}}};
}

// Uses the fixture's own client.
QJsonObject NavegadorPrueba::buscarEntradas(const QString& url, const QJsonArray& claves) const {
    return buscarEntradas(_cliente, url, claves);
}

QJsonObject NavegadorPrueba::buscarEntradas(const ClienteDeExtension& cliente, const QString& url,
                                            const QJsonArray& claves) {
    return cliente.pedido(QStringLiteral("get-logins"), {{QStringLiteral("action"), QStringLiteral("get-logins")},
                                                         {QStringLiteral("url"), url},
                                                         {QStringLiteral("keys"), claves}});
}
