/*
 * Builds the sheet that changes the master password and carries out the save. The constructor lays
 * out three password fields, a strength line fed by the new password, a warning for the reinforced
 * format and an error line, then wires the live checks. _guardar checks the current password and
 * the new pair. Only when both pass does it call _cambiar, either directly or, for a weak
 * password, after the Confirmacion question is accepted. _cambiada records success so that the
 * focus handler run when the question sheet closes leaves a closing sheet alone.
 */
#include "hojas/cambio_de_clave.h"

#include "estado.h"
#include "hojas/confirmacion.h"
#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/linea_de_fuerza.h"
#include "ui/linea_error.h"
#include "ui/textos.h"
#include "validacion_de_entrada.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CambioDeClave::CambioDeClave(EstadoGeneral& estado, QWidget* parent) : ContenidoDeHoja(parent), _estado(estado) {
    setWindowTitle(QStringLiteral("Cambiar contraseña maestra"));
    auto* encabezado = textos::encabezado(QStringLiteral("Cambiar contraseña maestra"), this);
    _actual = CampoDeTexto::deClaveMaestra(QStringLiteral("Contraseña actual"), "actual", this);
    _nueva = CampoDeTexto::deClaveMaestra(QStringLiteral("Nueva contraseña maestra"), "nueva", this);
    _repeticion =
        CampoDeTexto::deClaveMaestra(QStringLiteral("Escriba nuevamente la nueva contraseña"), "repeticion", this);
    _lineaDeError = new LineaDeError(this);
    _lineaDeError->setObjectName(QStringLiteral("mensajeDeError"));

    auto* disposicion = new QVBoxLayout(cuerpo());
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(12);
    disposicion->addWidget(encabezado);
    disposicion->addSpacing(4);
    auto* fuerza = new LineaDeFuerza(this);
    fuerza->setObjectName(QStringLiteral("fuerza"));
    connect(_nueva, &CampoDeTexto::textoCambiado, fuerza, &LineaDeFuerza::evaluar);
    for (QWidget* campo : std::initializer_list<QWidget*>{_actual, _nueva, fuerza, _repeticion})
        disposicion->addWidget(campo);
    // Only a reinforced vault gets the paragraph saying its backups will be deleted.
    if (estado.formato() == FormatoDeArchivo::reforzado) {
        auto* copias = textos::parrafo(QStringLiteral("Las copias de seguridad de datos/copias se borrarán al "
                                                      "cambiarla, porque se abren con la contraseña anterior."),
                                       this);
        copias->setObjectName(QStringLiteral("aviso"));
        copias->setWordWrap(true);
        disposicion->addWidget(copias);
    }
    disposicion->addWidget(_lineaDeError);
    const auto [cancelar, guardar] = agregarCancelarYAceptar(QStringLiteral("Guardar"), QStringLiteral("guardar"));

    // Tab runs through the three editors, then Cancelar, then Guardar, and skips the strength
    // line.
    setTabOrder(_actual->editor(), _nueva->editor());
    setTabOrder(_nueva->editor(), _repeticion->editor());
    setTabOrder(_repeticion->editor(), cancelar);
    setTabOrder(cancelar, guardar);
    _actual->setFocus(Qt::OtherFocusReason);

    // Runs on each keystroke in either new-password field. The prevalidarClaveMaestra message, or
    // an empty string that clears it, goes under the repetition field.
    const auto comprobar = [this] {
        _repeticion->establecerMensaje(
            validacion::prevalidarClaveMaestra(_nueva->texto(), _repeticion->texto()).value_or(QString()));
    };
    connect(_nueva, &CampoDeTexto::textoCambiado, this, comprobar);
    connect(_repeticion, &CampoDeTexto::textoCambiado, this, comprobar);
    // Typing in the current password clears an earlier "not valid" message under it.
    connect(_actual, &CampoDeTexto::textoCambiado, this, [this] { _actual->establecerMensaje(QString()); });
    connect(_repeticion, &CampoDeTexto::enviado, this, &CambioDeClave::_guardar);
    connect(guardar, &QPushButton::clicked, this, &CambioDeClave::_guardar);
}

void CambioDeClave::_guardar() {
    _lineaDeError->establecerTexto(QString());
    // Both checks run before the early return, so a wrong current password and a mismatched
    // repetition show their messages together.
    const bool abre = _estado.abreLaBoveda(_actual->texto());
    _actual->establecerMensaje(abre ? QString() : EstadoGeneral::claveNoValida);
    const std::optional<QString> nueva = validacion::validarClaveMaestra(_nueva->texto(), _repeticion->texto());
    _repeticion->establecerMensaje(nueva.value_or(QString()));
    // The validation results hold error messages, so a value in nueva means the new pair failed.
    if (!abre || nueva)
        return;
    const std::optional<QString> pregunta = validacion::preguntaPorClaveDebil(_nueva->texto());
    if (!pregunta) {
        _cambiar();
        return;
    }
    auto* confirmacion = Confirmacion::conRespuestaSegura(QStringLiteral("Contraseña débil"), *pregunta,
                                                          QStringLiteral("Elegir otra"), QStringLiteral("Usarla"));
    // Accepting closes the question sheet first, then proceeds with the change; a failure in
    // _cambiar shows in this sheet's error line.
    connect(confirmacion, &Confirmacion::aceptada, this, [this, confirmacion] {
        if (HojaInferior* hoja = HojaInferior::de(confirmacion))
            hoja->cerrar();
        _cambiar();
    });
    HojaInferior* hoja = HojaInferior::abrir(window(), confirmacion);
    // Back to the new password, selected, so that another one replaces it, unless this sheet is closing.
    connect(hoja, &HojaInferior::cerrada, this, [this] {
        // After a successful change this sheet is closing, so the focus is left alone.
        if (_cambiada)
            return;
        _nueva->setFocus(Qt::OtherFocusReason);
        if (auto* linea = qobject_cast<QLineEdit*>(_nueva->editor()))
            linea->selectAll();
    });
}

void CambioDeClave::_cambiar() {
    // A returned message is a failure: _cambiada stays false and the sheet stays open with the
    // message shown.
    if (const std::optional<QString> fallo = _estado.cambiarClaveMaestra(_actual->texto(), _nueva->texto())) {
        _lineaDeError->establecerTexto(*fallo);
        return;
    }
    // Set before emitting and closing, so the cerrada handler of the question sheet sees it.
    _cambiada = true;
    emit cambiada();
    if (HojaInferior* hoja = HojaInferior::de(this))
        hoja->cerrar();
}
