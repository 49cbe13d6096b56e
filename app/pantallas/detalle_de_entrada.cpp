/*
 * Shows one vault entry's fields as read-only labels, or a centred placeholder when no entry is
 * shown. mostrar checks the index against BaseDeDatos and fills each row, hiding the empty ones;
 * _mostrarMarcador clears every label and resets the state back to index -1. A single-shot timer
 * refreshes the verification code just after each whole second while the widget is visible,
 * reading time from the replaceable clock _reloj. Clicks and Enter, Return or Space on a value
 * label reach eventFilter and go through _activar to the callbacks in _acciones, which do the
 * copying and opening.
 */
#include "pantallas/detalle_de_entrada.h"

#include "base/memoria.h"
#include "basededatos.h"
#include "entrada.h"
#include "servicios/totp.h"
#include "ui/boton.h"
#include "ui/iconos.h"
#include "ui/tema.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shown for a hidden password whatever its length.
const QString mascara = QStringLiteral("••••••••");
constexpr int ladoDeBoton = 32;
constexpr int ladoDeIcono = 20;

// Buttons start without focus; _enfocables grants Tab focus to the eye and copy buttons only while
// the detail is shown.
QToolButton* botonDeIcono(iconos::Icono icono, const QString& nombre, QWidget* parent) {
    auto* boton = new QToolButton(parent);
    boton->setIcon(iconos::icono(icono, tema::esquema().sobreVarianteSuperficie, ladoDeIcono));
    boton->setIconSize(QSize(ladoDeIcono, ladoDeIcono));
    boton->setFixedSize(ladoDeBoton, ladoDeBoton);
    boton->setAutoRaise(true);
    boton->setToolTip(nombre);
    boton->setAccessibleName(nombre);
    boton->setFocusPolicy(Qt::NoFocus);
    return boton;
}

// Gives "etiqueta" the text "texto", and wipes the text it held once nothing else holds it: an entry's
// texts are wiped where they are stored, and a label would keep the buffer it shared with them.
void ponerTexto(QLabel& etiqueta, const QString& texto) {
    QString anterior = etiqueta.text();
    etiqueta.setText(texto);
    memoria::borrar(anterior);
}

QString colorCss(const QColor& color) {
    return color.name(QColor::HexRgb);
}

} // namespace

// The default clock returns wall-clock milliseconds; establecerReloj swaps it, for example for a
// fixed time.
DetalleDeEntrada::DetalleDeEntrada(const BaseDeDatos& baseDeDatos, Acciones acciones, QWidget* parent)
    : QWidget(parent), _baseDeDatos(baseDeDatos), _acciones(std::move(acciones)),
      _reloj([] { return QDateTime::currentMSecsSinceEpoch(); }), _temporizador(new QTimer(this)) {
    setObjectName(QStringLiteral("detalleDeEntrada"));
    const tema::Esquema& colores = tema::esquema();

    _marcador = new QLabel(QStringLiteral("Ninguna entrada seleccionada"), this);
    _marcador->setObjectName(QStringLiteral("marcador"));
    _marcador->setAlignment(Qt::AlignCenter);
    _marcador->setWordWrap(true);
    _marcador->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(colores.sobreVarianteSuperficie)));

    _contenido = new QWidget(this);
    _titulo = new QLabel(_contenido);
    _titulo->setObjectName(QStringLiteral("titulo"));
    _titulo->setTextFormat(Qt::PlainText);
    _titulo->setWordWrap(true);
    QFont grande = _titulo->font();
    grande.setPointSizeF(grande.pointSizeF() * 1.4);
    _titulo->setFont(grande);
    _editar = new BotonRelleno(QStringLiteral("Editar"), BotonRelleno::Variante::claro, _contenido);
    _editar->setObjectName(QStringLiteral("editar"));
    _editar->setFocusPolicy(Qt::NoFocus);
    // With no entry shown (index -1) or no callback set, the click does nothing; the same guard is
    // used by every action.
    connect(_editar, &QAbstractButton::clicked, this, [this] {
        if (_indice >= 0 && _acciones.editar)
            _acciones.editar(_indice);
    });
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(_titulo, 1);
    cabecera->addWidget(_editar, 0, Qt::AlignTop);

    _usuario = _crearFila(QStringLiteral("usuario"), QStringLiteral("Nombre de usuario"));
    _clave = _crearFila(QStringLiteral("clave"), QStringLiteral("Contraseña"));
    _ojo = botonDeIcono(iconos::Icono::ojo, QStringLiteral("Mostrar contraseña"), _clave.fila);
    _ojo->setObjectName(QStringLiteral("ojo"));
    _clave.linea->addWidget(_ojo);
    connect(_ojo, &QToolButton::clicked, this, [this] { mostrarClave(!_claveVisible); });
    _correo = _crearFila(QStringLiteral("correo"), QStringLiteral("Dirección de correo electrónico"));
    _url = _crearFila(QStringLiteral("url"), QStringLiteral("Dirección URL"));
    QToolButton* copiarUrl = botonDeIcono(iconos::Icono::copiar, QStringLiteral("Copiar dirección URL"), _url.fila);
    copiarUrl->setObjectName(QStringLiteral("copiarUrl"));
    _url.linea->addWidget(copiarUrl);
    connect(copiarUrl, &QToolButton::clicked, this, [this] {
        if (_indice >= 0 && _acciones.copiar)
            _acciones.copiar(_indice, OpcionDeMenuContextualValor::copiarURL);
    });
    _url.valor->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(colores.primario)));
    QFont subrayada = _url.valor->font();
    subrayada.setUnderline(true);
    _url.valor->setFont(subrayada);
    _url.valor->setToolTip(QStringLiteral("Abrir en el navegador"));
    _notas = _crearFila(QStringLiteral("notas"), QStringLiteral("Notas"));
    _notas.valor->setWordWrap(true);
    _codigo = _crearFila(QStringLiteral("codigo"), QStringLiteral("Código de verificación"));
    _restantes = new QLabel(_codigo.fila);
    _restantes->setObjectName(QStringLiteral("restantes"));
    _restantes->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(colores.sobreVarianteSuperficie)));
    _codigo.linea->addWidget(_restantes);
    QFont deCodigo = _codigo.valor->font();
    deCodigo.setPointSizeF(deCodigo.pointSizeF() * 1.4);
    deCodigo.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    _codigo.valor->setFont(deCodigo);

    auto* capaDeContenido = new QVBoxLayout(_contenido);
    capaDeContenido->setContentsMargins(0, 0, 0, 0);
    capaDeContenido->setSpacing(12);
    capaDeContenido->addLayout(cabecera);
    // Fila holds only pointers, so copying the rows into this list adds the very same widgets.
    for (const Fila& fila : {_usuario, _clave, _correo, _url, _notas, _codigo})
        capaDeContenido->addWidget(fila.fila);
    capaDeContenido->addStretch(1);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(24, 16, 24, 16);
    capa->addWidget(_marcador);
    capa->addWidget(_contenido);

    // Single-shot because actualizarCodigo restarts the timer each time with the delay left to the
    // next second.
    _temporizador->setSingleShot(true);
    connect(_temporizador, &QTimer::timeout, this, &DetalleDeEntrada::actualizarCodigo);
    // When a reset leaves the base unloaded, the shown index would point at nothing, so the detail
    // falls back to the placeholder. While the base stays loaded, the index is kept.
    connect(&_baseDeDatos, &BaseDeDatos::reiniciada, this, [this] {
        if (!_baseDeDatos.cargada())
            mostrar(-1);
    });
    _mostrarMarcador();
}

// The row is parented to _contenido, which the constructor creates before any row. The value label
// gets this widget as its event filter, so its clicks and keys reach _activar. Plain text keeps
// entry data from being read as markup.
DetalleDeEntrada::Fila DetalleDeEntrada::_crearFila(const QString& nombre, const QString& etiqueta) {
    Fila f;
    f.fila = new QWidget(_contenido);
    f.fila->setObjectName(nombre);
    auto* leyenda = new QLabel(etiqueta, f.fila);
    leyenda->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(tema::esquema().sobreVarianteSuperficie)));
    f.valor = new QLabel(f.fila);
    f.valor->setObjectName(QStringLiteral("valor"));
    f.valor->setTextFormat(Qt::PlainText);
    f.valor->setCursor(Qt::PointingHandCursor);
    f.valor->setToolTip(QStringLiteral("Copiar"));
    f.valor->setAccessibleDescription(etiqueta);
    f.valor->installEventFilter(this);
    auto* capa = new QVBoxLayout(f.fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(2);
    capa->addWidget(leyenda);
    f.linea = new QHBoxLayout;
    f.linea->addWidget(f.valor, 1);
    capa->addLayout(f.linea);
    return f;
}

// An index is shown only if the base is loaded, the index is in range, and the element is an entry
// with a non-null entrada. Anything else shows the placeholder.
void DetalleDeEntrada::mostrar(int indice) {
    const bool valido = _baseDeDatos.cargada() && indice >= 0 && indice < _baseDeDatos.cantidad() &&
                        _baseDeDatos.elemento(indice).tipo() == ElementoInicialTipo::entrada &&
                        _baseDeDatos.elemento(indice).entrada;
    if (!valido) {
        _mostrarMarcador();
        return;
    }
    const Entrada& entrada = *_baseDeDatos.elemento(indice).entrada;
    // A shown password stays visible when the same entry is shown again, but hides when a
    // different entry appears, even at the same index, because the comparison uses the entry's
    // identifier.
    if (entrada.identificador != _identificador)
        _claveVisible = false;
    _indice = indice;
    _identificador = entrada.identificador;
    ponerTexto(*_titulo, entrada.titulo);
    const auto poner = [](const Fila& fila, const QString& valor) {
        ponerTexto(*fila.valor, valor);
        // A row is hidden when its value is blank after trimming, so a user name of only spaces
        // hides its row.
        fila.fila->setVisible(!QStringView(valor).trimmed().isEmpty());
    };
    poner(_usuario, entrada.nombreDeUsuario);
    // The password row checks isEmpty() without trimming, so a password made only of spaces still
    // shows its row.
    _clave.fila->setVisible(!entrada.clave.isEmpty());
    _ponerClave();
    poner(_correo, entrada.correoElectronico);
    poner(_url, entrada.url);
    // Notes are shown without their verification-code part, and this local copy is wiped once the
    // label holds its own.
    QString notas = totp::notasSinCodigo(entrada.notas);
    poner(_notas, notas);
    memoria::borrar(notas);
    _marcador->hide();
    _contenido->show();
    // This also shows or hides the code row and starts the timer.
    actualizarCodigo();
}

void DetalleDeEntrada::_mostrarMarcador() {
    _indice = -1;
    _identificador.clear();
    _claveVisible = false;
    _temporizador->stop();
    ponerTexto(*_titulo, {});
    for (const Fila& fila : {_usuario, _clave, _correo, _url, _notas, _codigo})
        ponerTexto(*fila.valor, {});
    _restantes->clear();
    _contenido->hide();
    _marcador->show();
}

void DetalleDeEntrada::mostrarClave(bool visible) {
    if (_indice < 0)
        return;
    _claveVisible = visible;
    _ponerClave();
}

// The eye's icon, tooltip and accessible name follow _claveVisible. The label gets the real
// password only while it is visible and an entry is shown; otherwise it gets the fixed mask.
void DetalleDeEntrada::_ponerClave() {
    const QString nombre = _claveVisible ? QStringLiteral("Ocultar contraseña") : QStringLiteral("Mostrar contraseña");
    _ojo->setIcon(iconos::icono(_claveVisible ? iconos::Icono::ojoTachado : iconos::Icono::ojo,
                                tema::esquema().sobreVarianteSuperficie, ladoDeIcono));
    _ojo->setToolTip(nombre);
    _ojo->setAccessibleName(nombre);
    if (_claveVisible && _indice >= 0)
        ponerTexto(*_clave.valor, _baseDeDatos.elemento(_indice).entrada->clave);
    else
        ponerTexto(*_clave.valor, mascara);
}

void DetalleDeEntrada::establecerReloj(Reloj reloj) {
    _reloj = std::move(reloj);
    actualizarCodigo();
}

// Time goes to the code in whole seconds (ahora / 1000). With no entry, or notes without a code,
// the row hides and the timer stays stopped.
void DetalleDeEntrada::actualizarCodigo() {
    _temporizador->stop();
    std::optional<totp::Codigo> codigo;
    qint64 ahora = 0;
    if (_indice >= 0) {
        ahora = _reloj();
        codigo = totp::codigoDeNotas(_baseDeDatos.elemento(_indice).entrada->notas, ahora / 1000);
    }
    _codigo.fila->setVisible(codigo.has_value());
    if (!codigo) {
        ponerTexto(*_codigo.valor, {});
        _restantes->clear();
        return;
    }
    QString agrupado = totp::agrupado(codigo->texto);
    ponerTexto(*_codigo.valor, agrupado);
    memoria::borrar(agrupado);
    _restantes->setText(QStringLiteral("cambia en %1 s").arg(codigo->segundosRestantes));
    // Just after the next whole second, when the count goes down; only while it can be seen.
    if (isVisible())
        _temporizador->start(static_cast<int>(1000 - ahora % 1000));
}

// The copy-URL button is not a member, so it is found by its object name. Tab reaches these
// widgets only while the detail is shown.
void DetalleDeEntrada::_enfocables(bool si) {
    const std::initializer_list<QWidget*> enfocables = {
        _editar,        _ojo,         _url.fila->findChild<QToolButton*>(QStringLiteral("copiarUrl")),
        _usuario.valor, _clave.valor, _correo.valor,
        _url.valor,     _notas.valor, _codigo.valor};
    for (QWidget* w : enfocables)
        w->setFocusPolicy(si ? Qt::TabFocus : Qt::NoFocus);
}

void DetalleDeEntrada::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    _enfocables(true);
    actualizarCodigo();
}

// The timer is stopped because a hidden widget needs no ticking code.
void DetalleDeEntrada::hideEvent(QHideEvent* evento) {
    QWidget::hideEvent(evento);
    _enfocables(false);
    _temporizador->stop();
    // Out of sight, a shown password goes back into hiding.
    mostrarClave(false);
}

// The code label copies through copiarCodigo and the URL label opens through abrirDireccion. The
// event filter is installed only on the six row values, so the last branch of the choice below is
// the notes label.
void DetalleDeEntrada::_activar(QLabel* valor) {
    if (_indice < 0)
        return;
    if (valor == _codigo.valor) {
        if (_acciones.copiarCodigo)
            _acciones.copiarCodigo(_indice);
        return;
    }
    if (valor == _url.valor) {
        if (_acciones.abrirDireccion)
            _acciones.abrirDireccion(_indice);
        return;
    }
    const OpcionDeMenuContextualValor opcion = valor == _usuario.valor  ? OpcionDeMenuContextualValor::copiarUsuario
                                               : valor == _clave.valor  ? OpcionDeMenuContextualValor::copiarClave
                                               : valor == _correo.valor ? OpcionDeMenuContextualValor::copiarCorreo
                                                                        : OpcionDeMenuContextualValor::copiarNotas;
    if (_acciones.copiar)
        _acciones.copiar(_indice, opcion);
}

// A mouse release counts only inside the label's rect, so pressing and dragging off the label does
// nothing. Handled events return true and go no further; everything else takes the base path.
bool DetalleDeEntrada::eventFilter(QObject* objeto, QEvent* evento) {
    auto* valor = qobject_cast<QLabel*>(objeto);
    if (!valor)
        return QWidget::eventFilter(objeto, evento);
    if (evento->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton &&
        valor->rect().contains(static_cast<QMouseEvent*>(evento)->position().toPoint())) {
        _activar(valor);
        return true;
    }
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Space) {
            _activar(valor);
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}
