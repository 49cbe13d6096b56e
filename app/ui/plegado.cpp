#include "ui/plegado.h"

#include <unordered_map>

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
    QString plegado;
    plegado.reserve(texto.size());
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            plegado.append(QChar(u >= u'A' && u <= u'Z' ? u + (u'a' - u'A') : u));
        else if (c.isSurrogate())
            plegado.append(c);
        else
            plegado.append(plegadoDe(c));
    }
    return plegado;
}
