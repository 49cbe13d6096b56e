#include "pantallas/vista_inicial_primer_uso.h"

#include "base/fallo.h"
#include "base/registro.h"
#include "estado.h"
#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/columna_centrada.h"
#include "ui/linea_de_fuerza.h"
#include "ui/linea_error.h"
#include "ui/textos.h"
#include "validacion_de_entrada.h"

#include <QVBoxLayout>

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
    connect(_clave, &CampoDeTexto::textoCambiado, fuerza, &LineaDeFuerza::evaluar);
    _repeticion =
        CampoDeTexto::deClaveMaestra(QStringLiteral("Escriba nuevamente la contraseña maestra"), "repeticion", columna);
    columna->agregar(_repeticion, 8);
    _lineaDeError = new LineaDeError(columna);
    _lineaDeError->setObjectName(QStringLiteral("mensajeDeError"));
    columna->agregar(_lineaDeError, 8);
    _continuar = new BotonRelleno(QStringLiteral("Continuar"), BotonRelleno::Variante::relleno, columna);
    _continuar->setObjectName(QStringLiteral("continuar"));
    columna->agregar(_continuar, 16, Qt::AlignLeft);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(columna);

    setTabOrder(_clave->editor(), _repeticion->editor());
    setTabOrder(_repeticion->editor(), _continuar);

    const auto comprobar = [this] { _establecerMensaje(prevalidarClaves().value_or(QString())); };
    connect(_clave, &CampoDeTexto::textoCambiado, this, comprobar);
    connect(_repeticion, &CampoDeTexto::textoCambiado, this, comprobar);
    connect(_repeticion, &CampoDeTexto::enviado, this, [this] { _crearBaseDeDatos(_estado); });
    connect(_continuar, &QPushButton::clicked, this, [this] { _crearBaseDeDatos(_estado); });
}

void PaginaInicialPrimerUso::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    if (!std::exchange(_enfocado, true))
        _clave->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> PaginaInicialPrimerUso::prevalidarClaves() const {
    return validacion::prevalidarClaveMaestra(_clave->texto(), _repeticion->texto());
}

std::optional<QString> PaginaInicialPrimerUso::validarClaves() const {
    return validacion::validarClaveMaestra(_clave->texto(), _repeticion->texto());
}

void PaginaInicialPrimerUso::_crearBaseDeDatos(EstadoGeneral& estado) {
    _establecerMensaje(QString());
    if (const auto mensaje = validarClaves()) {
        _establecerMensaje(*mensaje);
        return;
    }
    try {
        estado.crearBaseDeDatosPrincipal(_clave->texto());
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[579203561] ") + textoDeError(e));
        _establecerMensaje(QStringLiteral("[579203561] Ocurrió un error inesperado."));
    }
}

void PaginaInicialPrimerUso::_establecerMensaje(const QString& mensaje) {
    _mensajeDeError = mensaje;
    _lineaDeError->establecerTexto(mensaje);
}
