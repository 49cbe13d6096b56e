#include "estado.h"

#include "fallo.h"
#include "registro.h"

#include <QDir>

EstadoGeneral::EstadoGeneral(QObject* parent) : QObject(parent) {
    _inicializarDirectorios();
    _configuracion = std::make_unique<Configuracion>(_rutaDeArchivoDeConfiguracion);
    _baseDeDatosActual = std::make_unique<BaseDeDatos>(_rutaDeBaseDeDatosPrincipal);
    _mensajeDeError = _configuracion->mensajeDeError();
    _primerUso = _configuracion->archivoCreado() || _configuracion->basesDeDatos().empty();
}

EstadoGeneral::~EstadoGeneral() = default;

void EstadoGeneral::_inicializarDirectorios() {
    const QString barra = QStringLiteral("/");
    _rutaDeDirectorioActual = QDir::currentPath();
    const QString datos = _rutaDeDirectorioActual + barra + QStringLiteral("datos");
    _rutaDeDirectorioDeIconos = datos + barra + QStringLiteral("icn");
    _rutaDeArchivoDeConfiguracion = datos + barra + QStringLiteral("norvalia.nrvcf");
    _rutaDeBaseDeDatosPrincipal = datos + barra + QStringLiteral("principal.nrvbd");
}

void EstadoGeneral::crearBaseDeDatosPrincipal(const QString& clave) {
    _configuracion->crearBaseDeDatosPrincipal(_rutaDeArchivoDeConfiguracion, _rutaDeBaseDeDatosPrincipal, clave);
    _baseDeDatosActual->inicializar(_rutaDeDirectorioDeIconos);
    _primerUso = false;
    notificar();
}

std::optional<QString> EstadoGeneral::guardarEntrada(std::shared_ptr<Entrada> entrada) {
    try {
        _baseDeDatosActual->guardarEntrada(_rutaDeDirectorioDeIconos, std::move(entrada));
        notificar();
        return std::nullopt;
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[5732045872] Error guardando entrada: ") + textoDeError(e));
        return QStringLiteral("[5732045872] Ocurrió un error");
    }
}

void EstadoGeneral::notificar() { Q_EMIT notificacion(); }
