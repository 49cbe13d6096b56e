#include "servicios/icono_entrada.h"

#include "base/fallo.h"
#include "base/registro.h"
#include "servicios/cache_de_iconos.h"
#include "servicios/descarga_de_favicon.h"

#include <QCoreApplication>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace icono_entrada {
namespace {

// Set once by detenerBusquedas: from then on no batch of lookups starts.
std::atomic<bool> detenidas = false;

// Called with the outcome of a lookup: the image file to show, or nothing. Any thread.
using Aviso = std::function<void(const std::optional<QString>&)>;

std::optional<QString> resultadoDe(const BusquedaLocal& local, bool guardado) {
    return local.existe || guardado ? std::optional<QString>(local.rutaDeImagen) : std::nullopt;
}

bool guardar(const BusquedaLocal& local, const QByteArray& cuerpo, const AjustesDeIconos& ajustes) {
    try {
        _guardarIconoEnLocal(local.rutaDeImagen, local.rutaDeMarcaDeTiempo, cuerpo, ajustes.reloj,
                             *ajustes.sistemaDeArchivos);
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
        local = _obtenerIconoDesdeLocal(carpeta, origen, ajustes.reloj, *ajustes.sistemaDeArchivos);
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("No se pudo obtener el ícono: Error: ") + textoDeError(e));
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    if (!local.descargar)
        return QtFuture::makeReadyFuture(resultadoDe(local, false));
    return _obtenerIconoDesdeSitioWeb(origen, ajustes)
        .then(QtFuture::Launch::Async, [local, ajustes](const std::optional<QByteArray>& cuerpo) {
            return resultadoDe(local, cuerpo && guardar(local, *cuerpo, ajustes));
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

    // Calls "aviso" with the outcome of the lookup in flight for the origin, or of a new one started
    // on the calling worker. A lookup cancelled because the application ends gives nothing.
    void unirse(const QString& carpeta, const QString& origen, const AjustesDeIconos& ajustes, Aviso aviso) {
        Clave clave{carpeta, origen};
        {
            QMutexLocker bloqueo(&_cerrojo);
            QList<Aviso>& esperando = _esperando[clave];
            esperando.append(std::move(aviso));
            if (esperando.size() > 1)
                return;
        }
        _obtenerIconoDesdeURL(carpeta, origen, ajustes)
            .then([this, clave](const std::optional<QString>& resultado) { _repartir(clave, resultado); })
            .onCanceled([this, clave] { _repartir(clave, std::nullopt); });
    }

private:
    using Clave = std::pair<QString, QString>;

    void _repartir(const Clave& clave, const std::optional<QString>& resultado) {
        QList<Aviso> esperando;
        {
            QMutexLocker bloqueo(&_cerrojo);
            esperando = _esperando.take(clave);
        }
        for (const Aviso& aviso : esperando)
            aviso(resultado);
    }

    QMutex _cerrojo;
    QHash<Clave, QList<Aviso>> _esperando;
};

// What is wrong with an address that did not parse, quoting no part of it: Qt's own text quotes the
// whole URL, a password included, and names the offending character.
[[maybe_unused]] QString claseDeError(const QUrl& direccion) {
    static const QRegularExpression cita(QStringLiteral(" \\(character '.*' not permitted\\)"));
    const QString texto = direccion.errorString();
    return texto.left(std::max<qsizetype>(texto.indexOf(QStringLiteral("; source was")), 0)).remove(cita);
}

} // namespace

void detenerBusquedas() {
    if (detenidas.exchange(true))
        return;
    // A worker that began before may still hand a fetch to the network thread; the network thread's end
    // cancels every fetch, and a fetch that ended just before may have started its save on a worker.
    QThreadPool::globalInstance()->waitForDone();
    _detenerDescargas();
    QThreadPool::globalInstance()->waitForDone();
}

QString _sinInformacionDeUsuario(const QString& url) {
    const qsizetype separador = url.indexOf(QStringLiteral("://"));
    const auto esDeEsquema = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.');
    };
    const bool conEsquema = separador > 0 && std::all_of(url.cbegin(), url.cbegin() + separador, esDeEsquema);
    const qsizetype inicio = conEsquema ? separador + 3 : 0;
    // The authority ends at the path, the query or the fragment; its last "@" ends the user information.
    qsizetype arroba = -1;
    for (qsizetype i = inicio; i < url.size(); ++i) {
        const QChar c = url[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('\\'))
            break;
        if (c == QLatin1Char('@'))
            arroba = i;
    }
    if (arroba < 0)
        return url;
    QString sin;
    sin.reserve(url.size() - (arroba + 1 - inicio));
    sin.append(QStringView(url).first(inicio)).append(QStringView(url).sliced(arroba + 1));
    return sin;
}

std::optional<QUrl> _asegurarURI(const QString& url) {
    QString texto = url.toLower().trimmed();
    if (!texto.startsWith(QStringLiteral("https://")) && !texto.startsWith(QStringLiteral("http://")))
        texto.prepend(QStringLiteral("https://"));
    QUrl direccion(texto, QUrl::StrictMode);
    if (!direccion.isValid()) {
        REGISTRO(QStringLiteral("No se pudo asegurar la URL: Error: ") + claseDeError(direccion));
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

// One per thread that makes displays, living as long as that thread. Displays made since control last
// returned to the event loop form a batch; one queued call normalises their URLs on this thread and
// hands them to one pool worker, which groups them by origin and joins the shared lookups. Results
// land in a mailbox that any thread may fill; a queued call drains it here, so the displays are only
// touched on their own thread, and only those still alive.
class IconoEntrada::Hilo : public QObject {
public:
    static Hilo& actual() {
        static thread_local Hilo hilo;
        return hilo;
    }

    ~Hilo() override { _buzon->cerrar(); }

    void agregar(const QString& carpeta, const QString& url, const AjustesDeIconos& ajustes,
                 const std::shared_ptr<IconoEntrada>& icono) {
        if (_lote.empty())
            QMetaObject::invokeMethod(this, &Hilo::_lanzar, Qt::QueuedConnection);
        if (_lote.empty() || !_lote.back().admite(carpeta, ajustes))
            _lote.push_back(Tramo(carpeta, ajustes));
        _lote.back().pedidos.push_back(Pedido{icono_entrada::_sinInformacionDeUsuario(url), icono});
    }

private:
    struct Pedido {
        QString url;
        std::weak_ptr<IconoEntrada> icono;
    };

    // Whether "una" and "otra" hold the same plain function; other callables never compare equal.
    template <typename Firma>
    static bool mismaFuncion(const std::function<Firma>& una, const std::function<Firma>& otra) {
        Firma* const* f = una.template target<Firma*>();
        Firma* const* g = otra.template target<Firma*>();
        return f && g && *f == *g;
    }

    // Consecutive requests with one icon folder and one set of settings, as a batch of many entries
    // has, so that each request stays small.
    struct Tramo {
        Tramo(const QString& carpetaComun, const AjustesDeIconos& ajustesComunes)
            : carpeta(carpetaComun), ajustes(ajustesComunes) {}

        // The same folder and settings; a clock or a resolver other than a plain function never
        // compares equal.
        bool admite(const QString& otraCarpeta, const AjustesDeIconos& otros) const {
            const bool mismaCarpeta =
                (carpeta.constData() == otraCarpeta.constData() && carpeta.size() == otraCarpeta.size()) ||
                carpeta == otraCarpeta;
            return mismaFuncion(ajustes.reloj, otros.reloj) && ajustes.cuerpoMaximo == otros.cuerpoMaximo &&
                   ajustes.silencioMaximo == otros.silencioMaximo && ajustes.duracionMaxima == otros.duracionMaxima &&
                   ajustes.esPublica == otros.esPublica && mismaFuncion(ajustes.resolutor, otros.resolutor) &&
                   ajustes.sistemaDeArchivos == otros.sistemaDeArchivos && mismaCarpeta;
        }

        QString carpeta;
        AjustesDeIconos ajustes;
        std::vector<Pedido> pedidos;
        std::vector<std::optional<QUrl>> direcciones; // one per request, set by _lanzar
    };

    using Iconos = std::vector<std::weak_ptr<IconoEntrada>>;

    struct Llegada {
        Iconos iconos;
        std::optional<QString> resultado;
    };

    // Results on their way to one thread. Filled from any thread; closed when the thread's Hilo goes,
    // after which results are dropped.
    class Buzon {
    public:
        explicit Buzon(Hilo* receptor) : _receptor(receptor) {}

        void entregar(Iconos iconos, const std::optional<QString>& resultado) {
            QMutexLocker bloqueo(&_cerrojo);
            if (!_receptor)
                return;
            if (_llegadas.empty())
                QMetaObject::invokeMethod(_receptor, &Hilo::_recibir, Qt::QueuedConnection);
            _llegadas.push_back(Llegada{std::move(iconos), resultado});
        }

        std::vector<Llegada> tomar() {
            QMutexLocker bloqueo(&_cerrojo);
            return std::exchange(_llegadas, {});
        }

        void cerrar() {
            QMutexLocker bloqueo(&_cerrojo);
            _receptor = nullptr;
            _llegadas.clear();
        }

    private:
        QMutex _cerrojo;
        Hilo* _receptor;
        std::vector<Llegada> _llegadas;
    };

    Hilo() = default;

    // On this thread: the URLs of the displays still alive, then one worker for all of them, unless the
    // service has ended.
    void _lanzar() {
        std::vector<Tramo> lote = std::exchange(_lote, {});
        if (icono_entrada::detenidas)
            return;
        bool vacio = true;
        for (Tramo& tramo : lote) {
            std::erase_if(tramo.pedidos, [](const Pedido& pedido) { return pedido.icono.expired(); });
            tramo.direcciones.reserve(tramo.pedidos.size());
            for (const Pedido& pedido : tramo.pedidos)
                tramo.direcciones.push_back(icono_entrada::_asegurarURI(pedido.url));
            vacio = vacio && tramo.pedidos.empty();
        }
        if (vacio)
            return;
        QThreadPool::globalInstance()->start(
            [lote = std::move(lote), buzon = _buzon]() mutable { _unirse(std::move(lote), buzon); });
    }

    // On a worker: one shared lookup per folder and origin of the batch; no lookup for an address
    // without an origin.
    static void _unirse(std::vector<Tramo> lote, const std::shared_ptr<Buzon>& buzon) {
        struct Grupo {
            QString carpeta;
            QString origen;
            AjustesDeIconos ajustes;
            Iconos iconos;
        };
        std::vector<Grupo> grupos;
        QHash<std::pair<QString, QString>, std::size_t> porOrigen;
        Iconos sinOrigen;
        for (Tramo& tramo : lote) {
            for (std::size_t i = 0; i < tramo.pedidos.size(); ++i) {
                Pedido& pedido = tramo.pedidos[i];
                const std::optional<QUrl>& direccion = tramo.direcciones[i];
                const std::optional<QString> origen = direccion ? icono_entrada::origenDe(*direccion) : std::nullopt;
                if (!origen) {
                    sinOrigen.push_back(std::move(pedido.icono));
                    continue;
                }
                const std::pair<QString, QString> clave{tramo.carpeta, *origen};
                auto posicion = porOrigen.constFind(clave);
                if (posicion == porOrigen.constEnd()) {
                    posicion = porOrigen.insert(clave, grupos.size());
                    grupos.push_back(Grupo{tramo.carpeta, *origen, tramo.ajustes, {}});
                }
                grupos[*posicion].iconos.push_back(std::move(pedido.icono));
            }
        }
        if (!sinOrigen.empty())
            buzon->entregar(std::move(sinOrigen), std::nullopt);
        for (Grupo& grupo : grupos) {
            icono_entrada::BusquedasCompartidas::unica().unirse(
                grupo.carpeta, grupo.origen, grupo.ajustes,
                [buzon, iconos = std::move(grupo.iconos)](const std::optional<QString>& resultado) mutable {
                    buzon->entregar(std::move(iconos), resultado);
                });
        }
    }

    // On this thread: each display still alive shows its result.
    void _recibir() {
        for (const Llegada& llegada : _buzon->tomar()) {
            for (const std::weak_ptr<IconoEntrada>& debil : llegada.iconos) {
                if (const std::shared_ptr<IconoEntrada> icono = debil.lock())
                    icono->_terminar(llegada.resultado);
            }
        }
    }

    std::vector<Tramo> _lote;
    const std::shared_ptr<Buzon> _buzon = std::make_shared<Buzon>(this);
};

std::shared_ptr<IconoEntrada> IconoEntrada::llave() {
    return std::make_shared<IconoEntrada>(Estado::llave, Paso{});
}

void IconoEntrada::_terminar(const std::optional<QString>& ruta) {
    if (_estado != Estado::pendiente)
        return;
    _estado = ruta ? Estado::imagen : Estado::llave;
    _rutaDeImagen = ruta.value_or(QString());
    Q_EMIT cambiado();
}

std::shared_ptr<IconoEntrada> obtenerIconoDesdeURL(const QString& rutaDeDirectorioDeIconos, const QString& url,
                                                   const AjustesDeIconos& ajustes) {
    // Without an earlier call, the lookups end as the application object is destroyed, before it waits
    // for the global thread pool.
    [[maybe_unused]] static const bool alTerminar = (qAddPostRoutine(&icono_entrada::detenerBusquedas), true);
    auto icono = std::make_shared<IconoEntrada>(IconoEntrada::Estado::pendiente, IconoEntrada::Paso{});
    IconoEntrada::Hilo::actual().agregar(rutaDeDirectorioDeIconos, url, ajustes, icono);
    return icono;
}
