// libFuzzer target for the database file: its bytes through decryption and the steps of the load
// (BaseDeDatos::_leerDesdeArchivoPrincipal) with the public pieces, under a fixed password or, for the
// reinforced format, a fixed key.
//
// The first input byte picks the path. Bit 0 set: the rest is a file's content, to be decrypted;
// clear: the rest is the plaintext, encrypted first, so that every input reaches the parser. Bit 1
// set: the reinforced format, a file's content being the rest after the magic, so that every such
// input reaches the header's checks and the authenticated decryption. Each input must either load or
// fail with Fallo; a loaded document must write back to JSON that loads to the same document. The
// load's fast path, fed the decrypted pieces 32 bytes at a time, must give that same document or give
// up, and give up wherever the general path fails.
#include "base/fallo.h"
#include "base/json.h"
#include "basededatos.h"
#include "clave_fuzz.h"
#include "lector_de_elementos.h"
#include "servicios/cifrado.h"
#include "servicios/cifrado_reforzado.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString iconos = QStringLiteral("/tmp/icn");

using Elementos = std::vector<std::unique_ptr<Elemento>>;

// The load's parse and read of the elements.
Elementos leer(const QByteArray& texto) {
    return BaseDeDatos::leerElementos(iconos, json::Documento(texto).raiz());
}

// The save's serialisation.
QByteArray escribir(const Elementos& elementos) {
    return BaseDeDatos::serializarElementos(elementos, 0);
}

// The document written back from the fast path's elements, or nothing when it gave up.
std::optional<QByteArray>
porLaViaRapida(const std::function<bool(const std::function<bool(std::string_view)>&)>& texto) {
    LectorDeElementos lector(iconos);
    const bool leido = texto([&](std::string_view trozo) { return lector.leer(trozo); });
    std::optional<Elementos> elementos = lector.terminar();
    if (!leido || !elementos)
        return std::nullopt;
    return escribir(*elementos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    if (tamano == 0)
        return 0;
    const bool esArchivo = (datos[0] & 1) != 0;
    const bool reforzada = (datos[0] & 2) != 0;
    const QByteArray resto(reinterpret_cast<const char*>(datos) + 1, static_cast<qsizetype>(tamano - 1));
    QByteArray contenido;
    if (reforzada)
        contenido = esArchivo ? magiaReforzada() + resto : reforzado::cifrar(claveReforzadaDeFuzzing(), resto);
    else
        contenido = esArchivo ? resto : cifrado::cifrarBytes(claveDeFuzzing(), resto);

    std::optional<QByteArray> rapido;
    if (!reforzada) {
        rapido = porLaViaRapida([&](const auto& consumidor) {
            const auto leerCifrado = [&](qint64 desde, qsizetype cuantos, QByteArray& trozo) {
                trozo.resize(cuantos);
                std::copy_n(contenido.constData() + desde, cuantos, trozo.data());
            };
            return cifrado::descifrarPorTrozos(claveDeFuzzing(), contenido.size(), leerCifrado, consumidor, 32);
        });
    }
    QByteArray texto;
    try {
        texto = reforzada ? reforzado::descifrar(claveReforzadaDeFuzzing(), contenido)
                          : cifrado::descifrarBytes(claveDeFuzzing(), contenido);
    } catch (const Fallo& f) {
        // Only a file can fail: its length or padding, or its header or tag. What was encrypted here
        // always decrypts.
        const bool esperado = reforzada ? f.tipo() == Fallo::Tipo::claveIncorrecta || f.tipo() == Fallo::Tipo::formato
                                        : f.tipo() == Fallo::Tipo::longitud || f.tipo() == Fallo::Tipo::relleno;
        if (!esArchivo || !esperado || rapido)
            std::abort();
        return 0;
    }
    if (!esArchivo && texto != resto)
        std::abort();
    if (reforzada)
        rapido = porLaViaRapida([&](const auto& consumidor) {
            return consumidor({texto.constData(), static_cast<std::size_t>(texto.size())});
        });
    if (!texto.isValidUtf8())
        texto = QString::fromUtf8(texto).toUtf8();

    Elementos elementos;
    try {
        elementos = leer(texto);
    } catch (const Fallo&) {
        if (rapido)
            std::abort();
        return 0;
    }
    const QByteArray escrito = escribir(elementos);
    if (rapido && *rapido != escrito)
        std::abort();
    if (escribir(leer(escrito)) != escrito)
        std::abort();
    return 0;
}
