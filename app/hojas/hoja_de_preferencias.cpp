/*
 * Builds the "Preferencias" sheet. Two number fields and a "Nunca" box are filled from
 * Preferencias::valores. "Nunca" disables and fades the idle field through an opacity effect. The
 * static _leer both checks a field and sets or clears its message. Once that message shows, each
 * edit re-runs _leer until the number is right. _guardar reads the fields, focuses the first one
 * that is wrong, and otherwise saves through Preferencias::guardar and closes the host sheet. A
 * thrown Fallo leaves the sheet open with its text in the red line.
 */
#include "hojas/hoja_de_preferencias.h"

#include "base/fallo.h"
#include "preferencias.h"
#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/hoja_inferior.h"
#include "ui/linea_error.h"
#include "ui/textos.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// With the room that each field keeps above its box for the floating label, boxes stand about 20 apart.
constexpr int espacioEntreCampos = 12;
// Enough digits for any number in range; more are refused as they are.
constexpr int cifrasMaximas = 4;
// "Nunca" stands under the boxes of the fields, past their icons.
constexpr int sangriaDeNunca = 40;
// A field set aside shows faded, as Material draws disabled content.
constexpr qreal opacidadApartada = 0.38;

// Passed to textoParaMostrar as this sheet's text for a failed save.
const QString noSeGuardaron = QStringLiteral("[5093718246] No se pudieron guardar las preferencias.");

CampoDeTexto* campoNumerico(const char* nombre, const QString& etiqueta, iconos::Icono icono, int valor,
                            QWidget* parent) {
    CampoDeTexto::Opciones opciones;
    opciones.etiqueta = etiqueta;
    opciones.icono = icono;
    // This hint only guides the input method. Every value is still checked by _leer.
    opciones.pistas = Qt::ImhDigitsOnly;
    auto* campo = new CampoDeTexto(opciones, parent);
    campo->setObjectName(QString::fromLatin1(nombre));
    campo->establecerTexto(QString::number(valor));
    return campo;
}

} // namespace

HojaDePreferencias::HojaDePreferencias(Preferencias& preferencias, QWidget* parent)
    : ContenidoDeHoja(parent), _preferencias(preferencias) {
    setWindowTitle(QStringLiteral("Preferencias"));
    const Preferencias::Valores& valores = preferencias.valores();
    auto* encabezado = textos::encabezado(QStringLiteral("Preferencias"), this);
    auto* explicacion = textos::secundario(
        QStringLiteral("Lo que copie de una entrada se borra del portapapeles pasados esos segundos. La base de "
                       "datos se bloquea tras esos minutos sin usar el teclado ni el ratón; Ctrl+L la bloquea "
                       "siempre."),
        this);
    _permanencia = campoNumerico("permanencia", QStringLiteral("Borrar el portapapeles tras (segundos)"),
                                 iconos::Icono::temporizador, int(valores.permanenciaEnElPortapapeles.count()), this);
    // With no idle lock stored, the field shows inactividadPredeterminada, so clearing "Nunca"
    // offers a usable number.
    _inactividad = campoNumerico(
        "inactividad", QStringLiteral("Bloquear tras inactividad (minutos)"), iconos::Icono::candado,
        int(valores.bloqueoPorInactividad.value_or(Preferencias::inactividadPredeterminada).count()), this);
    _nunca = new QCheckBox(QStringLiteral("Nunca"), this);
    _nunca->setObjectName(QStringLiteral("nunca"));
    _nunca->setChecked(!valores.bloqueoPorInactividad);
    auto* desvanecido = new QGraphicsOpacityEffect(_inactividad);
    desvanecido->setOpacity(opacidadApartada);
    _inactividad->setGraphicsEffect(desvanecido);
    // While "Nunca" is checked, the idle field is disabled, faded, and cleared of any message,
    // since _guardar will not read it.
    const auto apartar = [this, desvanecido](bool nunca) {
        _inactividad->setEnabled(!nunca);
        desvanecido->setEnabled(nunca);
        if (nunca)
            _inactividad->establecerMensaje(QString());
    };
    // Sets the starting state; the toggled connection below only covers later changes.
    apartar(_nunca->isChecked());
    _lineaDeError = new LineaDeError(this);
    _lineaDeError->setObjectName(QStringLiteral("mensajeDeError"));

    auto* disposicion = new QVBoxLayout(cuerpo());
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(espacioEntreCampos);
    disposicion->addWidget(encabezado);
    disposicion->addWidget(explicacion);
    disposicion->addSpacing(4);
    disposicion->addWidget(_permanencia);
    disposicion->addWidget(_inactividad);
    auto* filaDeNunca = new QHBoxLayout;
    filaDeNunca->setContentsMargins(sangriaDeNunca, 0, 0, 0);
    filaDeNunca->addWidget(_nunca);
    filaDeNunca->addStretch(1);
    disposicion->addLayout(filaDeNunca);
    disposicion->addWidget(_lineaDeError);
    const auto [cancelar, guardar] = agregarCancelarYAceptar(QStringLiteral("Guardar"), QStringLiteral("guardar"));

    // The explicit order runs through the fields' inner editors, then the box, then the two
    // buttons.
    setTabOrder(_permanencia->editor(), _inactividad->editor());
    setTabOrder(_inactividad->editor(), _nunca);
    setTabOrder(_nunca, cancelar);
    setTabOrder(cancelar, guardar);
    _permanencia->setFocus(Qt::OtherFocusReason);

    // A message shown after "Guardar" follows the field from then on, and goes once the number is right.
    const auto seguir = [](CampoDeTexto* campo, int minimo, int maximo) {
        connect(campo, &CampoDeTexto::textoCambiado, campo, [campo, minimo, maximo] {
            if (!campo->mensaje().isEmpty())
                _leer(campo, minimo, maximo);
        });
    };
    seguir(_permanencia, int(Preferencias::permanenciaMinima.count()), int(Preferencias::permanenciaMaxima.count()));
    seguir(_inactividad, int(Preferencias::inactividadMinima.count()), int(Preferencias::inactividadMaxima.count()));
    connect(_nunca, &QCheckBox::toggled, this, apartar);
    // Enter in either field saves, the same as the button.
    for (CampoDeTexto* campo : {_permanencia, _inactividad})
        connect(campo, &CampoDeTexto::enviado, this, &HojaDePreferencias::_guardar);
    connect(guardar, &QPushButton::clicked, this, &HojaDePreferencias::_guardar);
}

std::optional<int> HojaDePreferencias::_leer(CampoDeTexto* campo, int minimo, int maximo) {
    // Only ASCII digits count, so a sign, a space between digits or a decimal point is refused.
    // The limit of four digits keeps toInt far from overflow. For example, " 30 " gives 30 when 30
    // is in range, "12345" is refused unread, and "-5" is refused as not digits.
    const QString texto = campo->texto().trimmed();
    const bool cifras = !texto.isEmpty() && texto.size() <= cifrasMaximas &&
                        std::all_of(texto.cbegin(), texto.cend(),
                                    [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    // The -1 is never returned: "valido" also requires "cifras".
    const int numero = cifras ? texto.toInt() : -1;
    const bool valido = cifras && numero >= minimo && numero <= maximo;
    // Setting the message on every call is what clears an old error once the number is valid.
    campo->establecerMensaje(valido ? QString()
                                    : QStringLiteral("Escriba un número entero de %1 a %2.").arg(minimo).arg(maximo));
    return valido ? std::optional(numero) : std::nullopt;
}

void HojaDePreferencias::_guardar() {
    _lineaDeError->establecerTexto(QString());
    const std::optional<int> segundos =
        _leer(_permanencia, int(Preferencias::permanenciaMinima.count()), int(Preferencias::permanenciaMaxima.count()));
    const bool nunca = _nunca->isChecked();
    // With "Nunca" checked, the idle field is not read, so a bad number left in it does not block
    // the save.
    const std::optional<int> minutos = nunca ? std::nullopt
                                             : _leer(_inactividad, int(Preferencias::inactividadMinima.count()),
                                                     int(Preferencias::inactividadMaxima.count()));
    if (!segundos || (!nunca && !minutos)) {
        (segundos ? _inactividad : _permanencia)->setFocus(Qt::OtherFocusReason);
        return;
    }
    Preferencias::Valores valores;
    valores.permanenciaEnElPortapapeles = std::chrono::seconds(*segundos);
    valores.bloqueoPorInactividad = nunca ? std::nullopt : std::optional(std::chrono::minutes(*minutos));
    // A failed save keeps the sheet open, with what was typed still in the fields.
    try {
        _preferencias.guardar(valores);
    } catch (const Fallo& f) {
        _lineaDeError->establecerTexto(textoParaMostrar(f, noSeGuardaron));
        return;
    }
    // There may be no host sheet; then the sheet stays.
    if (HojaInferior* hoja = HojaInferior::de(this))
        hoja->cerrar();
}
