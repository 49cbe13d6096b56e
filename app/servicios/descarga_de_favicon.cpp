#include "servicios/descarga_de_favicon.h"

#include "registro.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>

namespace icono_entrada {
namespace {

constexpr int maximoDeRedirecciones = 5;

using Promesa = QPromise<std::optional<QByteArray>>;

// The thread that runs every request. Started on first use; stopped, dropping the requests still in
// flight, when the application object is destroyed.
class HiloDeRed {
public:
    static HiloDeRed& unico() {
        static HiloDeRed hilo;
        return hilo;
    }

    // Runs "tarea" on the network thread with the object that its requests must be children of.
    // Does nothing once the thread has stopped.
    void publicar(std::function<void(QObject* padre)> tarea) {
        QMutexLocker bloqueo(&_cerrojo);
        if (_detenido)
            return;
        if (!_hilo) {
            _hilo = new QThread;
            _hilo->setObjectName(QStringLiteral("Red de iconos"));
            _raiz = new QObject;
            _raiz->moveToThread(_hilo);
            // Deferred deletions still run after the loop ends, on the thread itself.
            QObject::connect(_hilo, &QThread::finished, _raiz, &QObject::deleteLater);
            _hilo->start();
            qAddPostRoutine([] { unico()._detener(); });
        }
        QMetaObject::invokeMethod(
            _raiz, [raiz = _raiz, tarea = std::move(tarea)] { tarea(raiz); }, Qt::QueuedConnection);
    }

private:
    void _detener() {
        QMutexLocker bloqueo(&_cerrojo);
        _detenido = true;
        if (!_hilo)
            return;
        _hilo->quit();
        _hilo->wait();
        delete _hilo;
        _hilo = nullptr;
        _raiz = nullptr;
    }

    QMutex _cerrojo;
    QThread* _hilo = nullptr;
    QObject* _raiz = nullptr;
    bool _detenido = false;
};

// Network errors come without a final HTTP response; the content, protocol and server kinds stand
// for a status that the response carries.
bool esErrorDeRed(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// One request, on the network thread, with an HTTP client of its own that closes with it.
class Descarga : public QObject {
public:
    Descarga(const QString& origen, const AjustesDeIconos& ajustes, std::shared_ptr<Promesa> promesa, QObject* padre)
        : QObject(padre), _promesa(std::move(promesa)), _cuerpoMaximo(ajustes.cuerpoMaximo) {
        const QUrl direccion(origen + QStringLiteral("/favicon.ico"), QUrl::StrictMode);
        if (!direccion.isValid()) {
            _fallar(direccion.errorString());
            return;
        }
        QNetworkRequest peticion(direccion);
        peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        peticion.setMaximumRedirectsAllowed(maximoDeRedirecciones);
        peticion.setTransferTimeout(static_cast<int>(ajustes.silencioMaximo.count()));
        _respuesta = _cliente.get(peticion);
        connect(_respuesta, &QNetworkReply::metaDataChanged, this, &Descarga::_revisarLongitudAnunciada);
        connect(_respuesta, &QNetworkReply::readyRead, this, &Descarga::_leer);
        connect(_respuesta, &QNetworkReply::finished, this, &Descarga::_terminar);
    }

private:
    QString _textoDeExceso() const {
        return QStringLiteral("La respuesta supera el límite de %1 bytes").arg(_cuerpoMaximo);
    }

    // Appends what has arrived; false once the body is over the limit.
    bool _acumular() {
        _cuerpo += _respuesta->readAll();
        return _cuerpo.size() <= _cuerpoMaximo;
    }

    void _cortar() {
        _cortada = true;
        _respuesta->abort();
    }

    void _revisarLongitudAnunciada() {
        const QVariant longitud = _respuesta->header(QNetworkRequest::ContentLengthHeader);
        if (longitud.isValid() && longitud.toLongLong() > _cuerpoMaximo)
            _cortar();
    }

    void _leer() {
        if (!_acumular())
            _cortar();
    }

    void _terminar() {
        if (_cortada) {
            _fallar(_textoDeExceso());
            return;
        }
        const QVariant estado = _respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!estado.isValid() || esErrorDeRed(_respuesta->error())) {
            _fallar(_respuesta->errorString());
            return;
        }
        if (!_acumular()) {
            _fallar(_textoDeExceso());
            return;
        }
        const int codigo = estado.toInt();
        if (codigo < 200 || codigo > 299) {
            REGISTRO(QStringLiteral("Favicon no encontrado: Código %1.").arg(codigo));
            _entregar(std::nullopt);
            return;
        }
        _entregar(_cuerpo.isEmpty() ? std::nullopt : std::optional<QByteArray>(_cuerpo));
    }

    void _fallar(const QString& texto) {
        REGISTRO(QStringLiteral("No se pudo obtener favicon: Error: ") + texto);
        _entregar(std::nullopt);
    }

    // Fulfils the promise and closes the client, dropping its connections, once control is back in
    // the event loop.
    void _entregar(const std::optional<QByteArray>& cuerpo) {
        _promesa->addResult(cuerpo);
        _promesa->finish();
        deleteLater();
    }

    std::shared_ptr<Promesa> _promesa;
    qint64 _cuerpoMaximo;
    QNetworkAccessManager _cliente;
    QNetworkReply* _respuesta = nullptr;
    QByteArray _cuerpo;
    bool _cortada = false;
};

} // namespace

QFuture<std::optional<QByteArray>> _obtenerIconoDesdeSitioWeb(const QString& origen, const AjustesDeIconos& ajustes) {
    auto promesa = std::make_shared<Promesa>();
    QFuture<std::optional<QByteArray>> futuro = promesa->future();
    promesa->start();
    HiloDeRed::unico().publicar(
        [origen, ajustes, promesa](QObject* padre) { new Descarga(origen, ajustes, promesa, padre); });
    return futuro;
}

} // namespace icono_entrada
