#include "ui/textos.h"

#include <QLabel>

namespace textos {
namespace {

QLabel* etiqueta(const QString& texto, qreal puntos, QFont::Weight peso, QWidget* parent) {
    auto* label = new QLabel(texto, parent);
    QFont fuente = label->font();
    if (puntos > 0)
        fuente.setPointSizeF(puntos);
    fuente.setWeight(peso);
    label->setFont(fuente);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QLabel* titulo(const QString& texto, QWidget* parent) { return etiqueta(texto, 30, QFont::Bold, parent); }

QLabel* encabezado(const QString& texto, QWidget* parent) { return etiqueta(texto, 18, QFont::Bold, parent); }

QLabel* parrafo(const QString& texto, QWidget* parent) { return etiqueta(texto, 0, QFont::Normal, parent); }

} // namespace textos
