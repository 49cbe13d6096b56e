/*
 * Builds the root widget. Inicial sets the window title, the theme and Qt's translations, then
 * places a Publicador holding the shared EstadoGeneral around the PaginaInicial. After that it
 * creates the browser link over the same state, and norvalia_main is the exported call that
 * returns this widget.
 */
#include "main.h"

#include "base/memoria.h"
#include "estado.h"
#include "navegador/ventana/enlace_con_el_navegador.h"
#include "pantallas/vista_inicial.h"
#include "servicios/icono_entrada.h"
#include "ui/tema.h"
#include "ui/traduccion.h"

#include <QApplication>
#include <QVBoxLayout>

Publicador::Publicador(QWidget* parent) : QWidget(parent) {}

Publicador::~Publicador() = default;

EstadoGeneral& Publicador::estado() {
    // The state is created on the first request, so the page and the browser link both receive the
    // same object.
    if (!_estado)
        _estado = std::make_unique<EstadoGeneral>();
    return *_estado;
}

Inicial::Inicial(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Norvalia"));
    QApplication::setApplicationDisplayName(QStringLiteral("Norvalia"));
    tema::aplicar(*qApp);
    traduccion::instalarLaDeQt(*qApp);

    auto* publicador = new Publicador(this);
    // The record callback checks _enlace because the link is only created after the page, further
    // down in this constructor.
    auto* pagina =
        new PaginaInicial(publicador->estado(), publicador, [this] { return _enlace ? _enlace->registro() : nullptr; });
    auto* capaPublicador = new QVBoxLayout(publicador);
    capaPublicador->setContentsMargins(0, 0, 0, 0);
    capaPublicador->addWidget(pagina);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(publicador);

    // The link reaches the page's lock through this callback, which captures the page created
    // above.
    _enlace = new EnlaceConElNavegador(publicador->estado(), this, [pagina] { return pagina->bloquear(); });

    // The icon lookups end with the event loop, while the application object still exists.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &icono_entrada::detenerBusquedas);
}

QWidget* norvalia_main() {
    memoria::conservarLoLiberado();
    return new Inicial;
}
