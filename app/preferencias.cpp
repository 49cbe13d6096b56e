#include "preferencias.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/json.h"
#include "base/registro.h"
#include "base/sistema_de_archivos.h"

#include <boost/json/value.hpp>

#include <cstdint>

namespace {

constexpr const char* clavePermanencia = "permanenciaEnElPortapapeles";
constexpr const char* claveInactividad = "bloqueoPorInactividad";

// The whole number that "valor" holds, from "minimo" to "maximo"; throws Fallo for anything else.
std::int64_t entero(const boost::json::value& valor, const char* clave, std::int64_t minimo, std::int64_t maximo) {
    const std::int64_t* numero = valor.if_int64();
    if (!numero || *numero < minimo || *numero > maximo)
        throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("\"%1\" no es un entero de %2 a %3 (%4)")
                                                 .arg(QLatin1String(clave))
                                                 .arg(minimo)
                                                 .arg(maximo)
                                                 .arg(json::nombreDeTipo(valor)));
    return *numero;
}

// The values in the file's text; throws Fallo when it is not as expected.
Preferencias::Valores interpretar(const QByteArray& texto) {
    const json::Documento documento(texto);
    const boost::json::object* raiz = documento.raiz().if_object();
    if (!raiz)
        throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("se esperaba un objeto"));
    Preferencias::Valores valores;
    if (const boost::json::value* valor = raiz->if_contains(clavePermanencia))
        valores.permanenciaEnElPortapapeles =
            std::chrono::seconds(entero(*valor, clavePermanencia, Preferencias::permanenciaMinima.count(),
                                        Preferencias::permanenciaMaxima.count()));
    if (const boost::json::value* valor = raiz->if_contains(claveInactividad))
        valores.bloqueoPorInactividad =
            valor->is_null() ? std::nullopt
                             : std::optional(std::chrono::minutes(entero(*valor, claveInactividad,
                                                                         Preferencias::inactividadMinima.count(),
                                                                         Preferencias::inactividadMaxima.count())));
    return valores;
}

} // namespace

bool Preferencias::validos(const Valores& valores) {
    const auto permanencia = valores.permanenciaEnElPortapapeles;
    const auto& inactividad = valores.bloqueoPorInactividad;
    return permanencia >= permanenciaMinima && permanencia <= permanenciaMaxima &&
           (!inactividad || (*inactividad >= inactividadMinima && *inactividad <= inactividadMaxima));
}

Preferencias::Preferencias(std::shared_ptr<SistemaDeArchivos> sistema, QString ruta, QObject* parent)
    : QObject(parent), _sistema(std::move(sistema)), _ruta(std::move(ruta)) {
    try {
        _valores = interpretar(archivo::leerTodo(*_sistema, _ruta));
    } catch (const Fallo& f) {
        if (f.tipo() != Fallo::Tipo::noExiste)
            REGISTRO(QStringLiteral("[7305918264] Preferencias ilegibles, se usan las predeterminadas: ") + f.texto());
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[7305918264] Preferencias ilegibles, se usan las predeterminadas: ") +
                 textoDeError(e));
    }
}

Preferencias::~Preferencias() = default;

void Preferencias::guardar(const Valores& valores) {
    if (!validos(valores))
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[2490571836] Preferencias fuera de su intervalo"));
    boost::json::object objeto;
    objeto.emplace(clavePermanencia, std::int64_t(valores.permanenciaEnElPortapapeles.count()));
    if (valores.bloqueoPorInactividad)
        objeto.emplace(claveInactividad, std::int64_t(valores.bloqueoPorInactividad->count()));
    else
        objeto.emplace(claveInactividad, nullptr);
    archivo::crearCarpetasPadre(*_sistema, _ruta);
    archivo::escribirAtomico(*_sistema, _ruta, json::serializar(objeto), archivo::Modo::reemplazar);
    _valores = valores;
    emit cambiadas();
}
