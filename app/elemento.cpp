/*
 * Wraps either an entry or a group of entries in one type, tagged by ElementoInicialTipo. It
 * converts to and from JSON of the shape {"tipo":...,"entrada":...,"grupoDeEntradas":...}.
 * fromJson dispatches on "tipo" and fills only the matching member. toJson and escribirJson write
 * both keys, with the absent one as null. titulo, opcionesDeMenuContextual and textoParaCopiar
 * forward to the member that matches _tipo, and log and return a fallback when it is absent.
 */
#include "elemento.h"

#include "base/fallo.h"
#include "base/registro.h"

#include <boost/json/value.hpp>

QString textoDe(ElementoInicialTipo tipo) {
    switch (tipo) {
    case ElementoInicialTipo::entrada:
        return QStringLiteral("ElementoInicialTipo.entrada");
    case ElementoInicialTipo::grupoDeEntradas:
        return QStringLiteral("ElementoInicialTipo.grupoDeEntradas");
    }
    // Reached only for a value outside the enum, which is printed as its number, for example
    // "ElementoInicialTipo.7".
    return QStringLiteral("ElementoInicialTipo.%1").arg(static_cast<int>(tipo));
}

// Leaves both members null. fromJson fills the one that matches the kind.
Elemento::Elemento(ElementoInicialTipo tipo) : _tipo(tipo) {}

Elemento::Elemento(std::shared_ptr<Entrada> e) : _tipo(ElementoInicialTipo::entrada), entrada(std::move(e)) {}

Elemento::Elemento(std::unique_ptr<GrupoDeEntradas> grupo)
    : _tipo(ElementoInicialTipo::grupoDeEntradas), grupoDeEntradas(std::move(grupo)) {}

// Checks both members, not _tipo, so whatever is held gets wiped.
void Elemento::borrarTextos() {
    if (entrada)
        entrada->borrarTextos();
    if (grupoDeEntradas)
        grupoDeEntradas->borrarTextos();
}

namespace {

// A missing key or a non-object value, JSON null included, throws tipoDeDato naming the key.
const boost::json::object& objetoDe(const boost::json::object& objeto, const char* clave) {
    const auto it = objeto.find(clave);
    if (it == objeto.end() || !it->value().is_object())
        throw Fallo(
            Fallo::Tipo::tipoDeDato,
            QStringLiteral("Tipo de dato incorrecto en \"%1\": se esperaba un objeto").arg(QLatin1String(clave)));
    return it->value().get_object();
}

} // namespace

std::unique_ptr<Elemento> Elemento::fromJson(const QString& rutaDeDirectorioDeIconos,
                                             const boost::json::object& objeto) {
    const auto tipo = objeto.find("tipo");
    // A "tipo" that is not a string leaves texto null and falls through to the unknown-kind error.
    const boost::json::string* texto = tipo != objeto.end() ? tipo->value().if_string() : nullptr;
    if (texto && *texto == "entrada") {
        // Built with new because this constructor is private and so out of make_unique's reach. If
        // the nested lookup throws, the unique_ptr frees the element.
        std::unique_ptr<Elemento> el(new Elemento(ElementoInicialTipo::entrada));
        el->entrada = Entrada::fromJson(rutaDeDirectorioDeIconos, objetoDe(objeto, "entrada"));
        return el;
    }
    if (texto && *texto == "grupoDeEntradas") {
        std::unique_ptr<Elemento> el(new Elemento(ElementoInicialTipo::grupoDeEntradas));
        el->grupoDeEntradas = GrupoDeEntradas::fromJson(objetoDe(objeto, "grupoDeEntradas"));
        return el;
    }
    // The value is decrypted content: a text is named by its length only, anything else by its kind.
    const QString valor = tipo == objeto.end() ? QStringLiteral("null")
                          : texto              ? QStringLiteral("texto de %1 bytes").arg(texto->size())
                                               : json::nombreDeTipo(tipo->value());
    REGISTRO(QStringLiteral("[745923523] Tipo de elemento desconocido: ") + valor);
    throw Fallo(Fallo::Tipo::general, QStringLiteral("[745923523]"));
}

boost::json::object Elemento::toJson() const {
    boost::json::object j;
    j.reserve(3);
    // Any _tipo other than entrada is written as "grupoDeEntradas".
    j["tipo"] = _tipo == ElementoInicialTipo::entrada ? "entrada" : "grupoDeEntradas";
    // The empty member is written as null so that both keys are always present. fromJson reads
    // only the one named by "tipo".
    j["entrada"] = entrada ? boost::json::value(entrada->toJson()) : boost::json::value(nullptr);
    j["grupoDeEntradas"] =
        grupoDeEntradas ? boost::json::value(grupoDeEntradas->toJson()) : boost::json::value(nullptr);
    return j;
}

void Elemento::escribirJson(json::Escritor& escritor) const {
    // The keys follow toJson's insertion order: tipo, entrada, grupoDeEntradas. Each opening
    // literal already includes the "entrada" key.
    escritor.literal(_tipo == ElementoInicialTipo::entrada ? R"({"tipo":"entrada","entrada":)"
                                                           : R"({"tipo":"grupoDeEntradas","entrada":)");
    if (entrada)
        entrada->escribirJson(escritor);
    else
        escritor.literal("null");
    escritor.literal(R"(,"grupoDeEntradas":)");
    if (grupoDeEntradas)
        grupoDeEntradas->escribirJson(escritor);
    else
        escritor.literal("null");
    escritor.literal("}");
}

QString Elemento::titulo() const {
    // Both the kind and the member are checked, so a kind whose member is null falls through to
    // the log line.
    if (_tipo == ElementoInicialTipo::entrada && entrada)
        return entrada->titulo;
    if (_tipo == ElementoInicialTipo::grupoDeEntradas && grupoDeEntradas)
        return grupoDeEntradas->titulo;
    REGISTRO(QStringLiteral("[73593463] Tipo de elemento desconocido: ") + textoDe(_tipo));
    // The error text is returned as the title rather than thrown, so the caller still gets a
    // string.
    return QStringLiteral("[73593463] Error.");
}

OpcionesDeMenuContextual Elemento::opcionesDeMenuContextual() const {
    if (_tipo == ElementoInicialTipo::entrada && entrada)
        return entrada->opcionesDeMenuContextual();
    if (_tipo == ElementoInicialTipo::grupoDeEntradas && grupoDeEntradas)
        return grupoDeEntradas->opcionesDeMenuContextual();
    REGISTRO(QStringLiteral("[73593462] Tipo de elemento desconocido: ") + textoDe(_tipo));
    return {};
}

// Only entries have copyable fields, so a group always gets "" and a log line.
QString Elemento::textoParaCopiar(OpcionDeMenuContextualValor valor) const {
    if (_tipo == ElementoInicialTipo::entrada && entrada)
        return entrada->textoParaCopiar(valor);
    REGISTRO(QStringLiteral("[73593461] Tipo de elemento inesperado: ") + textoDe(_tipo));
    return QString();
}
