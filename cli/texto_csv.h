// CSV text through libcsv: fields quoted as RFC 4180 has it, so that commas, quotes and line breaks
// inside a field survive. Text is UTF-8. Any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace csv {

// The rows of "datos", each as its list of fields. A leading UTF-8 byte-order mark is skipped, rows
// may end in "\n" or "\r\n", blank lines are skipped, and fields keep their spaces. Malformed UTF-8
// becomes U+FFFD. Throws FalloDeOrden for text that is not valid CSV (a quote out of place, a quoted
// field left open), naming the row. The parser's buffer is wiped before it is freed.
std::vector<QStringList> leer(const QByteArray& datos);

// Appends to "salida" one row: each field quoted, fields separated by commas, then "\n".
void escribirFila(QByteArray& salida, const QStringList& campos);

} // namespace csv
