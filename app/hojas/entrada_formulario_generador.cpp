#include "hojas/entrada_formulario_generador.h"

#include "ui/boton.h"
#include "ui/tema.h"
#include "ui/textos.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr int margen = 20;
constexpr int sangria = 28; // the options of a mode stand in from its choice

QSpinBox* numero(const char* nombre, int minimo, int maximo, int valor, QWidget* parent) {
    auto* caja = new QSpinBox(parent);
    caja->setObjectName(QString::fromLatin1(nombre));
    caja->setRange(minimo, maximo);
    caja->setValue(valor);
    return caja;
}

} // namespace

PanelDelGenerador::PanelDelGenerador(OpcionesDeClave& opciones, qsizetype palabrasEnLaLista, QWidget* parent)
    : QFrame(parent, Qt::Popup), _opciones(opciones), _palabrasEnLaLista(palabrasEnLaLista),
      _caracteres(new QRadioButton(QStringLiteral("Caracteres"), this)),
      _palabras(new QRadioButton(QStringLiteral("Frase de palabras"), this)),
      _longitud(numero("longitud", longitudMinima, longitudMaxima, opciones.longitud, this)),
      _numeroDePalabras(numero("palabras", palabrasMinimas, palabrasMaximas, opciones.palabras, this)),
      _entropia(new QLabel(this)) {
    setObjectName(QStringLiteral("panelDelGenerador"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Opciones del generador"));
    const tema::Esquema& colores = tema::esquema();
    setStyleSheet(QStringLiteral("#panelDelGenerador { background: %1; border: 1px solid %2; border-radius: 6px; }")
                      .arg(colores.contenedorSuperficie.name(), colores.varianteContorno.name()));

    _caracteres->setObjectName(QStringLiteral("modoCaracteres"));
    _palabras->setObjectName(QStringLiteral("modoPalabras"));
    auto* modos = new QButtonGroup(this);
    modos->addButton(_caracteres);
    modos->addButton(_palabras);
    _entropia->setObjectName(QStringLiteral("entropia"));

    const std::array<std::pair<const char*, QString>, 4> tipos{{
        {"mayusculas", QStringLiteral("Mayúsculas (A-Z)")},
        {"minusculas", QStringLiteral("Minúsculas (a-z)")},
        {"digitos", QStringLiteral("Dígitos (0-9)")},
        {"simbolos", QStringLiteral("Símbolos (!#$%...)")},
    }};
    const std::array<bool*, 4> marcas{&opciones.mayusculas, &opciones.minusculas, &opciones.digitos,
                                      &opciones.simbolos};
    for (std::size_t i = 0; i < tipos.size(); ++i) {
        auto* casilla = new QCheckBox(tipos[i].second, this);
        casilla->setObjectName(QString::fromLatin1(tipos[i].first));
        casilla->setChecked(*marcas[i]);
        connect(casilla, &QCheckBox::toggled, this, [this, marca = marcas[i]](bool marcada) {
            *marca = marcada;
            actualizar();
        });
        _tipos.append(casilla);
    }

    auto* disposicion = new QVBoxLayout(this);
    disposicion->setContentsMargins(margen, margen, margen, margen);
    disposicion->setSpacing(8);
    // On one line: wrapped, the heading would set the panel's width by its longest word.
    QLabel* encabezado = textos::encabezado(QStringLiteral("Opciones del generador"), this);
    encabezado->setWordWrap(false);
    disposicion->addWidget(encabezado);
    disposicion->addWidget(_caracteres);
    auto* deCaracteres = new QFormLayout;
    deCaracteres->setContentsMargins(sangria, 0, 0, 0);
    deCaracteres->addRow(QStringLiteral("Longitud"), _longitud);
    for (QCheckBox* casilla : _tipos)
        deCaracteres->addRow(casilla);
    disposicion->addLayout(deCaracteres);
    disposicion->addWidget(_palabras);
    auto* dePalabras = new QFormLayout;
    dePalabras->setContentsMargins(sangria, 0, 0, 0);
    dePalabras->addRow(QStringLiteral("Palabras"), _numeroDePalabras);
    disposicion->addLayout(dePalabras);
    if (palabrasEnLaLista == 0) {
        auto* aviso = textos::parrafo(sinListaDePalabras, this);
        aviso->setObjectName(QStringLiteral("sinListaDePalabras"));
        aviso->setWordWrap(true);
        aviso->setMaximumWidth(320);
        disposicion->addWidget(aviso);
    }
    disposicion->addSpacing(4);
    auto* pie = new QHBoxLayout;
    pie->addWidget(_entropia, 1);
    auto* generar = new BotonRelleno(QStringLiteral("Generar"), BotonRelleno::Variante::relleno, this);
    generar->setObjectName(QStringLiteral("generarConOpciones"));
    pie->addWidget(generar);
    disposicion->addLayout(pie);

    if (palabrasEnLaLista == 0)
        _opciones.modo = OpcionesDeClave::Modo::caracteres;
    (_opciones.modo == OpcionesDeClave::Modo::palabras ? _palabras : _caracteres)->setChecked(true);
    connect(_caracteres, &QRadioButton::toggled, this, [this](bool elegido) {
        _opciones.modo = elegido ? OpcionesDeClave::Modo::caracteres : OpcionesDeClave::Modo::palabras;
        actualizar();
    });
    connect(_longitud, &QSpinBox::valueChanged, this, [this](int valor) {
        _opciones.longitud = valor;
        actualizar();
    });
    connect(_numeroDePalabras, &QSpinBox::valueChanged, this, [this](int valor) {
        _opciones.palabras = valor;
        actualizar();
    });
    connect(generar, &QPushButton::clicked, this, [this] {
        close();
        emit generacionPedida();
    });
    actualizar();
    (_opciones.modo == OpcionesDeClave::Modo::palabras ? static_cast<QWidget*>(_numeroDePalabras) : _longitud)
        ->setFocus(Qt::OtherFocusReason);
}

void PanelDelGenerador::mostrarBajo(const QWidget* ancla) {
    adjustSize();
    const QPoint bajo = ancla->mapToGlobal(QPoint(ancla->width(), ancla->height()));
    QPoint sitio(bajo.x() - width(), bajo.y());
    const QWidget* ventana = ancla->window();
    QRect zona(ventana->mapToGlobal(QPoint(0, 0)), ventana->size());
    if (zona.width() < width() || zona.height() < height())
        zona = ancla->screen()->availableGeometry();
    sitio.setX(std::clamp(sitio.x(), zona.left(), std::max(zona.left(), zona.right() - width() + 1)));
    sitio.setY(std::clamp(sitio.y(), zona.top(), std::max(zona.top(), zona.bottom() - height() + 1)));
    move(sitio);
    show();
}

void PanelDelGenerador::actualizar() {
    const bool caracteres = _opciones.modo == OpcionesDeClave::Modo::caracteres;
    _palabras->setEnabled(_palabrasEnLaLista > 0);
    _longitud->setEnabled(caracteres);
    const auto marcadas =
        std::count_if(_tipos.cbegin(), _tipos.cend(), [](const QCheckBox* c) { return c->isChecked(); });
    for (QCheckBox* casilla : _tipos)
        // The last kind chosen cannot be taken away.
        casilla->setEnabled(caracteres && !(marcadas == 1 && casilla->isChecked()));
    _numeroDePalabras->setEnabled(!caracteres);
    const double bits = bitsDeEntropia(_opciones, _palabrasEnLaLista);
    _entropia->setText(QStringLiteral("Entropía: %1 bits").arg(static_cast<int>(std::floor(bits))));
}
