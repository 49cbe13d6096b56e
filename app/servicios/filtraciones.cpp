/*
 * Counts how often a password appears in a list of HASH:VECES lines, with SHA-1 in hex and sorted
 * by hash, read only in small blocks through SistemaDeArchivos. The constructor checks that the
 * first and last lines parse and that the file's tail is in order. veces hands the password's hex
 * digest to vecesDeHuella, which bisects the file by byte offset, aligning each probe to a line
 * start, then scans the last block. Any line met out of order throws textoDeOrden.
 */
#include "servicios/filtraciones.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/memoria.h"
#include "base/registro.h"

#include <QScopeGuard>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

constexpr qsizetype digitosDeHuella = 40;
// The longest line of the form: the hash, ":", up to 18 digits of count, "\r\n".
constexpr qint64 lineaMaxima = digitosDeHuella + 1 + 18 + 2;
// Below this many bytes between the bounds, the lines left are read in one block and scanned.
constexpr qint64 bloque = 4096;

bool esHexadecimal(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The hash (upper case) and count of one line without its "\n", or nothing when it is not of the form.
std::optional<std::pair<QByteArray, qint64>> analizar(QByteArrayView linea) {
    if (linea.endsWith('\r'))
        linea.chop(1);
    // Once "\r" is chopped, a line is 42 to 59 bytes: 40 hex digits, ":", and 1 to 18 digits.
    // Eighteen digits stay below the largest qint64, so toLongLong cannot overflow.
    if (linea.size() < digitosDeHuella + 2 || linea.size() > lineaMaxima - 2 || linea[digitosDeHuella] != ':')
        return std::nullopt;
    const QByteArrayView huella = linea.first(digitosDeHuella);
    const QByteArrayView veces = linea.sliced(digitosDeHuella + 1);
    if (!std::all_of(huella.begin(), huella.end(), esHexadecimal) ||
        !std::all_of(veces.begin(), veces.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Upper case makes hashes written in either case compare the same in the search.
    return std::pair{huella.toByteArray().toUpper(), veces.toLongLong()};
}

} // namespace

const QString ListaDeFiltraciones::textoIlegible =
    QStringLiteral("[4170258836] No se pudo leer el archivo de filtraciones.");
const QString ListaDeFiltraciones::textoNoRegular =
    QStringLiteral("[8326379057] El archivo de filtraciones no es un archivo normal, sino una carpeta, una tubería o "
                   "un dispositivo: no se lee.");
const QString ListaDeFiltraciones::textoDeFormato =
    QStringLiteral("[4170258837] El archivo de filtraciones no tiene la forma esperada: una línea HASH:VECES por "
                   "contraseña, con el SHA-1 en 40 cifras hexadecimales.");
const QString ListaDeFiltraciones::textoDeOrden =
    QStringLiteral("[4170258838] El archivo de filtraciones no está ordenado por HASH.");

ListaDeFiltraciones::ListaDeFiltraciones(const QString& ruta, std::shared_ptr<SistemaDeArchivos> sistema)
    : _sistema(std::move(sistema)) {
    // Fills _descriptor and _tamano on success; a nonzero result is an errno value, and only
    // ENOENT maps to noExiste.
    if (const int error = _sistema->abrirParaLeer(ruta, _descriptor, _tamano)) {
        REGISTRO(QStringLiteral("[4170258836] ") + ruta + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(error)));
        if (archivo::noEsArchivoRegular(error))
            throw Fallo(Fallo::Tipo::sistemaDeArchivos, textoNoRegular, Fallo::Texto::paraElUsuario);
        throw Fallo(error == ENOENT ? Fallo::Tipo::noExiste : Fallo::Tipo::sistemaDeArchivos, textoIlegible,
                    Fallo::Texto::paraElUsuario);
    }
    // _lineaDesde(0) gives nothing only for an empty file; a first line of the wrong form throws
    // inside it.
    const std::optional<Linea> primera = _lineaDesde(0);
    if (!primera)
        throw Fallo(Fallo::Tipo::tipoDeDato, textoDeFormato, Fallo::Texto::paraElUsuario);
    // The last line starts after the last line break but one.
    const qint64 desde = std::max<qint64>(0, _tamano - lineaMaxima);
    std::optional<Linea> ultima = _lineaDesde(desde);
    while (ultima && ultima->fin < _tamano) {
        const std::optional<Linea> siguiente = _lineaDesde(ultima->fin);
        if (!siguiente)
            break;
        // Equal hashes count as disorder too.
        if (siguiente->huella <= ultima->huella)
            throw Fallo(Fallo::Tipo::tipoDeDato, textoDeOrden, Fallo::Texto::paraElUsuario);
        ultima = siguiente;
    }
    if (!ultima)
        throw Fallo(Fallo::Tipo::tipoDeDato, textoDeFormato, Fallo::Texto::paraElUsuario);
    // In a one-line file the first and last lines are the same line and are not compared.
    if (ultima->inicio > primera->inicio && ultima->huella <= primera->huella)
        throw Fallo(Fallo::Tipo::tipoDeDato, textoDeOrden, Fallo::Texto::paraElUsuario);
}

ListaDeFiltraciones::~ListaDeFiltraciones() {
    if (_descriptor >= 0)
        (void)_sistema->cerrar(_descriptor);
}

QByteArray ListaDeFiltraciones::_leer(qint64 desplazamiento, qint64 cuantos) {
    QByteArray datos;
    if (const int error = _sistema->leerEn(_descriptor, desplazamiento, cuantos, datos)) {
        REGISTRO(QStringLiteral("[4170258836] pread: ") + QString::fromLocal8Bit(std::strerror(error)));
        throw Fallo(Fallo::Tipo::sistemaDeArchivos, textoIlegible, Fallo::Texto::paraElUsuario);
    }
    return datos;
}

// A line with no "\n" in the block is accepted only when the block reaches the end of the file, as
// a last line without a break. fin is one past the "\n", or the file size.
ListaDeFiltraciones::Linea ListaDeFiltraciones::_lineaEn(const QByteArray& datos, qint64 base, qsizetype inicio) const {
    const qsizetype fin = datos.indexOf('\n', inicio);
    if (fin < 0 && base + datos.size() < _tamano)
        throw Fallo(Fallo::Tipo::tipoDeDato, textoDeFormato, Fallo::Texto::paraElUsuario);
    const qsizetype finDelTexto = fin < 0 ? datos.size() : fin;
    const auto analizada = analizar(QByteArrayView(datos).sliced(inicio, finDelTexto - inicio));
    if (!analizada)
        throw Fallo(Fallo::Tipo::tipoDeDato, textoDeFormato, Fallo::Texto::paraElUsuario);
    return Linea{base + inicio, base + (fin < 0 ? datos.size() : fin + 1), analizada->first, analizada->second};
}

std::optional<ListaDeFiltraciones::Linea> ListaDeFiltraciones::_lineaDesde(qint64 posicion) {
    // A line starts at 0 or just after a line break: read from the byte before "posicion".
    const qint64 base = posicion > 0 ? posicion - 1 : 0;
    // The 122 bytes past posicion leave room for a break within the first 62 bytes and a whole
    // line after it. For example, posicion 62 reads from 61, and if byte 61 is "\n", the line at
    // 62 is returned.
    const QByteArray datos = _leer(base, posicion - base + 2 * lineaMaxima);
    qsizetype inicio = 0;
    if (posicion > 0) {
        inicio = datos.indexOf('\n');
        if (inicio < 0 && base + datos.size() < _tamano)
            throw Fallo(Fallo::Tipo::tipoDeDato, textoDeFormato, Fallo::Texto::paraElUsuario);
        if (inicio < 0)
            return std::nullopt;
        ++inicio;
    }
    // A break as the file's last byte means no line starts at or after posicion.
    if (inicio == datos.size())
        return std::nullopt;
    return _lineaEn(datos, base, inicio);
}

qint64 ListaDeFiltraciones::veces(const QString& clave) {
    QByteArray utf8 = clave.toUtf8();
    std::array<unsigned char, EVP_MAX_MD_SIZE> resumen{};
    unsigned int longitud = 0;
    QByteArray huella;
    // The copy of the password, the digest and its hex are wiped on every exit, a throw from the
    // search included.
    const auto borrar = qScopeGuard([&] {
        memoria::borrar(utf8);
        memoria::borrar(resumen.data(), resumen.size());
        memoria::borrar(huella);
    });
    EVP_Digest(utf8.constData(), static_cast<std::size_t>(utf8.size()), resumen.data(), &longitud, EVP_sha1(), nullptr);
    huella = QByteArray::fromRawData(reinterpret_cast<const char*>(resumen.data()), longitud).toHex().toUpper();
    return vecesDeHuella(huella);
}

qint64 ListaDeFiltraciones::vecesDeHuella(const QByteArray& buscada) {
    const QByteArray huella = buscada.toUpper();
    // Lines that start in [desde, hasta) may hold the hash; every line before "desde" is below it, every
    // line from "hasta" on above it.
    qint64 desde = 0;
    qint64 hasta = _tamano;
    QByteArray debajo;
    QByteArray encima;
    // A probe must lie strictly between the nearest lines already seen below and above the hash.
    const auto enOrden = [&](const QByteArray& h) {
        if ((!debajo.isNull() && h <= debajo) || (!encima.isNull() && h >= encima))
            throw Fallo(Fallo::Tipo::tipoDeDato, textoDeOrden, Fallo::Texto::paraElUsuario);
    };
    // For example, a 1000000-byte file is probed at 500000, then within the half that can hold the
    // hash, until at most 4096 bytes remain.
    while (hasta - desde > bloque) {
        const qint64 medio = desde + (hasta - desde) / 2;
        const std::optional<Linea> linea = _lineaDesde(medio);
        // No line starts in [medio, hasta), so the range shrinks to [desde, medio) without a
        // comparison.
        if (!linea || linea->inicio >= hasta) {
            hasta = medio;
            continue;
        }
        enOrden(linea->huella);
        if (linea->huella == huella)
            return linea->veces;
        if (linea->huella < huella) {
            desde = linea->fin;
            debajo = linea->huella;
        } else {
            hasta = linea->inicio;
            encima = linea->huella;
        }
    }
    // The lines left, and the two after them: those are checked for order too.
    const QByteArray datos = _leer(desde, std::min(_tamano, hasta + 2 * lineaMaxima) - desde);
    // Zero when no line matches.
    qint64 veces = 0;
    for (qsizetype i = 0; i < datos.size();) {
        // A line cut by the end of the block is not read.
        if (datos.indexOf('\n', i) < 0 && desde + datos.size() < _tamano)
            break;
        const Linea linea = _lineaEn(datos, desde, i);
        // Lines from hasta on are checked only for order against the line before them, never taken
        // as a match.
        if ((!debajo.isNull() && linea.huella <= debajo) ||
            (linea.inicio < hasta && !encima.isNull() && linea.huella >= encima))
            throw Fallo(Fallo::Tipo::tipoDeDato, textoDeOrden, Fallo::Texto::paraElUsuario);
        if (linea.huella == huella && linea.inicio < hasta)
            veces = linea.veces;
        // Each line becomes the lower bound, so the next line must be strictly above it.
        debajo = linea.huella;
        i = static_cast<qsizetype>(linea.fin - desde);
    }
    return veces;
}
