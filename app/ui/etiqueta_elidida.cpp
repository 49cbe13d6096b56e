#include "ui/etiqueta_elidida.h"

#include <QFontMetricsF>
#include <QtMath>

namespace {

// A control character would break the one line.
QString enUnaLinea(QString texto) {
    for (QChar& c : texto)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    return texto;
}

} // namespace

EtiquetaElidida::EtiquetaElidida(QString texto, QWidget* parent)
    : QLabel(parent), _texto(enUnaLinea(std::move(texto))) {
    setTextFormat(Qt::PlainText);
    setAccessibleName(_texto);
    _cortar();
}

QSize EtiquetaElidida::sizeHint() const {
    // Rounded up: elidedText() cuts a text whose fractional width exceeds the whole pixels given.
    const int ancho = qCeil(QFontMetricsF(font()).horizontalAdvance(_texto)) + 1;
    return {ancho + contentsMargins().left() + contentsMargins().right(), QLabel::sizeHint().height()};
}

QSize EtiquetaElidida::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void EtiquetaElidida::resizeEvent(QResizeEvent* evento) {
    QLabel::resizeEvent(evento);
    _cortar();
}

void EtiquetaElidida::_cortar() {
    const QString cortado = fontMetrics().elidedText(_texto, Qt::ElideMiddle, contentsRect().width());
    setText(cortado);
    setToolTip(cortado == _texto ? QString() : _texto);
}
