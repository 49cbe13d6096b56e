// libFuzzer target for the database file: its bytes through decryption and the steps of the load
// (BaseDeDatos::_leerDesdeArchivoPrincipal) with the public pieces, under a fixed password.
//
// The first input byte picks the path. Odd: the rest is a file's content, to be decrypted. Even:
// the rest is the plaintext, encrypted first, so that every input reaches the parser. Each input
// must either load or fail with Fallo; a loaded document must write back to JSON that loads to the
// same document.
#include "basededatos.h"
#include "clave_fuzz.h"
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

// The load's parse and read of the elements.
Elementos leer(const QByteArray& texto) {
    return BaseDeDatos::leerElementos(iconos, json::Documento(texto).raiz());
}

// The save's serialisation.
QByteArray escribir(const Elementos& elementos) {
    return BaseDeDatos::serializarElementos(elementos, 0);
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
