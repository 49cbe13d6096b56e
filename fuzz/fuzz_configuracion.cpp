// libFuzzer target for the configuration file: the input is written to a file and a Configuracion
// is constructed on it, as at start-up. Construction must never throw; a configuration read
// without error must list non-empty paths and write back to a file that reads the same.
#include "base/json.h"
#include "configuracion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <boost/json/object.hpp>

#include <cstdint>
#include <cstdlib>

namespace {

QString rutaDePrueba() {
    static QTemporaryDir carpeta(QDir::tempPath() + QStringLiteral("/fuzz_configuracion-XXXXXX"));
    if (!carpeta.isValid())
        std::abort();
    return carpeta.path() + QStringLiteral("/norvalia.nrvcf");
}

void escribir(const QString& ruta, const QByteArray& contenido) {
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contenido) != contenido.size())
        std::abort();
}

QStringList rutas(const Configuracion& c) {
    QStringList lista;
    for (const auto& bd : c.basesDeDatos())
        lista << bd.ruta;
    return lista;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    const QString ruta = rutaDePrueba();
    escribir(ruta, QByteArray(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(tamano)));
    const Configuracion leida(ruta);
    if (leida.mensajeDeError() || leida.archivoCreado())
        return 0;
    const QStringList lista = rutas(leida);
    if (lista.contains(QString()))
        std::abort();

    escribir(ruta, json::serializar(leida.toJson()));
    const Configuracion releida(ruta);
    if (releida.mensajeDeError() || rutas(releida) != lista)
        std::abort();
    return 0;
}
