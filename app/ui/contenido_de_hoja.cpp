/*
 * Lays out a bottom sheet's content as a scrolling column that holds the body, above a footer row
 * of buttons that does not scroll and stays hidden until the first button is added. The scroll
 * area's viewport also serves as the message area. The content filters the viewport's events to
 * find each message bar once it is polished, and then filters that bar's own show, hide and resize
 * events. Those events, child removals and every change of the vertical scroll bar's value all
 * lead to dejarSitioALosMensajes, which sets how much room the column's bottom margin keeps for a
 * bar.
 */
#include "ui/contenido_de_hoja.h"

#include "ui/barra_mensajes.h"
#include "ui/boton.h"
#include "ui/hoja_inferior.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int margenContenido = 28;
// Room above the row of buttons and below it, to the sheet's bottom edge.
constexpr int margenSobreBotones = 8;
constexpr int margenBajoBotones = 24;
constexpr int espacioEntreBotones = 20;

} // namespace

// Delegates with a new empty widget as the body, so with this constructor cuerpo() is never null.
ContenidoDeHoja::ContenidoDeHoja(QWidget* parent) : ContenidoDeHoja(new QWidget, parent) {}

ContenidoDeHoja* ContenidoDeHoja::envolver(QWidget* cuerpo) {
    return new ContenidoDeHoja(cuerpo, nullptr);
}

ContenidoDeHoja::ContenidoDeHoja(QWidget* cuerpo, QWidget* parent)
    : QWidget(parent), _cuerpo(cuerpo), _desplazamiento(new QScrollArea(this)), _disposicionDeColumna(nullptr),
      _pie(new QWidget(this)), _filaDeBotones(new QHBoxLayout(_pie)) {
    _desplazamiento->setObjectName(QStringLiteral("desplazamientoHoja"));
    _desplazamiento->setFrameShape(QFrame::NoFrame);
    // Tab moves between the body's fields, not onto the scrolling frame around them.
    _desplazamiento->setFocusPolicy(Qt::NoFocus);
    _desplazamiento->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _desplazamiento->setWidgetResizable(true);
    _desplazamiento->setAutoFillBackground(false);
    _desplazamiento->viewport()->setAutoFillBackground(false);

    auto* columna = new QWidget;
    columna->setObjectName(QStringLiteral("columnaHoja"));
    columna->setAutoFillBackground(false);
    _disposicionDeColumna = new QVBoxLayout(columna);
    _disposicionDeColumna->setContentsMargins(margenContenido, margenContenido, margenContenido, margenContenido);
    _disposicionDeColumna->addWidget(cuerpo);
    // The stretch after the body keeps the body at the top when it is shorter than the viewport.
    _disposicionDeColumna->addStretch(1);
    _desplazamiento->setWidget(columna);

    _pie->setObjectName(QStringLiteral("pieHoja"));
    _filaDeBotones->setContentsMargins(margenContenido, margenSobreBotones, margenContenido, margenBajoBotones);
    _filaDeBotones->setSpacing(espacioEntreBotones);
    _filaDeBotones->addStretch(1);
    // Hidden until agregarBoton shows it, so a content without buttons gives its whole height to
    // the body.
    _pie->hide();

    auto* disposicion = new QVBoxLayout(this);
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(0);
    // Only the scroll area takes stretch, so the footer keeps its size hint at the bottom and any
    // spare height goes to the body.
    disposicion->addWidget(_desplazamiento, 1);
    disposicion->addWidget(_pie);

    // Filtering the viewport is how bars placed in the message area are found. The scroll bar
    // connection lets the extra room shrink as it scrolls out of view.
    _desplazamiento->viewport()->installEventFilter(this);
    connect(_desplazamiento->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ContenidoDeHoja::dejarSitioALosMensajes);
}

void ContenidoDeHoja::agregarBoton(QAbstractButton* boton, Lado lado) {
    // Start buttons go before the stretch, after those already there. The stretch is at index 0 at
    // first, so the first start button goes to 0, the second to 1, and so on. End buttons are
    // appended after the stretch.
    if (lado == Lado::inicio)
        _filaDeBotones->insertWidget(_botonesAlInicio++, boton);
    else
        _filaDeBotones->addWidget(boton);
    _pie->show();
}

ContenidoDeHoja::CancelarYAceptar ContenidoDeHoja::agregarCancelarYAceptar(const QString& texto,
                                                                          const QString& nombre) {
    auto* cancelar = new BotonRelleno(QStringLiteral("Cancelar"), BotonRelleno::Variante::claro, this);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    auto* aceptar = new BotonRelleno(texto, BotonRelleno::Variante::relleno, this);
    aceptar->setObjectName(nombre);
    // Outside a sheet, de() returns null and the click does nothing.
    connect(cancelar, &QPushButton::clicked, this, [this] {
        if (HojaInferior* hoja = HojaInferior::de(this))
            hoja->cerrar();
    });
    agregarBoton(cancelar);
    agregarBoton(aceptar);
    return {cancelar, aceptar};
}

BotonRelleno* ContenidoDeHoja::agregarCerrar() {
    auto* cerrar = new BotonRelleno(QStringLiteral("Cerrar"), BotonRelleno::Variante::relleno, this);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    connect(cerrar, &QPushButton::clicked, this, [this] {
        if (HojaInferior* hoja = HojaInferior::de(this))
            hoja->cerrar();
    });
    agregarBoton(cerrar);
    cerrar->setFocus(Qt::OtherFocusReason);
    return cerrar;
}

QWidget* ContenidoDeHoja::areaDeMensajes() const {
    return _desplazamiento->viewport();
}

bool ContenidoDeHoja::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == areaDeMensajes()) {
        if (evento->type() == QEvent::ChildPolished) {
            // Only now is a new child fully built, so only now can it be recognised as a message bar.
            if (auto* barra = qobject_cast<BarraDeMensajes*>(static_cast<QChildEvent*>(evento)->child()))
                barra->installEventFilter(this);
        } else if (evento->type() == QEvent::ChildRemoved) {
            // The removed child may have been the bar that needed the room.
            dejarSitioALosMensajes();
        }
        // Events in the viewport are only watched, never consumed.
        return false;
    }
    if (qobject_cast<BarraDeMensajes*>(objeto)) {
        switch (evento->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
            dejarSitioALosMensajes();
            break;
        default:
            break;
        }
        return false;
    }
    return QWidget::eventFilter(objeto, evento);
}

void ContenidoDeHoja::dejarSitioALosMensajes() {
    int reserva = 0;
    for (QObject* hijo : areaDeMensajes()->children())
        if (const auto* barra = qobject_cast<const BarraDeMensajes*>(hijo); barra && barra->isVisible())
            reserva = std::max(reserva, barra->altoReservado());
    // Scrolled at all, the column is exactly as tall as it needs, so the room in view is what the viewport shows
    // below the column's end less the room; giving that up would pull the body down.
    const int desplazado = _desplazamiento->verticalScrollBar()->value();
    // Where the body and its own margin end, leaving out the extra room.
    const int finDelCuerpo = _desplazamiento->widget()->height() - _sitioExtra;
    // Example: a column 900 tall that holds 60 of room has its body end at 840. A viewport 500
    // tall scrolled by 380 shows down to 880, so 40 of the room is in view.
    const int enVista =
        desplazado > 0 ? std::clamp(desplazado + areaDeMensajes()->height() - finDelCuerpo, 0, _sitioExtra) : 0;
    // The larger value wins. Hiding a bar while scrolled to the end therefore keeps those 40
    // pixels and the body does not jump; scrolling up afterwards lets the room shrink.
    const int sitio = std::max(reserva, enVista);
    // An unchanged room skips resetting the margins, which would lay out the column again for
    // nothing.
    if (sitio == _sitioExtra)
        return;
    _sitioExtra = sitio;
    _disposicionDeColumna->setContentsMargins(margenContenido, margenContenido, margenContenido,
                                              margenContenido + sitio);
}
