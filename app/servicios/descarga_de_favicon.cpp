#include "servicios/descarga_de_favicon.h"

#include "base/registro.h"

#include <QHostAddress>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <memory>

namespace icono_entrada {
namespace {

constexpr int maximoDeRedirecciones = 5;
// How much of a body Qt may hold unread, so that a body over the limit is cut soon after it passes.
constexpr qint64 bufferDeLectura = 64 * 1024;

using Promesa = QPromise<std::optional<QByteArray>>;

struct Pedido {
    QString origen;
    AjustesDeIconos ajustes;
    std::shared_ptr<Promesa> promesa;
};

// The addresses of "servidor", given to "aviso" on the calling thread while "contexto" lives. An
// address literal needs no look-up; a name goes to "resolutor" and gives none when it does not resolve.
void resolver(const QString& servidor, const Resolutor& resolutor, QObject* contexto, AvisoDeDirecciones aviso) {
    const QHostAddress literal(servidor);
    if (!literal.isNull()) {
        QMetaObject::invokeMethod(
            contexto, [aviso = std::move(aviso), literal] { aviso({literal}); }, Qt::QueuedConnection);
        return;
    }
    resolutor(servidor, contexto, std::move(aviso));
}

// The address to connect to: the first public one, so that a name answering both kinds is reached and
// judged as public, else the first one. Nothing when there is none.
std::optional<QHostAddress> elegir(const QList<QHostAddress>& direcciones, EsPublica esPublica) {
    if (direcciones.isEmpty())
        return std::nullopt;
    const auto publica = std::find_if(direcciones.begin(), direcciones.end(), esPublica);
    return publica != direcciones.end() ? *publica : direcciones.first();
}

// The Host header of a request for "direccion", as Qt's client writes it from the URL: the host name
// in ACE form, or an IPv6 literal in brackets, then the port when the URL gives one.
QByteArray cabeceraHost(const QUrl& direccion) {
    const QString servidor = direccion.host(QUrl::FullyEncoded);
    QByteArray cabecera = servidor.toLatin1();
    if (QHostAddress(servidor).protocol() == QAbstractSocket::IPv6Protocol)
        cabecera = '[' + cabecera + ']';
    if (direccion.port() != -1)
        cabecera += ':' + QByteArray::number(direccion.port());
    return cabecera;
}

bool esRedireccion(int codigo) {
    return codigo == 301 || codigo == 302 || codigo == 303 || codigo == 307 || codigo == 308;
}

// One fetch, on the network thread, through the shared client: the request and the redirects it
// follows, each checked before it is followed. Deletes itself, and its reply with it, once its
// promise is fulfilled.
class Descarga : public QObject {
public:
    Descarga(QNetworkAccessManager& cliente, const Pedido& pedido, QObject* padre)
        : QObject(padre), _cliente(cliente), _promesa(pedido.promesa), _ajustes(pedido.ajustes) {
        const QUrl direccion(pedido.origen + QStringLiteral("/favicon.ico"), QUrl::StrictMode);
        if (!direccion.isValid()) {
            _fallar(direccion.errorString());
            return;
        }
        auto* limite = new QTimer(this);
        limite->setSingleShot(true);
        connect(limite, &QTimer::timeout, this, [this] {
            _cortar(QStringLiteral("La descarga no terminó en %1 ms").arg(_ajustes.duracionMaxima.count()));
        });
        limite->start(_ajustes.duracionMaxima);
        _ir(direccion, false);
    }

private:
    // Looks the host of "direccion" up once and requests "direccion" from the address chosen, the one
    // that was judged: no later answer of a name server can move the connection elsewhere. A redirect
    // ("redirigida") from a public address to one that is not, or to a name without addresses, fails.
    void _ir(const QUrl& direccion, bool redirigida) {
        const QString servidor = direccion.host(QUrl::FullyEncoded);
        resolver(servidor, _ajustes.resolutor, this,
                 [this, direccion, redirigida, servidor](const QList<QHostAddress>& direcciones) {
                     if (_hecha)
                         return;
                     const std::optional<QHostAddress> destino = elegir(direcciones, _ajustes.esPublica);
                     const bool publica = destino && _ajustes.esPublica(*destino);
                     if (redirigida && _publica && !publica) {
                         _fallar(QStringLiteral("Redirección de una dirección pública a la red local"));
                         return;
                     }
                     if (!destino) {
                         _fallar(QStringLiteral("El servidor %1 no tiene direcciones").arg(servidor));
                         return;
                     }
                     _publica = publica;
                     _pedir(direccion, *destino);
                 });
    }

    // Requests "direccion" from "destino", an address of its host.
    void _pedir(const QUrl& direccion, const QHostAddress& destino) {
        _direccion = direccion;
        _cuerpo.clear();
        QUrl conexion = direccion;
        conexion.setHost(destino.toString());
        QNetworkRequest peticion(conexion);
        // The server and TLS (the name sent and the name the certificate must hold) see the host name.
        peticion.setRawHeader("Host", cabeceraHost(direccion));
        peticion.setPeerVerifyName(direccion.host());
        // HTTP/2 would name the site by the URL's host, here the address, and drop the Host header.
        peticion.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        peticion.setTransferTimeout(static_cast<int>(_ajustes.silencioMaximo.count()));
        // The connection closes when the response has been read instead of waiting in the client's
        // cache; cookies and credentials are neither kept nor sent, as with a client of its own.
        peticion.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
        peticion.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        peticion.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        peticion.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        _respuesta = _cliente.get(peticion);
        _respuesta->setParent(this);
        _respuesta->setReadBufferSize(bufferDeLectura);
        connect(_respuesta, &QNetworkReply::metaDataChanged, this, &Descarga::_revisarLongitudAnunciada);
        connect(_respuesta, &QNetworkReply::readyRead, this, &Descarga::_leer);
        connect(_respuesta, &QNetworkReply::finished, this, &Descarga::_terminar);
    }

    // Appends what has arrived; false once the body is over the limit.
    bool _acumular() {
        _cuerpo += _respuesta->readAll();
        return _cuerpo.size() <= _ajustes.cuerpoMaximo;
    }

    // Ends the fetch as failed for "motivo": at once between two requests, else through the reply's
    // finished signal, which the abort emits.
    void _cortar(const QString& motivo) {
        if (_hecha)
            return;
        _motivo = motivo;
        if (_respuesta)
            _respuesta->abort();
        else
            _fallar(motivo);
    }

    QString _textoDeExceso() const {
        return QStringLiteral("La respuesta supera el límite de %1 bytes").arg(_ajustes.cuerpoMaximo);
    }

    void _revisarLongitudAnunciada() {
        const QVariant longitud = _respuesta->header(QNetworkRequest::ContentLengthHeader);
        if (longitud.isValid() && longitud.toLongLong() > _ajustes.cuerpoMaximo)
            _cortar(_textoDeExceso());
    }

    void _leer() {
        if (!_acumular())
            _cortar(_textoDeExceso());
    }

    void _terminar() {
        if (_hecha)
            return;
        if (_motivo) {
            _fallar(*_motivo);
            return;
        }
        const QVariant estado = _respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int codigo = estado.toInt();
        const QNetworkReply::NetworkError error = _respuesta->error();
        // Qt reports a 4xx or 5xx status as an error of the content, protocol or server kind; any
        // other error means the transfer itself failed, whatever the status said.
        const bool errorDelEstado = codigo >= 400 && error >= QNetworkReply::ContentAccessDenied;
        if (!estado.isValid() || (error != QNetworkReply::NoError && !errorDelEstado)) {
            _fallar(_respuesta->errorString());
            return;
        }
        if (!_acumular()) {
            _fallar(_textoDeExceso());
            return;
        }
        const QVariant destino = _respuesta->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (esRedireccion(codigo) && destino.isValid()) {
            // Credentials in a redirect are neither sent nor quoted in a log line.
            _redirigir(_direccion.resolved(destino.toUrl()).adjusted(QUrl::RemoveUserInfo));
            return;
        }
        if (codigo < 200 || codigo > 299) {
            REGISTRO(QStringLiteral("Favicon no encontrado: Código %1.").arg(codigo));
            _entregar(std::nullopt);
            return;
        }
        _entregar(_cuerpo.isEmpty() ? std::nullopt : std::optional<QByteArray>(_cuerpo));
    }

    // Requests "destino" unless the redirects are too many, it leaves https for http or for another
    // scheme, or it leads from a public address into the user's own network.
    void _redirigir(const QUrl& destino) {
        _respuesta->deleteLater();
        _respuesta = nullptr;
        const QString esquema = destino.scheme();
        if (++_redirecciones > maximoDeRedirecciones) {
            _fallar(QStringLiteral("Más de %1 redirecciones").arg(maximoDeRedirecciones));
            return;
        }
        if (esquema != QStringLiteral("http") && esquema != QStringLiteral("https")) {
            _fallar(QStringLiteral("Redirección a un esquema no admitido: ") + esquema);
            return;
        }
        if (_direccion.scheme() == QStringLiteral("https") && esquema == QStringLiteral("http")) {
            _fallar(QStringLiteral("Redirección de https a http"));
            return;
        }
        _ir(destino, true);
    }

    void _fallar(const QString& texto) {
        REGISTRO(QStringLiteral("No se pudo obtener favicon: Error: ") + texto);
        _entregar(std::nullopt);
    }

    // Fulfils the promise; the fetch and its reply go once control is back in the event loop.
    void _entregar(const std::optional<QByteArray>& cuerpo) {
        _hecha = true;
        _promesa->addResult(cuerpo);
        _promesa->finish();
        deleteLater();
    }

    QNetworkAccessManager& _cliente;
    std::shared_ptr<Promesa> _promesa;
    AjustesDeIconos _ajustes;
    // The URL of the request being read or last read, with its host as the site wrote it.
    QUrl _direccion;
    // Whether the address that request went to is public.
    bool _publica = false;
    // The reply being read; none while a redirect is checked.
    QNetworkReply* _respuesta = nullptr;
    int _redirecciones = 0;
    QByteArray _cuerpo;
    std::optional<QString> _motivo;
    bool _hecha = false;
};

// The requests, on the network thread: the one HTTP client, and the requests that wait for a place.
class Cola : public QObject {
public:
    void agregar(Pedido pedido) {
        _esperando.push_back(std::move(pedido));
        _lanzar();
    }

private:
    void _lanzar() {
        if (!_cliente)
            _cliente = new QNetworkAccessManager(this);
        while (_enCurso < descargasALaVez && !_esperando.empty()) {
            Pedido pedido = std::move(_esperando.front());
            _esperando.pop_front();
            ++_enCurso;
            // A child of the client, whose destruction deletes every reply before anything else.
            auto* descarga = new Descarga(*_cliente, pedido, _cliente);
            connect(descarga, &QObject::destroyed, this, [this] {
                --_enCurso;
                _lanzar();
            });
        }
    }

    QNetworkAccessManager* _cliente = nullptr;
    std::deque<Pedido> _esperando;
    int _enCurso = 0;
};

// The thread that runs every request. Started on first use; stopped for good by detener(), which drops
// the requests still in flight or waiting.
class HiloDeRed {
public:
    static HiloDeRed& unico() {
        static HiloDeRed hilo;
        return hilo;
    }

    // Queues "pedido" on the network thread. Does nothing once the thread has stopped.
    void publicar(Pedido pedido) {
        QMutexLocker bloqueo(&_cerrojo);
        if (_detenido)
            return;
        if (!_hilo) {
            _hilo = new QThread;
            _hilo->setObjectName(QStringLiteral("Red de iconos"));
            _cola = new Cola;
            _cola->moveToThread(_hilo);
            // Deferred deletions still run after the loop ends, on the thread itself.
            QObject::connect(_hilo, &QThread::finished, _cola, &QObject::deleteLater);
            _hilo->start();
        }
        QMetaObject::invokeMethod(
            _cola, [cola = _cola, pedido = std::move(pedido)] { cola->agregar(pedido); }, Qt::QueuedConnection);
    }

    // Ends the thread and waits for it. Deleting the queue deletes every fetch and every request still
    // posted to it, and the last owner of a promise that is not finished cancels its future.
    void detener() {
        QMutexLocker bloqueo(&_cerrojo);
        _detenido = true;
        if (!_hilo)
            return;
        _hilo->quit();
        _hilo->wait();
        delete _hilo;
        _hilo = nullptr;
        _cola = nullptr;
    }

private:
    QMutex _cerrojo;
    QThread* _hilo = nullptr;
    Cola* _cola = nullptr;
    bool _detenido = false;
};

} // namespace

QFuture<std::optional<QByteArray>> _obtenerIconoDesdeSitioWeb(const QString& origen, const AjustesDeIconos& ajustes) {
    auto promesa = std::make_shared<Promesa>();
    QFuture<std::optional<QByteArray>> futuro = promesa->future();
    promesa->start();
    HiloDeRed::unico().publicar(Pedido{origen, ajustes, promesa});
    return futuro;
}

void _detenerDescargas() {
    HiloDeRed::unico().detener();
}

} // namespace icono_entrada
