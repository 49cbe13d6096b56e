/*
 * Lists the document's elements for the home screen and paints each row. The model copies each
 * entry's icon display per row when it builds. The delegate draws a row from that copy and, when
 * the display cannot be drawn yet, asks the model to watch that row. The model keeps at most one
 * connection per row in _vigiladas: first on the icon's change, then, for an image, on the
 * decoder's result. It emits a decoration-only dataChanged once the row can be drawn, and
 * construir drops every watch before it resets.
 */
#include "vista_inicial_con_elementos_modelo.h"

#include "basededatos.h"
#include "servicios/icono_entrada.h"
#include "ui/decodificador_de_iconos.h"
#include "ui/dibujo_icono.h"
#include "ui/iconos.h"
#include "ui/tema.h"

#include <QApplication>
#include <QPainter>

#include <utility>

ModeloDeElementos::ModeloDeElementos(const BaseDeDatos& baseDeDatos, QObject* parent)
    : QAbstractListModel(parent), _baseDeDatos(baseDeDatos) {
    construir();
}

// The reset brackets both the disconnects and the refill, so a view never sees rows whose _iconos
// changed under it.
void ModeloDeElementos::construir() {
    beginResetModel();
    // Watches capture row numbers, and after a rebuild row 3 may hold another element, so each one
    // must go before the rows change.
    for (const QMetaObject::Connection& conexion : std::as_const(_vigiladas))
        disconnect(conexion);
    _vigiladas.clear();
    const auto& elementos = _baseDeDatos.elementos();
    // assign resizes and nulls every slot, so 5 elements give 5 rows. Only entries with a non-null
    // entrada get an icon, and every other slot stays null.
    _iconos.assign(elementos.size(), nullptr);
    for (std::size_t i = 0; i < elementos.size(); ++i) {
        const Elemento& el = *elementos[i];
        if (el.tipo() == ElementoInicialTipo::entrada && el.entrada)
            _iconos[i] = el.entrada->icono();
    }
    endResetModel();
}

// A flat list: only column 0 of rows 0 to size-1, with no parent, is valid; with 4 rows, index(4)
// and index(0, 1) are invalid.
QModelIndex ModeloDeElementos::index(int fila, int columna, const QModelIndex& padre) const {
    const bool valido =
        fila >= 0 && static_cast<std::size_t>(fila) < _iconos.size() && columna == 0 && !padre.isValid();
    return valido ? createIndex(fila, 0) : QModelIndex();
}

int ModeloDeElementos::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(_iconos.size());
}

QVariant ModeloDeElementos::data(const QModelIndex& indice, int rol) const {
    // Rows are bounded by _iconos, the count fixed at the last construir.
    if (!indice.isValid() || indice.row() >= rowCount())
        return {};
    // The title is read from the database on every call, not from the copy made in construir.
    const Elemento& elemento = *_baseDeDatos.elementos()[static_cast<std::size_t>(indice.row())];
    if (rol == Qt::DisplayRole || rol == Qt::AccessibleTextRole)
        return elemento.titulo();
    // A screen reader cannot see the tree icon that marks a group.
    if (rol == Qt::AccessibleDescriptionRole && elemento.tipo() == ElementoInicialTipo::grupoDeEntradas)
        return QStringLiteral("grupo");
    return {};
}

// Out of range and a null slot both give null; the pointer lives as long as _iconos holds its
// shared_ptr, until the next construir.
const IconoEntrada* ModeloDeElementos::icono(int fila) const {
    return fila >= 0 && fila < rowCount() ? _iconos[static_cast<std::size_t>(fila)].get() : nullptr;
}

// paint calls this each time it draws a row pending, so a row already watched returns at once and
// never gains a second connection.
void ModeloDeElementos::repintarAlTerminar(int fila, qreal escala) {
    const IconoEntrada* icono = this->icono(fila);
    if (!icono || _vigiladas.contains(fila))
        return;
    // The lookup has ended with an image: if the decoder holds it at this scale there is nothing
    // to wait for; otherwise the row waits for the decoder.
    if (icono->estado() == IconoEntrada::Estado::imagen) {
        if (!DecodificadorDeIconos::unico().imagen(icono->rutaDeImagen(), escala))
            _esperarImagen(fila, icono->rutaDeImagen(), escala);
        return;
    }
    if (icono->estado() != IconoEntrada::Estado::pendiente)
        return;
    _vigiladas.insert(fila, connect(icono, &IconoEntrada::cambiado, this, [this, fila, icono, escala] {
                          // The watch is taken out first, so a later change of the same icon
                          // cannot repaint the row again.
                          disconnect(_vigiladas.take(fila));
                          DecodificadorDeIconos& decodificador = DecodificadorDeIconos::unico();
                          // An image not yet decoded at this scale: decoding is requested and the
                          // row's watch moves, under the same key, from the icon to the decoder.
                          if (icono->estado() == IconoEntrada::Estado::imagen &&
                              !decodificador.imagen(icono->rutaDeImagen(), escala)) {
                              decodificador.pedir(icono->rutaDeImagen(), escala);
                              _esperarImagen(fila, icono->rutaDeImagen(), escala);
                              return;
                          }
                          _repintar(fila);
                      }));
}

// The decoder signals every decoded image, so the lambda keeps only its own path and scale: a row
// waiting for a path at 2.0 ignores the same path at 1.0.
void ModeloDeElementos::_esperarImagen(int fila, const QString& ruta, qreal escala) {
    _vigiladas.insert(fila, connect(&DecodificadorDeIconos::unico(), &DecodificadorDeIconos::decodificada, this,
                                    [this, fila, ruta, escala](const QString& decodificada, qreal suEscala) {
                                        if (decodificada != ruta || suEscala != escala)
                                            return;
                                        disconnect(_vigiladas.take(fila));
                                        _repintar(fila);
                                    }));
}

void ModeloDeElementos::_repintar(int fila) {
    // Only the decoration role is named, since the title and the row height have not changed.
    const QModelIndex celda = index(fila);
    Q_EMIT dataChanged(celda, celda, {Qt::DecorationRole});
}

DelegadoDeElementos::DelegadoDeElementos(ModeloDeElementos& modelo, QObject* parent)
    : QStyledItemDelegate(parent), _modelo(modelo) {}

void DelegadoDeElementos::paint(QPainter* pintor, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const {
    const tema::Esquema& colores = tema::esquema();
    // save and restore keep the hint, font and pen set below from leaking into the view's other
    // rows.
    pintor->save();
    pintor->setRenderHint(QPainter::Antialiasing);
    const QRect fila = opcion.rect;
    // The hover highlight is the text colour at 6% opacity over the whole row.
    if (opcion.state & QStyle::State_MouseOver) {
        QColor realce = colores.sobreSuperficie;
        realce.setAlphaF(0.06);
        pintor->fillRect(fila, realce);
    }

    // The icon cell starts 24 px in and is centred vertically: with a row spanning y 0 to 55,
    // center().y() is 27, so a cell 40 high would start at y 7.
    const QRect celda(QPoint(fila.left() + 24, fila.center().y() - tamanoDeCeldaDeIcono.height() / 2),
                      tamanoDeCeldaDeIcono);
    if (const IconoEntrada* icono = _modelo.icono(indice.row())) {
        // The row is watched at this device's pixel ratio, so that the repaint waits for an image
        // decoded at the scale it will be drawn at.
        if (!dibujarIcono(*pintor, celda, *icono))
            _modelo.repintarAlTerminar(indice.row(), pintor->device()->devicePixelRatioF());
    } else {
        const QPixmap arbol =
            iconos::pixmap(iconos::Icono::arbol, colores.azulGris, 20, pintor->device()->devicePixelRatioF());
        // A 20 px pixmap is centred by moving 10 px up and left from the cell's centre, then 1 px
        // right and down.
        pintor->drawPixmap(celda.center() - QPoint(10, 10) + QPoint(1, 1), arbol);
    }

    QFont fuente = opcion.font;
    // The title is drawn 10% larger than the view's font.
    fuente.setPointSizeF(fuente.pointSizeF() * 1.1);
    pintor->setFont(fuente);
    pintor->setPen(colores.sobreSuperficie);
    // The left edge moves right by celda.right() + 20, which is 20 px past the icon cell when the
    // row starts at x 0; the right edge comes in 24 px.
    const QRect texto = fila.adjusted(celda.right() + 20, 0, -24, 0);
    const QString titulo = QFontMetrics(fuente).elidedText(indice.data().toString(), Qt::ElideRight, texto.width());
    pintor->drawText(texto, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, titulo);
    pintor->restore();
}

QSize DelegadoDeElementos::sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex&) const {
    // Each row is altoDeFila high, whatever its title.
    return {opcion.rect.width(), altoDeFila};
}
