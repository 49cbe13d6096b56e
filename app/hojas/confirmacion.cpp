#include "hojas/confirmacion.h"

#include "ui/boton.h"
#include "ui/hoja_inferior.h"
#include "ui/linea_error.h"
#include "ui/textos.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

Confirmacion::Confirmacion(const QString& encabezado, const QString& texto, const QString& aceptar, QWidget* parent)
    : ContenidoDeHoja(parent) {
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
    BotonRelleno* boton = agregarCancelarYAceptar(aceptar, QStringLiteral("aceptar")).aceptar;

    boton->setFocus(Qt::OtherFocusReason);
    connect(boton, &QPushButton::clicked, this, &Confirmacion::aceptada);
}

void Confirmacion::mostrarError(const QString& mensaje) {
    _lineaDeError->establecerTexto(mensaje);
}

void Confirmacion::keyPressEvent(QKeyEvent* evento) {
    if (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) {
        emit aceptada();
        return;
    }
    QWidget::keyPressEvent(evento);
}
