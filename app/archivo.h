// Whole-file reads and crash-safe whole-file writes. Synchronous; any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace archivo {

// Reads the whole file. Throws Fallo::Tipo::noExiste when the file or a folder on its path does
// not exist, and Fallo::Tipo::sistemaDeArchivos for any other failure.
QByteArray leerTodo(const QString& ruta);

bool existe(const QString& ruta);

// Creates every missing folder above "ruta". Throws Fallo on failure.
void crearCarpetasPadre(const QString& ruta);

enum class Modo {
    reemplazar,     // the file is created or replaced
    crearExclusivo, // fails if the file exists by the time it would be created
};

// Writes "datos" as the whole content of "ruta" by atomic replacement: an owner-only temporary file
// in the same folder is written, flushed, synced, read back and checked, then renamed (or, for
// crearExclusivo, linked) into place and the folder synced. "verificar", when given, receives the
// bytes read back and returns false to refuse them. On any failure the temporary file is removed,
// "ruta" keeps its old content and Fallo is thrown. The folder of "ruta" must exist.
void escribirAtomico(const QString& ruta, const QByteArray& datos, Modo modo,
                     const std::function<bool(const QByteArray&)>& verificar = {});

// Test seam: called at each stage of escribirAtomico; a hook that throws makes that stage fail.
enum class Etapa { escritura, antesDeRenombrar };
using Gancho = std::function<void(Etapa)>;
Gancho establecerGanchoDePrueba(Gancho gancho);

} // namespace archivo
