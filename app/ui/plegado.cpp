#include "ui/plegado.h"

#include <algorithm>

QString plegar(const QString& texto) {
    const bool ascii = std::all_of(texto.cbegin(), texto.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return texto.toLower();
    QString descompuesto = texto.normalized(QString::NormalizationForm_KD);
    descompuesto.removeIf([](QChar c) {
        const QChar::Category categoria = c.category();
        return categoria == QChar::Mark_NonSpacing || categoria == QChar::Mark_SpacingCombining ||
               categoria == QChar::Mark_Enclosing;
    });
    return descompuesto.toCaseFolded();
}
