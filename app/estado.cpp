#include "estado.h"

#include "archivo.h"
#include "fallo.h"
#include "registro.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace {

const QString errorInesperado = QStringLiteral("[375230958] Error inesperado.");
const QString yaAbierto = QStringLiteral("[6203418857] Norvalia ya está abierto con esta carpeta de datos.");

} // namespace

EstadoGeneral::EstadoGeneral(std::shared_ptr<SistemaDeArchivos> sistema, QObject* parent)
    : EstadoGeneral(QString(), std::move(sistema), parent) {}

EstadoGeneral::EstadoGeneral(QString carpetaDeDatos, std::shared_ptr<SistemaDeArchivos> sistema, QObject* parent)
    : QObject(parent), _carpetaDeDatos(std::move(carpetaDeDatos)), _sistema(std::move(sistema)) {
    _inicializarDirectorios();
    _mensajeDeError = _prepararCarpetaDeDatos();
    _configuracion = _mensajeDeError ? std::make_unique<Configuracion>()
                                     : std::make_unique<Configuracion>(_rutaDeArchivoDeConfiguracion, _sistema);
    _baseDeDatosActual = std::make_unique<BaseDeDatos>(_rutaDeBaseDeDatosPrincipal, _sistema);
    if (!_mensajeDeError)
        _mensajeDeError = _configuracion->mensajeDeError();
    _primerUso = _configuracion->archivoCreado() || _configuracion->basesDeDatos().empty();
}

EstadoGeneral::~EstadoGeneral() = default;

RutasDeDatos rutasDeDatos(const QString& directorioActual, const QString& carpetaDeDatos) {
    const QString datos = carpetaDeDatos.isEmpty() ? directorioActual + QStringLiteral("/datos") : carpetaDeDatos;
    return {directorioActual,
            datos,
            datos + QStringLiteral("/.norvalia.bloqueo"),
            datos + QStringLiteral("/norvalia.nrvcf"),
            datos + QStringLiteral("/principal.nrvbd"),
            datos + QStringLiteral("/icn")};
}

void EstadoGeneral::_inicializarDirectorios() {
    _rutaDeDirectorioActual = QDir::currentPath();
    const RutasDeDatos rutas = rutasDeDatos(_rutaDeDirectorioActual, _carpetaDeDatos);
    _rutaDeArchivoDeConfiguracion = rutas.archivoDeConfiguracion;
    _rutaDeBaseDeDatosPrincipal = rutas.baseDeDatosPrincipal;
    _rutaDeDirectorioDeIconos = rutas.directorioDeIconos;
}

std::optional<QString> EstadoGeneral::_prepararCarpetaDeDatos() {
    // A working directory that is gone reads as "", which would put the data below "/".
    SistemaDeArchivos::Informacion directorio;
    if (!_rutaDeDirectorioActual.startsWith(QLatin1Char('/')) ||
        _sistema->consultar(_rutaDeDirectorioActual, directorio) != 0 || !directorio.esCarpeta) {
        REGISTRO(QStringLiteral("[375230958] Directorio de trabajo inutilizable: \"") + _rutaDeDirectorioActual +
                 QStringLiteral("\""));
        return errorInesperado;
    }

    const RutasDeDatos rutas = rutasDeDatos(_rutaDeDirectorioActual, _carpetaDeDatos);
    int error = _sistema->crearCarpetas(rutas.carpetaDeDatos);
    if (error == 0)
        error = _sistema->bloquear(rutas.archivoDeBloqueo, _bloqueo);
    if (error == EAGAIN) {
        REGISTRO(QStringLiteral("[6203418857] Carpeta de datos bloqueada por otro proceso: ") + rutas.carpetaDeDatos);
        return yaAbierto;
    }
    // Where the folder cannot hold the lock (a read-only medium, a share without locks) the start goes
    // on unprotected; reading or creating the configuration there reports what is really wrong.
    if (error != 0)
        REGISTRO(QStringLiteral("[4170592836] No se pudo bloquear la carpeta de datos: ") +
                 QString::fromLocal8Bit(std::strerror(error)));

    for (const QString& ruta : {_rutaDeArchivoDeConfiguracion, _rutaDeBaseDeDatosPrincipal}) {
        try {
            archivo::borrarTemporalesAbandonados(*_sistema, ruta);
        } catch (const std::exception& e) {
            REGISTRO(QStringLiteral("[8305126947] No se pudieron borrar los archivos temporales: ") + textoDeError(e));
        }
    }
    return std::nullopt;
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

std::optional<QString> EstadoGeneral::abrirBaseDeDatos(QString clave) {
    claveMaestra() = std::move(clave);
    try {
        _baseDeDatosActual->inicializar(_rutaDeDirectorioDeIconos);
        return std::nullopt;
    } catch (const std::exception& e) {
        const QString texto = textoDeError(e);
        if (texto.contains(QStringLiteral("no válida")))
            return texto;
        REGISTRO(QStringLiteral("[84579436] ") + texto);
        return QStringLiteral("[84579436] No se pudo descifrar");
    }
}

std::optional<QString> EstadoGeneral::agregarEntradas(std::vector<std::shared_ptr<Entrada>> entradas) {
    try {
        _baseDeDatosActual->agregarEntradas(std::move(entradas));
        notificar();
        return std::nullopt;
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[2861390457] Error agregando entradas: ") + textoDeError(e));
        return QStringLiteral("[2861390457] Ocurrió un error");
    }
}

void EstadoGeneral::bloquear() {
    if (!_baseDeDatosActual->cargada())
        return;
    _baseDeDatosActual->cerrar();
    borrarClaveMaestra();
    notificar();
}

void EstadoGeneral::notificar() {
    Q_EMIT notificacion();
}
