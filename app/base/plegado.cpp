#include "base/plegado.h"

#include "base/memoria.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

// The folded form of one code unit outside ASCII, worked out once per thread: decomposing whole
// texts costs more than the rest of building the home list, and few distinct letters occur.
const QString& plegadoDe(QChar c) {
    thread_local std::unordered_map<char16_t, QString> hechos;
    const auto hecho = hechos.find(c.unicode());
    if (hecho != hechos.end())
        return hecho->second;
    QString descompuesto = QString(c).normalized(QString::NormalizationForm_KD);
    descompuesto.removeIf([](QChar d) {
        const QChar::Category categoria = d.category();
        return categoria == QChar::Mark_NonSpacing || categoria == QChar::Mark_SpacingCombining ||
               categoria == QChar::Mark_Enclosing;
    });
    return hechos.emplace(c.unicode(), descompuesto.toCaseFolded()).first->second;
}

} // namespace

QString plegar(const QString& texto) {
    // Written in place: most letters fold to one, and appending letter by letter costs as much as the
    // rest of building the home list.
    QString plegado(texto.size(), Qt::Uninitialized);
    QChar* destino = plegado.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        const char16_t u = c.unicode();
        if (u < 0x80) {
            destino[n++] = QChar(u >= u'A' && u <= u'Z' ? u + (u'a' - u'A') : u);
            continue;
        }
        if (c.isSurrogate()) {
            destino[n++] = c;
            continue;
        }
        const QString& letra = plegadoDe(c);
        const qsizetype necesario = n + letra.size() + (texto.size() - i - 1);
        if (necesario > plegado.size()) {
            // Grown by hand: the text may be secret, and a reallocation would free the old buffer unwiped.
            QString mayor(necesario, Qt::Uninitialized);
            std::copy(destino, destino + n, mayor.data());
            memoria::borrar(plegado);
            plegado = std::move(mayor);
            destino = plegado.data();
        }
        std::copy(letra.cbegin(), letra.cend(), destino + n);
        n += letra.size();
    }
    plegado.truncate(n);
    return plegado;
}
