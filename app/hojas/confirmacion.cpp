/*
 * Builds a confirmation sheet in two shapes that share a private constructor for the heading, the
 * plain-text paragraph and the error line. The public constructor adds Cancelar and an accept
 * button that holds the focus; there, Enter emits aceptada. conRespuestaSegura adds the action as
 * a light button and the safe answer as the filled default; there, Enter closes the sheet.
 * _seguraPorDefecto chooses what Enter does, and aceptada never closes the sheet by itself.
 */
#include "hojas/confirmacion.h"

#include "ui/boton.h"
#include "ui/hoja_inferior.h"
#include "ui/linea_error.h"
#include "ui/textos.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

Confirmacion::Confirmacion(const QString& encabezado, const QString& texto, bool seguraPorDefecto, QWidget* parent)
    : ContenidoDeHoja(parent), _seguraPorDefecto(seguraPorDefecto) {
    setWindowTitle(encabezado);
    auto* titulo = textos::encabezado(encabezado, this);
    auto* parrafo = textos::parrafo(texto, this);
    parrafo->setObjectName(QStringLiteral("texto"));
    parrafo->setTextFormat(Qt::PlainText);
    parrafo->setWordWrap(true);
    _lineaDeError = new LineaDeError(this);
    _lineaDeError->setObjectName(QStringLiteral("mensajeDeError"));

    auto* disposicion = new QVBoxLayout(cuerpo());
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(12);
    disposicion->addWidget(titulo);
    disposicion->addWidget(parrafo);
    disposicion->addWidget(_lineaDeError);
}

Confirmacion::Confirmacion(const QString& encabezado, const QString& texto, const QString& aceptar, QWidget* parent)
    : Confirmacion(encabezado, texto, false, parent) {
    BotonRelleno* boton = agregarCancelarYAceptar(aceptar, QStringLiteral("aceptar")).aceptar;
    boton->setFocus(Qt::OtherFocusReason);
    connect(boton, &QPushButton::clicked, this, &Confirmacion::aceptada);
}

// The buttons are built here rather than with agregarCancelarYAceptar, so the safe answer carries
// the "cancelar" name but runs _cerrar instead of emitting aceptada.
Confirmacion* Confirmacion::conRespuestaSegura(const QString& encabezado, const QString& texto, const QString& segura,
                                               const QString& aceptar, QWidget* parent) {
    auto* confirmacion = new Confirmacion(encabezado, texto, true, parent);
    auto* accion = new BotonRelleno(aceptar, BotonRelleno::Variante::claro, confirmacion);
    accion->setObjectName(QStringLiteral("aceptar"));
    auto* predeterminado = new BotonRelleno(segura, BotonRelleno::Variante::relleno, confirmacion);
    predeterminado->setObjectName(QStringLiteral("cancelar"));
    confirmacion->agregarBoton(accion);
    confirmacion->agregarBoton(predeterminado);
    predeterminado->setFocus(Qt::OtherFocusReason);
    connect(accion, &QPushButton::clicked, confirmacion, &Confirmacion::aceptada);
    connect(predeterminado, &QPushButton::clicked, confirmacion, &Confirmacion::_cerrar);
    return confirmacion;
}

void Confirmacion::mostrarError(const QString& mensaje) {
    _lineaDeError->establecerTexto(mensaje);
}

void Confirmacion::keyPressEvent(QKeyEvent* evento) {
    // Both Return and the keypad Enter count. The event is consumed in either case and never
    // reaches the base handler.
    if (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) {
        if (_seguraPorDefecto)
            _cerrar();
        else
            emit aceptada();
        return;
    }
    QWidget::keyPressEvent(evento);
}

void Confirmacion::_cerrar() {
    // Closes the enclosing sheet if there is one; otherwise nothing happens.
    if (HojaInferior* hoja = HojaInferior::de(this))
        hoja->cerrar();
}
