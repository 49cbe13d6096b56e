#include "intercambio/texto_csv.h"

#include "base/fallo.h"

#include "base/memoria.h"

#include <csv.h>

#include <QByteArrayView>
#include <QScopeGuard>

#include <algorithm>
#include <optional>
#include <utility>

namespace csv {
namespace {

struct Lectura {
    std::vector<QStringList> filas;
    QStringList fila;
    // The first field whose bytes are not UTF-8, counted from 1: the rest is not decoded then.
    std::optional<std::pair<std::size_t, qsizetype>> noUtf8;
};

extern "C" void alTerminarCampo(void* campo, std::size_t longitud, void* datos) {
    auto* lectura = static_cast<Lectura*>(datos);
    if (lectura->noUtf8)
        return;
    const QByteArrayView bytes(static_cast<const char*>(campo), static_cast<qsizetype>(longitud));
    if (!bytes.isValidUtf8()) {
        lectura->noUtf8.emplace(lectura->filas.size() + 1, lectura->fila.size() + 1);
        return;
    }
    lectura->fila.append(QString::fromUtf8(bytes));
}

extern "C" void alTerminarFila(int, void* datos) {
    auto* lectura = static_cast<Lectura*>(datos);
    lectura->filas.push_back(std::move(lectura->fila));
    lectura->fila.clear();
}

void borrarFila(QStringList& fila) {
    for (QString& campo : fila)
        memoria::borrar(campo);
    fila.clear();
}

// Makes room for "necesario" bytes in "salida" without leaving a copy of its content behind.
void reservar(QByteArray& salida, qsizetype necesario) {
    if (necesario <= salida.capacity())
        return;
    QByteArray mayor;
    mayor.reserve(std::max(necesario, 2 * salida.capacity()));
    mayor.append(salida);
    memoria::borrar(salida);
    salida = std::move(mayor);
}

// Spaces are data: a field is exactly what stands between its separators.
extern "C" int ningunEspacio(unsigned char) {
    return 0;
}

} // namespace

std::vector<QStringList> leer(const QByteArray& datos) {
    static constexpr char marcaDeOrden[] = "\xEF\xBB\xBF";
    const qsizetype inicio = datos.startsWith(marcaDeOrden) ? 3 : 0;

    csv_parser analizador{};
    if (csv_init(&analizador, CSV_STRICT | CSV_STRICT_FINI) != 0)
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[7405318926] Ocurrió un error"), Fallo::Texto::paraElUsuario);
    const auto liberar = qScopeGuard([&] {
        if (analizador.entry_buf)
            memoria::borrar(analizador.entry_buf, analizador.entry_size);
        csv_free(&analizador);
    });
    csv_set_space_func(&analizador, ningunEspacio);
    // No field is longer than the text: the buffer is made once and never moved, which would leave the
    // old block's bytes behind.
    const auto longitud = static_cast<std::size_t>(datos.size() - inicio);
    csv_set_blk_size(&analizador, longitud + 1);

    Lectura lectura;
    auto borrarLectura = qScopeGuard([&] {
        borrar(lectura.filas);
        borrarFila(lectura.fila);
    });
    const bool completo = csv_parse(&analizador, datos.constData() + inicio, longitud, alTerminarCampo, alTerminarFila,
                                    &lectura) == longitud &&
                          csv_fini(&analizador, alTerminarCampo, alTerminarFila, &lectura) == 0;
    // Read with a replacement character, a password would be lost once the file is deleted.
    if (lectura.noUtf8)
        throw Fallo(Fallo::Tipo::general,
                    QStringLiteral("[8470888267] El archivo no está codificado en UTF-8: la fila ") +
                        QString::number(lectura.noUtf8->first) + QStringLiteral(", columna ") +
                        QString::number(lectura.noUtf8->second) + QStringLiteral(", tiene bytes no válidos."),
                    Fallo::Texto::paraElUsuario);
    if (!completo && csv_error(&analizador) == CSV_EPARSE)
        throw Fallo(Fallo::Tipo::general,
                    QStringLiteral("El archivo no es un CSV válido: error en la fila ") +
                        QString::number(lectura.filas.size() + 1) + QLatin1Char('.'),
                    Fallo::Texto::paraElUsuario);
    if (!completo)
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[7405318926] Ocurrió un error"), Fallo::Texto::paraElUsuario);
    borrarLectura.dismiss();
    borrarFila(lectura.fila);
    return std::move(lectura.filas);
}

void borrar(std::vector<QStringList>& filas) {
    for (QStringList& fila : filas)
        borrarFila(fila);
    filas.clear();
}

void escribirFila(QByteArray& salida, const QStringList& campos) {
    for (qsizetype i = 0; i < campos.size(); ++i) {
        QByteArray utf8 = campos[i].toUtf8();
        // A comma, then the field quoted with each quote in it doubled: at most twice its length and three.
        reservar(salida, salida.size() + 2 * utf8.size() + 3);
        if (i > 0)
            salida.append(',');
        const qsizetype antes = salida.size();
        salida.resize(antes + 2 * utf8.size() + 2);
        const std::size_t escrito = csv_write(salida.data() + antes, static_cast<std::size_t>(salida.size() - antes),
                                              utf8.constData(), static_cast<std::size_t>(utf8.size()));
        salida.resize(antes + static_cast<qsizetype>(escrito));
        memoria::borrar(utf8);
    }
    reservar(salida, salida.size() + 1);
    salida.append('\n');
}

} // namespace csv
