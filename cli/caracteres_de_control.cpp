#include "caracteres_de_control.h"

namespace {

// Whether the character at "i" is shown as an escape: a control character other than a line break.
bool seEscapa(const QString& texto, qsizetype i) {
    const char16_t c = texto[i].unicode();
    if (c == u'\n' || (c == u'\r' && i + 1 < texto.size() && texto[i + 1] == u'\n'))
        return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Whether a backslash before the character at "i" could be read as the start of an escape.
bool pareceEscape(const QString& texto, qsizetype i) {
    if (i >= texto.size())
        return false;
    const QChar c = texto[i];
    return c == u'\\' || c == u'x' || c == u'u' || seEscapa(texto, i);
}

} // namespace

QString escaparControles(const QString& texto) {
    QString visible;
    visible.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t c = texto[i].unicode();
        if (seEscapa(texto, i))
            visible += c < 0x80 ? QStringLiteral("\\x%1").arg(uint{c}, 2, 16, QLatin1Char('0'))
                                : QStringLiteral("\\u%1").arg(uint{c}, 4, 16, QLatin1Char('0'));
        else if (c == u'\\' && pareceEscape(texto, i + 1))
            visible += QStringLiteral("\\\\");
        else
            visible += texto[i];
    }
    return visible;
}
