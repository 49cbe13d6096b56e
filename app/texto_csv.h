// CSV text through libcsv: fields quoted as RFC 4180 has it, so that commas, quotes and line breaks
// inside a field survive. Text is UTF-8. Any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace csv {

// The rows of "datos", each as its list of fields. A leading UTF-8 byte-order mark is skipped, rows
// may end in "\n" or "\r\n", blank lines are skipped, and fields keep their spaces. Throws
// Fallo, with the text to show, for text that is not valid CSV (a quote out of place, a quoted field left open),
// naming the row, or for bytes that are not UTF-8 (Latin-1, a cut or overlong sequence), naming the
// first row and column that hold them; whichever comes first in the file. The parser's buffer is
// wiped before it is freed.
std::vector<QStringList> leer(const QByteArray& datos);

// Appends to "salida" one row: each field quoted, fields separated by commas, then "\n".
void escribirFila(QByteArray& salida, const QStringList& campos);

} // namespace csv
