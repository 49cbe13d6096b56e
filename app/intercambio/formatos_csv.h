// The CSV formats that import understands, told apart by their header rows, and how each maps a row
// to an entry's seven fields. Pure functions.
#pragma once

#include "base/memoria.h"
#include "entrada.h"

#include <QString>
#include <QStringList>

#include <array>
#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>

// An entry's fields as a row gives them, one per field of camposDelCsv; the identifier is made when the
// entry is. A text built from several fields (the notes with a TOTP line) is made in one buffer of its
// final size, so that no intermediate copy of a secret is left behind.
struct CamposDeEntrada {
    // One of camposDelCsv, named by its member; a member that is not in the list does not compile.
    struct Campo {
        consteval Campo(QString Entrada::*miembro) : posicion(posicionDe(miembro)) {}

        std::size_t posicion;

    private:
        static consteval std::size_t posicionDe(QString Entrada::*miembro) {
            for (std::size_t i = 0; i < camposDelCsv.size(); ++i) {
                if (camposDelCsv[i].miembro == miembro)
                    return i;
            }
            throw "not a field of the CSV";
        }
    };

    QString& operator[](Campo campo) { return textos[campo.posicion]; }
    const QString& operator[](Campo campo) const { return textos[campo.posicion]; }

    // Wipes every field (see memoria::borrar), then empties it.
    void borrar();

    // In the order of camposDelCsv.
    std::array<QString, camposDelCsv.size()> textos;
};

// Which fields of camposDelCsv a format's rows fill, by position; a field outside it is "" in every row
// and says nothing of an entry.
using CamposQueTrae = std::bitset<camposDelCsv.size()>;

// The set of "campos", at compile time.
consteval unsigned long long camposQueTrae(std::initializer_list<CamposDeEntrada::Campo> campos) {
    unsigned long long conjunto = 0;
    for (const CamposDeEntrada::Campo campo : campos)
        conjunto |= 1ULL << campo.posicion;
    return conjunto;
}

namespace detalle {

// The keys of camposDelCsv separated by commas, in lower case with "minusculas", ending in a NUL.
template <bool minusculas> consteval auto cabecera() {
    constexpr std::size_t tamano = [] {
        std::size_t n = 0;
        for (const CampoDeEntrada& campo : camposDelCsv)
            n += std::char_traits<char>::length(campo.clave) + 1;
        return n;
    }();
    std::array<char, tamano> texto{};
    std::size_t i = 0;
    for (const CampoDeEntrada& campo : camposDelCsv) {
        if (i > 0)
            texto[i++] = ',';
        for (const char* c = campo.clave; *c != '\0'; ++c)
            texto[i++] = minusculas && *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
    }
    return texto;
}

} // namespace detalle

// The header of the files that export writes, "titulo,nombreDeUsuario,…": the keys of camposDelCsv,
// as a text that ends in a NUL.
inline constexpr auto cabeceraDeNorvalia = detalle::cabecera<false>();

class FormatoCsv {
public:
    // The format whose columns "cabecera" names (case, a byte-order mark and surrounding blanks
    // ignored), in the order Norvalia, KeePassXC, Bitwarden, Firefox, Chromium; absent for none.
    static std::optional<FormatoCsv> detectar(const QStringList& cabecera);

    // The format's name, for messages.
    QString nombre() const;

    // The fields its rows fill: every one for Norvalia's own, never the e-mail for another's.
    CamposQueTrae campos() const;

    // The entry that "fila" holds, or absent for a row of a kind that has no entry (a Bitwarden card,
    // identity or secure note). Missing trailing fields count as empty. The fields share the row's
    // texts: each holder wipes its own.
    std::optional<CamposDeEntrada> leer(const QStringList& fila) const;

private:
    FormatoCsv(std::size_t formato, QStringList columnas);

    // The position of the format in the table of formats.
    std::size_t _formato;
    // The header's column names, folded as detectar compares them.
    QStringList _columnas;
};
