// The load's fast path: the elements read straight from the parser's events as the text arrives in
// pieces, with no JSON tree and no whole plaintext. It takes only the shape the store writes (see
// BaseDeDatos::serializar), keys in any order within a record; on anything else (a syntax error, a
// NUL byte, a number, an unknown or repeated key, a missing field, "tipo" after the records) it gives
// up, and the caller reads the whole text the general way, which gives the same elements or the same
// failure. Every text it read and every block its parser used is wiped before it is freed.
#pragma once

#include "elemento.h"

#include <QString>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class LectorDeElementos {
public:
    explicit LectorDeElementos(QString rutaDeDirectorioDeIconos);
    ~LectorDeElementos();
    LectorDeElementos(const LectorDeElementos&) = delete;
    LectorDeElementos& operator=(const LectorDeElementos&) = delete;

    // Reads the next piece of the UTF-8 text. Returns false once the reader has given up.
    bool leer(std::string_view trozo);

    // Ends the text: the elements, in order, when it was all read in the store's shape; otherwise
    // nothing, the texts read so far wiped.
    std::optional<std::vector<std::unique_ptr<Elemento>>> terminar();

private:
    struct Analizador;
    std::unique_ptr<Analizador> _analizador;
};
