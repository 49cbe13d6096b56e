#include "ui/campo_texto.h"

#include "ui/linea_secreta.h"
#include "ui/tema.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>
#include <limits>

namespace {

constexpr int anchoDeRanura = 40; // the icon and the gap after it
constexpr int ladoDeIcono = 24;
constexpr int altoDeCaja = 56; // a single-line box
constexpr int rellenoHorizontal = 16;
constexpr int ladoDeBoton = 40;      // an icon button at the end of the box, with its round hover layer
constexpr int margenTrasBotones = 4; // puts the last icon 12 from the border, like Material's trailing icon
constexpr int espacioAntesDeBotones = 4;
constexpr int margenDeLinea = 2;     // QLineEdit's own margin before its text
constexpr int holguraDeEtiqueta = 4; // room left in the outline on each side of the floating label
constexpr qreal escalaFlotante = 0.75;
constexpr int duracionMs = 150;
constexpr qreal radio = 4;

QFont escalada(QFont fuente, qreal factor) {
    if (fuente.pointSizeF() > 0)
        fuente.setPointSizeF(fuente.pointSizeF() * factor);
    else
        fuente.setPixelSize(std::max(1, qRound(fuente.pixelSize() * factor)));
    return fuente;
}

// The system's fixed-pitch family; everything else inherited from the field.
QFont fuenteFija() {
    QFont fuente;
    fuente.setFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
    fuente.setStyleHint(QFont::Monospace);
    return fuente;
}

const QString textoMostrar = QStringLiteral("Mostrar contraseña");
const QString textoOcultar = QStringLiteral("Ocultar contraseña");

// The icon, tooltip and accessible name of an icon button: the tooltip names what a press does.
void describir(QToolButton* boton, iconos::Icono icono, const QString& descripcion) {
    boton->setIcon(iconos::icono(icono, tema::esquema().sobreVarianteSuperficie, ladoDeIcono));
    boton->setToolTip(descripcion);
    boton->setAccessibleName(descripcion);
}

// Material's state layers in the icon's colour: 8 % under the pointer, 12 % while pressed.
QString estiloDeBoton() {
    const auto capa = [](float opacidad) {
        QColor c = tema::esquema().sobreVarianteSuperficie;
        c.setAlphaF(opacidad);
        return c.name(QColor::HexArgb);
    };
    return QStringLiteral("QToolButton { border: none; border-radius: %1px; background: transparent; padding: 0; }"
                          "QToolButton:hover { background: %2; }"
                          "QToolButton:pressed { background: %3; }")
        .arg(ladoDeBoton / 2)
        .arg(capa(0.08f), capa(0.12f));
}

} // namespace

CampoDeTexto* CampoDeTexto::deClaveMaestra(const QString& etiqueta, const char* nombre, QWidget* parent) {
    Opciones opciones;
    opciones.etiqueta = etiqueta;
    opciones.icono = iconos::Icono::candado;
    opciones.enmascarado = true;
    auto* campo = new CampoDeTexto(opciones, parent);
    campo->setObjectName(QString::fromLatin1(nombre));
    return campo;
}

CampoDeTexto::CampoDeTexto(const Opciones& opciones, QWidget* parent)
    : QWidget(parent), _icono(opciones.icono), _lineasMaximas(std::max(1, opciones.lineasMaximas)),
      _fuenteEnReposo(opciones.fuenteDeEtiqueta.value_or(font())) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (_icono || opciones.ranuraDeIconoVacia)
        _anchoDeRanura = anchoDeRanura;

    _caja = new QWidget(this);
    _caja->setObjectName(QStringLiteral("caja"));
    _caja->setCursor(Qt::IBeamCursor);
    _caja->setMinimumHeight(altoDeCaja);
    _caja->installEventFilter(this);
    _dentroDeCaja = new QHBoxLayout(_caja);
    _dentroDeCaja->setSpacing(espacioAntesDeBotones);
    if (_lineasMaximas == 1) {
        crearLineaDeTexto(opciones);
        _dentroDeCaja->setContentsMargins(rellenoHorizontal, 0, rellenoHorizontal, 0);
    } else {
        crearAreaDeTexto();
        const int vertical = (altoDeCaja - _areaDeTexto->height()) / 2; // one line as high as a single-line box
        _dentroDeCaja->setContentsMargins(rellenoHorizontal + margenDeLinea, vertical, rellenoHorizontal, vertical);
    }
    _editor->setObjectName(QStringLiteral("editor"));
    _editor->setInputMethodHints(_editor->inputMethodHints() | opciones.pistas);
    _editor->setAccessibleName(opciones.etiqueta);
    _editor->installEventFilter(this);
    _dentroDeCaja->addWidget(_editor);
    setFocusProxy(_editor);
    if (_lineaDeTexto && opciones.enmascarado) {
        _mostrarOcultar = crearBoton(iconos::Icono::ojo, textoMostrar);
        _mostrarOcultar->setObjectName(QStringLiteral("mostrarOcultar"));
        connect(_mostrarOcultar, &QToolButton::clicked, this, [this] { mostrarTexto(!textoVisible()); });
    }

    _etiqueta = new QLabel(opciones.etiqueta, this);
    _etiqueta->setObjectName(QStringLiteral("etiqueta"));
    _etiqueta->setTextFormat(Qt::PlainText);
    _etiqueta->setAttribute(Qt::WA_TransparentForMouseEvents);

    _mensaje = new QLabel(this);
    _mensaje->setObjectName(QStringLiteral("mensaje"));
    _mensaje->setTextFormat(Qt::PlainText);
    _mensaje->setWordWrap(true);
    _mensaje->hide();

    // The floating label is centred on the top border, so half of it stands above the box.
    const int sobreLaCaja = qCeil(QFontMetricsF(escalada(_fuenteEnReposo, escalaFlotante)).height() / 2);
    auto* disposicion = new QVBoxLayout(this);
    disposicion->setContentsMargins(0, sobreLaCaja, 0, 0);
    disposicion->setSpacing(4);
    auto* filaDeCaja = new QHBoxLayout;
    filaDeCaja->setContentsMargins(_anchoDeRanura, 0, 0, 0);
    filaDeCaja->addWidget(_caja);
    disposicion->addLayout(filaDeCaja);
    auto* filaDeMensaje = new QHBoxLayout;
    filaDeMensaje->setContentsMargins(_anchoDeRanura + rellenoHorizontal, 0, rellenoHorizontal, 0);
    filaDeMensaje->addWidget(_mensaje);
    disposicion->addLayout(filaDeMensaje);

    _animacion = new QVariantAnimation(this);
    _animacion->setDuration(duracionMs);
    _animacion->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animacion, &QVariantAnimation::valueChanged, this, [this](const QVariant& valor) {
        _progreso = valor.toReal();
        colocarEtiqueta();
        update();
    });

    actualizarEstado();
    colocarEtiqueta();
}

void CampoDeTexto::crearLineaDeTexto(const Opciones& opciones) {
    _lineaDeTexto = opciones.enmascarado ? new LineaSecreta(_caja) : new QLineEdit(_caja);
    _lineaDeTexto->setFrame(false);
    // QLineEdit cuts its text to 32,767 characters by default; a stored password or URL may be longer.
    _lineaDeTexto->setMaxLength(std::numeric_limits<int>::max());
    if (opciones.enmascarado)
        _lineaDeTexto->setEchoMode(QLineEdit::Password);
    connect(_lineaDeTexto, &QLineEdit::textChanged, this, [this](const QString& texto) {
        actualizarEstado();
        emit textoCambiado(texto);
    });
    connect(_lineaDeTexto, &QLineEdit::returnPressed, this, &CampoDeTexto::enviado);
    _editor = _lineaDeTexto;
}

void CampoDeTexto::crearAreaDeTexto() {
    _areaDeTexto = new QPlainTextEdit(_caja);
    _areaDeTexto->setFrameShape(QFrame::NoFrame);
    _areaDeTexto->setTabChangesFocus(true);
    _areaDeTexto->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _areaDeTexto->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _areaDeTexto->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _areaDeTexto->document()->setDocumentMargin(0);
    connect(_areaDeTexto, &QPlainTextEdit::textChanged, this, [this] {
        _textoIntacto.reset();
        alCambiarElArea();
    });
    // A new width wraps the lines differently.
    _areaDeTexto->viewport()->installEventFilter(this);
    _editor = _areaDeTexto;
    ajustarAltoDelArea();
}

// The area shows all its lines, wrapped ones included, up to the maximum; beyond it, it scrolls. The lines are
// counted here, as the area's own layout would wrap them at the viewport's width, because that layout only
// works out the blocks it paints.
void CampoDeTexto::ajustarAltoDelArea() {
    const QTextDocument* documento = _areaDeTexto->document();
    const qreal ancho = _areaDeTexto->viewport()->width() - 2 * documento->documentMargin();
    int lineas = 0;
    qreal alto = 0;
    for (QTextBlock bloque = documento->begin(); bloque.isValid() && lineas < _lineasMaximas; bloque = bloque.next()) {
        QTextLayout renglones(bloque.text(), documento->defaultFont());
        renglones.setTextOption(documento->defaultTextOption());
        renglones.beginLayout();
        for (QTextLine renglon = renglones.createLine(); renglon.isValid() && lineas < _lineasMaximas;
             renglon = renglones.createLine()) {
            renglon.setLeadingIncluded(true);
            renglon.setLineWidth(ancho);
            alto += renglon.height();
            ++lineas;
        }
        renglones.endLayout();
    }
    // QPlainTextEdit counts a line as shown only with one pixel to spare below it.
    _areaDeTexto->setFixedHeight(qCeil(alto + 2 * documento->documentMargin()) + 1);
}

QString CampoDeTexto::texto() const {
    if (_lineaDeTexto)
        return _lineaDeTexto->text();
    return _textoIntacto.value_or(_areaDeTexto->toPlainText());
}

void CampoDeTexto::establecerTexto(const QString& texto) {
    if (texto == this->texto())
        return;
    if (_lineaDeTexto) {
        _lineaDeTexto->setText(texto);
        return;
    }
    {
        // Announced below, once texto() returns the text as given.
        const QSignalBlocker bloqueo(_areaDeTexto);
        _areaDeTexto->setPlainText(texto);
    }
    // The area turns "\r\n", "\r", U+2028 and U+2029 into line breaks of its own.
    _textoIntacto.reset();
    if (_areaDeTexto->toPlainText() != texto)
        _textoIntacto = texto;
    alCambiarElArea();
}

void CampoDeTexto::alCambiarElArea() {
    ajustarAltoDelArea();
    actualizarEstado();
    emit textoCambiado(texto());
}

QString CampoDeTexto::mensaje() const {
    return _mensaje->text();
}

void CampoDeTexto::establecerMensaje(const QString& mensaje) {
    if (mensaje == _mensaje->text())
        return;
    _mensaje->setText(mensaje);
    _mensaje->setVisible(!mensaje.isEmpty());
    _editor->setAccessibleDescription(mensaje);
    actualizarEstado();
}

QWidget* CampoDeTexto::editor() const {
    return _editor;
}

bool CampoDeTexto::textoVisible() const {
    return !_lineaDeTexto || _lineaDeTexto->echoMode() == QLineEdit::Normal;
}

void CampoDeTexto::mostrarTexto(bool visible) {
    if (!_mostrarOcultar || visible == textoVisible())
        return;
    // The line edit keeps its text, cursor and selection across the change.
    _lineaDeTexto->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    if (visible)
        _lineaDeTexto->setInputMethodHints(_lineaDeTexto->inputMethodHints() | Qt::ImhSensitiveData |
                                           Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Shown in a fixed-pitch face, which tells "l", "I" and "1" or "O" and "0" apart; hidden, in the field's own.
    _lineaDeTexto->setFont(visible ? fuenteFija() : QFont());
    describir(_mostrarOcultar, visible ? iconos::Icono::ojoTachado : iconos::Icono::ojo,
              visible ? textoOcultar : textoMostrar);
}

QAbstractButton* CampoDeTexto::agregarBoton(iconos::Icono icono, const QString& descripcion) {
    QToolButton* boton = crearBoton(icono, descripcion);
    colocarEtiqueta();
    return boton;
}

// Buttons go in after the editor, so each new one stands before those already there.
QToolButton* CampoDeTexto::crearBoton(iconos::Icono icono, const QString& descripcion) {
    auto* boton = new QToolButton(_caja);
    boton->setFocusPolicy(Qt::NoFocus);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setFixedSize(ladoDeBoton, ladoDeBoton);
    boton->setIconSize(QSize(ladoDeIcono, ladoDeIcono));
    boton->setStyleSheet(estiloDeBoton());
    describir(boton, icono, descripcion);
    // Watched for presses, which give the focus to the editor.
    boton->installEventFilter(this);
    _dentroDeCaja->insertWidget(1, boton);
    ++_botones;
    const QMargins margenes = _dentroDeCaja->contentsMargins();
    _dentroDeCaja->setContentsMargins(margenes.left(), margenes.top(), margenTrasBotones, margenes.bottom());
    return boton;
}

bool CampoDeTexto::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == _editor && (evento->type() == QEvent::FocusIn || evento->type() == QEvent::FocusOut))
        actualizarEstado();
    else if (objeto == _caja && (evento->type() == QEvent::Resize || evento->type() == QEvent::Move))
        colocarEtiqueta();
    else if ((objeto == _caja || (objeto != _editor && objeto->parent() == _caja)) &&
             evento->type() == QEvent::MouseButtonPress)
        // The buttons take no focus, so a press on one would leave it with whatever ancestor takes it (a scroll
        // area); the field takes it instead, and keeps its cursor and selection if it had it already.
        _editor->setFocus(Qt::MouseFocusReason);
    else if (_areaDeTexto && objeto == _areaDeTexto->viewport() && evento->type() == QEvent::Resize)
        ajustarAltoDelArea();
    return QWidget::eventFilter(objeto, evento);
}

// Floats the label when the field has focus or text, with a short animation while the field is visible.
void CampoDeTexto::actualizarEstado() {
    const bool flota = _editor->hasFocus() || !texto().isEmpty();
    if (flota != _flota) {
        _flota = flota;
        _animacion->stop();
        if (isVisible()) {
            _animacion->setStartValue(_progreso);
            _animacion->setEndValue(flota ? 1.0 : 0.0);
            _animacion->start();
        } else {
            _progreso = flota ? 1 : 0;
            colocarEtiqueta();
        }
    }
    QPalette paleta = _etiqueta->palette();
    paleta.setColor(QPalette::WindowText, colorDeEtiqueta());
    _etiqueta->setPalette(paleta);
    update();
}

void CampoDeTexto::colocarEtiqueta() {
    const QRectF caja = _caja->geometry();
    const QRectF editor = QRectF(_editor->geometry()).translated(caja.topLeft());
    const QFont fuente = escalada(_fuenteEnReposo, 1 - (1 - escalaFlotante) * _progreso);
    _etiqueta->setFont(fuente);

    const QFontMetricsF medidas(fuente);
    // The label ends where the text does: before the buttons, if any, each with the space before it.
    const qreal derecha =
        caja.right() -
        (_botones > 0 ? margenTrasBotones + _botones * (ladoDeBoton + espacioAntesDeBotones) : rellenoHorizontal);
    const qreal izquierda = caja.left() + rellenoHorizontal + margenDeLinea;
    const qreal ancho = std::min(medidas.horizontalAdvance(_etiqueta->text()), derecha - izquierda);
    const qreal alto = medidas.height();
    const qreal centroEnReposo =
        _areaDeTexto ? editor.top() + QFontMetricsF(_areaDeTexto->font()).lineSpacing() / 2 : editor.center().y();
    const qreal centro = centroEnReposo + (caja.top() - centroEnReposo) * _progreso;
    _etiqueta->setGeometry(QRectF(izquierda, centro - alto / 2, std::max<qreal>(ancho, 0), alto).toAlignedRect());
}

QColor CampoDeTexto::colorDeContorno() const {
    const tema::Esquema& e = tema::esquema();
    if (!_mensaje->text().isEmpty())
        return e.error;
    if (_editor->hasFocus())
        return e.primario;
    return underMouse() ? e.sobreSuperficie : e.contorno;
}

QColor CampoDeTexto::colorDeEtiqueta() const {
    const tema::Esquema& e = tema::esquema();
    if (!_mensaje->text().isEmpty())
        return e.error;
    return _editor->hasFocus() ? e.primario : e.sobreVarianteSuperficie;
}

void CampoDeTexto::paintEvent(QPaintEvent*) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    const QRect caja = _caja->geometry();

    if (_icono) {
        const QPixmap icono =
            iconos::pixmap(*_icono, tema::esquema().sobreVarianteSuperficie, ladoDeIcono, devicePixelRatioF());
        pintor.drawPixmap(QPoint(0, caja.top() + (altoDeCaja - ladoDeIcono) / 2), icono);
    }

    // The floating label cuts its width out of the top border.
    if (_progreso > 0) {
        const QRect etiqueta = _etiqueta->geometry();
        const int hueco = qCeil((etiqueta.width() + 2 * holguraDeEtiqueta) * _progreso);
        pintor.setClipRegion(QRegion(rect()) - QRegion(etiqueta.left() - holguraDeEtiqueta, caja.top() - 2, hueco, 5));
    }
    const qreal grosor = _editor->hasFocus() ? 2 : 1;
    pintor.setPen(QPen(colorDeContorno(), grosor));
    pintor.setBrush(Qt::NoBrush);
    pintor.drawRoundedRect(QRectF(caja).adjusted(grosor / 2, grosor / 2, -grosor / 2, -grosor / 2), radio, radio);
}
