// libFuzzer target for the database file: its bytes through decryption and the steps of the load
// (BaseDeDatos::_leerDesdeArchivoPrincipal) with the public pieces, under a fixed password.
//
// The first input byte picks the path. Odd: the rest is a file's content, to be decrypted. Even:
// the rest is the plaintext, encrypted first, so that every input reaches the parser. Each input
// must either load or fail with Fallo; a loaded document must write back to JSON that loads to the
// same document.
#include "clave_fuzz.h"
#include "elemento.h"
#include "fallo.h"
#include "json.h"
#include "servicios/cifrado.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const QString iconos = QStringLiteral("/tmp/icn");

using Elementos = std::vector<std::unique_ptr<Elemento>>;

// The load's parse: "elementos" must be an array of objects, each read as an Elemento.
Elementos leer(const QByteArray& texto) {
    const Json documento = json::analizar(texto);
    if (!documento.is_object())
        throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("no es un objeto"));
    const auto lista = documento.find("elementos");
    if (lista == documento.end() || !lista->is_array())
        throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("sin lista"));
    Elementos elementos;
    for (const Json& item : *lista) {
        if (!item.is_object())
            throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("no es un objeto"));
        elementos.push_back(Elemento::fromJson(iconos, item));
    }
    return elementos;
}

QByteArray escribir(const Elementos& elementos) {
    Json lista = Json::array();
    for (const auto& el : elementos)
        lista.push_back(el->toJson());
    Json documento = Json::object();
    documento["elementos"] = std::move(lista);
    return json::serializar(documento);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    if (tamano == 0)
        return 0;
    const bool esArchivo = (datos[0] & 1) != 0;
    const QByteArray resto(reinterpret_cast<const char*>(datos) + 1, static_cast<qsizetype>(tamano - 1));
    const QByteArray contenido = esArchivo ? resto : cifrado::cifrarBytes(claveDeFuzzing(), resto);

    QByteArray texto;
    try {
        texto = cifrado::descifrarBytes(claveDeFuzzing(), contenido);
    } catch (const Fallo& f) {
        // Only a file can be of the wrong length or padding; what cifrarBytes wrote always decrypts.
        if (!esArchivo || (f.tipo() != Fallo::Tipo::longitud && f.tipo() != Fallo::Tipo::relleno))
            std::abort();
        return 0;
    }
    if (!esArchivo && texto != resto)
        std::abort();
    if (!texto.isValidUtf8())
        texto = QString::fromUtf8(texto).toUtf8();

    Elementos elementos;
    try {
        elementos = leer(texto);
    } catch (const Fallo&) {
        return 0;
    }
    const QByteArray escrito = escribir(elementos);
    if (escribir(leer(escrito)) != escrito)
        std::abort();
    return 0;
}
