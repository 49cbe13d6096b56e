/*
 * Loads the list of database paths from a JSON configuration file, or creates that file when it is
 * missing, and records each new main database in it. The constructor runs inicializar. inicializar
 * tries leerDesdeArchivo and falls back to crearArchivo only when the Fallo is of kind noExiste.
 * Any other exception derived from std::exception is logged and becomes mensajeDeError.
 * crearBaseDeDatosPrincipal writes the database and then rewrites the whole file from toJson, so
 * what is written is always _basesDeDatos serialized. Every read and write goes through the shared
 * _sistema.
 */
#include "configuracion.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/registro.h"
#include "basededatos.h"

#include <QDateTime>

#include <boost/json/value.hpp>

// One element of the "basesDeDatos" array, {"ruta": ...}, the shape leerDesdeArchivo accepts back.
boost::json::object ConfiguracionBaseDeDatos::toJson() const {
    boost::json::object j;
    j.emplace("ruta", json::valorDeTexto(ruta));
    return j;
}

// Sets no error and reads nothing, so basesDeDatos stays empty and archivoCreado stays false.
Configuracion::Configuracion() : _sistema(SistemaDeArchivos::real()) {}

Configuracion::Configuracion(const QString& ruta, std::shared_ptr<SistemaDeArchivos> sistema)
    : _sistema(std::move(sistema)) {
    // The full error text goes only to the log, while mensajeDeError receives a fixed message.
    try {
        inicializar(ruta);
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[375230958] ") + textoDeError(e));
        _mensajeDeError = QStringLiteral("[375230958] Error inesperado.");
    }
}

void Configuracion::inicializar(const QString& ruta) {
    try {
        leerDesdeArchivo(ruta);
    } catch (const Fallo& f) {
        // Only a missing file or folder leads to creation. A malformed or unreadable file is
        // rethrown rather than replaced by an empty configuration.
        if (f.tipo() != Fallo::Tipo::noExiste) {
            REGISTRO(QStringLiteral("[75230572] Error leyendo o creando archivo de configuración: ") + f.texto());
            throw;
        }
        // The read failed before anything was appended, so the new file holds {"basesDeDatos":[]}.
        crearArchivo(ruta);
    }
}

void Configuracion::leerDesdeArchivo(const QString& ruta) {
    // The root must be an object with an array under "basesDeDatos". A bare array or an object
    // without that key throws tipoDeDato.
    const json::Documento documento(archivo::leerTodo(*_sistema, ruta));
    const boost::json::object* raiz = documento.raiz().if_object();
    const boost::json::value* lista = raiz ? raiz->if_contains("basesDeDatos") : nullptr;
    if (!lista || !lista->is_array())
        throw Fallo(Fallo::Tipo::tipoDeDato,
                    QStringLiteral("Tipo de dato incorrecto: se esperaba un objeto con la lista \"basesDeDatos\""));
    // Items are appended as each one passes its checks, so a bad third item throws with the first
    // two already in _basesDeDatos.
    for (const boost::json::value& item : lista->get_array()) {
        const boost::json::object* objeto = item.if_object();
        if (!objeto)
            throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("Tipo de dato incorrecto: se esperaba un objeto"));
        const boost::json::value* valor = objeto->if_contains("ruta");
        if (!valor || !valor->is_string()) {
            REGISTRO(QStringLiteral("[8762305236] tipo de dato inesperado: ") +
                     (valor ? json::nombreDeTipo(*valor) : QStringLiteral("null")));
            throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("[8762305236]"));
        }
        const boost::json::string& texto = valor->get_string();
        if (texto.empty())
            throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("[8762305235]"));
        // Converts with the explicit byte count rather than relying on a terminator.
        _basesDeDatos.emplace_back(QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size())));
    }
}

void Configuracion::crearArchivo(const QString& ruta) {
    const QByteArray texto = json::serializar(toJson());
    archivo::crearCarpetasPadre(*_sistema, ruta);
    // crearExclusivo makes the write fail if a file appeared at ruta since the read found none.
    // _archivoCreado is set only after the write succeeds.
    archivo::escribirAtomico(*_sistema, ruta, texto, archivo::Modo::crearExclusivo);
    _archivoCreado = true;
}

namespace {

// Keeps the file at "ruta" under a new name beside it, so that a new database never destroys one
// that the configuration has lost track of.
void conservarComoRespaldo(SistemaDeArchivos& sistema, const QString& ruta) {
    // The name is ruta plus ".respaldo-" and the UTC time. If that name is taken, "-2", "-3" and
    // so on are added until a free name is found.
    const QString base = ruta + QStringLiteral(".respaldo-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString destino = base;
    for (int n = 2; archivo::existe(sistema, destino); ++n)
        destino = base + QStringLiteral("-%1").arg(n);
    // crearExclusivo fails rather than overwrite a file that appears at destino after the
    // existence check.
    archivo::escribirAtomico(sistema, destino, archivo::leerTodo(sistema, ruta), archivo::Modo::crearExclusivo);
}

} // namespace

std::unique_ptr<reforzado::Clave> Configuracion::crearBaseDeDatosPrincipal(const QString& rutaDeConfiguracion,
                                                                           const QString& rutaDeBaseDeDatos,
                                                                           std::unique_ptr<reforzado::Clave> clave) {
    // A file already at the database path is copied aside first. The save below then writes over
    // the original path.
    if (archivo::existe(*_sistema, rutaDeBaseDeDatos))
        conservarComoRespaldo(*_sistema, rutaDeBaseDeDatos);
    {
        // The block ends the BaseDeDatos, after its save, before the configuration is written.
        // cambiarClave(nullptr) hands back the key it held, and that key is returned to the
        // caller.
        BaseDeDatos nueva(rutaDeBaseDeDatos, _sistema);
        nueva.cambiarClave(std::move(clave));
        nueva.guardarEnDisco();
        clave = nueva.cambiarClave(nullptr);
    }
    // Appended before the write so that toJson includes it. It is removed again if the write
    // throws.
    _basesDeDatos.emplace_back(rutaDeBaseDeDatos);
    try {
        // reemplazar overwrites the existing configuration file with the full list, including the
        // new path.
        archivo::escribirAtomico(*_sistema, rutaDeConfiguracion, json::serializar(toJson()), archivo::Modo::reemplazar);
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("Error escribiendo archivo de configuración: ") + textoDeError(e));
        // Only the in-memory list is restored. The database file just saved stays on disk.
        _basesDeDatos.pop_back();
        throw;
    }
    return clave;
}

// Builds {"basesDeDatos":[{"ruta":...},...]} in the order of _basesDeDatos.
boost::json::object Configuracion::toJson() const {
    boost::json::array lista;
    for (const auto& bd : _basesDeDatos)
        lista.emplace_back(bd.toJson());
    boost::json::object j;
    j.emplace("basesDeDatos", std::move(lista));
    return j;
}
