/*
 * Builds a popup panel that edits the session's password options in place: the mode, length,
 * character kinds, word count, an entropy readout and a "Generar" button. Each control writes
 * straight into the OpcionesDeClave reference it was given and then calls actualizar, which
 * enables the controls that fit the mode and recomputes the entropy. mostrarBajo places the popup
 * next to the password fields, scrolling them if needed, and the event filter gives arrow and
 * Enter keys a fixed path through the controls in _orden. "Generar" closes the panel and emits
 * generacionPedida for the form to act on.
 */
#include "hojas/entrada_formulario_generador.h"

#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/tema.h"
#include "ui/textos.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// Used for the panel's four margins and the gap between the two mode columns.
constexpr int margen = 20;
constexpr int separacion = 4; // between the panel and the fields it fills
constexpr int sangria = 28;   // the options of a mode stand in from its choice

// The range is set before the value, so a stored value outside it is clamped by QSpinBox instead
// of kept.
QSpinBox* numero(const char* nombre, int minimo, int maximo, int valor, QWidget* parent) {
    auto* caja = new QSpinBox(parent);
    caja->setObjectName(QString::fromLatin1(nombre));
    caja->setRange(minimo, maximo);
    caja->setValue(valor);
    return caja;
}

} // namespace

// A Qt::Popup frame is its own top-level window that closes on a click outside it; with
// WA_DeleteOnClose each close also deletes it, so each opening builds a new panel.
PanelDelGenerador::PanelDelGenerador(OpcionesDeClave& opciones, qsizetype palabrasEnLaLista, QWidget* parent)
    : QFrame(parent, Qt::Popup), _opciones(opciones), _palabrasEnLaLista(palabrasEnLaLista),
      _caracteres(new QRadioButton(QStringLiteral("Caracteres"), this)),
      _palabras(new QRadioButton(QStringLiteral("Frase de palabras"), this)),
      _longitud(numero("longitud", longitudMinima, longitudMaxima, opciones.longitud, this)),
      _numeroDePalabras(numero("palabras", palabrasMinimas, palabrasMaximas, opciones.palabras, this)),
      _entropia(new QLabel(this)) {
    setObjectName(QStringLiteral("panelDelGenerador"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Opciones del generador"));
    const tema::Esquema& colores = tema::esquema();
    setStyleSheet(QStringLiteral("#panelDelGenerador { background: %1; border: 1px solid %2; border-radius: 6px; }")
                      .arg(colores.contenedorSuperficie.name(), colores.varianteContorno.name()));

    _caracteres->setObjectName(QStringLiteral("modoCaracteres"));
    _palabras->setObjectName(QStringLiteral("modoPalabras"));
    // The button group is exclusive, so checking one mode unchecks the other.
    auto* modos = new QButtonGroup(this);
    modos->addButton(_caracteres);
    modos->addButton(_palabras);
    _entropia->setObjectName(QStringLiteral("entropia"));

    const std::array<std::pair<const char*, QString>, 4> tipos{{
        {"mayusculas", QStringLiteral("Mayúsculas (A-Z)")},
        {"minusculas", QStringLiteral("Minúsculas (a-z)")},
        {"digitos", QStringLiteral("Dígitos (0-9)")},
        {"simbolos", QStringLiteral("Símbolos (!#$%...)")},
    }};
    // Pointers into the caller's options, one per kind in the order of "tipos"; each box's lambda
    // writes through its pointer, so those options must outlive the panel.
    const std::array<bool*, 4> marcas{&opciones.mayusculas, &opciones.minusculas, &opciones.digitos,
                                      &opciones.simbolos};
    for (std::size_t i = 0; i < tipos.size(); ++i) {
        auto* casilla = new QCheckBox(tipos[i].second, this);
        casilla->setObjectName(QString::fromLatin1(tipos[i].first));
        casilla->setChecked(*marcas[i]);
        connect(casilla, &QCheckBox::toggled, this, [this, marca = marcas[i]](bool marcada) {
            *marca = marcada;
            actualizar();
        });
        _tipos.append(casilla);
    }

    auto* disposicion = new QVBoxLayout(this);
    disposicion->setContentsMargins(margen, margen, margen, margen);
    disposicion->setSpacing(8);
    // On one line: wrapped, the heading would set the panel's width by its longest word.
    QLabel* encabezado = textos::encabezado(QStringLiteral("Opciones del generador"), this);
    encabezado->setWordWrap(false);
    disposicion->addWidget(encabezado);
    // The two modes side by side, each with its options under it, so that the panel is low enough to open
    // above or below the password fields in a small window.
    auto* columnas = new QGridLayout;
    columnas->setHorizontalSpacing(margen);
    columnas->setVerticalSpacing(8);
    columnas->addWidget(_caracteres, 0, 0);
    columnas->addWidget(_palabras, 0, 1);
    auto* deCaracteres = new QGridLayout;
    deCaracteres->setContentsMargins(sangria, 0, 0, 0);
    auto* longitud = new QLabel(QStringLiteral("Longitud"), this);
    longitud->setBuddy(_longitud);
    auto* filaDeLongitud = new QHBoxLayout;
    filaDeLongitud->setSpacing(8);
    filaDeLongitud->addWidget(longitud);
    filaDeLongitud->addWidget(_longitud);
    filaDeLongitud->addStretch(1);
    deCaracteres->addLayout(filaDeLongitud, 0, 0, 1, 2);
    // Four boxes in two columns under the length row: i = 0 to 3 go to cells (1,0), (1,1), (2,0),
    // (2,1).
    for (int i = 0; i < _tipos.size(); ++i)
        deCaracteres->addWidget(_tipos[i], 1 + i / 2, i % 2);
    columnas->addLayout(deCaracteres, 1, 0);
    auto* dePalabras = new QVBoxLayout;
    dePalabras->setContentsMargins(sangria, 0, 0, 0);
    auto* numeroDePalabras = new QHBoxLayout;
    numeroDePalabras->setSpacing(8);
    auto* palabras = new QLabel(QStringLiteral("Palabras"), this);
    palabras->setBuddy(_numeroDePalabras);
    numeroDePalabras->addWidget(palabras);
    numeroDePalabras->addWidget(_numeroDePalabras);
    numeroDePalabras->addStretch(1);
    dePalabras->addLayout(numeroDePalabras);
    // With no word list the phrase column explains why its mode is unavailable; 240 pixels keeps
    // the text from widening the panel.
    if (palabrasEnLaLista == 0) {
        auto* aviso = textos::parrafo(sinListaDePalabras, this);
        aviso->setObjectName(QStringLiteral("sinListaDePalabras"));
        aviso->setWordWrap(true);
        aviso->setMaximumWidth(240);
        dePalabras->addWidget(aviso);
    }
    dePalabras->addStretch(1);
    columnas->addLayout(dePalabras, 1, 1);
    disposicion->addLayout(columnas);
    disposicion->addSpacing(4);
    auto* pie = new QHBoxLayout;
    pie->addWidget(_entropia, 1);
    auto* generar = new BotonRelleno(QStringLiteral("Generar"), BotonRelleno::Variante::relleno, this);
    generar->setObjectName(QStringLiteral("generarConOpciones"));
    pie->addWidget(generar);
    disposicion->addLayout(pie);

    // With no list the options themselves are switched to characters, before the radio buttons are
    // checked and before their toggled connections exist, so no lambda runs here.
    if (palabrasEnLaLista == 0)
        _opciones.modo = OpcionesDeClave::Modo::caracteres;
    (_opciones.modo == OpcionesDeClave::Modo::palabras ? _palabras : _caracteres)->setChecked(true);
    // Only the first button is watched: the group's exclusivity means it toggles on every mode
    // change.
    connect(_caracteres, &QRadioButton::toggled, this, [this](bool elegido) {
        _opciones.modo = elegido ? OpcionesDeClave::Modo::caracteres : OpcionesDeClave::Modo::palabras;
        actualizar();
    });
    connect(_longitud, &QSpinBox::valueChanged, this, [this](int valor) {
        _opciones.longitud = valor;
        actualizar();
    });
    connect(_numeroDePalabras, &QSpinBox::valueChanged, this, [this](int valor) {
        _opciones.palabras = valor;
        actualizar();
    });
    connect(generar, &QPushButton::clicked, this, &PanelDelGenerador::_generar);
    // The Up/Down order: characters, length, the four kinds, phrase, word count, "Generar".
    _orden = {_caracteres, _longitud};
    for (QCheckBox* casilla : _tipos)
        _orden.append(casilla);
    _orden << _palabras << _numeroDePalabras << generar;
    for (QWidget* opcion : _orden)
        opcion->installEventFilter(this);
    // actualizar runs before the focus is set, so the focused number box is already the enabled
    // one for the current mode.
    actualizar();
    (_opciones.modo == OpcionesDeClave::Modo::palabras ? static_cast<QWidget*>(_numeroDePalabras) : _longitud)
        ->setFocus(Qt::OtherFocusReason);
}

void PanelDelGenerador::mostrarBajo(const QWidget* ancla) {
    // adjustSize first, so width() and height() below are the panel's final size.
    adjustSize();
    // Climbs from the button to the CampoDeTexto that holds it, or to the window if there is none.
    const QWidget* campo = ancla;
    while (campo->parentWidget() && !qobject_cast<const CampoDeTexto*>(campo))
        campo = campo->parentWidget();
    // The confirmation is looked up by object name among the panel's parent's children; when
    // found, the area to keep clear covers both password fields.
    const QWidget* confirmacion =
        parentWidget() ? parentWidget()->findChild<QWidget*>(QStringLiteral("confirmacion")) : nullptr;
    const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const auto campos = [&] { return confirmacion ? global(campo) | global(confirmacion) : global(campo); };

    // Below the fields, above them, or beside them, inside "zona"; nothing when none fits.
    const auto sitioEn = [&](const QRect& zona) -> std::optional<QPoint> {
        if (zona.width() < width() || zona.height() < height())
            return std::nullopt;
        const QRect libre = campos();
        const int x = std::clamp(global(ancla).right() + 1 - width(), zona.left(), zona.right() + 1 - width());
        if (libre.bottom() + separacion + height() <= zona.bottom() + 1)
            return QPoint(x, libre.bottom() + separacion);
        if (libre.top() - separacion - height() >= zona.top())
            return QPoint(x, libre.top() - separacion - height());
        const int y = std::clamp(libre.top(), zona.top(), zona.bottom() + 1 - height());
        if (libre.right() + separacion + width() <= zona.right() + 1)
            return QPoint(libre.right() + separacion, y);
        if (libre.left() - separacion - width() >= zona.left())
            return QPoint(libre.left() - separacion - width(), y);
        return std::nullopt;
    };

    const QRect ventana = global(ancla->window());
    // The first try keeps the popup inside the form's window.
    std::optional<QPoint> sitio = sitioEn(ventana);
    // Scrolled to the top of their area, the fields leave the room below them; to its bottom, above them.
    const QScrollArea* area = nullptr;
    for (const QWidget* w = campo->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<const QScrollArea*>(w);
    if (!sitio && area) {
        QScrollBar* barra = area->verticalScrollBar();
        const QRect vista = global(area->viewport());
        const int valor = barra->value();
        // Both targets are computed before scrolling: one brings the fields' top to the viewport's
        // top, the other their bottom to its bottom; after each scroll the fields' position is
        // read again. If neither fits, the bar is left at the last target tried.
        for (const int destino : {valor + campos().top() - vista.top(), valor + campos().bottom() - vista.bottom()}) {
            barra->setValue(destino);
            if ((sitio = sitioEn(ventana)))
                break;
        }
    }
    // Next the whole available screen is tried, and last a point clamped onto it; std::max keeps
    // the clamp's bounds ordered when the panel is larger than the screen, pinning it to the left
    // and top edges.
    const QRect pantalla = ancla->screen()->availableGeometry();
    if (!sitio)
        sitio = sitioEn(pantalla);
    if (!sitio)
        sitio = QPoint(std::clamp(global(ancla).right() + 1 - width(), pantalla.left(),
                                  std::max(pantalla.left(), pantalla.right() + 1 - width())),
                       std::clamp(campos().bottom() + separacion, pantalla.top(),
                                  std::max(pantalla.top(), pantalla.bottom() + 1 - height())));
    move(*sitio);
    show();
}

bool PanelDelGenerador::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress)
        return QFrame::eventFilter(objeto, evento);
    auto* opcion = qobject_cast<QWidget*>(objeto);
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    // Any modifier other than keypad and Shift leaves the key to default handling.
    if (tecla->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return QFrame::eventFilter(objeto, evento);
    auto* numero = qobject_cast<QSpinBox*>(objeto);
    switch (tecla->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up and Down move the focus through _orden, skipping disabled controls.
        _mover(opcion, tecla->key() == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left and Right on a mode pick characters or phrase; a disabled mode is not picked, and
        // the key is consumed either way.
        if (objeto == _caracteres || objeto == _palabras) {
            QRadioButton* modo = tecla->key() == Qt::Key_Left ? _caracteres : _palabras;
            if (modo->isEnabled()) {
                modo->setChecked(true);
                modo->setFocus(Qt::TabFocusReason);
            }
            return true;
        }
        if (numero) {
            // On a number box Left and Right step the value down or up by one, like the box's
            // arrows.
            numero->stepBy(tecla->key() == Qt::Key_Left ? -1 : 1);
            return true;
        }
        return QFrame::eventFilter(objeto, evento);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A number being typed counts as it stands.
        if (numero)
            numero->interpretText();
        // Enter generates from any control in the panel.
        _generar();
        return true;
    default:
        return QFrame::eventFilter(objeto, evento);
    }
}

void PanelDelGenerador::_generar() {
    // Closing first schedules the panel's deletion; the signal still goes out, and the form
    // generates with the options already stored.
    close();
    emit generacionPedida();
}

void PanelDelGenerador::_mover(QWidget* desde, int paso) {
    // Walks from the control's position in steps of "paso" and focuses the first enabled one; at
    // either end nothing moves. In phrase mode, Down from "Caracteres" skips the disabled length
    // and kinds and lands on "Frase de palabras".
    for (qsizetype i = _orden.indexOf(desde) + paso; i >= 0 && i < _orden.size(); i += paso) {
        if (_orden[i]->isEnabled()) {
            _orden[i]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void PanelDelGenerador::actualizar() {
    const bool caracteres = _opciones.modo == OpcionesDeClave::Modo::caracteres;
    // Phrase mode is available only when the list has at least one word.
    _palabras->setEnabled(_palabrasEnLaLista > 0);
    _longitud->setEnabled(caracteres);
    const auto marcadas =
        std::count_if(_tipos.cbegin(), _tipos.cend(), [](const QCheckBox* c) { return c->isChecked(); });
    for (QCheckBox* casilla : _tipos)
        // The last kind chosen cannot be taken away.
        casilla->setEnabled(caracteres && !(marcadas == 1 && casilla->isChecked()));
    _numeroDePalabras->setEnabled(!caracteres);
    const double bits = bitsDeEntropia(_opciones, _palabrasEnLaLista);
    // The bits are floored before display: 77.9 is shown as 77.
    _entropia->setText(QStringLiteral("Entropía: %1 bits").arg(static_cast<int>(std::floor(bits))));
}
