/*
 * Keeps a per-row vector of entry icon displays in step with BaseDeDatos through its reset, added,
 * changed and removed signals, while titles, details and codes are read from the database on each
 * data() call. Folded search texts are built in one pass the first time a search asks, then
 * patched row by row alongside the icons, and wiped whenever they are dropped. A decoration that
 * is not ready registers a one-shot watch in _vigiladas, keyed by row, which ends in a single
 * DecorationRole dataChanged. Because the keys are row numbers, every row shift drops all watches,
 * and the view's next request renews them. The delegate draws each row from the model's roles, and
 * its tooltip repeats the same geometry to tell whether a text was cut.
 */
#include "pantallas/vista_inicial_con_elementos_modelo.h"

#include "base/memoria.h"
#include "base/plegado.h"
#include "basededatos.h"
#include "entrada.h"
#include "pantallas/vista_inicial_con_elementos_lista.h"
#include "rutas_de_grupo.h"
#include "servicios/icono_entrada.h"
#include "servicios/totp.h"
#include "ui/boton_flotante.h"
#include "ui/decodificador_de_iconos.h"
#include "ui/dibujo_icono.h"
#include "ui/iconos.h"
#include "ui/tema.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <tuple>
#include <utility>

namespace {

// Side in pixels of the group tree icon, rendered at the model's scale.
constexpr int ladoDeArbol = 20;

// The folded searchable text of an element (see ModeloDeElementos::textoPlegado) and its folded title's length.
std::pair<QString, qsizetype> plegarElemento(const Elemento& elemento) {
    // Groups, and elements without an entry, are searched by their title alone, so the whole
    // folded text is the title.
    if (elemento.tipo() != ElementoInicialTipo::entrada || !elemento.entrada) {
        QString titulo = plegar(elemento.titulo());
        const qsizetype largo = titulo.size();
        return {std::move(titulo), largo};
    }
    const Entrada& e = *elemento.entrada;
    const QChar separador = QLatin1Char('\n');
    QString unido;
    unido.reserve(e.titulo.size() + e.nombreDeUsuario.size() + e.correoElectronico.size() + e.url.size() +
                  e.grupo.size() + 4);
    // The title comes first, so the folded title is a prefix of the folded text that tituloPlegado
    // can slice.
    unido.append(e.titulo).append(separador).append(e.nombreDeUsuario).append(separador);
    unido.append(e.correoElectronico).append(separador).append(e.url).append(separador).append(e.grupo);
    QString plegado = plegar(unido);
    // The unfolded copy holds the same user data, so it is wiped as soon as folding is done.
    memoria::borrar(unido);
    // Folding keeps a line break and makes none, so the folded title ends at the line break that follows
    // as many of them as the title holds.
    qsizetype largo = -1;
    // One indexOf per line break in the title, plus one. For a title with no break, a single
    // search finds the separator after it. For "a\nb", the second search skips the title's own
    // break and stops at the one after "b". The joined text holds four more separators than the
    // title, so the last search always finds one.
    for (qsizetype saltos = e.titulo.count(separador); saltos >= 0; --saltos)
        largo = plegado.indexOf(separador, largo + 1);
    return {std::move(plegado), largo};
}

// An entry's second line (see usuarioYGrupo); none for a group.
QString detalleDe(const Elemento& elemento) {
    if (elemento.tipo() != ElementoInicialTipo::entrada || !elemento.entrada)
        return {};
    return usuarioYGrupo(*elemento.entrada);
}

std::shared_ptr<IconoEntrada> iconoDe(const Elemento& elemento) {
    // Null for groups, which then show the shared tree pixmap.
    return elemento.tipo() == ElementoInicialTipo::entrada && elemento.entrada ? elemento.entrada->icono() : nullptr;
}

} // namespace

ModeloDeElementos::ModeloDeElementos(const BaseDeDatos& baseDeDatos, QObject* parent)
    : QAbstractListModel(parent), _baseDeDatos(baseDeDatos),
      _arbol(iconos::pixmap(iconos::Icono::arbol, tema::esquema().azulGris, ladoDeArbol, _escala)) {
    // The handlers run after the database has changed: _agregarFilas and _cambiarFila read the new
    // elements at the rows they are given.
    connect(&baseDeDatos, &BaseDeDatos::reiniciada, this, &ModeloDeElementos::construir);
    connect(&baseDeDatos, &BaseDeDatos::filasAgregadas, this, &ModeloDeElementos::_agregarFilas);
    connect(&baseDeDatos, &BaseDeDatos::filaCambiada, this, &ModeloDeElementos::_cambiarFila);
    connect(&baseDeDatos, &BaseDeDatos::filaQuitada, this, &ModeloDeElementos::_quitarFila);
    construir();
}

ModeloDeElementos::~ModeloDeElementos() {
    // The cached folded texts are wiped before the vectors are freed.
    _borrarPlegados();
}

void ModeloDeElementos::_borrarPlegados() {
    for (Plegado& plegado : _plegados)
        memoria::borrar(plegado.texto);
    _plegados.clear();
}

void ModeloDeElementos::construir() {
    // Watches are dropped inside the reset, so no pending repaint fires for a row number that now
    // names another element.
    beginResetModel();
    _dejarDeVigilar();
    // assign both resizes and resets every slot, so no icon display of the old document survives.
    _iconos.assign(static_cast<std::size_t>(_baseDeDatos.cantidad()), nullptr);
    // Left empty: the next search folds every element again.
    _borrarPlegados();
    for (int fila = 0; fila < _baseDeDatos.cantidad(); ++fila)
        _iconos[static_cast<std::size_t>(fila)] = iconoDe(_baseDeDatos.elemento(fila));
    endResetModel();
}

void ModeloDeElementos::_agregarFilas(int primera, int ultima) {
    // Watches follow rows, which have moved: the rows asked for again are watched again.
    _dejarDeVigilar();
    beginInsertRows({}, primera, ultima);
    for (int fila = primera; fila <= ultima; ++fila) {
        const Elemento& elemento = _baseDeDatos.elemento(fila);
        // Rows are inserted in ascending order, so each lands at its final index.
        _iconos.insert(_iconos.begin() + fila, iconoDe(elemento));
        // The folded cache is patched only when it exists. When it is empty, the first search
        // folds the new rows along with all the others.
        if (!_plegados.empty()) {
            auto [texto, largoDelTitulo] = plegarElemento(elemento);
            _plegados.insert(_plegados.begin() + fila, Plegado{std::move(texto), largoDelTitulo});
        }
    }
    endInsertRows();
}

void ModeloDeElementos::_cambiarFila(int fila) {
    // Only this row's watch ends. take gives an empty connection when the row had none, and
    // disconnect ignores it.
    disconnect(_vigiladas.take(fila));
    const Elemento& elemento = _baseDeDatos.elemento(fila);
    // A change can replace the entry's icon display, so the pointer is refreshed before the view
    // asks again.
    _iconos[static_cast<std::size_t>(fila)] = iconoDe(elemento);
    if (!_plegados.empty()) {
        Plegado& plegado = _plegados[static_cast<std::size_t>(fila)];
        // The old text holds user data and is wiped before being overwritten.
        memoria::borrar(plegado.texto);
        std::tie(plegado.texto, plegado.largoDelTitulo) = plegarElemento(elemento);
    }
    // Every role: the filter tests the changed row again.
    Q_EMIT dataChanged(index(fila), index(fila));
}

void ModeloDeElementos::_quitarFila(int fila) {
    // Every later row moves up by one, so all row-keyed watches are dropped, not only this row's.
    _dejarDeVigilar();
    beginRemoveRows({}, fila, fila);
    _iconos.erase(_iconos.begin() + fila);
    if (!_plegados.empty()) {
        memoria::borrar(_plegados[static_cast<std::size_t>(fila)].texto);
        _plegados.erase(_plegados.begin() + fila);
    }
    endRemoveRows();
}

void ModeloDeElementos::establecerEscala(qreal escala) {
    if (escala == _escala)
        return;
    _escala = escala;
    _arbol = iconos::pixmap(iconos::Icono::arbol, tema::esquema().azulGris, ladoDeArbol, _escala);
    // Pending image waits compare the scale they started with, so they are dropped; the repaint
    // below makes the view ask again and watch at the new scale.
    _dejarDeVigilar();
    // With no rows, index(0) and index(-1) would be invalid, hence the guard.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

QModelIndex ModeloDeElementos::index(int fila, int columna, const QModelIndex& padre) const {
    // Bounds come from _iconos directly rather than through the virtual rowCount.
    const bool valido =
        fila >= 0 && static_cast<std::size_t>(fila) < _iconos.size() && columna == 0 && !padre.isValid();
    return valido ? createIndex(fila, 0) : QModelIndex();
}

int ModeloDeElementos::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(_iconos.size());
}

QVariant ModeloDeElementos::data(const QModelIndex& indice, int rol) const {
    // Stale or foreign indices past the end get no value instead of reaching the database.
    if (!indice.isValid() || indice.row() >= rowCount())
        return {};
    const int fila = indice.row();
    const Elemento& elemento = _baseDeDatos.elemento(fila);
    switch (rol) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return elemento.titulo();
    // A screen reader cannot see the tree icon that marks a group.
    case Qt::AccessibleDescriptionRole:
        if (elemento.tipo() == ElementoInicialTipo::grupoDeEntradas)
            return QStringLiteral("grupo");
        // For an entry, the accessible description is its detail line.
        [[fallthrough]];
    case rolDeDetalle: {
        QString detalle = detalleDe(elemento);
        // An empty detail yields no value. The delegate reads that as an empty string and draws a
        // single centred title line.
        return detalle.isEmpty() ? QVariant() : QVariant(std::move(detalle));
    }
    case rolDeCodigo:
        // Computed from the notes on every call; nothing is cached.
        return elemento.tipo() == ElementoInicialTipo::entrada && elemento.entrada &&
               totp::tieneCodigo(elemento.entrada->notas);
    case Qt::DecorationRole:
        return _decoracion(fila);
    default:
        return {};
    }
}

const IconoEntrada* ModeloDeElementos::icono(int fila) const {
    // Out-of-range rows give null, the same as a group.
    return fila >= 0 && fila < rowCount() ? _iconos[static_cast<std::size_t>(fila)].get() : nullptr;
}

const QString& ModeloDeElementos::textoPlegado(int fila) const {
    return _plegado(fila).texto;
}

QStringView ModeloDeElementos::tituloPlegado(int fila) const {
    const Plegado& plegado = _plegado(fila);
    // largoDelTitulo is the position of a separator inside the text, so first() stays within it.
    return QStringView(plegado.texto).first(plegado.largoDelTitulo);
}

QString ModeloDeElementos::grupo(int fila) const {
    const Elemento& elemento = _baseDeDatos.elemento(fila);
    if (elemento.tipo() != ElementoInicialTipo::entrada || !elemento.entrada)
        return {};
    return rutas_de_grupo::normalizar(elemento.entrada->grupo);
}

const ModeloDeElementos::Plegado& ModeloDeElementos::_plegado(int fila) const {
    // The first call after a build folds every row in one pass, and later calls index the cache
    // directly. "fila" is not bounds-checked here.
    if (_plegados.empty()) {
        _plegados.reserve(static_cast<std::size_t>(_baseDeDatos.cantidad()));
        for (int i = 0; i < _baseDeDatos.cantidad(); ++i) {
            auto [texto, largoDelTitulo] = plegarElemento(_baseDeDatos.elemento(i));
            _plegados.push_back(Plegado{std::move(texto), largoDelTitulo});
        }
    }
    return _plegados[static_cast<std::size_t>(fila)];
}

QVariant ModeloDeElementos::_decoracion(int fila) const {
    const IconoEntrada* icono = this->icono(fila);
    // No icon display means a group, or a row out of range: the tree pixmap.
    if (!icono)
        return _arbol;
    QVariant dibujo = dibujoDeIcono(*icono, _escala);
    // An invalid value means the display or its image is not ready. The row is watched, and the
    // view paints no icon until the watch fires.
    if (!dibujo.isValid())
        _vigilar(fila);
    return dibujo;
}

void ModeloDeElementos::_vigilar(int fila) const {
    const IconoEntrada* icono = this->icono(fila);
    // At most one watch per row, so repeated paints of a pending row add no connections.
    if (_vigiladas.contains(fila))
        return;
    // The lookup is done and only the image is missing, so the wait goes straight to the decoder.
    if (icono->estado() == IconoEntrada::Estado::imagen) {
        _esperarImagen(fila, icono->rutaDeImagen());
        return;
    }
    _vigiladas.insert(fila, connect(icono, &IconoEntrada::cambiado, this, [this, fila, icono] {
                          // One-shot: the connection is removed first, so a later cambiado does
                          // not repaint the row again.
                          disconnect(_vigiladas.take(fila));
                          DecodificadorDeIconos& decodificador = DecodificadorDeIconos::unico();
                          // If the lookup ended on an image not yet decoded at this scale,
                          // decoding is requested and the watch moves to the decoder, instead of
                          // repainting a row that would still have no icon.
                          if (icono->estado() == IconoEntrada::Estado::imagen &&
                              !decodificador.imagen(icono->rutaDeImagen(), _escala)) {
                              decodificador.pedir(icono->rutaDeImagen(), _escala);
                              _esperarImagen(fila, icono->rutaDeImagen());
                              return;
                          }
                          _repintar(fila);
                      }));
}

void ModeloDeElementos::_esperarImagen(int fila, const QString& ruta) const {
    // The scale is captured now, so a decode finished for another path or another scale is
    // ignored.
    const qreal escala = _escala;
    _vigiladas.insert(fila, connect(&DecodificadorDeIconos::unico(), &DecodificadorDeIconos::decodificada, this,
                                    [this, fila, ruta, escala](const QString& decodificada, qreal suEscala) {
                                        if (decodificada != ruta || suEscala != escala)
                                            return;
                                        disconnect(_vigiladas.take(fila));
                                        _repintar(fila);
                                    }));
}

void ModeloDeElementos::_repintar(int fila) const {
    const QModelIndex celda = index(fila);
    // dataChanged is non-const, but emitting it changes no model state. Only the decoration role
    // is named.
    Q_EMIT const_cast<ModeloDeElementos*>(this)->dataChanged(celda, celda, {Qt::DecorationRole});
}

void ModeloDeElementos::_dejarDeVigilar() {
    // Every connection is cut before the hash is cleared, so no handler holding a stale row number
    // can fire.
    for (const QMetaObject::Connection& conexion : std::as_const(_vigiladas))
        disconnect(conexion);
    _vigiladas.clear();
}

namespace {

QFont fuenteDeTitulo(const QStyleOptionViewItem& opcion) {
    QFont fuente = opcion.font;
    // Titles are drawn 10% larger than the view's font. paint and helpEvent both use this
    // function, so their measurements agree.
    fuente.setPointSizeF(fuente.pointSizeF() * 1.1);
    return fuente;
}

QRect celdaDeIcono(const QRect& fila) {
    // A tamanoDeCeldaDeIcono-sized cell, 24 pixels in from the row's left and centred vertically.
    return {QPoint(fila.left() + 24, fila.center().y() - tamanoDeCeldaDeIcono.height() / 2), tamanoDeCeldaDeIcono};
}

// The texts stop short of the floating add button, which any row may pass under.
QRect rectanguloDeTexto(const QRect& fila) {
    // Starts 20 pixels past the icon cell and ends one button side plus two margins short of the
    // row's right edge.
    return fila.adjusted(celdaDeIcono(fila).right() + 20, 0, -(BotonFlotante::lado + 2 * BotonFlotante::margen), 0);
}

// Where a row's title and, under it, its detail are drawn: the title alone is centred in the row.
struct LineasDeFila {
    QRect titulo;
    QRect detalle;
};

LineasDeFila lineasDeFila(const QRect& fila, const QFontMetrics& deTitulo, const QFontMetrics& deDetalle,
                          bool conDetalle) {
    const QRect texto = rectanguloDeTexto(fila);
    // With no detail, the title gets the whole text rect and, drawn with AlignVCenter, sits at the
    // row's middle.
    if (!conDetalle)
        return {texto, {}};
    constexpr int separacion = 2;
    const int alto = deTitulo.height() + separacion + deDetalle.height();
    // Centres the two-line block. Example: a title 20 high, a detail 16 high and the 2 gap make a
    // block 38 high. In a 56-high row it starts 9 below the top, the title spans 9–29 and the
    // detail 31–47.
    const int arriba = texto.top() + (texto.height() - alto) / 2;
    return {QRect(texto.left(), arriba, texto.width(), deTitulo.height()),
            QRect(texto.left(), arriba + deTitulo.height() + separacion, texto.width(), deDetalle.height())};
}

// The title's room, less the clock's after it.
int anchoDeTitulo(const QRect& titulo, bool conCodigo) {
    return titulo.width() - (conCodigo ? marca_de_codigo::ancho : 0);
}

} // namespace

void DelegadoDeElementos::paint(QPainter* pintor, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const {
    const tema::Esquema& colores = tema::esquema();
    // save and restore bracket every hint, pen, brush and font change, so the view's painter is
    // handed back as it came.
    pintor->save();
    pintor->setRenderHint(QPainter::Antialiasing);
    const QRect fila = opcion.rect;
    // A 6% tint of the foreground colour marks the hovered row.
    if (opcion.state & QStyle::State_MouseOver) {
        QColor realce = colores.sobreSuperficie;
        realce.setAlphaF(0.06);
        pintor->fillRect(fila, realce);
    }
    // Both flags are needed. ListaDeElementos sets State_KeyboardFocusChange only while the
    // keyboard is in use, so a mouse user never sees the ring.
    if ((opcion.state & QStyle::State_HasFocus) && (opcion.state & QStyle::State_KeyboardFocusChange)) {
        pintor->setPen(QPen(colores.primario, 2));
        pintor->setBrush(Qt::NoBrush);
        // Inset 4 at the sides and 2 at the top and bottom, so the 2-pixel pen stays inside the
        // row.
        pintor->drawRoundedRect(QRectF(fila).adjusted(4, 2, -4, -2), 6, 6);
    }

    dibujarCentrado(*pintor, celdaDeIcono(fila), indice.data(Qt::DecorationRole));

    const QFont fuente = fuenteDeTitulo(opcion);
    const QFontMetrics deTitulo(fuente);
    const QFontMetrics deDetalle(opcion.font);
    // The detail is read first because whether it exists decides where the title goes.
    const QString detalle = indice.data(ModeloDeElementos::rolDeDetalle).toString();
    const LineasDeFila lineas = lineasDeFila(fila, deTitulo, deDetalle, !detalle.isEmpty());
    constexpr int alineacion = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine;
    pintor->setFont(fuente);
    pintor->setPen(colores.sobreSuperficie);
    const bool conCodigo = indice.data(ModeloDeElementos::rolDeCodigo).toBool();
    const QString titulo =
        deTitulo.elidedText(indice.data().toString(), Qt::ElideRight, anchoDeTitulo(lineas.titulo, conCodigo));
    pintor->drawText(lineas.titulo, alineacion, titulo);
    // The clock's rect starts at the title line's left plus the drawn title's advance, so it
    // follows the visible, possibly cut, text rather than the line's end.
    if (conCodigo)
        marca_de_codigo::dibujar(*pintor, lineas.titulo.adjusted(deTitulo.horizontalAdvance(titulo), 0, 0, 0),
                                 colores.sobreVarianteSuperficie);
    if (!detalle.isEmpty()) {
        pintor->setFont(opcion.font);
        pintor->setPen(colores.sobreVarianteSuperficie);
        pintor->drawText(lineas.detalle, alineacion,
                         deDetalle.elidedText(detalle, Qt::ElideRight, lineas.detalle.width()));
    }
    pintor->restore();
}

// No width of its own: a row is as wide as the list, which never scrolls sideways.
QSize DelegadoDeElementos::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, altoDeFila};
}

bool DelegadoDeElementos::helpEvent(QHelpEvent* evento, QAbstractItemView* vista, const QStyleOptionViewItem& opcion,
                                    const QModelIndex& indice) {
    // Other help events, and invalid indices, go to the base class.
    if (evento->type() != QEvent::ToolTip || !indice.isValid())
        return QStyledItemDelegate::helpEvent(evento, vista, opcion, indice);
    const QString titulo = indice.data().toString();
    const QString detalle = indice.data(ModeloDeElementos::rolDeDetalle).toString();
    const QFontMetrics deTitulo(fuenteDeTitulo(opcion));
    const QFontMetrics deDetalle(opcion.font);
    // Same fonts and geometry as paint, so a tooltip appears exactly when paint cut one of the
    // texts.
    const LineasDeFila lineas = lineasDeFila(opcion.rect, deTitulo, deDetalle, !detalle.isEmpty());
    const int ancho = anchoDeTitulo(lineas.titulo, indice.data(ModeloDeElementos::rolDeCodigo).toBool());
    const bool tituloCortado = deTitulo.elidedText(titulo, Qt::ElideRight, ancho) != titulo;
    const bool detalleCortado =
        !detalle.isEmpty() && deDetalle.elidedText(detalle, Qt::ElideRight, lineas.detalle.width()) != detalle;
    // A cut detail shows both lines, and a cut title alone shows just the title. Passing the row's
    // rect keeps the tip only while the pointer stays on this row; a row whose texts fit hides a
    // tip left by another.
    if (tituloCortado || detalleCortado)
        QToolTip::showText(evento->globalPos(), detalleCortado ? titulo + QLatin1Char('\n') + detalle : titulo, vista,
                           opcion.rect);
    else
        QToolTip::hideText();
    // Handled either way, so the base class shows no tooltip of its own.
    return true;
}
