/*
 * Builds the home screen once a database is open: a header strip with the app menu button, one of
 * two content views chosen by whether the database has elements, and a floating add button kept
 * above it. Each EstadoGeneral notification runs _construir, which refreshes the element view in
 * place or swaps it for the other kind. Entries are added, edited and removed through sheets
 * opened on the window. A removal shows a bar that offers undo for a while, tied to that removal
 * by a shared flag, so that only the latest bar's end forgets the removed entry. A form opened
 * from the password report returns to the report when it closes.
 */
#include "pantallas/vista_inicial_inicializado.h"

#include "base/fallo.h"
#include "entrada.h"
#include "estado.h"
#include "hojas/cambio_de_clave.h"
#include "hojas/cifrado_de_la_boveda.h"
#include "hojas/entrada_formulario.h"
#include "hojas/hoja_de_papelera.h"
#include "hojas/hoja_de_preferencias.h"
#include "hojas/informe_de_claves.h"
#include "navegador/ventana/navegadores_conectados.h"
#include "pantallas/columna_de_grupos.h"
#include "pantallas/vista_inicial_bloqueo.h"
#include "pantallas/vista_inicial_con_elementos.h"
#include "pantallas/vista_inicial_sin_elementos.h"
#include "ui/barra_mensajes.h"
#include "ui/boton_flotante.h"
#include "ui/hoja_inferior.h"
#include "ui/iconos.h"
#include "ui/tema.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// How long "Deshacer" is offered after a removal.
constexpr auto ofertaDeDeshacer = 10s;
// The menu button's fixed side and its icon's side, in pixels.
constexpr int ladoDelBotonDeMenu = 40;
constexpr int ladoDelIconoDeMenu = 24;

} // namespace

PaginaInicialInicializado::PaginaInicialInicializado(
    EstadoGeneral& estado, QWidget* parent, std::function<std::shared_ptr<NavegadoresConectados>()> navegadores)
    : QWidget(parent), _estado(estado), _navegadores(std::move(navegadores)) {
    setObjectName(QStringLiteral("PaginaInicialInicializado"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    // Created before any content view and raised after each view swap in _construir, so it stays
    // over the list.
    _agregar = new BotonFlotante(iconos::Icono::mas, QStringLiteral("Agregar nueva entrada"), this);
    _agregar->setObjectName(QStringLiteral("agregar"));
    connect(_agregar, &QAbstractButton::clicked, this, [this] { abrirDialogo(); });
    auto* nueva = new QShortcut(QKeySequence::New, this);
    // QKeySequence::New acts only while the focus is on this screen or one of its children.
    nueva->setContext(Qt::WidgetWithChildrenShortcut);
    connect(nueva, &QShortcut::activated, this, [this] { abrirDialogo(); });
    // The lock controller also watches each entry form opened here (see abrirDialogo).
    _bloqueo = new BloqueoDeSesion(_estado, this);
    _importacionYExportacion = new ImportacionYExportacion(_estado, this);
    connect(_importacionYExportacion, &ImportacionYExportacion::mensaje, this,
            [this](const QString& texto, BarraDeMensajes::Tipo tipo) { BarraDeMensajes::mostrar(this, texto, tipo); });

    // The app menu: a small button in a strip of its own above the list, so that it covers no title.
    _menu = new QToolButton(this);
    _menu->setObjectName(QStringLiteral("masOpciones"));
    _menu->setIcon(
        iconos::icono(iconos::Icono::masOpciones, tema::esquema().sobreVarianteSuperficie, ladoDelIconoDeMenu));
    _menu->setIconSize(QSize(ladoDelIconoDeMenu, ladoDelIconoDeMenu));
    _menu->setFixedSize(ladoDelBotonDeMenu, ladoDelBotonDeMenu);
    _menu->setAutoRaise(true);
    _menu->setToolTip(QStringLiteral("Más opciones"));
    _menu->setAccessibleName(QStringLiteral("Más opciones"));
    // Tab focus only: clicking the button leaves the focus where it was.
    _menu->setFocusPolicy(Qt::TabFocus);
    // The menu is a child of the button, not attached with setMenu. _mostrarMenu places and pops
    // it up.
    auto* menu = _menuDeLaAplicacion = new QMenu(_menu);
    menu->setObjectName(QStringLiteral("menuDeLaAplicacion"));
    menu->setStyleSheet(tema::estiloDeMenu());
    QAction* cambiarClave = menu->addAction(QStringLiteral("Cambiar contraseña maestra…"));
    cambiarClave->setObjectName(QStringLiteral("cambiarClaveMaestra"));
    connect(cambiarClave, &QAction::triggered, this, &PaginaInicialInicializado::_cambiarClaveMaestra);
    QAction* importar = menu->addAction(QStringLiteral("Importar…"));
    importar->setObjectName(QStringLiteral("importar"));
    connect(importar, &QAction::triggered, this, &PaginaInicialInicializado::importar);
    QAction* exportar = menu->addAction(QStringLiteral("Exportar…"));
    exportar->setObjectName(QStringLiteral("exportar"));
    connect(exportar, &QAction::triggered, this, &PaginaInicialInicializado::exportar);
    QAction* informe = menu->addAction(QStringLiteral("Informe de contraseñas…"));
    informe->setObjectName(QStringLiteral("informeDeClaves"));
    connect(informe, &QAction::triggered, this, [this] { abrirInformeDeClaves(); });
    QAction* cifrado = menu->addAction(QStringLiteral("Cifrado de la base de datos…"));
    cifrado->setObjectName(QStringLiteral("cifrado"));
    connect(cifrado, &QAction::triggered, this, [this] { CifradoDeLaBaseDeDatos::abrir(_estado, this); });
    QAction* conectados = menu->addAction(QStringLiteral("Navegadores conectados…"));
    conectados->setObjectName(QStringLiteral("navegadoresConectados"));
    // _navegadores may be empty, and the view then gets null.
    connect(conectados, &QAction::triggered, this,
            [this] { VistaNavegadoresConectados::abrir(_estado, this, _navegadores ? _navegadores() : nullptr); });
    QAction* bloquear = menu->addAction(QStringLiteral("Bloquear"));
    bloquear->setObjectName(QStringLiteral("bloquear"));
    // Shown beside the item; Ctrl+L itself is the lock's own shortcut, so this one acts only in the menu.
    bloquear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    bloquear->setShortcutContext(Qt::WidgetShortcut);
    connect(bloquear, &QAction::triggered, this, [this] { _bloqueo->bloquear(); });
    // The list's order, kept in the preferences; the check follows them each time the submenu opens.
    QMenu* ordenar = menu->addMenu(QStringLiteral("Ordenar"));
    ordenar->setObjectName(QStringLiteral("ordenar"));
    ordenar->setStyleSheet(tema::estiloDeMenu());
    // A QActionGroup is exclusive by default, so one order is checked at a time.
    auto* unOrden = new QActionGroup(ordenar);
    for (const auto& [orden, texto, nombre] :
         {std::tuple(OrdenDeLaLista::titulo, QStringLiteral("Título (A-Z)"), QStringLiteral("ordenPorTitulo")),
          std::tuple(OrdenDeLaLista::anadidas, QStringLiteral("Añadidas"), QStringLiteral("ordenDeAnadidas"))}) {
        QAction* accion = unOrden->addAction(texto);
        accion->setObjectName(nombre);
        accion->setCheckable(true);
        // The order travels as an int in the action's data, which aboutToShow compares with the
        // saved preference.
        accion->setData(static_cast<int>(orden));
        ordenar->addAction(accion);
        connect(accion, &QAction::triggered, this, [this, elegido = orden] {
            try {
                // Saving can throw a Fallo, shown as an alert bar with its text or the fallback.
                _estado.preferencias().guardarOrden(elegido);
            } catch (const Fallo& fallo) {
                BarraDeMensajes::mostrar(
                    this,
                    textoParaMostrar(fallo, QStringLiteral("[8316402957] No se pudieron guardar las preferencias.")),
                    BarraDeMensajes::Tipo::alerta);
            }
        });
    }
    connect(ordenar, &QMenu::aboutToShow, this, [this, unOrden] {
        for (QAction* accion : unOrden->actions())
            accion->setChecked(accion->data().toInt() == static_cast<int>(_estado.preferencias().orden()));
    });
    QAction* papelera = menu->addAction(QStringLiteral("Papelera"));
    papelera->setObjectName(QStringLiteral("papelera"));
    connect(papelera, &QAction::triggered, this, &PaginaInicialInicializado::abrirPapelera);
    QAction* preferencias = menu->addAction(QStringLiteral("Preferencias…"));
    preferencias->setObjectName(QStringLiteral("preferencias"));
    connect(preferencias, &QAction::triggered, this,
            [this] { HojaInferior::abrir(window(), new HojaDePreferencias(_estado.preferencias())); });
    // A click opens the menu with no active item; F10 opens it with the first item active.
    connect(_menu, &QToolButton::clicked, this, [this] { _mostrarMenu(false); });
    // Anywhere in the window, as Ctrl+L, also when nothing on the home screen has the focus.
    auto* abrirMenu = new QShortcut(QKeySequence(Qt::Key_F10), this);
    abrirMenu->setContext(Qt::WindowShortcut);
    connect(abrirMenu, &QShortcut::activated, this, [this] { _mostrarMenu(true); });
    auto* cabecera = new QHBoxLayout;
    // No left margin, 4 above and 8 on the right, so the button sits near the top-right corner.
    cabecera->setContentsMargins(0, 4, 8, 0);
    cabecera->addStretch(1);
    cabecera->addWidget(_menu);
    capa->addLayout(cabecera);

    auto* deshacer = new QShortcut(QKeySequence::Undo, this);
    deshacer->setContext(Qt::WidgetWithChildrenShortcut);
    // Acts only while a removal bar is up and not already closing: the bar is closed, then the
    // removal undone.
    connect(deshacer, &QShortcut::activated, this, [this] {
        if (_barraDeDeshacer && !_barraDeDeshacer->cerrandose()) {
            _barraDeDeshacer->cerrar();
            _deshacerEliminacion();
        }
    });
    // Every state notification goes through _construir, which decides between refreshing, keeping
    // and swapping the content view.
    connect(&_estado, &EstadoGeneral::notificacion, this, &PaginaInicialInicializado::_construir);
    _construir();
}

void PaginaInicialInicializado::_construir() {
    // Locked: the page selector is replacing this screen; the list let go of the dropped elements already.
    if (!_estado.baseDeDatosActual().cargada())
        return;
    const bool hayElementos = _estado.baseDeDatosActual().cantidad() > 0;
    // Elements, and the element view already shown: it is refreshed in place rather than replaced.
    if (hayElementos && _conElementos) {
        _conElementos->actualizar();
        return;
    }
    // Still empty, with the empty view already shown: nothing to do.
    if (!hayElementos && _sinElementos)
        return;
    // Only a view of the other kind can exist here. For example, the first entry added replaces
    // the empty view, and removing the last entry replaces the list.
    QWidget* anterior = hayElementos ? static_cast<QWidget*>(_sinElementos) : _conElementos;
    if (anterior) {
        layout()->removeWidget(anterior);
        anterior->deleteLater();
    }
    _sinElementos = nullptr;
    _conElementos = nullptr;
    QWidget* vista = nullptr;
    if (hayElementos) {
        // The element view calls back into this screen to edit or remove the entry at a row.
        vista = _conElementos = new PaginaInicialConElementos(
            _estado, [this](int indice) { editarEntrada(indice); }, [this](int indice) { eliminarEntrada(indice); },
            this);
        // The groups column's trash item opens the same trash sheet as the menu.
        connect(_conElementos->grupos(), &ColumnaDeGrupos::papeleraPedida, this,
                &PaginaInicialInicializado::abrirPapelera);
    } else
        vista = _sinElementos = new PaginaInicialSinElementos(this);
    layout()->addWidget(vista);
    vista->show();
    // A view added later stacks above its earlier siblings, so the floating button is raised
    // again.
    _agregar->raise();
    // Tab order is list, then add button, then menu; with no list, only add button, then menu.
    if (_conElementos)
        setTabOrder(_conElementos->lista(), _agregar);
    setTabOrder(_agregar, _menu);
    // Focus given to the screen goes to the list, where search, copy and the menu keys act.
    setFocusProxy(_conElementos ? _conElementos->lista() : nullptr);
}

bool PaginaInicialInicializado::focusNextPrevChild(bool siguiente) {
    // This screen sits in the focus chain with the list as its proxy, and would take Tab from the add
    // button straight back to the list.
    if (siguiente && _agregar->hasFocus()) {
        _menu->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (!siguiente && _menu->hasFocus()) {
        _agregar->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(siguiente);
}

HojaInferior* PaginaInicialInicializado::abrirDialogo(std::shared_ptr<Entrada> entrada) {
    // No entry means a new one, which starts in the group chosen in the groups column.
    const bool nueva = !entrada;
    auto* formulario = new EntradaFormulario(_estado, std::move(entrada));
    if (nueva && _conElementos)
        formulario->empezarEnGrupo(_conElementos->grupos()->grupoElegido());
    // The row is found by identifier, since rows may have moved while the form was open. The sheet
    // closes before the removal and its undo bar appear. A missing entry gives -1, which
    // eliminarEntrada ignores.
    connect(formulario, &EntradaFormulario::eliminacionPedida, this, [this, formulario] {
        const int fila = _estado.baseDeDatosActual().filaDeEntrada(formulario->entrada()->identificador);
        if (HojaInferior* hoja = HojaInferior::de(formulario))
            hoja->cerrar();
        eliminarEntrada(fila);
    });
    HojaInferior* hoja = HojaInferior::abrir(window(), formulario);
    // Lets the lock controller see this form while it is open.
    _bloqueo->vigilar(formulario);
    // A new entry, once saved, is found at once: its row becomes the current one, in view, a search that
    // hides it cleared; and a bar says it was saved.
    if (nueva) {
        // The identifier is read now, while the form exists; the handler keeps only the string.
        const QString identificador = formulario->entrada()->identificador;
        connect(hoja, &HojaInferior::cerrada, this, [this, identificador] {
            const int fila = _estado.baseDeDatosActual().filaDeEntrada(identificador);
            // No row holds that identifier, or there is no element view: nothing to show.
            if (fila < 0 || !_conElementos)
                return;
            _conElementos->mostrarElemento(fila);
            BarraDeMensajes::mostrar(this, QStringLiteral("Entrada guardada."), BarraDeMensajes::Tipo::informacion);
        });
    }
    return hoja;
}

void PaginaInicialInicializado::eliminarEntrada(int indice) {
    const BaseDeDatos& baseDeDatos = _estado.baseDeDatosActual();
    // Rows out of range, and rows holding a group, are ignored.
    if (indice < 0 || indice >= baseDeDatos.cantidad() || !baseDeDatos.elemento(indice).entrada)
        return;
    // The bar of an earlier removal goes now, and must not take the entry removed next with it.
    if (_ofertaVigente)
        *_ofertaVigente = false;
    // A failed removal shows its message as an alert and offers no undo.
    if (const std::optional<QString> fallo =
            _estado.eliminarEntrada(baseDeDatos.elemento(indice).entrada->identificador)) {
        BarraDeMensajes::mostrar(this, *fallo, BarraDeMensajes::Tipo::alerta);
        return;
    }
    BarraDeMensajes* barra = BarraDeMensajes::mostrar(
        this,
        _estado.hayPapelera() ? QStringLiteral("Entrada movida a la papelera.") : QStringLiteral("Entrada eliminada."),
        BarraDeMensajes::Tipo::informacion);
    // The bar stays for ofertaDeDeshacer, ten seconds.
    barra->establecerPermanencia(ofertaDeDeshacer);
    barra->agregarAccion(QStringLiteral("Deshacer"), [this] { _deshacerEliminacion(); });
    // Kept for the Undo shortcut set up in the constructor.
    _barraDeDeshacer = barra;
    // When the offer goes unused, the removed entry goes too, wiped; a later removal has an offer of its own.
    EstadoGeneral* estado = &_estado;
    const auto vigente = std::make_shared<bool>(true);
    _ofertaVigente = vigente;
    // The state is the connection's context, not this screen, so the handler still runs if the
    // screen goes before its bar. The flag is shared with _ofertaVigente, and a later removal sets
    // it to false.
    connect(barra, &QObject::destroyed, estado, [estado, vigente] {
        if (*vigente)
            estado->olvidarEliminada();
    });
}

void PaginaInicialInicializado::abrirPapelera() {
    HojaDePapelera::abrir(_estado, this);
}

void PaginaInicialInicializado::_deshacerEliminacion() {
    // On failure, the message appears as an alert; on success, nothing is shown here.
    if (const std::optional<QString> fallo = _estado.deshacerEliminacion())
        BarraDeMensajes::mostrar(this, *fallo, BarraDeMensajes::Tipo::alerta);
}

void PaginaInicialInicializado::establecerSelectorDeArchivos(ImportacionYExportacion::SelectorDeArchivos selector) {
    _importacionYExportacion->establecerSelectorDeArchivos(std::move(selector));
}

void PaginaInicialInicializado::importar() {
    _importacionYExportacion->importar();
}

void PaginaInicialInicializado::exportar() {
    _importacionYExportacion->exportar();
}

void PaginaInicialInicializado::_mostrarMenu(bool desdeElTeclado) {
    // Not over a sheet: its content has the user's attention, and the window's shortcuts still reach here.
    for (const HojaInferior* hoja : window()->findChildren<HojaInferior*>())
        if (hoja->isVisible())
            return;
    // Under the button, its right edge on the button's: a pop-up that does not block, as the row menus.
    const QPoint esquina(_menu->width() - _menuDeLaAplicacion->sizeHint().width(), _menu->height());
    // The menu's x is the button's width minus its own: with the 40-pixel button and a 220-pixel
    // menu, it starts 180 pixels left of the button, so their right edges meet.
    _menuDeLaAplicacion->popup(_menu->mapToGlobal(esquina));
    // From the keyboard, the first item is active at once: Enter runs it, as in a menu bar.
    if (desdeElTeclado)
        _menuDeLaAplicacion->setActiveAction(_menuDeLaAplicacion->actions().constFirst());
}

void PaginaInicialInicializado::abrirInformeDeClaves(const QString& enfocar, const QString& filtraciones) {
    auto* informe = new InformeDeClaves(_estado, enfocar, filtraciones);
    connect(informe, &InformeDeClaves::entradaElegida, this, [this, informe](const QString& identificador) {
        // Read before the report's sheet is closed, then carried to the reopened report.
        const QString lista = informe->filtraciones();
        if (HojaInferior* hoja = HojaInferior::de(informe))
            hoja->cerrar();
        const int fila = _estado.baseDeDatosActual().filaDeEntrada(identificador);
        // The entry may be gone from the database; the report then just closes.
        if (fila < 0)
            return;
        HojaInferior* formulario = abrirDialogo(_estado.baseDeDatosActual().elemento(fila).entrada);
        connect(formulario, &HojaInferior::cerrada, this, [this, identificador, lista] {
            // Not after a lock: the database is no longer loaded, and this screen is being
            // replaced.
            if (_estado.baseDeDatosActual().cargada())
                abrirInformeDeClaves(identificador, lista);
        });
    });
    HojaInferior::abrir(window(), informe);
}

void PaginaInicialInicializado::_cambiarClaveMaestra() {
    auto* cambio = new CambioDeClave(_estado);
    // Only a successful change shows this bar.
    connect(cambio, &CambioDeClave::cambiada, this, [this] {
        BarraDeMensajes::mostrar(this, QStringLiteral("Contraseña maestra cambiada."),
                                 BarraDeMensajes::Tipo::informacion);
    });
    HojaInferior::abrir(window(), cambio);
}

void PaginaInicialInicializado::editarEntrada(int indice) {
    const BaseDeDatos& baseDeDatos = _estado.baseDeDatosActual();
    // The same guard as eliminarEntrada: only rows in range that hold an entry open a form.
    if (indice < 0 || indice >= baseDeDatos.cantidad() || !baseDeDatos.elemento(indice).entrada)
        return;
    abrirDialogo(baseDeDatos.elemento(indice).entrada);
}
