/*
 * Reads and writes the preferences file as a JSON object: the clipboard time, the idle lock and
 * the list order. The constructor reads the file through SistemaDeArchivos and interpretar; any
 * failure leaves the defaults in place and logs everything except a missing file. guardar and
 * guardarOrden each write the whole object through _escribir, which always writes both the values
 * and the order, and only then update the copy in memory and emit their signal.
 */
#include "preferencias.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/json.h"
#include "base/registro.h"
#include "base/sistema_de_archivos.h"

#include <boost/json/value.hpp>

#include <cstdint>

namespace {

// The file's keys and the two order names; each key may be missing from the file.
constexpr const char* clavePermanencia = "permanenciaEnElPortapapeles";
constexpr const char* claveInactividad = "bloqueoPorInactividad";
constexpr const char* claveOrden = "ordenDeLaLista";
constexpr const char* ordenPorTitulo = "titulo";
constexpr const char* ordenDeAnadidas = "anadidas";

// The whole number that "valor" holds, from "minimo" to "maximo"; throws Fallo for anything else.
std::int64_t entero(const boost::json::value& valor, const char* clave, std::int64_t minimo, std::int64_t maximo) {
    // if_int64 returns null for anything not held as a signed integer, such as 30.0 or "30". With
    // bounds 1 to 5, a 7 throws, and so does any non-integer.
    const std::int64_t* numero = valor.if_int64();
    if (!numero || *numero < minimo || *numero > maximo)
        throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("\"%1\" no es un entero de %2 a %3 (%4)")
                                                 .arg(QLatin1String(clave))
                                                 .arg(minimo)
                                                 .arg(maximo)
                                                 .arg(json::nombreDeTipo(valor)));
    return *numero;
}

// The order that "valor" names; throws Fallo for anything else.
OrdenDeLaLista orden(const boost::json::value& valor) {
    // Only the two exact strings match; any other string or type throws.
    if (const boost::json::string* texto = valor.if_string()) {
        if (*texto == ordenPorTitulo)
            return OrdenDeLaLista::titulo;
        if (*texto == ordenDeAnadidas)
            return OrdenDeLaLista::anadidas;
    }
    throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("\"%1\" no es \"%2\" ni \"%3\" (%4)")
                                             .arg(QLatin1String(claveOrden), QLatin1String(ordenPorTitulo),
                                                  QLatin1String(ordenDeAnadidas), json::nombreDeTipo(valor)));
}

// What interpretar returns; a file without the order key gives anadidas.
struct Leidas {
    Preferencias::Valores valores;
    OrdenDeLaLista orden = OrdenDeLaLista::anadidas;
};

// The preferences in the file's text; throws Fallo when it is not as expected.
Leidas interpretar(const QByteArray& texto) {
    const json::Documento documento(texto);
    const boost::json::object* raiz = documento.raiz().if_object();
    if (!raiz)
        throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("se esperaba un objeto"));
    // Starts from a default-constructed Valores, so each missing key keeps its default.
    Preferencias::Valores valores;
    if (const boost::json::value* valor = raiz->if_contains(clavePermanencia))
        valores.permanenciaEnElPortapapeles =
            std::chrono::seconds(entero(*valor, clavePermanencia, Preferencias::permanenciaMinima.count(),
                                        Preferencias::permanenciaMaxima.count()));
    // An explicit null means no idle lock; a missing key keeps the default instead.
    if (const boost::json::value* valor = raiz->if_contains(claveInactividad))
        valores.bloqueoPorInactividad =
            valor->is_null() ? std::nullopt
                             : std::optional(std::chrono::minutes(entero(*valor, claveInactividad,
                                                                         Preferencias::inactividadMinima.count(),
                                                                         Preferencias::inactividadMaxima.count())));
    // orden keeps its default here and is replaced only when the key is present.
    Leidas leidas{valores};
    if (const boost::json::value* valor = raiz->if_contains(claveOrden))
        leidas.orden = orden(*valor);
    return leidas;
}

} // namespace

bool Preferencias::validos(const Valores& valores) {
    const auto permanencia = valores.permanenciaEnElPortapapeles;
    const auto& inactividad = valores.bloqueoPorInactividad;
    // Both ranges are inclusive, and a missing idle lock always passes.
    return permanencia >= permanenciaMinima && permanencia <= permanenciaMaxima &&
           (!inactividad || (*inactividad >= inactividadMinima && *inactividad <= inactividadMaxima));
}

Preferencias::Preferencias(std::shared_ptr<SistemaDeArchivos> sistema, QString ruta, QObject* parent)
    : QObject(parent), _sistema(std::move(sistema)), _ruta(std::move(ruta)) {
    // Any exception while reading or parsing leaves _valores and _orden as the class initialises
    // them.
    try {
        const Leidas leidas = interpretar(archivo::leerTodo(*_sistema, _ruta));
        _valores = leidas.valores;
        _orden = leidas.orden;
    } catch (const Fallo& f) {
        // A missing file is the normal first run and is not logged.
        if (f.tipo() != Fallo::Tipo::noExiste)
            REGISTRO(QStringLiteral("[7305918264] Preferencias ilegibles, se usan las predeterminadas: ") + f.texto());
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[7305918264] Preferencias ilegibles, se usan las predeterminadas: ") +
                 textoDeError(e));
    }
}

Preferencias::~Preferencias() = default;

void Preferencias::guardar(const Valores& valores) {
    // Out-of-range values throw before anything is written or changed.
    if (!validos(valores))
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[2490571836] Preferencias fuera de su intervalo"));
    // The current order is written along with the values, so saving values never changes the
    // stored order; the members change only after the write returns.
    _escribir(valores, _orden);
    _valores = valores;
    emit cambiadas();
}

void Preferencias::guardarOrden(OrdenDeLaLista orden) {
    // Likewise the current values are written with the new order.
    _escribir(_valores, orden);
    _orden = orden;
    emit ordenCambiado();
}

void Preferencias::_escribir(const Valores& valores, OrdenDeLaLista orden) {
    boost::json::object objeto;
    // The file stores counts: seconds for the clipboard time, minutes for the idle lock, in the
    // same units interpretar reads them.
    objeto.emplace(clavePermanencia, std::int64_t(valores.permanenciaEnElPortapapeles.count()));
    // The key is always written, as null when the lock is off, so reading the file back gives
    // nullopt and not the default.
    if (valores.bloqueoPorInactividad)
        objeto.emplace(claveInactividad, std::int64_t(valores.bloqueoPorInactividad->count()));
    else
        objeto.emplace(claveInactividad, nullptr);
    // The default is left out, so that a file written before the order existed stays as it was.
    if (orden == OrdenDeLaLista::titulo)
        objeto.emplace(claveOrden, ordenPorTitulo);
    // Parent folders are created first, so the first save works in a new data folder.
    archivo::crearCarpetasPadre(*_sistema, _ruta);
    archivo::escribirAtomico(*_sistema, _ruta, json::serializar(objeto), archivo::Modo::reemplazar);
}
