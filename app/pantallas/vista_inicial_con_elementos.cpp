/*
 * Builds the home screen with entries: a group column or chip, a search bar that opens on Find or
 * on typing, the filtered list, two empty-state messages and, on a wide window, a view of the
 * current entry. Data flows from the vault through ModeloDeElementos and FiltroDeElementos, so
 * list rows are filter rows and _elemento maps them back to vault indices, which every action
 * takes. eventFilter handles mouse and keys on the list and the search field. Each action checks
 * the element before copying, opening, editing or deleting, and reports in a message bar over the
 * page or over the sheet's detail.
 */
#include "pantallas/vista_inicial_con_elementos.h"

#include "base/fallo.h"
#include "base/registro.h"
#include "estado.h"
#include "pantallas/columna_de_grupos.h"
#include "pantallas/detalle_de_entrada.h"
#include "pantallas/vista_inicial_con_elementos_filtro.h"
#include "pantallas/vista_inicial_con_elementos_lista.h"
#include "pantallas/vista_inicial_con_elementos_modelo.h"
#include "pantallas/vista_inicial_sin_elementos.h"
#include "servicios/direccion_web.h"
#include "servicios/totp.h"
#include "ui/aspecto_de_opcion.h"
#include "ui/barra_mensajes.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/portapapeles.h"
#include "ui/tema.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleHints>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Left and top are the point itself; right and bottom are the distances to the far edges, less 10
// px. For example, (100, 50) in an 800×600 window gives 100, 50, 690, 540.
Anclaje anclajeDesde(QPointF posicion, QSizeF capa) {
    return {posicion.x(), posicion.y(), capa.width() - (posicion.x() + 10), capa.height() - (posicion.y() + 10)};
}

// Clamps the menu's top-left corner inside the window with 8 px margins. For example, an anchor
// left of 750 in an 800 px window with a 200 px menu gives min(750, 592) = 592. A menu too large
// for the window is placed at 8.
QPoint posicionDeMenu(const Anclaje& anclaje, QSize capa, QSize menu) {
    constexpr int margen = 8;
    const int x = std::max(margen, std::min(qRound(anclaje.izquierda), capa.width() - menu.width() - margen));
    const int y = std::max(margen, std::min(qRound(anclaje.arriba), capa.height() - menu.height() - margen));
    return {x, y};
}

// Only four actions have a key, and Copy is the platform's copy key. Every other action gets an
// empty sequence, and agregarOpcion then shows no key.
QKeySequence atajoDe(OpcionDeMenuContextualValor valor) {
    switch (valor) {
    case OpcionDeMenuContextualValor::copiarUsuario:
        return QKeySequence(Qt::CTRL | Qt::Key_B);
    case OpcionDeMenuContextualValor::copiarClave:
        return QKeySequence(QKeySequence::Copy);
    case OpcionDeMenuContextualValor::copiarURL:
        return QKeySequence(Qt::CTRL | Qt::Key_U);
    case OpcionDeMenuContextualValor::editarEntrada:
        return QKeySequence(Qt::CTRL | Qt::Key_E);
    case OpcionDeMenuContextualValor::copiarCorreo:
    case OpcionDeMenuContextualValor::copiarNotas:
    case OpcionDeMenuContextualValor::editarGrupoDeEntradas:
        break;
    }
    return {};
}

namespace {

const QKeySequence teclaDeAbrirURL(Qt::CTRL | Qt::SHIFT | Qt::Key_U);
const QKeySequence teclaDeCopiarCodigo(Qt::CTRL | Qt::Key_T);
const QKeySequence teclaDeEliminar(Qt::Key_Delete);

// An item of the entry menu, its key shown at the right end (after a tab, so that the key is only shown:
// the list handles the keys itself).
QAction* agregarOpcion(QMenu& menu, const AspectoDeOpcion& aspecto, const QKeySequence& atajo) {
    QString texto = QStringLiteral(" ") + aspecto.etiqueta;
    if (!atajo.isEmpty())
        texto += QLatin1Char('\t') + atajo.toString(QKeySequence::NativeText);
    return menu.addAction(aspecto.icono, texto);
}

} // namespace

PaginaInicialConElementos::PaginaInicialConElementos(EstadoGeneral& estado, EditarEntrada editarEntrada,
                                                     EliminarEntrada eliminarEntrada, QWidget* parent)
    : QWidget(parent), _estado(&estado), _editarEntrada(std::move(editarEntrada)),
      _eliminarEntrada(std::move(eliminarEntrada)),
      _navegador([](const QUrl& direccion) { return QDesktopServices::openUrl(direccion); }),
      _reloj([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    _barraDeBusqueda = new QWidget(this);
    CampoDeTexto::Opciones opcionesDeBusqueda;
    opcionesDeBusqueda.etiqueta = QStringLiteral("Buscar");
    opcionesDeBusqueda.icono = iconos::Icono::buscar;
    _busqueda = new CampoDeTexto(opcionesDeBusqueda, _barraDeBusqueda);
    _busqueda->setObjectName(QStringLiteral("busqueda"));
    auto* capaDeBusqueda = new QVBoxLayout(_barraDeBusqueda);
    capaDeBusqueda->setContentsMargins(24, 8, 24, 8);
    capaDeBusqueda->addWidget(_busqueda);
    _barraDeBusqueda->hide();
    // The filter on the search field's editor handles Escape and Down before the field sees them.
    _busqueda->editor()->installEventFilter(this);
    connect(_busqueda, &CampoDeTexto::textoCambiado, this, &PaginaInicialConElementos::_filtrar);

    _lista = new ListaDeElementos(this);
    _lista->setObjectName(QStringLiteral("listaDeElementos"));
    _lista->setFrameShape(QFrame::NoFrame);
    _lista->setUniformItemSizes(true);
    // NoSelection: rows only ever have a current index. Every setCurrentIndex in this class passes
    // NoUpdate, so the current row moves without selecting anything.
    _lista->setSelectionMode(QAbstractItemView::NoSelection);
    _lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _lista->setMouseTracking(true);
    // Qt's own context menu is off; a right click, a long press or a key opens this class's menu
    // instead.
    _lista->setContextMenuPolicy(Qt::NoContextMenu);
    _modelo = new ModeloDeElementos(estado.baseDeDatosActual(), this);
    _modelo->establecerEscala(devicePixelRatioF());
    _filtro = new FiltroDeElementos(*_modelo, this);
    // The list shows the filter's rows, not the model's, which is why every vault index passes
    // through _elemento.
    _lista->setModel(_filtro);
    _lista->setItemDelegate(new DelegadoDeElementos(_lista));
    _lista->installEventFilter(this);
    // Keys arrive on the list itself and mouse events on its viewport; eventFilter tells them
    // apart by the object.
    _lista->viewport()->installEventFilter(this);

    _sinCoincidencias =
        new PaginaInicialSinElementos(QStringLiteral("No hay entradas que coincidan con la búsqueda"), this);
    _sinCoincidencias->setObjectName(QStringLiteral("sinCoincidencias"));
    _sinCoincidencias->hide();

    // The groups: a column at the left of a wide window, a chip above the list otherwise.
    _grupos = new ColumnaDeGrupos(estado.baseDeDatosActual(), *_modelo, this);
    _grupoVacio = new PaginaInicialSinElementos(QStringLiteral("No hay entradas en este grupo"), this);
    _grupoVacio->setObjectName(QStringLiteral("grupoVacio"));
    _grupoVacio->hide();
    connect(_grupos, &ColumnaDeGrupos::grupoElegidoCambiado, this, [this](const QString& ruta) {
        _filtro->establecerGrupo(ruta);
        // A new group narrows the filter and may empty the list, so the empty-state messages are
        // chosen again.
        _mostrarSinCoincidencias();
    });
    auto* aLosGrupos = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    // WidgetWithChildrenShortcut: these keys act only while the focus is inside this page.
    aLosGrupos->setContext(Qt::WidgetWithChildrenShortcut);
    connect(aLosGrupos, &QShortcut::activated, _grupos, &ColumnaDeGrupos::enfocar);
    auto* aLaLista = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_2), this);
    aLaLista->setContext(Qt::WidgetWithChildrenShortcut);
    connect(aLaLista, &QShortcut::activated, this, [this] { _lista->setFocus(Qt::ShortcutFocusReason); });
    _filtro->establecerOrden(estado.preferencias().orden());
    // The sort order follows the preferences whenever they announce a new one.
    connect(&estado.preferencias(), &Preferencias::ordenCambiado, this,
            [this] { _filtro->establecerOrden(_estado->preferencias().orden()); });
    // The Tab order runs from the group chip to the search field, then to the list.
    setTabOrder(_grupos->chip(), _busqueda->editor());
    setTabOrder(_busqueda->editor(), _lista);

    auto* buscar = new QShortcut(QKeySequence::Find, this);
    buscar->setContext(Qt::WidgetWithChildrenShortcut);
    connect(buscar, &QShortcut::activated, this, [this] { abrirBusqueda(); });

    _pulsacionLarga = new QTimer(this);
    _pulsacionLarga->setSingleShot(true);
    // Uses the platform's press-and-hold interval. On timeout the menu opens for the pressed
    // element at the last recorded position.
    _pulsacionLarga->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(_pulsacionLarga, &QTimer::timeout, this, [this] { mostrarMenuDeEntrada(_filaPulsada); });

    auto* capa = new QVBoxLayout;
    capa->setContentsMargins(0, 8, 0, 8);
    capa->setSpacing(0);
    capa->addWidget(_grupos->franjaDelChip());
    capa->addWidget(_barraDeBusqueda);
    capa->addWidget(_lista);
    capa->addWidget(_sinCoincidencias);
    capa->addWidget(_grupoVacio);
    auto* columnas = new QHBoxLayout(this);
    columnas->setContentsMargins(0, 0, 0, 0);
    columnas->setSpacing(0);
    columnas->addWidget(_grupos);
    columnas->addLayout(capa, 1);

    // The current entry's view, at the right of the list on a wide window.
    _detalle = new DetalleDeEntrada(estado.baseDeDatosActual(), _accionesDelDetalle(), this);
    // Fixed width; resizeEvent shows the view only when the window is at least anchoParaElDetalle
    // wide.
    _detalle->setFixedWidth(anchoDelDetalle);
    _detalle->setAutoFillBackground(true);
    QPalette fondo = _detalle->palette();
    fondo.setColor(QPalette::Window, tema::esquema().contenedorSuperficie);
    _detalle->setPalette(fondo);
    _detalle->hide();
    // The view follows the current row and every change of the filter's rows, layout or data.
    connect(_lista->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PaginaInicialConElementos::_actualizarDetalle);
    connect(_filtro, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& primera, const QModelIndex& ultima, const QList<int>& roles) {
                const int actual = _lista->currentIndex().row();
                // A change limited to the icon role leaves the view as it is. Any other change in
                // a range that holds the current row refreshes it, an empty role list included.
                // For example, rows 3 to 5 changed with the display role while row 4 is current.
                if (roles != QList<int>{Qt::DecorationRole} && actual >= primera.row() && actual <= ultima.row())
                    _actualizarDetalle();
            });
    for (const auto senal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(_filtro, senal, this, &PaginaInicialConElementos::_actualizarDetalle);
    connect(_filtro, &QAbstractItemModel::modelReset, this, &PaginaInicialConElementos::_actualizarDetalle);
    connect(_filtro, &QAbstractItemModel::layoutChanged, this, &PaginaInicialConElementos::_actualizarDetalle);
    columnas->addWidget(_detalle);
}

DetalleDeEntrada::Acciones PaginaInicialConElementos::_accionesDelDetalle() {
    // Every entry view, beside the list or in a sheet, reaches the same copy, code, open and edit
    // paths as the list does.
    return {[this](int indice, OpcionDeMenuContextualValor valor) { _copiar(indice, valor); },
            [this](int indice) { _copiarCodigo(indice); }, [this](int indice) { _abrirDireccion(indice); },
            [this](int indice) { _editarEntrada(indice); }};
}

void PaginaInicialConElementos::establecerReloj(Reloj reloj) {
    _reloj = std::move(reloj);
    // The entry views read the same clock, so the code they show matches the code that Ctrl+T
    // copies.
    _detalle->establecerReloj(_reloj);
    if (_detalleEnHoja)
        _detalleEnHoja->establecerReloj(_reloj);
}

void PaginaInicialConElementos::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    // Measured on the window's width, not this page's width, which the group column shares.
    _detalle->setVisible(window()->width() >= anchoParaElDetalle);
}

void PaginaInicialConElementos::_actualizarDetalle() {
    const QModelIndex actual = _lista->currentIndex();
    // Rows are mapped to vault indices before the view sees them; with no current row the view
    // shows its placeholder.
    _detalle->mostrar(actual.isValid() ? _elemento(actual.row()) : -1);
    if (!_detalleEnHoja)
        return;
    // The sheet's entry is looked up again by identifier, because a change of filter or vault can
    // move its index. A negative row, for example after a deletion, closes the sheet.
    const int fila = _estado->baseDeDatosActual().filaDeEntrada(_detalleEnHoja->identificador());
    if (fila >= 0)
        _detalleEnHoja->mostrar(fila);
    else if (HojaInferior* hoja = HojaInferior::de(_detalleEnHoja))
        hoja->cerrar();
}

void PaginaInicialConElementos::_abrirDetalleEnHoja(int indice) {
    // Created without a parent; HojaInferior::abrir places it in a sheet over the window.
    auto* detalle = new DetalleDeEntrada(_estado->baseDeDatosActual(), _accionesDelDetalle());
    detalle->setObjectName(QStringLiteral("detalleEnHoja"));
    detalle->establecerReloj(_reloj);
    detalle->mostrar(indice);
    _detalleEnHoja = detalle;
    HojaInferior::abrir(window(), detalle);
}

QWidget* PaginaInicialConElementos::_anfitrionDeMensajes() const {
    // While the entry is shown in a sheet, bars go over that sheet, where the action was taken;
    // otherwise they go over the parent page.
    if (_detalleEnHoja)
        if (HojaInferior* hoja = HojaInferior::de(_detalleEnHoja))
            return hoja->areaDeMensajes();
    return parentWidget();
}

QListView* PaginaInicialConElementos::lista() const {
    return _lista;
}

void PaginaInicialConElementos::actualizar() {
    _mostrarSinCoincidencias();
}

void PaginaInicialConElementos::mostrarElemento(int indice) {
    // The element may be hidden by the search or by the group. The search is dropped first, then
    // the group chosen with an empty path, and the mapping is tried after each step. If it is
    // still invalid, nothing changes.
    QModelIndex fila = _filtro->mapFromSource(_modelo->index(indice));
    if (!fila.isValid()) {
        quitarBusqueda();
        fila = _filtro->mapFromSource(_modelo->index(indice));
    }
    if (!fila.isValid()) {
        _grupos->elegir(QString());
        fila = _filtro->mapFromSource(_modelo->index(indice));
    }
    if (!fila.isValid())
        return;
    // NoUpdate makes the row current without selecting it, and scrollTo brings it into view.
    _lista->selectionModel()->setCurrentIndex(fila, QItemSelectionModel::NoUpdate);
    _lista->scrollTo(fila);
}

void PaginaInicialConElementos::abrirBusqueda(const QString& texto) {
    auto* linea = qobject_cast<QLineEdit*>(_busqueda->editor());
    // Opening saves the scroll position and the current element, which cerrarBusqueda restores; a
    // bar already open just appends the typed text.
    if (_barraDeBusqueda->isHidden()) {
        _desplazamientoPrevio = _lista->verticalScrollBar()->value();
        _filaPrevia = _elemento(_lista->currentIndex().row());
        _barraDeBusqueda->show();
        _busqueda->establecerTexto(texto);
    } else if (!texto.isEmpty()) {
        _busqueda->establecerTexto(_busqueda->texto() + texto);
    }
    // Other reason than Tab or shortcut: the line edit would select its text, and a typed character be
    // replaced by the next one.
    linea->setFocus(Qt::OtherFocusReason);
    // An empty opening selects any text already there, so that typing replaces it. A typed
    // character leaves the cursor at the end, so the next one follows it.
    if (texto.isEmpty())
        linea->selectAll();
    else
        linea->end(false);
}

void PaginaInicialConElementos::cerrarBusqueda() {
    _ocultarBusqueda();
    // The row current before the search comes back only if that vault index still exists; the
    // scroll value is restored in every case.
    if (_filaPrevia >= 0 && _filaPrevia < _modelo->rowCount())
        _lista->selectionModel()->setCurrentIndex(_filtro->mapFromSource(_modelo->index(_filaPrevia)),
                                                  QItemSelectionModel::NoUpdate);
    _lista->verticalScrollBar()->setValue(_desplazamientoPrevio);
    _lista->mostrarAnilloDeFoco(true);
    _lista->setFocus(Qt::OtherFocusReason);
}

void PaginaInicialConElementos::quitarBusqueda() {
    if (_barraDeBusqueda->isHidden())
        return;
    // Checked before the bar is hidden, because hiding takes the focus away; the list takes the
    // focus only if the search had it.
    const bool enLaBusqueda = _barraDeBusqueda->isAncestorOf(QApplication::focusWidget());
    // The vault index survives the change of filter while the row does not, so it is mapped again
    // afterwards.
    const int actual = _elemento(_lista->currentIndex().row());
    _ocultarBusqueda();
    if (actual >= 0) {
        const QModelIndex fila = _filtro->mapFromSource(_modelo->index(actual));
        _lista->selectionModel()->setCurrentIndex(fila, QItemSelectionModel::NoUpdate);
        _lista->scrollTo(fila);
    }
    if (enLaBusqueda)
        _lista->setFocus(Qt::OtherFocusReason);
}

void PaginaInicialConElementos::_ocultarBusqueda() {
    _busqueda->establecerTexto(QString());
    _barraDeBusqueda->hide();
    // Lays out the page and the list items now, so that the scrollTo and scroll value set right
    // after act on the list's final geometry.
    layout()->activate();
    _lista->doItemsLayout();
}

void PaginaInicialConElementos::_irAlPrimerResultado() {
    _lista->selectionModel()->setCurrentIndex(_filtro->index(0, 0), QItemSelectionModel::NoUpdate);
    _lista->scrollTo(_lista->currentIndex());
    _lista->mostrarAnilloDeFoco(true);
    _lista->setFocus(Qt::OtherFocusReason);
}

void PaginaInicialConElementos::_filtrar(const QString& texto) {
    _filtro->establecerBusqueda(texto);
    _mostrarSinCoincidencias();
}

void PaginaInicialConElementos::_mostrarSinCoincidencias() {
    // An empty list with search text means no matches. An empty list with no search but a group
    // means an empty group. Otherwise the list is shown, even if it is empty with neither.
    const bool vacia = _filtro->rowCount() == 0;
    const bool sinCoincidencias = vacia && !_filtro->busqueda().isEmpty();
    const bool grupoVacio = vacia && !sinCoincidencias && !_filtro->grupo().isEmpty();
    _sinCoincidencias->setVisible(sinCoincidencias);
    _grupoVacio->setVisible(grupoVacio);
    _lista->setVisible(!sinCoincidencias && !grupoVacio);
}

int PaginaInicialConElementos::_elemento(int fila) const {
    // Maps a filter row to a vault index; a row out of range gives an invalid index, whose row is
    // -1.
    return _filtro->mapToSource(_filtro->index(fila, 0)).row();
}

bool PaginaInicialConElementos::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == _busqueda->editor()) {
        if (evento->type() != QEvent::KeyPress)
            return QWidget::eventFilter(objeto, evento);
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if (tecla->key() == Qt::Key_Escape) {
            cerrarBusqueda();
            return true;
        }
        // Down goes on to the results, the first one current.
        if (tecla->key() == Qt::Key_Down && (tecla->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            _filtro->rowCount() > 0) {
            _irAlPrimerResultado();
            return true;
        }
        return QWidget::eventFilter(objeto, evento);
    }
    if (objeto == _lista)
        return evento->type() == QEvent::KeyPress && _teclaEnLista(*static_cast<QKeyEvent*>(evento));
    if (objeto != _lista->viewport())
        return QWidget::eventFilter(objeto, evento);
    switch (evento->type()) {
    case QEvent::MouseButtonPress: {
        auto* raton = static_cast<QMouseEvent*>(evento);
        // The vault index of the element under the pointer, -1 over empty space. The press
        // position is kept in window coordinates for the menu.
        const int fila = _elemento(_lista->indexAt(raton->position().toPoint()).row());
        const QPointF enVentana = _lista->viewport()->mapTo(window(), raton->position());
        _filaPulsada = fila;
        if (raton->button() == Qt::RightButton) {
            // A right press only records the position. The menu opens on release over the same
            // element, so a drag between rows opens nothing.
            registrarPosicionDeCursorS(enVentana);
        } else if (raton->button() == Qt::LeftButton) {
            registrarPosicionDeCursorL(enVentana);
            _inicioPulsacion = raton->position().toPoint();
            // The long-press timer starts only over an element; releasing the button, a double
            // click, or moving past the drag distance stops it.
            if (fila >= 0)
                _pulsacionLarga->start();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* raton = static_cast<QMouseEvent*>(evento);
        // Manhattan distance against the platform's drag threshold: 3 px to the right and 4 px
        // down counts as 7.
        if (_pulsacionLarga->isActive() && (raton->position().toPoint() - _inicioPulsacion).manhattanLength() >
                                               QGuiApplication::styleHints()->startDragDistance())
            _pulsacionLarga->stop();
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        // A double click opens an entry, as "Editar entrada" does; on a group it does nothing.
        auto* raton = static_cast<QMouseEvent*>(evento);
        _pulsacionLarga->stop();
        const int fila = _elemento(_lista->indexAt(raton->position().toPoint()).row());
        if (raton->button() == Qt::LeftButton && fila >= 0 &&
            _estado->baseDeDatosActual().elemento(fila).tipo() == ElementoInicialTipo::entrada)
            _editarEntrada(fila);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* raton = static_cast<QMouseEvent*>(evento);
        _pulsacionLarga->stop();
        const int fila = _elemento(_lista->indexAt(raton->position().toPoint()).row());
        if (raton->button() == Qt::RightButton && fila >= 0 && fila == _filaPulsada)
            mostrarMenuDeEntrada(fila);
        return false;
    }
    default:
        return false;
    }
}

// Stores the press position, in window coordinates, where mostrarMenuDeEntrada will place the
// menu, then schedules a repaint of this page.
void PaginaInicialConElementos::registrarPosicionDeCursorS(const QPointF& posicionEnVentana) {
    _posicion = posicionEnVentana;
    update();
}

// Same record as for the right button; the long-press timer reads it when it opens the menu.
void PaginaInicialConElementos::registrarPosicionDeCursorL(const QPointF& posicionEnVentana) {
    _posicion = posicionEnVentana;
    update();
}

bool PaginaInicialConElementos::_teclaEnLista(const QKeyEvent& tecla) {
    // The keypad flag is stripped, so keypad keys match the same shortcuts.
    const Qt::KeyboardModifiers modificadores = tecla.modifiers() & ~Qt::KeypadModifier;
    const QModelIndex actual = _lista->currentIndex();
    const int indice = actual.isValid() ? _elemento(actual.row()) : -1;
    // Return, Enter, Menu or Shift+F10 opens the menu at the current row's left edge, at
    // mid-height. The key is consumed even when there is no current row.
    const bool menu =
        (modificadores == Qt::NoModifier &&
         (tecla.key() == Qt::Key_Return || tecla.key() == Qt::Key_Enter || tecla.key() == Qt::Key_Menu)) ||
        (modificadores == Qt::ShiftModifier && tecla.key() == Qt::Key_F10);
    if (menu) {
        _lista->mostrarAnilloDeFoco(true);
        if (indice >= 0) {
            const QRect fila = _lista->visualRect(actual);
            _mostrarMenuEn(indice, _lista->viewport()->mapTo(window(), QPointF(fila.left(), fila.center().y())));
        }
        return true;
    }
    const QKeySequence pulsada(QKeyCombination(modificadores, Qt::Key(tecla.key())));
    for (const OpcionDeMenuContextualValor valor :
         {OpcionDeMenuContextualValor::copiarClave, OpcionDeMenuContextualValor::copiarUsuario,
          OpcionDeMenuContextualValor::copiarURL}) {
        // Copy is matched with matches(), so every binding of the platform's copy key works; the
        // other keys must equal atajoDe exactly.
        const bool copia = valor == OpcionDeMenuContextualValor::copiarClave ? tecla.matches(QKeySequence::Copy)
                                                                             : pulsada == atajoDe(valor);
        if (copia) {
            _lista->mostrarAnilloDeFoco(true);
            if (indice >= 0)
                _copiar(indice, valor);
            return true;
        }
    }
    if (pulsada == teclaDeAbrirURL) {
        _lista->mostrarAnilloDeFoco(true);
        if (indice >= 0)
            _abrirDireccion(indice);
        return true;
    }
    if (pulsada == teclaDeCopiarCodigo) {
        _lista->mostrarAnilloDeFoco(true);
        if (indice >= 0)
            _copiarCodigo(indice);
        return true;
    }
    // Delete removes only entries; on a group or with no current row it is still consumed.
    if (pulsada == teclaDeEliminar) {
        _lista->mostrarAnilloDeFoco(true);
        if (indice >= 0 && _estado->baseDeDatosActual().elemento(indice).tipo() == ElementoInicialTipo::entrada)
            _eliminarEntrada(indice);
        return true;
    }
    // Escape clears a search, the current entry kept; without one it changes nothing.
    if (pulsada == QKeySequence(Qt::Key_Escape)) {
        // With no search open, Escape is left to the list and its parents.
        if (_barraDeBusqueda->isHidden())
            return false;
        _lista->mostrarAnilloDeFoco(true);
        quitarBusqueda();
        return true;
    }
    if (pulsada == atajoDe(OpcionDeMenuContextualValor::editarEntrada)) {
        _lista->mostrarAnilloDeFoco(true);
        if (indice >= 0 && _estado->baseDeDatosActual().elemento(indice).tipo() == ElementoInicialTipo::entrada)
            _editarEntrada(indice);
        return true;
    }
    // Below the width that shows the current entry beside the list, Space shows it in a sheet.
    if (pulsada == QKeySequence(Qt::Key_Space) && _detalle->isHidden() && indice >= 0 &&
        _estado->baseDeDatosActual().elemento(indice).tipo() == ElementoInicialTipo::entrada) {
        _lista->mostrarAnilloDeFoco(true);
        _abrirDetalleEnHoja(indice);
        return true;
    }
    const QString texto = tecla.text();
    // Any printable text without Ctrl, Alt or Meta starts or extends the search; Shift is allowed,
    // so capital letters type as well.
    const bool escribe = !texto.isEmpty() && texto.at(0).isPrint() &&
                         !(modificadores & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (escribe) {
        abrirBusqueda(texto);
        return true;
    }
    return false;
}

void PaginaInicialConElementos::mostrarMenuDeEntrada(int indice) {
    _mostrarMenuEn(indice, _posicion);
}

void PaginaInicialConElementos::_mostrarMenuEn(int indice, QPointF posicionEnVentana) {
    const BaseDeDatos& baseDeDatos = _estado->baseDeDatosActual();
    // An index out of range opens no menu.
    if (indice < 0 || indice >= baseDeDatos.cantidad())
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menuContextual"));
    // The menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(tema::estiloDeMenu());
    const Elemento& elemento = baseDeDatos.elemento(indice);
    for (const OpcionDeMenuContextual& opcion : elemento.opcionesDeMenuContextual()) {
        QAction* accion = agregarOpcion(*menu, aspectoDe(opcion.valor()), atajoDe(opcion.valor()));
        // The option's value is stored in the action's data. The extra actions below carry no data
        // and have their own connections, which the triggered handler skips.
        accion->setData(static_cast<int>(opcion.valor()));
    }
    // Added after the options, apart: opening the site, the two-factor code and removing the entry are no
    // options of the record.
    if (elemento.tipo() == ElementoInicialTipo::entrada && elemento.entrada) {
        menu->addSeparator();
        if (!elemento.entrada->url.trimmed().isEmpty()) {
            QAction* abrir = agregarOpcion(*menu, aspectoDeAbrirURL(), teclaDeAbrirURL);
            abrir->setObjectName(QStringLiteral("abrirDireccion"));
            connect(abrir, &QAction::triggered, this, [this, indice] { _abrirDireccion(indice); });
        }
        // The code item appears only when totp::leerNotas finds a code in the notes.
        if (totp::leerNotas(elemento.entrada->notas)) {
            QAction* copiarCodigo = agregarOpcion(*menu, aspectoDeCopiarCodigo(), teclaDeCopiarCodigo);
            copiarCodigo->setObjectName(QStringLiteral("copiarCodigo"));
            connect(copiarCodigo, &QAction::triggered, this, [this, indice] { _copiarCodigo(indice); });
        }
        QAction* eliminar = agregarOpcion(*menu, aspectoDeEliminar(), teclaDeEliminar);
        eliminar->setObjectName(QStringLiteral("eliminarEntrada"));
        connect(eliminar, &QAction::triggered, this, [this, indice] { _eliminarEntrada(indice); });
    }
    connect(menu, &QMenu::triggered, this, [this, indice](QAction* accion) {
        if (accion->data().isValid())
            _actuar(indice, static_cast<OpcionDeMenuContextualValor>(accion->data().toInt()));
    });
    QWidget* capa = window();
    const Anclaje anclaje = anclajeDesde(posicionEnVentana, capa->size());
    // Anchored at the given window point and clamped so that the whole menu fits inside the
    // window.
    menu->popup(capa->mapToGlobal(posicionDeMenu(anclaje, capa->size(), menu->sizeHint())));
}

void PaginaInicialConElementos::_actuar(int indice, OpcionDeMenuContextualValor valor) {
    switch (valor) {
    case OpcionDeMenuContextualValor::copiarUsuario:
    case OpcionDeMenuContextualValor::copiarClave:
    case OpcionDeMenuContextualValor::copiarCorreo:
    case OpcionDeMenuContextualValor::copiarURL:
    case OpcionDeMenuContextualValor::copiarNotas: {
        const BaseDeDatos& baseDeDatos = _estado->baseDeDatosActual();
        // An index at or past the vault's count does nothing.
        if (indice >= baseDeDatos.cantidad())
            return;
        // Copied as a secret, which locking takes off the clipboard again.
        portapapeles::copiarSecreto(baseDeDatos.elemento(indice).textoParaCopiar(valor));
        // The home screen fills the window; its floating button moves up above the bar.
        if (isVisible())
            BarraDeMensajes::mostrar(_anfitrionDeMensajes(), QStringLiteral("¡Copiado al portapapeles!"),
                                     BarraDeMensajes::Tipo::informacion);
        return;
    }
    case OpcionDeMenuContextualValor::editarEntrada:
        _editarEntrada(indice);
        return;
    case OpcionDeMenuContextualValor::editarGrupoDeEntradas:
        return;
    }
    // Reached only for a value outside the cases above; that value is logged.
    REGISTRO(QStringLiteral("[673489673] Caso inesperado. Resultado: ") + textoDe(valor));
}

void PaginaInicialConElementos::_copiarCodigo(int indice) {
    const BaseDeDatos& baseDeDatos = _estado->baseDeDatosActual();
    if (indice >= baseDeDatos.cantidad() || !baseDeDatos.elemento(indice).entrada)
        return;
    const std::optional<totp::CodigoParaCopiar> copia =
        totp::codigoParaCopiar(baseDeDatos.elemento(indice).entrada->notas, _reloj() / 1000);
    if (!copia)
        return;
    portapapeles::copiarSecreto(copia->codigo.texto);
    // siguiente means the copied code belongs to the next period; the bar shows the seconds that
    // the copied code has left.
    const QString texto = copia->siguiente ? QStringLiteral("Código siguiente copiado; cambia en %1 s")
                                           : QStringLiteral("Código copiado; cambia en %1 s");
    if (isVisible())
        BarraDeMensajes::mostrar(_anfitrionDeMensajes(), texto.arg(copia->codigo.segundosRestantes),
                                 BarraDeMensajes::Tipo::informacion);
}

void PaginaInicialConElementos::_copiar(int indice, OpcionDeMenuContextualValor valor) {
    const Elemento& elemento = _estado->baseDeDatosActual().elemento(indice);
    // A group, a missing entry or an empty value copies nothing and shows no bar.
    if (elemento.tipo() != ElementoInicialTipo::entrada || !elemento.entrada ||
        elemento.textoParaCopiar(valor).isEmpty())
        return;
    _actuar(indice, valor);
}

void PaginaInicialConElementos::_abrirDireccion(int indice) {
    const Elemento& elemento = _estado->baseDeDatosActual().elemento(indice);
    if (elemento.tipo() != ElementoInicialTipo::entrada || !elemento.entrada ||
        elemento.entrada->url.trimmed().isEmpty())
        return;
    QString mensaje;
    // A false return from the browser and a Fallo thrown while building the address both end in an
    // alert; a page that is not visible shows none.
    try {
        if (!_navegador(direccion_web::paraAbrir(elemento.entrada->url)))
            mensaje = QStringLiteral("[2245786310] No se pudo abrir el navegador.");
    } catch (const Fallo& fallo) {
        mensaje = textoParaMostrar(fallo, QStringLiteral("[2245786310] No se pudo abrir el navegador."));
    }
    if (!mensaje.isEmpty() && isVisible())
        BarraDeMensajes::mostrar(_anfitrionDeMensajes(), mensaje, BarraDeMensajes::Tipo::alerta);
}
