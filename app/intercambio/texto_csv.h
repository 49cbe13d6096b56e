// CSV text through libcsv: fields quoted as RFC 4180 has it, so that commas, quotes and line breaks
// inside a field survive. Text is UTF-8. Any thread.
#pragma once

#include "base/memoria.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace csv {

// The rows of "datos", each as its list of fields. A leading UTF-8 byte-order mark is skipped, rows
// may end in "\n" or "\r\n", blank lines are skipped, and fields keep their spaces. Throws
// Fallo, with the text to show, for text that is not valid CSV (a quote out of place, a quoted field left open),
// naming the row, or for bytes that are not UTF-8 (Latin-1, a cut or overlong sequence), naming the
// first row and column that hold them; whichever comes first in the file. No copy of the text is left
// behind unwiped: the parser's buffer, one block as long as "datos" that never grows, is wiped before it
// is freed, and so are the rows read before a failure. The caller wipes the rows returned (borrar).
std::vector<QStringList> leer(const QByteArray& datos);

// Wipes every field of "filas" (see memoria::borrar), then empties it.
void borrar(std::vector<QStringList>& filas);

// Appends to "salida" one row: each field quoted, fields separated by commas, then "\n".
void escribirFila(QByteArray& salida, const QStringList& campos);

} // namespace csv
