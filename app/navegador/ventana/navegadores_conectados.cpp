/*
 * A sheet's content listing the connected browsers from NavegadoresConectados, each with the allow
 * or deny answers it remembers, beside an install button for a browser's host program. _listar
 * rebuilds every row from scratch: it reads the browsers, maps entry identifiers to their current
 * titles in the vault, and adds rows with Disconnect and Forget buttons. Each button's change goes
 * through _cambiar, which shows a failure in the message area or else rebuilds the list once the
 * click has been handled. Errors from reading or saving the list appear as alert messages in the
 * sheet and never propagate out of it.
 */
#include "navegador/ventana/navegadores_conectados.h"

#include "base/fallo.h"
#include "basededatos.h"
#include "elemento.h"
#include "entrada.h"
#include "estado.h"
#include "navegador/compartido/instalacion.h"
#include "navegador/conectados.h"
#include "ui/barra_mensajes.h"
#include "ui/boton.h"
#include "ui/hoja_inferior.h"
#include "ui/textos.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

// An answer's line stands in under its browser's name.
constexpr int sangriaDeRespuesta = 16;

} // namespace

void VistaNavegadoresConectados::abrir(EstadoGeneral& estado, QWidget* pantalla,
                                       std::shared_ptr<NavegadoresConectados> conectados) {
    // With no record, no sheet is opened.
    if (conectados)
        HojaInferior::abrir(pantalla, new VistaNavegadoresConectados(estado, std::move(conectados)));
}

VistaNavegadoresConectados::VistaNavegadoresConectados(EstadoGeneral& estado,
                                                       std::shared_ptr<NavegadoresConectados> conectados,
                                                       QWidget* parent)
    : ContenidoDeHoja(parent), _estado(estado), _conectados(std::move(conectados)) {
    setWindowTitle(QStringLiteral("Navegadores conectados"));
    auto* disposicion = new QVBoxLayout(cuerpo());
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(12);
    disposicion->addWidget(textos::encabezado(QStringLiteral("Navegadores conectados"), this));
    auto* explicacion = textos::parrafo(
        QStringLiteral(
            "Norvalia rellena sus accesos en el navegador con la extensión KeePassXC-Browser. Un navegador "
            "desconectado tendrá que volver a conectarse, y lo que se le haya permitido o denegado se olvida."),
        this);
    explicacion->setWordWrap(true);
    disposicion->addWidget(explicacion);
    // Kept as a member so that _listar can empty it and fill it again.
    _lista = new QVBoxLayout;
    _lista->setSpacing(8);
    disposicion->addLayout(_lista);

    auto* instalar = new BotonRelleno(QStringLiteral("Instalar en Firefox"), BotonRelleno::Variante::claro, this);
    instalar->setObjectName(QStringLiteral("instalarEnFirefox"));
    connect(instalar, &QPushButton::clicked, this, &VistaNavegadoresConectados::_instalarEnFirefox);
    agregarBoton(instalar, Lado::inicio);
    // Kept so the focus can go back to it after a rebuild removes the row whose button held the
    // focus.
    _cerrar = agregarCerrar();
    _listar();
}

VistaNavegadoresConectados::~VistaNavegadoresConectados() = default;

void VistaNavegadoresConectados::_listar() {
    // takeAt(0) returns null once the layout is empty. Deleting each row widget also deletes its
    // child layouts and buttons.
    while (QLayoutItem* item = _lista->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::vector<NavegadoresConectados::Navegador> navegadores;
    // When reading fails, the vector stays empty, so the alert appears together with the "no
    // browser" line.
    try {
        navegadores = _conectados->navegadores();
    } catch (const Fallo& fallo) {
        BarraDeMensajes::mostrar(
            areaDeMensajes(),
            textoParaMostrar(fallo, QStringLiteral("[4170592863] No se pudo leer la lista de navegadores.")),
            BarraDeMensajes::Tipo::alerta);
    }
    if (navegadores.empty()) {
        auto* vacio = textos::secundario(QStringLiteral("Ningún navegador conectado."), this);
        vacio->setObjectName(QStringLiteral("ninguno"));
        _lista->addWidget(vacio);
        return;
    }
    // An answer is shown under the entry's title of now; that of an entry no longer in the vault is not.
    QHash<QString, QString> titulos;
    for (const auto& elemento : _estado.baseDeDatosActual().elementos())
        if (elemento->entrada)
            titulos.insert(elemento->entrada->identificador, elemento->entrada->titulo);
    for (const NavegadoresConectados::Navegador& navegador : navegadores) {
        auto* fila = new QWidget(this);
        fila->setObjectName(QStringLiteral("navegador"));
        auto* columna = new QVBoxLayout(fila);
        columna->setContentsMargins(0, 0, 0, 0);
        auto* cabecera = new QHBoxLayout;
        auto* textosDeFila = new QVBoxLayout;
        auto* nombre = textos::parrafo(navegador.nombre, fila);
        nombre->setObjectName(QStringLiteral("nombre"));
        // Plain text, so any markup-like characters in the browser's name show as typed.
        nombre->setTextFormat(Qt::PlainText);
        textosDeFila->addWidget(nombre);
        textosDeFila->addWidget(textos::secundario(
            QStringLiteral("Conectado el ") +
                QLocale(QLocale::Spanish, QLocale::Spain).toString(navegador.fecha.toLocalTime(), QLocale::ShortFormat),
            fila));
        cabecera->addLayout(textosDeFila, 1);
        auto* desconectar = new BotonRelleno(QStringLiteral("Desconectar"), BotonRelleno::Variante::claro, fila);
        desconectar->setObjectName(QStringLiteral("desconectar"));
        // Copied by value because the lambdas outlive this loop and the vector it iterates.
        const QString cual = navegador.nombre;
        connect(desconectar, &QPushButton::clicked, this,
                [this, cual] { _cambiar([this, cual] { _conectados->desconectar(cual); }); });
        cabecera->addWidget(desconectar);
        columna->addLayout(cabecera);
        for (const NavegadoresConectados::Respuesta& respuesta : navegador.respuestas) {
            const auto titulo = titulos.constFind(respuesta.entrada);
            // Answers whose entry is no longer in the vault get no line.
            if (titulo == titulos.cend())
                continue;
            auto* linea = new QHBoxLayout;
            linea->setContentsMargins(sangriaDeRespuesta, 0, 0, 0);
            // For example, title "Correo", site "ejemplo.org" and permitido true give "Correo en
            // ejemplo.org: permitido".
            const QString texto =
                QStringLiteral("%1 en %2: %3")
                    .arg(*titulo, respuesta.sitio,
                         respuesta.permitido ? QStringLiteral("permitido") : QStringLiteral("denegado"));
            auto* etiqueta = textos::secundario(texto, fila);
            etiqueta->setObjectName(QStringLiteral("respuesta"));
            etiqueta->setTextFormat(Qt::PlainText);
            etiqueta->setWordWrap(true);
            linea->addWidget(etiqueta, 1);
            auto* olvidar = new BotonRelleno(QStringLiteral("Olvidar"), BotonRelleno::Variante::claro, fila);
            olvidar->setObjectName(QStringLiteral("olvidar"));
            // Every such button reads "Olvidar", so its accessible name says which answer it
            // forgets.
            olvidar->setAccessibleName(QStringLiteral("Olvidar «%1» en %2").arg(*titulo, respuesta.sitio));
            // The answer is captured by value, for the same reason as the browser's name.
            connect(olvidar, &QPushButton::clicked, this, [this, cual, respuesta] {
                _cambiar([this, cual, respuesta] { _conectados->olvidar(cual, respuesta.entrada, respuesta.sitio); });
            });
            linea->addWidget(olvidar);
            columna->addLayout(linea);
        }
        _lista->addWidget(fila);
    }
}

void VistaNavegadoresConectados::_cambiar(const std::function<void()>& cambio) {
    try {
        // On failure the list is left as it was and no rebuild is queued.
        cambio();
    } catch (const Fallo& fallo) {
        BarraDeMensajes::mostrar(
            areaDeMensajes(),
            textoParaMostrar(fallo, QStringLiteral("[7302618459] No se pudo guardar la lista de navegadores.")),
            BarraDeMensajes::Tipo::alerta);
        return;
    }
    // The row's button is the sender: the rows go once this slot has returned, and the focus it had goes to
    // "Cerrar".
    QMetaObject::invokeMethod(
        this,
        [this] {
            _listar();
            // The focus moves only when nothing holds it after the rebuild, so focus held
            // elsewhere is left alone.
            if (!QApplication::focusWidget())
                _cerrar->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void VistaNavegadoresConectados::_instalarEnFirefox() {
    try {
        BarraDeMensajes::mostrar(
            areaDeMensajes(),
            instalacion::instalarJuntoA(*SistemaDeArchivos::real(), instalacion::Navegador::firefox,
                                        qEnvironmentVariable("HOME"), QCoreApplication::applicationDirPath()),
            BarraDeMensajes::Tipo::informacion);
    } catch (const Fallo& fallo) {
        BarraDeMensajes::mostrar(areaDeMensajes(),
                                 textoParaMostrar(fallo, QStringLiteral("[5928301746] No se pudo conectar Firefox.")),
                                 BarraDeMensajes::Tipo::alerta);
    }
}
