/*
 * Builds two sheets for switching the vault's file format. CifradoDeLaBaseDeDatos shows the
 * current format and one button whose effect depends on it. For a compatible vault it converts to
 * reinforced at once, under the wait cursor. For a reinforced vault it closes itself and opens
 * VueltaAlFormatoCompatible. That sheet warns what is lost, including the bin when it has entries,
 * and asks for the master password, which is wiped once the conversion returns. On success both
 * sheets close and show an information bar on the screen widget they were given.
 */
#include "hojas/cifrado_de_la_boveda.h"

#include "base/memoria.h"
#include "estado.h"
#include "ui/barra_mensajes.h"
#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/linea_error.h"
#include "ui/textos.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace {

const QString titulo = QStringLiteral("Cifrado de la base de datos");
const QString usarReforzado = QStringLiteral("Usar cifrado reforzado");
const QString volverACompatible = QStringLiteral("Volver al formato compatible");

// Plain-text format keeps the given string from being read as rich text. The optional name becomes
// the label's objectName.
QLabel* parrafo(const QString& texto, QWidget* parent, const char* nombre = nullptr) {
    QLabel* etiqueta = textos::parrafo(texto, parent);
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setWordWrap(true);
    if (nombre)
        etiqueta->setObjectName(QLatin1String(nombre));
    return etiqueta;
}

// The body layout both sheets share: no margins and 12 pixels between widgets.
QVBoxLayout* disposicion(ContenidoDeHoja* contenido) {
    auto* capa = new QVBoxLayout(contenido->cuerpo());
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);
    return capa;
}

// A conversion derives a key: a fifth of a second or so, under the wait cursor.
std::optional<QString> conCursorDeEspera(const std::function<std::optional<QString>()>& conversion) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every exit from conversion(), including an exception, so
    // the override is never left set.
    const auto restaurar = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    return conversion();
}

// After a conversion: the sheet closes and the screen says what was done.
void terminar(QWidget* contenido, QWidget* pantalla, const QString& hecho) {
    if (HojaInferior* hoja = HojaInferior::de(contenido))
        hoja->cerrar();
    // The bar goes on the screen rather than on the sheet, which has just been closed.
    BarraDeMensajes::mostrar(pantalla, hecho, BarraDeMensajes::Tipo::informacion);
}

} // namespace

void CifradoDeLaBaseDeDatos::abrir(EstadoGeneral& estado, QWidget* pantalla) {
    // The sheet gets no Qt parent here; pantalla is kept only to open later sheets over its window
    // and to show the result bar.
    HojaInferior::abrir(pantalla->window(), new CifradoDeLaBaseDeDatos(estado, pantalla));
}

CifradoDeLaBaseDeDatos::CifradoDeLaBaseDeDatos(EstadoGeneral& estado, QWidget* pantalla, QWidget* parent)
    : ContenidoDeHoja(parent), _estado(estado), _pantalla(pantalla) {
    setWindowTitle(titulo);
    // The format is read once to pick the texts and the button label. _aceptar reads it again when
    // the button is pressed.
    const bool reforzada = estado.formato() == FormatoDeArchivo::reforzado;
    auto* capa = disposicion(this);
    capa->addWidget(textos::encabezado(titulo, this));
    capa->addWidget(parrafo(reforzada ? QStringLiteral("Esta base de datos usa el formato reforzado.")
                                      : QStringLiteral("Esta base de datos usa el formato compatible."),
                            this, "formato"));
    capa->addWidget(parrafo(
        QStringLiteral("Formato compatible: el de toda base de datos nueva. La clave es la propia contraseña, así que "
                       "quien copie el archivo puede probar millones de contraseñas por segundo, y un cambio en el "
                       "archivo no se detecta. No guarda copias de seguridad."),
        this));
    capa->addWidget(parrafo(
        QStringLiteral("Formato reforzado: la clave se deriva de la contraseña con Argon2id, que hace lento cada "
                       "intento de adivinarla, y cualquier cambio en el archivo se detecta. Antes de cada guardado "
                       "conserva el archivo anterior en datos/copias (las 10 copias más recientes)."),
        this));
    _lineaDeError = new LineaDeError(this);
    _lineaDeError->setObjectName(QStringLiteral("mensajeDeError"));
    capa->addWidget(_lineaDeError);
    BotonRelleno* boton =
        agregarCancelarYAceptar(reforzada ? volverACompatible : usarReforzado, QStringLiteral("aceptar")).aceptar;
    // With no input field, the single action button takes the focus.
    boton->setFocus(Qt::OtherFocusReason);
    connect(boton, &QPushButton::clicked, this, &CifradoDeLaBaseDeDatos::_aceptar);
}

void CifradoDeLaBaseDeDatos::_aceptar() {
    // Going back needs the master password, so this sheet gives way to the confirmation sheet
    // instead of converting.
    if (_estado.formato() == FormatoDeArchivo::reforzado) {
        if (HojaInferior* hoja = HojaInferior::de(this))
            hoja->cerrar();
        HojaInferior::abrir(_pantalla->window(), new VueltaAlFormatoCompatible(_estado, _pantalla));
        return;
    }
    _lineaDeError->establecerTexto(QString());
    // A returned message means the conversion failed. It goes in the error line and the sheet
    // stays open for another try.
    if (const std::optional<QString> fallo = conCursorDeEspera([this] { return _estado.usarCifradoReforzado(); })) {
        _lineaDeError->establecerTexto(*fallo);
        return;
    }
    terminar(this, _pantalla, QStringLiteral("La base de datos usa ahora el cifrado reforzado."));
}

VueltaAlFormatoCompatible::VueltaAlFormatoCompatible(EstadoGeneral& estado, QWidget* pantalla, QWidget* parent)
    : ContenidoDeHoja(parent), _estado(estado), _pantalla(pantalla) {
    const QString pregunta = QStringLiteral("¿Volver al formato compatible?");
    setWindowTitle(pregunta);
    auto* capa = disposicion(this);
    capa->addWidget(textos::encabezado(pregunta, this));
    capa->addWidget(parrafo(
        QStringLiteral("Se pierden la derivación lenta de la clave y la comprobación de integridad: quien copie el "
                       "archivo podrá probar contraseñas a gran velocidad, y un cambio en el archivo no se detectará. "
                       "Las copias de datos/copias se conservan, y no se hacen más. Escriba la contraseña maestra, "
                       "que este formato usa como clave."),
        this, "texto"));
    // The compatible format keeps no bin (see HojaDePapelera).
    if (const auto enPapelera = static_cast<int>(estado.baseDeDatosActual().papelera().size()); enPapelera > 0)
        capa->addWidget(parrafo(enPapelera == 1
                                    ? QStringLiteral("La papelera se vacía: su entrada se elimina definitivamente.")
                                    : QStringLiteral("La papelera se vacía: sus %1 entradas se eliminan "
                                                     "definitivamente.")
                                          .arg(enPapelera),
                                this, "papelera"));
    // The password field. Editing it clears an earlier wrong-password message, and Enter in it
    // acts like the button.
    _clave = CampoDeTexto::deClaveMaestra(QStringLiteral("Contraseña maestra"), "clave", this);
    capa->addWidget(_clave);
    _lineaDeError = new LineaDeError(this);
    _lineaDeError->setObjectName(QStringLiteral("mensajeDeError"));
    capa->addWidget(_lineaDeError);
    BotonRelleno* boton = agregarCancelarYAceptar(volverACompatible, QStringLiteral("aceptar")).aceptar;
    _clave->setFocus(Qt::OtherFocusReason);
    connect(_clave, &CampoDeTexto::textoCambiado, this, [this] { _clave->establecerMensaje(QString()); });
    connect(_clave, &CampoDeTexto::enviado, this, &VueltaAlFormatoCompatible::_aceptar);
    connect(boton, &QPushButton::clicked, this, &VueltaAlFormatoCompatible::_aceptar);
}

void VueltaAlFormatoCompatible::_aceptar() {
    QString clave = _clave->texto();
    // The local copy of the password is wiped when _aceptar returns, whatever the outcome.
    const auto borrarClave = qScopeGuard([&] { memoria::borrar(clave); });
    _lineaDeError->establecerTexto(QString());
    const std::optional<QString> fallo = conCursorDeEspera([&] { return _estado.volverAlFormatoCompatible(clave); });
    // The comparison holds only when a message exists and equals claveNoValida. That message goes
    // under the field, any other failure goes in the error line, and no failure ends the sheet
    // with the success bar.
    if (fallo == EstadoGeneral::claveNoValida)
        _clave->establecerMensaje(*fallo);
    else if (fallo)
        _lineaDeError->establecerTexto(*fallo);
    else
        terminar(this, _pantalla, QStringLiteral("La base de datos usa ahora el formato compatible."));
}
