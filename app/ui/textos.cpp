/*
 * Builds the application's text labels in its type scale. The private helper etiqueta makes a
 * wrapped, plain-text label at a given size and weight, and enEstiloSecundario shrinks a label to
 * 9 points and recolours it; the public functions combine these two. carpetaDeDatos shows a path
 * shortened by rutaAbreviada, and centrarEnBloque gives a container the layouts that centre one
 * label inside it.
 */
#include "ui/textos.h"

#include "ui/etiqueta_elidida.h"
#include "ui/tema.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace textos {
namespace {

QLabel* etiqueta(const QString& texto, qreal puntos, QFont::Weight peso, QWidget* parent) {
    auto* label = new QLabel(texto, parent);
    QFont fuente = label->font();
    // A size of 0 keeps the label's inherited point size; parrafo and secundario pass 0.
    if (puntos > 0)
        fuente.setPointSizeF(puntos);
    fuente.setWeight(peso);
    label->setFont(fuente);
    label->setWordWrap(true);
    // Plain text keeps a "<" in a title or path from making Qt read the text as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* enEstiloSecundario(QLabel* label) {
    QFont fuente = label->font();
    fuente.setPointSizeF(9);
    label->setFont(fuente);
    QPalette paleta = label->palette();
    // QLabel paints its text in the WindowText role, so changing that role in the label's own
    // palette recolours only this label.
    paleta.setColor(QPalette::WindowText, tema::esquema().sobreVarianteSuperficie);
    label->setPalette(paleta);
    return label;
}

} // namespace

QLabel* titulo(const QString& texto, QWidget* parent) { return etiqueta(texto, 30, QFont::Bold, parent); }

QLabel* encabezado(const QString& texto, QWidget* parent) { return etiqueta(texto, 18, QFont::Bold, parent); }

QLabel* parrafo(const QString& texto, QWidget* parent) { return etiqueta(texto, 0, QFont::Normal, parent); }

QLabel* secundario(const QString& texto, QWidget* parent) {
    return enEstiloSecundario(etiqueta(texto, 0, QFont::Normal, parent));
}

QLabel* carpetaDeDatos(const QString& ruta, QWidget* parent) {
    auto* label = new EtiquetaElidida(QStringLiteral("Carpeta de datos: ") + rutaAbreviada(ruta, QDir::homePath()),
                                      parent);
    label->setObjectName(QStringLiteral("carpetaDeDatos"));
    return enEstiloSecundario(label);
}

QString rutaAbreviada(const QString& ruta, const QString& inicio) {
    // An empty or "/" home would be a prefix of every absolute path, so the path is then returned
    // unchanged.
    if (inicio.isEmpty() || inicio == QStringLiteral("/") || !ruta.startsWith(inicio))
        return ruta;
    if (ruta.size() == inicio.size())
        return QStringLiteral("~");
    // The prefix counts only up to a "/": with home "/home/u", "/home/u/x" gives "~/x", while
    // "/home/uv" is returned as it is.
    return ruta.at(inicio.size()) == QLatin1Char('/') ? QStringLiteral("~") + ruta.mid(inicio.size()) : ruta;
}

void centrarEnBloque(QWidget* contenedor, QLabel* texto, int anchoMaximo) {
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignCenter);
    texto->setMaximumWidth(anchoMaximo);
    texto->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretches on both sides, with the label at stretch 1 between them, centre it across; the
    // stretches above and below centre it down. "contenedor" must not already have a layout.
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
