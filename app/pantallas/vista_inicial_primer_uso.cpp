/*
 * Builds the first-use screen: two master-password fields with a strength line under the first, a
 * format row whose "Cambiar" button opens a two-item menu, an error line and "Continuar". Each
 * edit of either field runs prevalidarClaves again and shows its message or clears the line. Enter
 * in the second field or "Continuar" runs _crearBaseDeDatos: it validates fully, asks through a
 * confirmation sheet when preguntaPorClaveDebil returns a question, and then calls _crear, which
 * has EstadoGeneral create the database in _formato. _elegirFormato keeps _formato, the label and
 * the checked menu item in step.
 */
#include "pantallas/vista_inicial_primer_uso.h"

#include "base/fallo.h"
#include "base/registro.h"
#include "estado.h"
#include "hojas/confirmacion.h"
#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/columna_centrada.h"
#include "ui/hoja_inferior.h"
#include "ui/linea_de_fuerza.h"
#include "ui/linea_error.h"
#include "ui/textos.h"
#include "ui/tema.h"
#include "validacion_de_entrada.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The label's text for each format; _elegirFormato switches between the two.
const QString textoReforzado = QStringLiteral("Formato: reforzado (recomendado)");
const QString textoCompatible = QStringLiteral("Formato: compatible");

} // namespace

PaginaInicialPrimerUso::PaginaInicialPrimerUso(EstadoGeneral& estado, QWidget* parent)
    : QWidget(parent), _estado(estado) {
    auto* columna = new ColumnaCentrada(520, this);
    columna->agregar(textos::titulo(QStringLiteral("Norvalia"), columna));
    // Which vault this is: started from another folder, Norvalia finds none and offers to create one.
    columna->agregar(textos::carpetaDeDatos(estado.carpetaDeDatos(), columna), 4);
    columna->agregar(textos::parrafo(QStringLiteral("A continuación vamos a crear su base de datos cifrada donde se "
                                                    "guardarán sus contraseñas de manera segura."),
                                     columna),
                     12);
    columna->agregar(
        textos::encabezado(QStringLiteral("Establezca una contraseña maestra para su base de datos:"), columna), 24);
    _clave = CampoDeTexto::deClaveMaestra(QStringLiteral("Establezca una contraseña maestra"), "clave", columna);
    columna->agregar(_clave, 16);
    auto* fuerza = new LineaDeFuerza(columna);
    fuerza->setObjectName(QStringLiteral("fuerza"));
    columna->agregar(fuerza);
    // The strength line is evaluated again on every change to the first field only.
    connect(_clave, &CampoDeTexto::textoCambiado, fuerza, &LineaDeFuerza::evaluar);
    _repeticion =
        CampoDeTexto::deClaveMaestra(QStringLiteral("Escriba nuevamente la contraseña maestra"), "repeticion", columna);
    columna->agregar(_repeticion, 8);
    auto* filaDeFormato = new QWidget(columna);
    auto* disposicionDeFormato = new QHBoxLayout(filaDeFormato);
    disposicionDeFormato->setContentsMargins(0, 0, 0, 0);
    disposicionDeFormato->setSpacing(12);
    // Starts with the reinforced text, matching the default of _formato.
    _lineaDeFormato = textos::parrafo(textoReforzado, filaDeFormato);
    _lineaDeFormato->setObjectName(QStringLiteral("formato"));
    // Without wrapping, the label and its button stay on one row.
    _lineaDeFormato->setWordWrap(false);
    // A link-like button: one Tab stop, and Enter, Space or a click open the choice.
    _cambiarFormato = new QToolButton(filaDeFormato);
    _cambiarFormato->setObjectName(QStringLiteral("cambiarFormato"));
    _cambiarFormato->setText(QStringLiteral("Cambiar"));
    _cambiarFormato->setAccessibleName(QStringLiteral("Cambiar el formato"));
    _cambiarFormato->setCursor(Qt::PointingHandCursor);
    // StrongFocus gives the button a Tab stop as well as focus on click.
    _cambiarFormato->setFocusPolicy(Qt::StrongFocus);
    // Primary-coloured underlined text, with the primary container colour behind it on hover or
    // focus, so a keyboard user can see the focus land on it.
    _cambiarFormato->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; text-decoration: underline; border: none; border-radius: 4px; "
                       "padding: 2px 4px; background: transparent; }"
                       "QToolButton:hover, QToolButton:focus { background: %2; }")
            .arg(tema::esquema().primario.name(), tema::esquema().contenedorPrimario.name()));
    // eventFilter below turns Return and Enter on this button into a click.
    _cambiarFormato->installEventFilter(this);
    disposicionDeFormato->addWidget(_lineaDeFormato);
    disposicionDeFormato->addWidget(_cambiarFormato);
    disposicionDeFormato->addStretch(1);
    columna->agregar(filaDeFormato, 16);

    _menuDeFormato = new QMenu(_cambiarFormato);
    _menuDeFormato->setObjectName(QStringLiteral("menuDeFormato"));
    _menuDeFormato->setStyleSheet(tema::estiloDeMenu());
    // The action group makes the two checkable items exclusive: checking one unchecks the other.
    auto* grupo = new QActionGroup(_menuDeFormato);
    _reforzado = _menuDeFormato->addAction(QStringLiteral("Reforzado (recomendado)"));
    _reforzado->setObjectName(QStringLiteral("reforzado"));
    _compatible =
        _menuDeFormato->addAction(QStringLiteral("Compatible con otras implementaciones del formato especificado"));
    _compatible->setObjectName(QStringLiteral("compatible"));
    for (QAction* opcion : {_reforzado, _compatible}) {
        opcion->setCheckable(true);
        grupo->addAction(opcion);
    }
    // The reinforced item starts checked, matching _formato.
    _reforzado->setChecked(true);
    connect(_reforzado, &QAction::triggered, this, [this] { _elegirFormato(FormatoDeArchivo::reforzado); });
    connect(_compatible, &QAction::triggered, this, [this] { _elegirFormato(FormatoDeArchivo::compatible); });
    connect(_cambiarFormato, &QToolButton::clicked, this, [this] {
        // The menu opens just under the button's lower-left corner, with the current format's item
        // active.
        _menuDeFormato->popup(_cambiarFormato->mapToGlobal(QPoint(0, _cambiarFormato->height())),
                              _formato == FormatoDeArchivo::reforzado ? _reforzado : _compatible);
    });

    _lineaDeError = new LineaDeError(columna);
    _lineaDeError->setObjectName(QStringLiteral("mensajeDeError"));
    columna->agregar(_lineaDeError, 8);
    _continuar = new BotonRelleno(QStringLiteral("Continuar"), BotonRelleno::Variante::relleno, columna);
    _continuar->setObjectName(QStringLiteral("continuar"));
    columna->agregar(_continuar, 16, Qt::AlignLeft);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(columna);

    // Tab order: password, repetition, "Cambiar", "Continuar".
    setTabOrder(_clave->editor(), _repeticion->editor());
    setTabOrder(_repeticion->editor(), _cambiarFormato);
    setTabOrder(_cambiarFormato, _continuar);

    // value_or(QString()) clears the line once prevalidation has nothing to say, so a message from
    // a failed "Continuar" goes away on the next edit.
    const auto comprobar = [this] { _establecerMensaje(prevalidarClaves().value_or(QString())); };
    connect(_clave, &CampoDeTexto::textoCambiado, this, comprobar);
    connect(_repeticion, &CampoDeTexto::textoCambiado, this, comprobar);
    // Enter in the repetition field acts like "Continuar"; no such connection is made for the
    // first field.
    connect(_repeticion, &CampoDeTexto::enviado, this, [this] { _crearBaseDeDatos(_estado); });
    connect(_continuar, &QPushButton::clicked, this, [this] { _crearBaseDeDatos(_estado); });
}

void PaginaInicialPrimerUso::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // Same rule as on the unlock screen: focus is placed only on the first show.
    if (!std::exchange(_enfocado, true))
        _clave->setFocus(Qt::OtherFocusReason);
}

bool PaginaInicialPrimerUso::eventFilter(QObject* objeto, QEvent* evento) {
    // Only key presses on "Cambiar" are handled here; any other key goes on to the button's own
    // handling.
    if (objeto == _cambiarFormato && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // The key is consumed after the click, so it is not handled a second time further on.
            _cambiarFormato->click();
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

std::optional<QString> PaginaInicialPrimerUso::prevalidarClaves() const {
    // Both checks read the fields' current text and add nothing to what validacion returns.
    return validacion::prevalidarClaveMaestra(_clave->texto(), _repeticion->texto());
}

std::optional<QString> PaginaInicialPrimerUso::validarClaves() const {
    return validacion::validarClaveMaestra(_clave->texto(), _repeticion->texto());
}

void PaginaInicialPrimerUso::_crearBaseDeDatos(EstadoGeneral& estado) {
    // Cleared first, so that an old message does not stay when the sheet opens or the creation
    // succeeds.
    _establecerMensaje(QString());
    if (const auto mensaje = validarClaves()) {
        _establecerMensaje(*mensaje);
        return;
    }
    const std::optional<QString> pregunta = validacion::preguntaPorClaveDebil(_clave->texto());
    // No question means the password needs no confirmation: the vault is created at once.
    if (!pregunta) {
        _crear(estado);
        return;
    }
    // "Elegir otra" and "Usarla" are the sheet's two answers; only acceptance is connected to
    // creation.
    auto* confirmacion = Confirmacion::conRespuestaSegura(QStringLiteral("Contraseña débil"), *pregunta,
                                                          QStringLiteral("Elegir otra"), QStringLiteral("Usarla"));
    connect(confirmacion, &Confirmacion::aceptada, this, [this, confirmacion, &estado] {
        // The sheet holding the confirmation is closed before the creation starts.
        if (HojaInferior* hoja = HojaInferior::de(confirmacion))
            hoja->cerrar();
        _crear(estado);
    });
    // The sheet opens over the top-level window, not over this screen alone.
    HojaInferior* hoja = HojaInferior::abrir(window(), confirmacion);
    // Back to the password, selected, so that another one replaces it; once created, the screen is gone.
    connect(hoja, &HojaInferior::cerrada, this, [this] {
        // The sheet can close either way; primerUso() decides whether this screen still needs the
        // focus.
        if (!_estado.primerUso())
            return;
        _clave->setFocus(Qt::OtherFocusReason);
        if (auto* linea = qobject_cast<QLineEdit*>(_clave->editor()))
            linea->selectAll();
    });
}

void PaginaInicialPrimerUso::_crear(EstadoGeneral& estado) {
    // A reinforced key takes a moment to derive.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every way out of this function, the catch path included.
    const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    try {
        estado.crearBaseDeDatosPrincipal(_clave->texto(), _formato);
    } catch (const std::exception& e) {
        // The full error text goes only to the log; the screen shows the tagged general line.
        REGISTRO(QStringLiteral("[579203561] ") + textoDeError(e));
        _establecerMensaje(QStringLiteral("[579203561] Ocurrió un error inesperado."));
    }
}

void PaginaInicialPrimerUso::_elegirFormato(FormatoDeArchivo formato) {
    // The field, the label and the checked item change together, so the menu reopens on the
    // current choice.
    _formato = formato;
    _lineaDeFormato->setText(formato == FormatoDeArchivo::reforzado ? textoReforzado : textoCompatible);
    (formato == FormatoDeArchivo::reforzado ? _reforzado : _compatible)->setChecked(true);
}

// Kept as well as shown, so that mensajeDeError() returns the text on screen.
void PaginaInicialPrimerUso::_establecerMensaje(const QString& mensaje) {
    _mensajeDeError = mensaje;
    _lineaDeError->establecerTexto(mensaje);
}
