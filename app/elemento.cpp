#include "elemento.h"

#include "fallo.h"
#include "registro.h"

QString textoDe(ElementoInicialTipo tipo) {
    switch (tipo) {
    case ElementoInicialTipo::entrada:
        return QStringLiteral("ElementoInicialTipo.entrada");
    case ElementoInicialTipo::grupoDeEntradas:
        return QStringLiteral("ElementoInicialTipo.grupoDeEntradas");
    }
    return QStringLiteral("ElementoInicialTipo.%1").arg(static_cast<int>(tipo));
}

Elemento::Elemento(ElementoInicialTipo tipo) : _tipo(tipo) {}

Elemento::Elemento(std::shared_ptr<Entrada> e) : _tipo(ElementoInicialTipo::entrada), entrada(std::move(e)) {}

namespace {

const Json& objetoDe(const Json& objeto, const char* clave) {
    const auto it = objeto.find(clave);
    if (it == objeto.end() || !it->is_object())
        throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("Tipo de dato incorrecto en \"%1\": se esperaba un objeto")
                                                 .arg(QLatin1String(clave)));
    return *it;
}

} // namespace

std::unique_ptr<Elemento> Elemento::fromJson(const QString& rutaDeDirectorioDeIconos, const Json& objeto) {
    const auto tipo = objeto.find("tipo");
    const bool esTexto = tipo != objeto.end() && tipo->is_string();
    if (esTexto && *tipo == "entrada") {
        std::unique_ptr<Elemento> el(new Elemento(ElementoInicialTipo::entrada));
        el->entrada = Entrada::fromJson(rutaDeDirectorioDeIconos, objetoDe(objeto, "entrada"));
        return el;
    }
    if (esTexto && *tipo == "grupoDeEntradas") {
        std::unique_ptr<Elemento> el(new Elemento(ElementoInicialTipo::grupoDeEntradas));
        el->grupoDeEntradas = GrupoDeEntradas::fromJson(objetoDe(objeto, "grupoDeEntradas"));
        return el;
    }
    // A value that is not a text is named by its kind only: it may hold anything from the file.
    const QString valor = tipo == objeto.end() ? QStringLiteral("null")
                          : esTexto            ? QString::fromStdString(tipo->get<std::string>())
                                               : json::nombreDeTipo(*tipo);
    REGISTRO(QStringLiteral("[745923523] Tipo de elemento desconocido: ") + valor);
    throw Fallo(Fallo::Tipo::general, QStringLiteral("[745923523]"));
}

Json Elemento::toJson() const {
    Json j = Json::object();
    // Room for the three keys up front: growing an ordered_json object copies, not moves, the
    // values already in it, and the entry's object would be copied whole.
    j.get_ref<Json::object_t&>().reserve(3);
    j["tipo"] = _tipo == ElementoInicialTipo::entrada ? "entrada" : "grupoDeEntradas";
    j["entrada"] = entrada ? entrada->toJson() : Json(nullptr);
    j["grupoDeEntradas"] = grupoDeEntradas ? grupoDeEntradas->toJson() : Json(nullptr);
    return j;
}

QString Elemento::titulo() const {
    if (_tipo == ElementoInicialTipo::entrada && entrada)
        return entrada->titulo;
    if (_tipo == ElementoInicialTipo::grupoDeEntradas && grupoDeEntradas)
        return grupoDeEntradas->titulo;
    REGISTRO(QStringLiteral("[73593463] Tipo de elemento desconocido: ") + textoDe(_tipo));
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

QString Elemento::textoParaCopiar(OpcionDeMenuContextualValor valor) const {
    if (_tipo == ElementoInicialTipo::entrada && entrada)
        return entrada->textoParaCopiar(valor);
    REGISTRO(QStringLiteral("[73593461] Tipo de elemento inesperado: ") + textoDe(_tipo));
    return QString();
}
