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

RutasDeDatos rutasDeDatos(const QString& directorioActual) {
    const QString datos = directorioActual + QStringLiteral("/datos");
    return {directorioActual, datos + QStringLiteral("/norvalia.nrvcf"), datos + QStringLiteral("/principal.nrvbd"),
            datos + QStringLiteral("/icn")};
}

void EstadoGeneral::_inicializarDirectorios() {
    const RutasDeDatos rutas = rutasDeDatos(QDir::currentPath());
    _rutaDeDirectorioActual = rutas.directorioActual;
    _rutaDeArchivoDeConfiguracion = rutas.archivoDeConfiguracion;
    _rutaDeBaseDeDatosPrincipal = rutas.baseDeDatosPrincipal;
    _rutaDeDirectorioDeIconos = rutas.directorioDeIconos;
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
