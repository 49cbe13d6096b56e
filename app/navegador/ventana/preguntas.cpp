/*
 * Builds the two question sheets a browser brings to the window. Every answer passes through
 * ante(), so a key or click reaches the signal only while its sheet is the visible, topmost,
 * focused sheet of the active window. ConexionDeNavegador emits conectar with the trimmed name, or
 * with nombrePredeterminado when the name is blank. PermisoDeNavegador emits respondida with the
 * choice. After emitting, each closes its own HojaInferior through cerrarHoja, so a second press
 * finds no visible sheet and ante() refuses it.
 */
#include "navegador/ventana/preguntas.h"

#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/textos.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// This is both the field's starting text and the name sent when the field is left blank, so
// clearing the field and connecting gives the same name as not touching it.
const QString nombrePredeterminado = QStringLiteral("Navegador");

bool esEnter(const QKeyEvent* evento) {
    return evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter;
}

// Does nothing when contenido is not inside a HojaInferior.
void cerrarHoja(QWidget* contenido) {
    if (HojaInferior* hoja = HojaInferior::de(contenido))
        hoja->cerrar();
}

// Whether the user can be answering on "contenido" now: its sheet is shown, the top one of the active
// window, and holds the keyboard focus.
bool ante(QWidget* contenido) {
    const HojaInferior* hoja = HojaInferior::de(contenido);
    const QWidget* foco = QApplication::focusWidget();
    if (!hoja || !hoja->isVisible() || !hoja->window()->isActiveWindow() || !foco || !hoja->isAncestorOf(foco))
        return false;
    // The sheet's siblings are walked from the last child back to the sheet itself. A visible
    // HojaInferior found after it lies above it, so the answer is refused.
    const QObjectList& hermanos = hoja->parentWidget()->children();
    // The walk ends at hoja, which is always among the children of its own parentWidget().
    for (auto otro = hermanos.rbegin(); *otro != hoja; ++otro)
        if (const auto* encima = qobject_cast<const HojaInferior*>(*otro); encima && encima->isVisible())
            return false;
    return true;
}

} // namespace

ConexionDeNavegador::ConexionDeNavegador(QWidget* parent) : ContenidoDeHoja(parent) {
    setWindowTitle(QStringLiteral("Conectar un navegador"));
    auto* encabezado = textos::encabezado(QStringLiteral("Conectar un navegador"), this);
    auto* explicacion = textos::parrafo(
        QStringLiteral("KeePassXC-Browser pide conectarse con Norvalia para rellenar sus accesos. Conéctelo solo si "
                       "lo ha pedido usted."),
        this);
    explicacion->setWordWrap(true);
    CampoDeTexto::Opciones opciones;
    opciones.etiqueta = QStringLiteral("Nombre");
    _nombre = new CampoDeTexto(opciones, this);
    _nombre->setObjectName(QStringLiteral("nombre"));
    _nombre->establecerTexto(nombrePredeterminado);

    auto* disposicion = new QVBoxLayout(cuerpo());
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(12);
    disposicion->addWidget(encabezado);
    disposicion->addWidget(explicacion);
    disposicion->addWidget(_nombre);
    // Only Conectar is connected here; what Cancelar does comes from agregarCancelarYAceptar.
    const auto [cancelar, conectar] = agregarCancelarYAceptar(QStringLiteral("Conectar"), QStringLiteral("conectar"));
    // Tab goes from the name's editor to Cancelar, then to Conectar.
    setTabOrder(_nombre->editor(), cancelar);
    setTabOrder(cancelar, conectar);
    _nombre->setFocus(Qt::OtherFocusReason);
    connect(conectar, &QPushButton::clicked, this, &ConexionDeNavegador::_conectar);
}

// Enter is swallowed here whether or not it acts, so an auto-repeated Enter never reaches the base
// class either.
void ConexionDeNavegador::keyPressEvent(QKeyEvent* evento) {
    // Also Enter in the name field, which lets it through. A key held down from before the sheet came
    // counts for nothing.
    if (esEnter(evento)) {
        if (!evento->isAutoRepeat())
            _conectar();
        return;
    }
    ContenidoDeHoja::keyPressEvent(evento);
}

void ConexionDeNavegador::_conectar() {
    if (!ante(this))
        return;
    // Trimming makes a name of only spaces count as blank: "  " becomes "" and "Navegador" is
    // sent.
    const QString nombre = _nombre->texto().trimmed();
    emit conectar(nombre.isEmpty() ? nombrePredeterminado : nombre);
    cerrarHoja(this);
}

PermisoDeNavegador::PermisoDeNavegador(const QString& titulo, const QString& sitio, QWidget* parent)
    : ContenidoDeHoja(parent) {
    // The PlainText format set below shows any "<" or "&" in titulo or sitio literally instead of
    // as rich text.
    const QString pregunta = QStringLiteral("¿Permitir que el navegador use «%1» en %2?").arg(titulo, sitio);
    setWindowTitle(pregunta);
    auto* encabezado = textos::encabezado(pregunta, this);
    encabezado->setObjectName(QStringLiteral("pregunta"));
    encabezado->setTextFormat(Qt::PlainText);
    encabezado->setWordWrap(true);
    auto* disposicion = new QVBoxLayout(cuerpo());
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->addWidget(encabezado);

    auto* denegar = new BotonRelleno(QStringLiteral("Denegar"), BotonRelleno::Variante::claro, this);
    denegar->setObjectName(QStringLiteral("denegar"));
    auto* permitir = new BotonRelleno(QStringLiteral("Permitir"), BotonRelleno::Variante::relleno, this);
    permitir->setObjectName(QStringLiteral("permitir"));
    agregarBoton(denegar);
    agregarBoton(permitir);
    // Focus starts on Permitir, the same choice that Enter makes.
    permitir->setFocus(Qt::OtherFocusReason);
    connect(denegar, &QPushButton::clicked, this, [this] { _responder(false); });
    connect(permitir, &QPushButton::clicked, this, [this] { _responder(true); });
}

void PermisoDeNavegador::keyPressEvent(QKeyEvent* evento) {
    // A key held down from before the sheet came counts for nothing.
    if (esEnter(evento)) {
        if (!evento->isAutoRepeat())
            _responder(true);
        return;
    }
    ContenidoDeHoja::keyPressEvent(evento);
}

// Clicks go through ante() as well, so a click on a sheet covered by another sheet, or in an
// inactive window, does nothing and leaves the sheet open.
void PermisoDeNavegador::_responder(bool permitido) {
    if (!ante(this))
        return;
    emit respondida(permitido);
    cerrarHoja(this);
}
