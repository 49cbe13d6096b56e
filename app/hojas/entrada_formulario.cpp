/*
 * Builds the form that adds or edits an entry: eight text fields, a group completer, a
 * verification-code line under the notes, and the sheet's buttons. The title, password and e-mail
 * checks re-run as their fields change, and saving runs them all, copies the texts into the entry
 * and hands it to the state's guardarEntrada, closing the hosting sheet on success. The texts the
 * fields start with are recorded in the constructor (and adjusted by empezarEnGrupo), so
 * closeEvent can tell unsaved changes and ask for a second Escape. The generator button and its
 * options panel both work from the session's password options held by EstadoGeneral.
 */
#include "hojas/entrada_formulario.h"

#include "base/fallo.h"
#include "base/registro.h"
#include "entrada.h"
#include "estado.h"
#include "hojas/entrada_formulario_generador.h"
#include "rutas_de_grupo.h"
#include "servicios/generador_de_claves.h"
#include "ui/barra_mensajes.h"
#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/iconos.h"
#include "ui/linea_de_codigo.h"
#include "ui/tema.h"
#include "ui/textos.h"
#include "validacion_de_entrada.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCompleter>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the divider under the title and the left margin of the verification-code line, so both
// start at the same x.
constexpr int sangriaDelDivisor = 40;
constexpr int espacioTrasEncabezado = 16;
// With the room that each field keeps above its box for the floating label, boxes stand about 20 apart.
constexpr int espacioEntreCampos = 12;

// Used by _guardar when the form does not pass yet none of the three checks, taken in order,
// supplied its own text.
const QString mensajeDeFormulario = QStringLiteral("Valide los campos del formulario");
// Shown by closeEvent on the first Escape while some field differs from its starting text.
const QString mensajeDeDescarte = QStringLiteral("Hay cambios sin guardar. Pulse Esc de nuevo para descartarlos.");
// Shown for any exception from the generator; the bracketed code is repeated in the log line
// written with it, so the bar and the log entry can be matched.
const QString mensajeDeGeneracion = QStringLiteral("[6150392748] Ocurrió un error inesperado.");
// Shown when the options ask for a phrase of words but the state holds no word list.
const QString mensajeSinListaDePalabras =
    QStringLiteral("No se encontró la lista de palabras en español: elija caracteres en las opciones del generador.");

// Every field is made here. The object name lets it be found by name (the generator panel looks up
// "confirmacion" among the form's children), and the starting text is set before any textoCambiado
// connection exists, so no check runs on it.
CampoDeTexto* crearCampo(const char* nombre, const CampoDeTexto::Opciones& opciones, const QString& texto,
                         QWidget* parent) {
    auto* campo = new CampoDeTexto(opciones, parent);
    campo->setObjectName(QString::fromLatin1(nombre));
    campo->establecerTexto(texto);
    return campo;
}

// Only label and icon are set; every other option keeps its default.
CampoDeTexto::Opciones opcionesCon(const QString& etiqueta, iconos::Icono icono) {
    CampoDeTexto::Opciones opciones;
    opciones.etiqueta = etiqueta;
    opciones.icono = icono;
    return opciones;
}

// The password and its confirmation are masked; _generarClave unmasks them after filling them.
CampoDeTexto::Opciones opcionesDeClave(const QString& etiqueta) {
    CampoDeTexto::Opciones opciones = opcionesCon(etiqueta, iconos::Icono::llave);
    opciones.enmascarado = true;
    return opciones;
}

// A one-pixel line that starts "sangria" pixels in from the left edge.
QLayout* divisor(int sangria, QWidget* parent) {
    auto* linea = new QFrame(parent);
    linea->setObjectName(QStringLiteral("divisor"));
    linea->setFixedHeight(1);
    // With auto-fill the frame paints its palette's Window colour, so the line takes the theme's
    // outline variant rather than a frame border.
    linea->setAutoFillBackground(true);
    QPalette paleta = linea->palette();
    paleta.setColor(QPalette::Window, tema::esquema().varianteContorno);
    linea->setPalette(paleta);
    // The indent comes from the row's left margin, not from the frame, so the line still stretches
    // to the right edge.
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(sangria, 0, 0, 0);
    fila->addWidget(linea);
    return fila;
}

} // namespace

// A null "entrada" means a new entry made with the icon directory; the test is on the argument,
// not on _entrada, and it also picks the heading and, further down, whether "Eliminar" is shown.
EntradaFormulario::EntradaFormulario(EstadoGeneral& estado, std::shared_ptr<Entrada> entrada, QWidget* parent)
    : ContenidoDeHoja(parent), _estado(estado),
      _entrada(entrada ? entrada : std::make_shared<Entrada>(estado.rutaDeDirectorioDeIconos())),
      _encabezado(entrada ? QStringLiteral("Editando entrada") : QStringLiteral("Agregando nueva entrada")) {
    setWindowTitle(_encabezado);
    auto* encabezado = textos::encabezado(_encabezado, this);
    encabezado->setObjectName(QStringLiteral("encabezado"));

    // The title has no icon of its own and a larger label font, 18 pt demibold.
    CampoDeTexto::Opciones opcionesDeTitulo;
    opcionesDeTitulo.etiqueta = QStringLiteral("Título");
    opcionesDeTitulo.ranuraDeIconoVacia = true;
    QFont fuenteDeTitulo = font();
    fuenteDeTitulo.setPointSizeF(18);
    fuenteDeTitulo.setWeight(QFont::DemiBold);
    opcionesDeTitulo.fuenteDeEtiqueta = fuenteDeTitulo;
    _titulo = crearCampo("titulo", opcionesDeTitulo, _entrada->titulo, this);

    _nombreDeUsuario =
        crearCampo("nombreDeUsuario", opcionesCon(QStringLiteral("Nombre de usuario"), iconos::Icono::persona),
                   _entrada->nombreDeUsuario, this);
    _clave = crearCampo("clave", opcionesDeClave(QStringLiteral("Contraseña")), _entrada->clave, this);
    // The confirmation starts with the entry's password too, so an unchanged existing password
    // passes validarClaves on the first save.
    _confirmacion = crearCampo("confirmacion", opcionesDeClave(QStringLiteral("Confirmación de contraseña")),
                               _entrada->clave, this);
    // Both buttons sit inside the password field; _botonDeOpciones is kept because the options
    // panel is placed under it.
    QAbstractButton* generar = _clave->agregarBoton(iconos::Icono::dado, QStringLiteral("Generar contraseña"));
    generar->setObjectName(QStringLiteral("generarClave"));
    _botonDeOpciones = _clave->agregarBoton(iconos::Icono::ajustes, QStringLiteral("Opciones del generador"));
    _botonDeOpciones->setObjectName(QStringLiteral("opcionesDelGenerador"));

    CampoDeTexto::Opciones opcionesDeCorreo =
        opcionesCon(QStringLiteral("Dirección de correo electrónico"), iconos::Icono::arroba);
    // Input-method hints only; they do not reject other characters, which is left to
    // validarCorreoElectronico.
    opcionesDeCorreo.pistas = Qt::ImhEmailCharactersOnly;
    _correoElectronico = crearCampo("correoElectronico", opcionesDeCorreo, _entrada->correoElectronico, this);

    CampoDeTexto::Opciones opcionesDeUrl = opcionesCon(QStringLiteral("Dirección URL"), iconos::Icono::enlace);
    opcionesDeUrl.pistas = Qt::ImhUrlCharactersOnly;
    _url = crearCampo("url", opcionesDeUrl, _entrada->url, this);

    // The vault's groups, offered as the text typed occurs in them (any case), or all of them on Down.
    _grupo = crearCampo("grupo", opcionesCon(QStringLiteral("Grupo"), iconos::Icono::arbol), _entrada->grupo, this);
    // Group paths of the current database; the string model is owned by the form and the completer
    // is only its view.
    QStringList rutas;
    for (const rutas_de_grupo::Grupo& grupo : rutas_de_grupo::listar(estado.baseDeDatosActual()).lista)
        rutas << grupo.ruta;
    _grupos = new QCompleter(new QStringListModel(rutas, this), this);
    _grupos->setCaseSensitivity(Qt::CaseInsensitive);
    _grupos->setFilterMode(Qt::MatchContains);
    _grupos->setCompletionMode(QCompleter::PopupCompletion);
    _grupos->popup()->setObjectName(QStringLiteral("gruposOfrecidos"));
    const tema::Esquema& colores = tema::esquema();
    QColor realce = colores.primario;
    // At 10% opacity the selection is a light tint of the primary colour; name(QColor::HexArgb)
    // keeps the alpha in the style-sheet string, which plain name() would drop.
    realce.setAlphaF(0.10f);
    _grupos->popup()->setStyleSheet(QStringLiteral("QListView { background: %1; border: 1px solid %2; padding: 4px 0; }"
                                                   "QListView::item { min-height: 40px; padding: 0 12px; color: %3; }"
                                                   "QListView::item:selected { background: %4; color: %3; }")
                                        .arg(colores.contenedorSuperficie.name(), colores.varianteContorno.name(),
                                             colores.sobreSuperficie.name(), realce.name(QColor::HexArgb)));
    // The completer attaches to the line edit inside the field, not to the CampoDeTexto wrapper.
    qobject_cast<QLineEdit*>(_grupo->editor())->setCompleter(_grupos);
    // Filters on both widgets: the editor for Down, which opens the list, and the popup for Enter,
    // which must not reach the field and save.
    _grupo->editor()->installEventFilter(this);
    _grupos->popup()->installEventFilter(this);

    CampoDeTexto::Opciones opcionesDeNotas = opcionesCon(QStringLiteral("Notas"), iconos::Icono::notas);
    opcionesDeNotas.lineasMaximas = 5;
    _notas = crearCampo("notas", opcionesDeNotas, _entrada->notas, this);

    // Zero spacing, so the gaps are only the explicit ones: 16 after the heading, 12 before each
    // field and before the divider.
    auto* disposicion = new QVBoxLayout(cuerpo());
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(0);
    disposicion->addWidget(encabezado);
    disposicion->addSpacing(espacioTrasEncabezado);
    disposicion->addWidget(_titulo);
    disposicion->addSpacing(espacioEntreCampos);
    disposicion->addLayout(divisor(sangriaDelDivisor, this));
    for (CampoDeTexto* campo : {_nombreDeUsuario, _clave, _confirmacion, _correoElectronico, _url, _grupo, _notas}) {
        disposicion->addSpacing(espacioEntreCampos);
        disposicion->addWidget(campo);
    }
    // Read-only; its margins line it up under the notes' text, and it takes no room while hidden.
    auto* codigo = new LineaDeCodigo([this] { return _notas->texto(); }, this);
    codigo->setObjectName(QStringLiteral("codigoDeVerificacion"));
    codigo->setContentsMargins(sangriaDelDivisor, espacioEntreCampos, 0, 0);
    // The code line reads the notes through the lambda, and is refreshed each time their text
    // changes.
    connect(_notas, &CampoDeTexto::textoCambiado, codigo, &LineaDeCodigo::actualizar);
    disposicion->addWidget(codigo);
    BotonRelleno* eliminar = nullptr;
    // Only an existing entry can be deleted; the form only emits eliminacionPedida and leaves the
    // removal to whoever opened it.
    if (entrada) {
        eliminar = new BotonRelleno(QStringLiteral("Eliminar"), BotonRelleno::Variante::claro, this);
        eliminar->setObjectName(QStringLiteral("eliminar"));
        connect(eliminar, &QPushButton::clicked, this, &EntradaFormulario::eliminacionPedida);
        agregarBoton(eliminar, Lado::inicio);
    }
    const auto [cancelar, guardar] = agregarCancelarYAceptar(QStringLiteral("Guardar"), QStringLiteral("guardar"));

    // Tab order runs title, user name, password, confirmation, e-mail, URL, group, notes,
    // Cancelar, Guardar.
    QWidget* anterior = _titulo->editor();
    for (QWidget* siguiente : {_nombreDeUsuario->editor(), _clave->editor(), _confirmacion->editor(),
                               _correoElectronico->editor(), _url->editor(), _grupo->editor(), _notas->editor(),
                               static_cast<QWidget*>(cancelar), static_cast<QWidget*>(guardar)}) {
        setTabOrder(anterior, siguiente);
        anterior = siguiente;
    }
    // Moving "Eliminar" after the notes puts it between the notes and "Cancelar" in the chain.
    if (eliminar)
        setTabOrder(_notas->editor(), eliminar);
    // The starting texts, in _campos() order, taken after every field was filled and before any
    // change can be made; _hayCambios compares against these.
    const std::array<CampoDeTexto*, 8> todos = _campos();
    std::transform(todos.cbegin(), todos.cend(), _textosIniciales.begin(),
                   [](const CampoDeTexto* campo) { return campo->texto(); });

    // The sheet gives the focus to the widget chosen here when it opens.
    _titulo->setFocus(Qt::OtherFocusReason);

    // Connected after the fields were filled, so that opening the form shows no message.
    connect(_titulo, &CampoDeTexto::textoCambiado, this,
            [this] { _titulo->establecerMensaje(validarTitulo().value_or(QString())); });
    // One message for both password fields, since the check compares them; editing either
    // refreshes both.
    const auto comprobarClaves = [this] {
        const QString mensaje = validarClaves().value_or(QString());
        _clave->establecerMensaje(mensaje);
        _confirmacion->establecerMensaje(mensaje);
    };
    // Each password field triggers the shared check, so a mismatch clears as soon as either side
    // is corrected.
    connect(_clave, &CampoDeTexto::textoCambiado, this, comprobarClaves);
    connect(_confirmacion, &CampoDeTexto::textoCambiado, this, comprobarClaves);
    connect(_correoElectronico, &CampoDeTexto::textoCambiado, this,
            [this] { _correoElectronico->establecerMensaje(validarCorreoElectronico().value_or(QString())); });

    // The button, its shortcut and the panel's "Generar" all lead to _generarClave.
    connect(generar, &QAbstractButton::clicked, this, &EntradaFormulario::_generarClave);
    connect(_botonDeOpciones, &QAbstractButton::clicked, this, &EntradaFormulario::_abrirOpcionesDelGenerador);
    connect(guardar, &QPushButton::clicked, this, &EntradaFormulario::_guardar);

    // Enter in a single-line field saves, as do Ctrl+Enter (from the notes too) and Ctrl+S.
    for (CampoDeTexto* campo : {_titulo, _nombreDeUsuario, _clave, _confirmacion, _correoElectronico, _url, _grupo})
        connect(campo, &CampoDeTexto::enviado, this, &EntradaFormulario::_guardar);
    // Ctrl with the main Return key and with the keypad Enter are separate sequences;
    // QKeySequence::Save is the platform's save key, Ctrl+S on most systems.
    for (const QKeySequence& teclas : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                                       QKeySequence(QKeySequence::Save)}) {
        auto* atajo = new QShortcut(teclas, this);
        // Active only while the focus is inside the form, so these keys do nothing elsewhere in
        // the window.
        atajo->setContext(Qt::WidgetWithChildrenShortcut);
        connect(atajo, &QShortcut::activated, this, &EntradaFormulario::_guardar);
    }
    // Ctrl+G generates a password, Ctrl+Shift+G opens the generator's options.
    auto* atajoDeGenerar = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    atajoDeGenerar->setContext(Qt::WidgetWithChildrenShortcut);
    connect(atajoDeGenerar, &QShortcut::activated, this, &EntradaFormulario::_generarClave);
    auto* atajoDeOpciones = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), this);
    atajoDeOpciones->setContext(Qt::WidgetWithChildrenShortcut);
    connect(atajoDeOpciones, &QShortcut::activated, this, &EntradaFormulario::_abrirOpcionesDelGenerador);
}

// The message bars are the content's children; the one of a failed save reports its end to this form, so it goes
// while the form is still whole.
EntradaFormulario::~EntradaFormulario() {
    qDeleteAll(areaDeMensajes()->findChildren<BarraDeMensajes*>(Qt::FindDirectChildrenOnly));
}

std::optional<QString> EntradaFormulario::validarTitulo() const {
    return validacion::validarTitulo(_titulo->texto());
}

std::optional<QString> EntradaFormulario::validarClaves() const {
    return validacion::validarClaves(_clave->texto(), _confirmacion->texto());
}

std::optional<QString> EntradaFormulario::validarCorreoElectronico() const {
    return validacion::validarCorreoElectronico(_correoElectronico->texto());
}

// Both password fields get the same claves message; every check runs, so a title error does not
// hide an e-mail error.
bool EntradaFormulario::_validarFormulario() {
    const std::optional<QString> titulo = validarTitulo();
    const std::optional<QString> claves = validarClaves();
    const std::optional<QString> correo = validarCorreoElectronico();
    _titulo->establecerMensaje(titulo.value_or(QString()));
    _clave->establecerMensaje(claves.value_or(QString()));
    _confirmacion->establecerMensaje(claves.value_or(QString()));
    _correoElectronico->establecerMensaje(correo.value_or(QString()));
    return !titulo && !claves && !correo;
}

// The confirmation is not written, and the entry's other members, such as its identifier, are left
// as they were.
void EntradaFormulario::_guardarFormulario() {
    _entrada->titulo = _titulo->texto();
    _entrada->nombreDeUsuario = _nombreDeUsuario->texto();
    _entrada->clave = _clave->texto();
    _entrada->correoElectronico = _correoElectronico->texto();
    _entrada->url = _url->texto();
    _entrada->grupo = _grupo->texto();
    _entrada->notas = _notas->texto();
}

// While a save is under way or has succeeded, every path into saving (button, Enter, shortcuts)
// returns here at once.
void EntradaFormulario::_guardar() {
    if (_guardando)
        return;
    // The bar shows the first failing check in the order title, passwords, e-mail: with an empty
    // title and mismatched passwords the bar shows the title's message, while both fields still
    // get their own.
    std::optional<QString> mensaje = validarTitulo();
    if (!mensaje)
        mensaje = validarClaves();
    if (!mensaje)
        mensaje = validarCorreoElectronico();
    // The whole form is validated even when a message was found, so that every field shows its own.
    const bool valido = _validarFormulario();
    // A field whose check the first-failure order does not name would otherwise go unreported.
    if (!mensaje && !valido)
        mensaje = mensajeDeFormulario;
    if (mensaje) {
        _mostrarAlerta(*mensaje);
        return;
    }

    // Set before the entry is written, so a second press while guardarEntrada runs returns at the
    // top; after a success it stays set.
    _guardando = true;
    _guardarFormulario();
    REGISTRO(QStringLiteral("Guardando entrada... ") + _entrada->identificador);
    // guardarEntrada returns a message on failure and nothing on success; on failure the entry
    // already holds the form's texts.
    if (const std::optional<QString> resultado = _estado.guardarEntrada(_entrada)) {
        // Presses made while the save ran, or before its outcome is in view, are dropped.
        BarraDeMensajes* barra = _mostrarAlerta(*resultado);
        // Either signal reopens saving: the bar having appeared, or it being destroyed before
        // that.
        connect(barra, &BarraDeMensajes::mostrada, this, [this] { _guardando = false; });
        connect(barra, &QObject::destroyed, this, [this] { _guardando = false; });
        return;
    }
    _cerrar();
}

// Characters mode uses the options alone; phrase mode needs the state's word list and uses only
// the word count from the options.
void EntradaFormulario::_generarClave() {
    const OpcionesDeClave& opciones = _estado.opcionesDeClave();
    QString clave;
    try {
        if (opciones.modo == OpcionesDeClave::Modo::caracteres) {
            clave = generarClave(opciones, _fuenteDeBytes);
        } else if (const std::optional<QStringList>& palabras = _estado.listaDePalabras()) {
            clave = generarFrase(*palabras, opciones.palabras, _fuenteDeBytes);
        } else {
            _mostrarAlerta(mensajeSinListaDePalabras);
            return;
        }
    } catch (const std::exception& e) {
        // The log gets the exception's text; the user only sees the generic message.
        REGISTRO(QStringLiteral("[6150392748] Error al generar una contraseña: ") + textoDeError(e));
        _mostrarAlerta(mensajeDeGeneracion);
        return;
    }
    // Set as typed text is, so the checks run; shown, so the user can read it.
    _clave->establecerTexto(clave);
    _confirmacion->establecerTexto(clave);
    _clave->mostrarTexto(true);
    _confirmacion->mostrarTexto(true);
}

void EntradaFormulario::_abrirOpcionesDelGenerador() {
    // With no word list the panel is told the list has 0 words, which disables phrase mode there.
    const std::optional<QStringList>& palabras = _estado.listaDePalabras();
    // The panel edits the state's options in place, so _generarClave, run from generacionPedida,
    // reads the choices just made; it is a child of this form, where it finds the confirmation
    // field by name.
    auto* panel = new PanelDelGenerador(_estado.opcionesDeClave(), palabras ? palabras->size() : 0, this);
    connect(panel, &PanelDelGenerador::generacionPedida, this, &EntradaFormulario::_generarClave);
    panel->mostrarBajo(_botonDeOpciones);
}

void EntradaFormulario::_cerrar() {
    // Outside a bottom sheet nothing happens and the form stays open.
    if (HojaInferior* hoja = HojaInferior::de(this))
        hoja->cerrar();
}

// The order here is the order of _textosIniciales and of the sheet's field positions top to
// bottom.
std::array<CampoDeTexto*, 8> EntradaFormulario::_campos() const {
    return {_titulo, _nombreDeUsuario, _clave, _confirmacion, _correoElectronico, _url, _grupo, _notas};
}

// Resets the group's starting text to what the field holds after setting it, so this preset does
// not count as an unsaved change.
void EntradaFormulario::empezarEnGrupo(const QString& grupo) {
    _grupo->establecerTexto(grupo);
    const std::array<CampoDeTexto*, 8> campos = _campos();
    // The group's index in _campos() (6) is found by search, so reordering the array keeps this
    // pointing at the right slot.
    _textosIniciales[static_cast<std::size_t>(std::find(campos.cbegin(), campos.cend(), _grupo) - campos.cbegin())] =
        _grupo->texto();
}

bool EntradaFormulario::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress)
        return ContenidoDeHoja::eventFilter(objeto, evento);
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    // The keypad modifier is removed so the Down key on the number pad behaves like the arrow key.
    const Qt::KeyboardModifiers modificadores = tecla->modifiers() & ~Qt::KeypadModifier;
    QAbstractItemView* ofrecidos = _grupos->popup();
    // Down or Alt+Down with the list closed: the current text becomes the filter and complete()
    // opens the list; with an empty field every group is offered.
    if (objeto == _grupo->editor() && tecla->key() == Qt::Key_Down &&
        (modificadores == Qt::NoModifier || modificadores == Qt::AltModifier) && !ofrecidos->isVisible()) {
        _grupos->setCompletionPrefix(_grupo->texto());
        _grupos->complete();
        return true;
    }
    // The completer would pass Enter on to the field, which would save.
    if (objeto == ofrecidos && (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
        ofrecidos->currentIndex().isValid()) {
        // The chosen path replaces the whole field text, then the list closes; returning true
        // keeps Enter from reaching the field.
        _grupo->establecerTexto(ofrecidos->currentIndex().data().toString());
        ofrecidos->hide();
        return true;
    }
    return ContenidoDeHoja::eventFilter(objeto, evento);
}

// Compares each field's current text with its starting text pair by pair; a single difference is
// enough.
bool EntradaFormulario::_hayCambios() const {
    const std::array<CampoDeTexto*, 8> campos = _campos();
    return !std::equal(campos.cbegin(), campos.cend(), _textosIniciales.cbegin(),
                       [](const CampoDeTexto* campo, const QString& inicial) { return campo->texto() == inicial; });
}

void EntradaFormulario::closeEvent(QCloseEvent* evento) {
    // Accepted with no changes, or when the discard warning is still on screen and not closing;
    // QPointer turns null once that bar is destroyed, so a later Escape warns again.
    if (!_hayCambios() || (_avisoDeDescarte && !_avisoDeDescarte->cerrandose())) {
        evento->accept();
        return;
    }
    // The warning is kept so the next Escape can see it; the close is ignored and the sheet stays
    // open.
    _avisoDeDescarte = _mostrarAlerta(mensajeDeDescarte);
    evento->ignore();
}

BarraDeMensajes* EntradaFormulario::_mostrarAlerta(const QString& texto) {
    // Bars go to the sheet's message area, which the destructor empties; outside a sheet they go
    // on the form's top-level window.
    const HojaInferior* hoja = HojaInferior::de(this);
    return BarraDeMensajes::mostrar(hoja ? hoja->areaDeMensajes() : window(), texto, BarraDeMensajes::Tipo::alerta);
}
