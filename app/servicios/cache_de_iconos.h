// The disk cache of site icons. Per origin, two files directly in the icon folder: the image, named
// by the MD5 of the origin text in lower-case hex, and its download time in milliseconds since the
// epoch, in a file of the same name followed by "f". Synchronous; runs on workers, any thread.
// Lookups of one origin may write at once: each file is replaced atomically.
#pragma once

#include "servicios/ajustes_de_iconos.h"

#include <QByteArray>
#include <QString>

namespace icono_entrada {

// What the local lookup finds for one origin.
struct BusquedaLocal {
    QString rutaDeImagen;
    QString rutaDeMarcaDeTiempo;
    // Either file is missing, or the stored time is not a number or is more than 30 days before now.
    bool descargar = true;
    // The image file existed at the lookup.
    bool existe = false;
};

// Looks "origen" up in "carpeta" of "sistema". Throws Fallo when the timestamp file exists but cannot be
// read as UTF-8 text.
BusquedaLocal _obtenerIconoDesdeLocal(const QString& carpeta, const QString& origen, const Reloj& reloj,
                                      SistemaDeArchivos& sistema = *SistemaDeArchivos::real());

// Takes the time, then replaces the image file with "cuerpo" (creating the missing folders) and only
// then the timestamp file with that time. Throws Fallo at the first file error; a failed image write
// leaves the old timestamp file in place.
void _guardarIconoEnLocal(const QString& rutaDeImagen, const QString& rutaDeMarcaDeTiempo, const QByteArray& cuerpo,
                          const Reloj& reloj, SistemaDeArchivos& sistema);

} // namespace icono_entrada
