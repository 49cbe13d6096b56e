// libFuzzer target for what the browser sends. The first byte chooses:
//  - even: the rest is a byte stream as the host program and the application read it, cut into messages
//    by marco::Lector (fed in two pieces, split where the second byte says), each handed to the protocol;
//  - odd: the rest is the plain content of a request, which the target seals as the extension does, under
//    the session's keys and a fresh nonce, so that the decryption succeeds and the action behind it runs;
//    the session first proves to be a connected browser (test-associate), so that every action is served.
// The protocol serves an open vault without entries whose questions are refused at once; its file goes
// to a temporary folder. Nothing may crash, and every reply must name an action.
#include "base/sistema_de_archivos.h"
#include "navegador/compartido/marco.h"
#include "navegador/conectados.h"
#include "navegador/protocolo.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sodium.h>

#include <cstdint>
#include <cstdlib>

namespace {

// The browser connected once for every run, and its identification key.
const QString navegadorConectado = QStringLiteral("fuzz");
const QString claveConectada = QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=");

class AplicacionVacia : public AplicacionParaElNavegador {
public:
    AplicacionVacia() : _conectados(SistemaDeArchivos::real(), carpeta() + QStringLiteral("/navegador.json")) {
        static const bool conectado = _conectados.conectar(navegadorConectado, claveConectada) == navegadorConectado;
        if (!conectado)
            std::abort();
    }
    bool bovedaAbierta() const override { return true; }
    void mostrarDesbloqueo() override {}
    bool bloquear() override { return true; }
    std::vector<std::shared_ptr<Entrada>> entradas() const override { return {}; }
    QString generarClave() override { return QStringLiteral("clave"); }
    NavegadoresConectados& conectados() override { return _conectados; }
    // Nobody answers: every question is refused at once.
    bool pedirConexion(const QObject*, std::function<void(std::optional<QString>)>) override { return false; }
    bool pedirPermiso(const QObject*, const QString&, const QString&,
                      std::function<void(std::optional<bool>)>) override {
        return false;
    }

private:
    static QString carpeta() {
        static QTemporaryDir temporal(QDir::tempPath() + QStringLiteral("/fuzz_navegador-XXXXXX"));
        if (!temporal.isValid())
            std::abort();
        return temporal.path();
    }

    NavegadoresConectados _conectados;
};

QString base64(const unsigned char* datos, std::size_t longitud) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(datos), qsizetype(longitud)).toBase64());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    if (tamano == 0 || sodium_init() < 0)
        return 0;
    const QByteArray resto(reinterpret_cast<const char*>(datos + 1), qsizetype(tamano - 1));

    AplicacionVacia aplicacion;
    ProtocoloDelNavegador protocolo(aplicacion);
    QByteArray ultima;
    QObject::connect(&protocolo, &ProtocoloDelNavegador::respuesta, [&ultima](const QByteArray& texto) {
        if (QJsonDocument::fromJson(texto).object().value(QStringLiteral("action")).isUndefined())
            std::abort();
        ultima = texto;
    });
    unsigned char publica[crypto_box_PUBLICKEYBYTES];
    unsigned char secreta[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(publica, secreta);
    unsigned char nonce[crypto_box_NONCEBYTES] = {};
    protocolo.atender(QJsonDocument(QJsonObject{{QStringLiteral("action"), QStringLiteral("change-public-keys")},
                                                {QStringLiteral("publicKey"), base64(publica, sizeof publica)},
                                                {QStringLiteral("nonce"), base64(nonce, sizeof nonce)}})
                          .toJson());

    if (datos[0] % 2 == 0) {
        const qsizetype corte = resto.isEmpty() ? 0 : qsizetype(std::uint8_t(resto.at(0))) % (resto.size() + 1);
        marco::Lector lector;
        for (const QByteArray& trozo : {resto.left(corte), resto.mid(corte)}) {
            lector.agregar(trozo);
            while (const std::optional<QByteArray> mensaje = lector.siguiente()) {
                if (mensaje->size() > marco::tamanoMaximo)
                    std::abort();
                protocolo.atender(*mensaje);
            }
        }
        return 0;
    }

    const QByteArray servidor = QByteArray::fromBase64(
        QJsonDocument::fromJson(ultima).object().value(QStringLiteral("publicKey")).toString().toLatin1());
    if (servidor.size() != crypto_box_PUBLICKEYBYTES)
        std::abort();
    // Seals "claro" under "nonce" as the extension does.
    const auto sellar = [&](const QByteArray& claro) {
        QByteArray sellado(claro.size() + qsizetype(crypto_box_MACBYTES), Qt::Uninitialized);
        if (crypto_box_easy(reinterpret_cast<unsigned char*>(sellado.data()),
                            reinterpret_cast<const unsigned char*>(claro.constData()), std::size_t(claro.size()), nonce,
                            reinterpret_cast<const unsigned char*>(servidor.constData()), secreta) != 0)
            std::abort();
        return QString::fromLatin1(sellado.toBase64());
    };
    nonce[0] = 2;
    const QJsonObject prueba{{QStringLiteral("action"), QStringLiteral("test-associate")},
                             {QStringLiteral("id"), navegadorConectado},
                             {QStringLiteral("key"), claveConectada}};
    protocolo.atender(QJsonDocument(QJsonObject{{QStringLiteral("action"), QStringLiteral("test-associate")},
                                                {QStringLiteral("message"), sellar(QJsonDocument(prueba).toJson())},
                                                {QStringLiteral("nonce"), base64(nonce, sizeof nonce)}})
                          .toJson());
    if (QJsonDocument::fromJson(ultima).object().contains(QStringLiteral("errorCode")))
        std::abort();
    nonce[0] = 4;
    QString accion = QJsonDocument::fromJson(resto).object().value(QStringLiteral("action")).toString();
    protocolo.atender(
        QJsonDocument(QJsonObject{{QStringLiteral("action"), accion.isEmpty() ? QStringLiteral("get-logins") : accion},
                                  {QStringLiteral("message"), sellar(resto)},
                                  {QStringLiteral("nonce"), base64(nonce, sizeof nonce)},
                                  {QStringLiteral("requestID"), QStringLiteral("fuzz")}})
            .toJson());
    return 0;
}
