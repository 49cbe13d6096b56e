/*
 * Runs the home screen. The floating button and the New shortcut both open the entry form. On each
 * state notification, _construir shows the element list or the empty hint. When the same kind of
 * view stays, it is rebuilt in place; the widget is swapped only when the database goes from empty
 * to holding elements, or back.
 */
#include "vista_inicial_inicializado.h"

#include "entrada_formulario.h"
#include "estado.h"
#include "ui/boton_flotante.h"
#include "ui/hoja_inferior.h"
#include "vista_inicial_bloqueo.h"
#include "vista_inicial_con_elementos.h"
#include "vista_inicial_sin_elementos.h"

#include <QListView>
#include <QShortcut>
#include <QVBoxLayout>

PaginaInicialInicializado::PaginaInicialInicializado(EstadoGeneral& estado, QWidget* parent)
    : QWidget(parent), _estado(estado) {
    setObjectName(QStringLiteral("PaginaInicialInicializado"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    _agregar = new BotonFlotante(iconos::Icono::mas, QStringLiteral("Agregar nueva entrada"), this);
    _agregar->setObjectName(QStringLiteral("agregar"));
    connect(_agregar, &QAbstractButton::clicked, this, [this] { abrirDialogo(); });
    auto* nueva = new QShortcut(QKeySequence::New, this);
    // The shortcut fires only while focus is inside this page or its children.
    nueva->setContext(Qt::WidgetWithChildrenShortcut);
    connect(nueva, &QShortcut::activated, this, [this] { abrirDialogo(); });
    _bloqueo = new BloqueoDeSesion(_estado, this);
    // Each state notification rebuilds the view; the first build runs right after.
    connect(&_estado, &EstadoGeneral::notificacion, this, &PaginaInicialInicializado::_construir);
    _construir();
}

void PaginaInicialInicializado::_construir() {
    // Locked: the page selector is replacing this screen; the list lets go of the dropped elements now.
    if (!_estado.baseDeDatosActual().cargada()) {
        if (_conElementos)
            _conElementos->construir();
        return;
    }
    const bool hayElementos = !_estado.baseDeDatosActual().elementos().empty();
    // The list stays and re-reads its elements instead of being replaced.
    if (hayElementos && _conElementos) {
        _conElementos->construir();
        return;
    }
    // Still empty and the hint already shown: nothing to do.
    if (!hayElementos && _sinElementos)
        return;
    QWidget* anterior = hayElementos ? static_cast<QWidget*>(_sinElementos) : _conElementos;
    if (anterior) {
        layout()->removeWidget(anterior);
        // deleteLater defers the deletion to the event loop instead of deleting during the
        // notification.
        anterior->deleteLater();
    }
    _sinElementos = nullptr;
    _conElementos = nullptr;
    QWidget* vista = nullptr;
    if (hayElementos)
        vista = _conElementos = new PaginaInicialConElementos(
            _estado, [this](int indice) { editarEntrada(indice); }, this);
    else
        vista = _sinElementos = new PaginaInicialSinElementos(this);
    layout()->addWidget(vista);
    vista->show();
    // The new view was added after the button, so raise puts the button back on top.
    _agregar->raise();
    if (_conElementos)
        setTabOrder(_conElementos->lista(), _agregar);
    // Focus given to the screen goes to the list, where search, copy and the menu keys act.
    setFocusProxy(_conElementos ? _conElementos->lista() : nullptr);
}

void PaginaInicialInicializado::abrirDialogo(std::shared_ptr<Entrada> entrada) {
    HojaInferior::abrir(window(), new EntradaFormulario(_estado, std::move(entrada)));
}

void PaginaInicialInicializado::editarEntrada(int indice) {
    const auto& elementos = _estado.baseDeDatosActual().elementos();
    // Out-of-range indices and elements holding no entry open nothing.
    if (indice < 0 || static_cast<std::size_t>(indice) >= elementos.size() ||
        !elementos[static_cast<std::size_t>(indice)]->entrada)
        return;
    abrirDialogo(elementos[static_cast<std::size_t>(indice)]->entrada);
}
