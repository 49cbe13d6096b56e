// libFuzzer target comparing the JSON code with the nlohmann-json code it replaces, while both exist.
//
// Writer: the input's bytes, as UTF-16 code units (lone surrogates included), become the fields of
// an entry and of a group; the elements' text must equal nlohmann's dump of the old tree form.
// Reader: the input as JSON text must parse exactly when nlohmann parses it, with two known
// exceptions: nesting beyond json::profundidadMaxima, and a number whose exponent overflows an
// int, which nlohmann reads as 0 when the number underflows. A document that loads must write
// back byte for byte the same as nlohmann writes it.
#include "basededatos.h"
#include "fallo.h"
#include "json.h"

#include <boost/json/error.hpp>
#include <boost/json/value.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using Viejo = nlohmann::ordered_json;

std::string utf8(const QString& texto) {
    return texto.toStdString();
}

Viejo viejoDeEntrada(const Entrada& e) {
    Viejo j = Viejo::object();
    j["identificador"] = utf8(e.identificador);
    j["grupo"] = utf8(e.grupo);
    j["titulo"] = utf8(e.titulo);
    j["nombreDeUsuario"] = utf8(e.nombreDeUsuario);
    j["clave"] = utf8(e.clave);
    j["correoElectronico"] = utf8(e.correoElectronico);
    j["url"] = utf8(e.url);
    j["notas"] = utf8(e.notas);
    return j;
}

Viejo viejoDeElemento(const Elemento& el) {
    Viejo j = Viejo::object();
    j["tipo"] = el.tipo() == ElementoInicialTipo::entrada ? "entrada" : "grupoDeEntradas";
    j["entrada"] = el.entrada ? viejoDeEntrada(*el.entrada) : Viejo(nullptr);
    Viejo grupo(nullptr);
    if (el.grupoDeEntradas) {
        grupo = Viejo::object();
        grupo["identificador"] = utf8(el.grupoDeEntradas->identificador);
        grupo["titulo"] = utf8(el.grupoDeEntradas->titulo);
    }
    j["grupoDeEntradas"] = grupo;
    return j;
}

QByteArray nuevo(const std::vector<std::unique_ptr<Elemento>>& elementos) {
    json::Escritor escritor;
    escritor.literal(R"({"elementos":[)");
    for (std::size_t i = 0; i < elementos.size(); ++i) {
        if (i > 0)
            escritor.literal(",");
        elementos[i]->escribirJson(escritor);
    }
    escritor.literal("]}");
    return escritor.tomar();
}

QByteArray viejo(const std::vector<std::unique_ptr<Elemento>>& elementos) {
    Viejo lista = Viejo::array();
    for (const auto& el : elementos)
        lista.push_back(viejoDeElemento(*el));
    const std::string texto = Viejo{{"elementos", lista}}.dump();
    return QByteArray(texto.data(), static_cast<qsizetype>(texto.size()));
}

void compararEscritores(const uint8_t* datos, size_t tamano) {
    QString unidades(static_cast<qsizetype>(tamano / 2), Qt::Uninitialized);
    std::memcpy(unidades.data(), datos, tamano / 2 * 2);
    QStringList campos;
    for (int i = 0; i < 10; ++i)
        campos << unidades.mid(unidades.size() * i / 10, unidades.size() * (i + 1) / 10 - unidades.size() * i / 10);
    auto e = std::make_shared<Entrada>(QString());
    e->identificador = campos[0];
    e->grupo = campos[1];
    e->titulo = campos[2];
    e->nombreDeUsuario = campos[3];
    e->clave = campos[4];
    e->correoElectronico = campos[5];
    e->url = campos[6];
    e->notas = campos[7];
    std::vector<std::unique_ptr<Elemento>> elementos;
    elementos.push_back(std::make_unique<Elemento>(e));
    const QByteArray grupo = "{\"tipo\":\"grupoDeEntradas\",\"grupoDeEntradas\":{\"identificador\":" +
                             QByteArray::fromStdString(Viejo(utf8(campos[8])).dump()) +
                             ",\"titulo\":" + QByteArray::fromStdString(Viejo(utf8(campos[9])).dump()) + "}}";
    elementos.push_back(Elemento::fromJson(QString(), json::Documento(grupo).raiz().get_object()));
    if (nuevo(elementos) != viejo(elementos))
        std::abort();
}

void compararLectores(const uint8_t* datos, size_t tamano) {
    const QByteArray texto(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(tamano));
    bool viejoLee = true;
    std::size_t profundidad = 0;
    try {
        const Viejo arbol = Viejo::parse(texto.constBegin(), texto.constEnd());
        const auto medir = [&](const auto& medirse, const Viejo& v, std::size_t nivel) -> void {
            profundidad = std::max(profundidad, nivel);
            if (v.is_structured())
                for (const Viejo& hijo : v)
                    medirse(medirse, hijo, nivel + (hijo.is_structured() ? 1 : 0));
        };
        medir(medir, arbol, arbol.is_structured() ? 1 : 0);
    } catch (const nlohmann::json::exception&) {
        viejoLee = false;
    }
    std::unique_ptr<json::Documento> documento;
    bool exponenteDesbordado = false;
    try {
        documento = std::make_unique<json::Documento>(texto);
    } catch (const Fallo& f) {
        if (f.tipo() != Fallo::Tipo::json)
            std::abort();
        exponenteDesbordado = f.texto().contains(
            QStringLiteral("error %1 ").arg(static_cast<int>(boost::json::error::exponent_overflow)));
    }
    if (viejoLee != (documento != nullptr) &&
        !(viejoLee && (profundidad > json::profundidadMaxima || exponenteDesbordado)))
        std::abort();
    if (!documento)
        return;
    std::vector<std::unique_ptr<Elemento>> elementos;
    try {
        elementos = BaseDeDatos::leerElementos(QString(), documento->raiz());
    } catch (const Fallo&) {
        return;
    }
    if (nuevo(elementos) != viejo(elementos))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    compararEscritores(datos, tamano);
    compararLectores(datos, tamano);
    return 0;
}
