#include "ui/textos.h"

#include "ui/tema.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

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

QLabel* secundario(const QString& texto, QWidget* parent) {
    QLabel* label = etiqueta(texto, 9, QFont::Normal, parent);
    QPalette paleta = label->palette();
    paleta.setColor(QPalette::WindowText, tema::esquema().sobreVarianteSuperficie);
    label->setPalette(paleta);
    return label;
}

void centrarEnBloque(QWidget* contenedor, QLabel* texto, int anchoMaximo) {
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignCenter);
    texto->setMaximumWidth(anchoMaximo);
    texto->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* fila = new QHBoxLayout;
    fila->addStretch();
    fila->addWidget(texto, 1);
    fila->addStretch();
    auto* columna = new QVBoxLayout(contenedor);
    columna->addStretch();
    columna->addLayout(fila);
    columna->addStretch();
}

} // namespace textos
