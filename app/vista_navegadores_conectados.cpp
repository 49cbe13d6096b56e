/*
 * A sheet that lists the browsers recorded in navegador.json in the data folder, each with its
 * connection time and a disconnect button, plus a button that installs the host program for a
 * browser. It reads the file through its own NavegadoresConectados when it opens and again after
 * each disconnect. Failures to read, disconnect or install show as a bar in the sheet's message
 * area, and the sheet stays open.
 */
#include "vista_navegadores_conectados.h"

#include "estado.h"
#include "fallo.h"
#include "navegador_instalacion.h"
#include "navegadores_conectados.h"
#include "ui/barra_mensajes.h"
#include "ui/boton.h"
#include "ui/hoja_inferior.h"
#include "ui/textos.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

void VistaNavegadoresConectados::abrir(EstadoGeneral& estado, QWidget* pantalla) {
    HojaInferior::abrir(pantalla, new VistaNavegadoresConectados(estado));
}

VistaNavegadoresConectados::VistaNavegadoresConectados(EstadoGeneral& estado, QWidget* parent)
    : ContenidoDeHoja(parent),
      _conectados(std::make_unique<NavegadoresConectados>(
          SistemaDeArchivos::real(), estado.carpetaDeDatos() + QStringLiteral("/navegador.json"))) {
    setWindowTitle(QStringLiteral("Navegadores conectados"));
    auto* disposicion = new QVBoxLayout(cuerpo());
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(12);
    disposicion->addWidget(textos::encabezado(QStringLiteral("Navegadores conectados"), this));
    auto* explicacion = textos::parrafo(
        QStringLiteral("Norvalia rellena sus accesos en el navegador con la extensión KeePassXC-Browser. Un navegador "
                       "desconectado tendrá que volver a conectarse."),
        this);
    explicacion->setWordWrap(true);
    disposicion->addWidget(explicacion);
    _lista = new QVBoxLayout;
    _lista->setSpacing(8);
    disposicion->addLayout(_lista);

    auto* instalar = new BotonRelleno(QStringLiteral("Instalar en Firefox"), BotonRelleno::Variante::claro, this);
    instalar->setObjectName(QStringLiteral("instalarEnFirefox"));
    connect(instalar, &QPushButton::clicked, this, &VistaNavegadoresConectados::_instalarEnFirefox);
    // Install sits on the sheet's starting side, and Close on the default side.
    agregarBoton(instalar, Lado::inicio);
    auto* cerrar = new BotonRelleno(QStringLiteral("Cerrar"), BotonRelleno::Variante::relleno, this);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    connect(cerrar, &QPushButton::clicked, this, [this] {
        if (HojaInferior* hoja = HojaInferior::de(this))
            hoja->cerrar();
    });
    agregarBoton(cerrar);
    // The sheet opens with the focus on Close.
    cerrar->setFocus(Qt::OtherFocusReason);
    _listar();
}

VistaNavegadoresConectados::~VistaNavegadoresConectados() = default;

void VistaNavegadoresConectados::_listar() {
    // Old rows go first: each taken item's widget and the item are deleted until the layout is
    // empty.
    while (QLayoutItem* item = _lista->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::vector<NavegadoresConectados::Navegador> navegadores;
    try {
        // A read failure shows an alert and leaves the vector empty, so the "no browser" text
        // appears as well.
        navegadores = _conectados->navegadores();
    } catch (const Fallo& fallo) {
        BarraDeMensajes::mostrar(areaDeMensajes(), fallo.texto(), BarraDeMensajes::Tipo::alerta);
    }
    if (navegadores.empty()) {
        auto* vacio = textos::secundario(QStringLiteral("Ningún navegador conectado."), this);
        vacio->setObjectName(QStringLiteral("ninguno"));
        _lista->addWidget(vacio);
        return;
    }
    for (const NavegadoresConectados::Navegador& navegador : navegadores) {
        auto* fila = new QWidget(this);
        fila->setObjectName(QStringLiteral("navegador"));
        auto* disposicion = new QHBoxLayout(fila);
        disposicion->setContentsMargins(0, 0, 0, 0);
        auto* textosDeFila = new QVBoxLayout;
        auto* nombre = textos::parrafo(navegador.nombre, fila);
        nombre->setObjectName(QStringLiteral("nombre"));
        // Names show as typed, even with markup characters in them.
        nombre->setTextFormat(Qt::PlainText);
        textosDeFila->addWidget(nombre);
        textosDeFila->addWidget(textos::secundario(
            QStringLiteral("Conectado el ") +
                QLocale(QLocale::Spanish, QLocale::Spain).toString(navegador.fecha.toLocalTime(), QLocale::ShortFormat),
            fila));
        disposicion->addLayout(textosDeFila, 1);
        auto* desconectar = new BotonRelleno(QStringLiteral("Desconectar"), BotonRelleno::Variante::claro, fila);
        desconectar->setObjectName(QStringLiteral("desconectar"));
        // The name is copied into the lambda because the vector it comes from is gone when _listar
        // returns.
        const QString cual = navegador.nombre;
        connect(desconectar, &QPushButton::clicked, this, [this, cual] { _desconectar(cual); });
        disposicion->addWidget(desconectar);
        _lista->addWidget(fila);
    }
}

void VistaNavegadoresConectados::_desconectar(const QString& nombre) {
    try {
        _conectados->desconectar(nombre);
    } catch (const Fallo& fallo) {
        BarraDeMensajes::mostrar(areaDeMensajes(), fallo.texto(), BarraDeMensajes::Tipo::alerta);
        // After a failure the list is not redrawn and still shows the browser.
        return;
    }
    // The row's button is the sender: the rows go once this slot has returned.
    QMetaObject::invokeMethod(this, &VistaNavegadoresConectados::_listar, Qt::QueuedConnection);
}

void VistaNavegadoresConectados::_instalarEnFirefox() {
    // Installs for the user's home folder beside this executable's folder; resultado.hecho picks
    // an information or an alert bar for its message.
    const instalacion::Resultado resultado =
        instalacion::instalarJuntoA(*SistemaDeArchivos::real(), instalacion::Navegador::firefox,
                                    qEnvironmentVariable("HOME"), QCoreApplication::applicationDirPath());
    BarraDeMensajes::mostrar(areaDeMensajes(), resultado.mensaje,
                             resultado.hecho ? BarraDeMensajes::Tipo::informacion : BarraDeMensajes::Tipo::alerta);
}
