/*
 * Decides, for one origin, whether its cached icon must be downloaded again, and writes a new icon
 * with its time. Both files are named by the MD5 hex of the origin's UTF-8 bytes, and the
 * timestamp file adds "f". The lookup reads the stored time as strict decimal text and compares it
 * with the clock, in milliseconds. Any doubt about the stored time counts as stale.
 */
#include "servicios/cache_de_iconos.h"

#include "base/archivo.h"
#include "base/fallo.h"

#include <QCryptographicHash>
#include <QStringDecoder>

#include <optional>

namespace icono_entrada {
namespace {

constexpr qint64 treintaDiasEnMilisegundos = 2'592'000'000;

qint64 milisegundos(const Reloj& reloj) {
    // The clock gives microseconds, and the cache stores milliseconds.
    return reloj() / 1000;
}

QString leerTextoUtf8(SistemaDeArchivos& sistema, const QString& ruta) {
    const QByteArray bytes = archivo::leerTodo(sistema, ruta);
    QStringDecoder decodificador(QStringDecoder::Utf8);
    QString texto = decodificador(bytes);
    if (decodificador.hasError())
        throw Fallo(Fallo::Tipo::general, QStringLiteral("El archivo %1 no es texto UTF-8").arg(ruta));
    return texto;
}

// An optional sign and decimal digits, nothing around them, within 64 bits.
std::optional<qint64> enteroDecimal(const QString& texto) {
    bool valido = false;
    const qint64 valor = texto.toLongLong(&valido, 10);
    // The size comparison rejects text with blanks around the digits, such as " 12".
    if (!valido || texto.trimmed().size() != texto.size())
        return std::nullopt;
    return valor;
}

} // namespace

BusquedaLocal _obtenerIconoDesdeLocal(const QString& carpeta, const QString& origen, const Reloj& reloj,
                                      SistemaDeArchivos& sistema) {
    const qint64 ahora = milisegundos(reloj);
    const QString nombre =
        QString::fromLatin1(QCryptographicHash::hash(origen.toUtf8(), QCryptographicHash::Md5).toHex());

    BusquedaLocal local;
    local.rutaDeImagen = carpeta + QStringLiteral("/") + nombre;
    local.rutaDeMarcaDeTiempo = local.rutaDeImagen + QStringLiteral("f");

    const bool hayMarca = archivo::existe(sistema, local.rutaDeMarcaDeTiempo);
    // A time that does not parse becomes 0, which is always more than 30 days old. Text that is
    // not UTF-8 throws instead.
    const qint64 guardado = hayMarca ? enteroDecimal(leerTextoUtf8(sistema, local.rutaDeMarcaDeTiempo)).value_or(0) : 0;
    local.existe = archivo::existe(sistema, local.rutaDeImagen);
    // For example, with ahora = 3,000,000,000,000 and guardado = 0, 0 < 2,997,408,000,000, so the
    // icon is downloaded again.
    local.descargar = guardado < ahora - treintaDiasEnMilisegundos || !local.existe || !hayMarca;
    return local;
}

void _guardarIconoEnLocal(const QString& rutaDeImagen, const QString& rutaDeMarcaDeTiempo, const QByteArray& cuerpo,
                          const Reloj& reloj, SistemaDeArchivos& sistema) {
    const qint64 ahora = milisegundos(reloj);
    archivo::crearCarpetasPadre(sistema, rutaDeImagen);
    archivo::escribirAtomico(sistema, rutaDeImagen, cuerpo, archivo::Modo::reemplazar);
    // QByteArray::number writes plain decimal digits, which enteroDecimal reads back.
    archivo::escribirAtomico(sistema, rutaDeMarcaDeTiempo, QByteArray::number(ahora), archivo::Modo::reemplazar);
}

} // namespace icono_entrada
