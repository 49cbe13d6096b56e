// The CSV formats that import understands, told apart by their header rows, and how each maps a row
// to an entry's seven fields. Pure functions.
#pragma once

#include "base/memoria.h"
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

// An entry's fields as a row gives them; the identifier is made when the entry is. A text built from
// several fields (the notes with a TOTP line) is made in one buffer of its final size, so that no
// intermediate copy of a secret is left behind.
struct CamposDeEntrada {
    // Wipes every field (see memoria::borrar), then empties it.
    void borrar();

    QString titulo;
    QString nombreDeUsuario;
    QString clave;
    QString correoElectronico;
    QString url;
    QString notas;
    QString grupo;
};

// The header of the files that export writes.
inline constexpr char cabeceraDeNorvalia[] = "titulo,nombreDeUsuario,clave,correoElectronico,url,notas,grupo";

class FormatoCsv {
public:
    // The format whose columns "cabecera" names (case, a byte-order mark and surrounding blanks
    // ignored), in the order Norvalia, KeePassXC, Bitwarden, Firefox, Chromium; absent for none.
    static std::optional<FormatoCsv> detectar(const QStringList& cabecera);

    // The format's name, for messages.
    QString nombre() const;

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
