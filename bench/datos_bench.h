// Realistic documents for the benchmarks: entries of about 200 bytes of fields, some non-ASCII.
// Deterministic, so that every run measures the same bytes.
#pragma once

#include "basededatos.h"
#include "entrada.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace datos_bench {

// The entry number "n" of a generated document: its fields add up to about 200 bytes of UTF-8. Its URL
// is on a loopback address (127.0.B.C, port 9, 64,000 sites), never a host name.
std::shared_ptr<Entrada> entrada(int n, const QString& rutaDeDirectorioDeIconos);

// The compact UTF-8 JSON text of a document of "cantidad" generated entries.
QByteArray documento(int cantidad);

// The main vault of a document of "cantidad" generated entries, written in the compatible format under
// claveMaestra (set to a fixed test password) in the folder "carpeta", and loaded.
std::unique_ptr<BaseDeDatos> bovedaCargada(const QString& carpeta, int cantidad);

// A text of "bytes" bytes of UTF-8 cut from generated documents: mostly ASCII, with accented
// letters and symbols as in real entries.
QString texto(qsizetype bytes);

} // namespace datos_bench
