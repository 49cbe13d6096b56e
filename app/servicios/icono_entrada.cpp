#include "servicios/icono_entrada.h"

#include "fallo.h"
#include "registro.h"
#include "servicios/cache_de_iconos.h"
#include "servicios/descarga_de_favicon.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>

#include <utility>

namespace icono_entrada {
namespace {

using Promesa = QPromise<std::optional<QString>>;

void entregar(Promesa& promesa, const std::optional<QString>& resultado) {
    promesa.addResult(resultado);
    promesa.finish();
}

std::optional<QString> resultadoDe(const BusquedaLocal& local, bool guardado) {
    return local.existe || guardado ? std::optional<QString>(local.rutaDeImagen) : std::nullopt;
}

bool guardar(const BusquedaLocal& local, const QByteArray& cuerpo, const Reloj& reloj) {
    try {
        _guardarIconoEnLocal(local.rutaDeImagen, local.rutaDeMarcaDeTiempo, cuerpo, reloj);
        return true;
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("No se pudo guardar el ícono en local: ") + textoDeError(e));
        return false;
    }
}

// The lookup of one origin, started on a worker: the cache now, then the fetch and the save when the
// cached copy must be replaced. Gives the image file to show, or nothing.
QFuture<std::optional<QString>> _obtenerIconoDesdeURL(const QString& carpeta, const QString& origen,
                                                      const AjustesDeIconos& ajustes) {
    BusquedaLocal local;
    try {
        local = _obtenerIconoDesdeLocal(carpeta, origen, ajustes.reloj);
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("No se pudo obtener el ícono: Error: ") + textoDeError(e));
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    if (!local.descargar)
        return QtFuture::makeReadyFuture(resultadoDe(local, false));
    return _obtenerIconoDesdeSitioWeb(origen, ajustes)
        .then(QtFuture::Launch::Async, [local, reloj = ajustes.reloj](const std::optional<QByteArray>& cuerpo) {
            return resultadoDe(local, cuerpo && guardar(local, *cuerpo, reloj));
        });
}

// Lookups in flight by icon folder and origin, so that overlapping lookups of one site share one
// fetch. A lookup leaves the table when it ends; a later one reads the cache again.
class BusquedasCompartidas {
public:
    static BusquedasCompartidas& unica() {
        static BusquedasCompartidas busquedas;
        return busquedas;
    }

    // Fulfils "promesa" with the outcome of the lookup in flight for the origin, or of a new one.
    void unirse(const QString& carpeta, const QString& origen, const AjustesDeIconos& ajustes,
                std::shared_ptr<Promesa> promesa) {
        Clave clave{carpeta, origen};
        {
            QMutexLocker bloqueo(&_cerrojo);
            QList<std::shared_ptr<Promesa>>& esperando = _esperando[clave];
            esperando.append(std::move(promesa));
            if (esperando.size() > 1)
                return;
        }
        _obtenerIconoDesdeURL(carpeta, origen, ajustes)
            .then([this, clave = std::move(clave)](const std::optional<QString>& resultado) {
                _repartir(clave, resultado);
            });
    }

private:
    using Clave = std::pair<QString, QString>;

    void _repartir(const Clave& clave, const std::optional<QString>& resultado) {
        QList<std::shared_ptr<Promesa>> esperando;
        {
            QMutexLocker bloqueo(&_cerrojo);
            esperando = _esperando.take(clave);
        }
        for (const std::shared_ptr<Promesa>& promesa : esperando)
            entregar(*promesa, resultado);
    }

    QMutex _cerrojo;
    QHash<Clave, QList<std::shared_ptr<Promesa>>> _esperando;
};

} // namespace

std::optional<QUrl> _asegurarURI(const QString& url) {
    QString texto = url.toLower().trimmed();
    if (!texto.startsWith(QStringLiteral("https://")) && !texto.startsWith(QStringLiteral("http://")))
        texto.prepend(QStringLiteral("https://"));
    QUrl direccion(texto, QUrl::StrictMode);
    if (!direccion.isValid()) {
        REGISTRO(QStringLiteral("No se pudo asegurar la URL: Error: ") + direccion.errorString());
        return std::nullopt;
    }
    return direccion;
}

std::optional<QString> origenDe(const QUrl& direccion) {
    QString servidor = direccion.host(QUrl::FullyEncoded);
    if (servidor.isEmpty())
        return std::nullopt;
    if (servidor.contains(QLatin1Char(':')))
        servidor = QStringLiteral("[") + servidor + QStringLiteral("]");
    const QString esquema = direccion.scheme();
    const int puertoPorDefecto = esquema == QStringLiteral("http") ? 80 : esquema == QStringLiteral("https") ? 443 : -1;
    QString origen = esquema + QStringLiteral("://") + servidor;
    if (direccion.port() != -1 && direccion.port() != puertoPorDefecto)
        origen += QStringLiteral(":") + QString::number(direccion.port());
    return origen;
}

} // namespace icono_entrada

IconoEntrada::IconoEntrada(Estado estado) : _estado(estado) {
    connect(&_observador, &QFutureWatcherBase::finished, this, &IconoEntrada::_terminar);
}

std::shared_ptr<IconoEntrada> IconoEntrada::llave() {
    return std::shared_ptr<IconoEntrada>(new IconoEntrada(Estado::llave));
}

std::shared_ptr<IconoEntrada> IconoEntrada::pendienteDe(const QFuture<std::optional<QString>>& resultado) {
    std::shared_ptr<IconoEntrada> icono(new IconoEntrada(Estado::pendiente));
    icono->_observador.setFuture(resultado);
    return icono;
}

void IconoEntrada::_terminar() {
    // A cancelled lookup (the application is ending) has no result.
    const QFuture<std::optional<QString>> resultado = _observador.future();
    const std::optional<QString> ruta = resultado.resultCount() > 0 ? resultado.result() : std::nullopt;
    _estado = ruta ? Estado::imagen : Estado::llave;
    _rutaDeImagen = ruta.value_or(QString());
    Q_EMIT cambiado();
}

std::shared_ptr<IconoEntrada> obtenerIconoDesdeURL(const QString& rutaDeDirectorioDeIconos, const QString& url,
                                                   const AjustesDeIconos& ajustes) {
    const std::optional<QUrl> direccion = icono_entrada::_asegurarURI(url);
    auto promesa = std::make_shared<QPromise<std::optional<QString>>>();
    promesa->start();
    std::shared_ptr<IconoEntrada> icono = IconoEntrada::pendienteDe(promesa->future());
    QThreadPool::globalInstance()->start([rutaDeDirectorioDeIconos, direccion, ajustes, promesa] {
        const std::optional<QString> origen = direccion ? icono_entrada::origenDe(*direccion) : std::nullopt;
        if (!origen) {
            icono_entrada::entregar(*promesa, std::nullopt);
            return;
        }
        icono_entrada::BusquedasCompartidas::unica().unirse(rutaDeDirectorioDeIconos, *origen, ajustes, promesa);
    });
    return icono;
}
