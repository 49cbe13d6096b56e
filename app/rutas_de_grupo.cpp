/*
 * Turns group texts into slash-separated paths, tests whether one path lies within another, and
 * builds the counted, sorted list of a document's groups. listar first counts each entry under its
 * normalised path and adds the titles of group elements with a count of zero. It then adds every
 * path's count to each path above it, and orders the result by a per-name sort key. normalizar and
 * dentroDe work on texts alone, while listar reads the document.
 */
#include "rutas_de_grupo.h"

#include "base/plegado.h"
#include "basededatos.h"
#include "entrada.h"
#include "grupodeentradas.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace rutas_de_grupo {

namespace {

const QChar separador = QLatin1Char('/');

// True when no name between separators is empty or starts or ends with a blank, so normalizar can
// return its argument unchanged.
bool yaNormalizado(const QString& grupo) {
    qsizetype inicio = 0;
    // The loop runs one step past the end so that the last name, which has no separator after it,
    // is checked too. For example, "Banco//Personal" fails on its empty middle name and " Banco"
    // fails on its leading blank.
    for (qsizetype i = 0; i <= grupo.size(); ++i) {
        if (i < grupo.size() && grupo[i] != separador)
            continue;
        const QStringView nombre = QStringView(grupo).sliced(inicio, i - inicio);
        if (nombre.isEmpty() || nombre.front().isSpace() || nombre.back().isSpace())
            return false;
        inicio = i + 1;
    }
    return true;
}

// The sort key of a path: per name, its folded form, then (apart) the name itself, so that names that
// fold alike keep an order; names joined by a character below any other, so that a path's children
// come right after it.
QString claveDeOrden(const QString& ruta) {
    QString clave;
    for (const QStringView nombre : QStringView(ruta).split(separador)) {
        // QChar(1) between names and QChar(2) after each folded name sit below every printable
        // character. So "Banco" and its children "Banco/…" sort before a sibling such as "Bancos".
        if (!clave.isEmpty())
            clave += QChar(1);
        const QString entero = nombre.toString();
        clave += plegar(entero) + QChar(2) + entero;
    }
    return clave;
}

} // namespace

QString normalizar(const QString& grupo) {
    // An empty text would otherwise fail yaNormalizado on its empty name and be rebuilt for
    // nothing.
    if (grupo.isEmpty() || yaNormalizado(grupo))
        return grupo;
    QStringList nombres;
    for (const QStringView nombre : QStringView(grupo).split(separador)) {
        const QStringView limpio = nombre.trimmed();
        if (!limpio.isEmpty())
            nombres << limpio.toString();
    }
    return nombres.join(separador);
}

bool dentroDe(QStringView ruta, QStringView elegido) {
    if (elegido.isEmpty())
        return true;
    if (!ruta.startsWith(elegido))
        return false;
    // The character after the prefix must be a separator. So "Banco/Personal" is in "Banco", but
    // "Bancos" is not, even though it starts with "Banco".
    return ruta.size() == elegido.size() || ruta[elegido.size()] == separador;
}

Grupos listar(const BaseDeDatos& baseDeDatos) {
    Grupos grupos;
    // The entries found at each path as written, then at each path with those below it.
    QHash<QString, int> propias;
    for (int fila = 0; fila < baseDeDatos.cantidad(); ++fila) {
        const Elemento& elemento = baseDeDatos.elemento(fila);
        if (elemento.tipo() == ElementoInicialTipo::entrada && elemento.entrada) {
            ++grupos.entradas;
            if (QString ruta = normalizar(elemento.entrada->grupo); !ruta.isEmpty())
                ++propias[ruta];
        } else if (elemento.tipo() == ElementoInicialTipo::grupoDeEntradas && elemento.grupoDeEntradas) {
            // The contains check keeps a count already gathered from entries, because insert would
            // overwrite it with 0. A title seen first is set to 0, and later entries add to it.
            if (QString ruta = normalizar(elemento.grupoDeEntradas->titulo); !ruta.isEmpty() && !propias.contains(ruta))
                propias.insert(ruta, 0);
        }
    }
    QHash<QString, int> conLasDeAbajo;
    for (auto it = propias.cbegin(); it != propias.cend(); ++it) {
        const QString& ruta = it.key();
        // Each separator ends one ancestor path. For "Banco/Personal/Tarjetas" with 2 entries,
        // "Banco" and "Banco/Personal" each gain 2, and so does the path itself. A title-only path
        // still creates its ancestors, with 0 added.
        for (qsizetype fin = ruta.indexOf(separador); fin >= 0; fin = ruta.indexOf(separador, fin + 1))
            conLasDeAbajo[ruta.first(fin)] += it.value();
        conLasDeAbajo[ruta] += it.value();
    }
    std::vector<std::pair<QString, Grupo>> ordenados;
    ordenados.reserve(static_cast<std::size_t>(conLasDeAbajo.size()));
    for (auto it = conLasDeAbajo.cbegin(); it != conLasDeAbajo.cend(); ++it) {
        const QString& ruta = it.key();
        // This is -1 for a single name, so the slice from 0 gives the whole path as nombre. Its
        // depth, the separator count, is then 0.
        const qsizetype ultimo = ruta.lastIndexOf(separador);
        ordenados.emplace_back(claveDeOrden(ruta), Grupo{ruta, ruta.sliced(ultimo + 1),
                                                         static_cast<int>(ruta.count(separador)), it.value()});
    }
    // Sorting is done on the keys from claveDeOrden, not on the paths. This gives parents before
    // children, folded order within a level, and exact order for names that fold alike.
    std::sort(ordenados.begin(), ordenados.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    grupos.lista.reserve(ordenados.size());
    for (auto& [clave, grupo] : ordenados)
        grupos.lista.push_back(std::move(grupo));
    return grupos;
}

} // namespace rutas_de_grupo
