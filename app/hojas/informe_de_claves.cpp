#include "hojas/informe_de_claves.h"

#include "estado.h"
#include "servicios/salud.h"
#include "ui/boton.h"
#include "ui/hoja_inferior.h"
#include "ui/tema.h"
#include "ui/textos.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Rows shown before the list scrolls on its own.
constexpr int filasVisibles = 12;
constexpr int rolIdentificador = Qt::UserRole;
// Row heights: a heading stands a little apart from the rows above it.
constexpr int altoDeEncabezado = 40;
constexpr int altoDeFila = 36;

void agregarEncabezado(QListWidget* lista, const QString& texto, bool principal) {
    auto* fila = new QListWidgetItem(texto, lista);
    fila->setFlags(Qt::ItemIsEnabled);
    fila->setSizeHint(QSize(0, principal ? altoDeEncabezado : altoDeFila));
    fila->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
    QFont fuente = lista->font();
    fuente.setBold(principal);
    fila->setFont(fuente);
    if (!principal)
        fila->setForeground(tema::esquema().sobreVarianteSuperficie);
}

void agregarEntrada(QListWidget* lista, const salud::Referencia& entrada, const QString& detalle = {}) {
    auto* fila = new QListWidgetItem(QStringLiteral("    ") + entrada.titulo +
                                         (detalle.isEmpty() ? QString() : QStringLiteral(" — ") + detalle),
                                     lista);
    fila->setSizeHint(QSize(0, altoDeFila));
    fila->setData(rolIdentificador, entrada.identificador);
}

} // namespace

InformeDeClaves::InformeDeClaves(EstadoGeneral& estado, const QString& enfocar, QWidget* parent)
    : QWidget(parent), _enfocar(enfocar), _calculo(new QFutureWatcher<salud::Informe>(this)) {
    setWindowTitle(QStringLiteral("Informe de contraseñas"));
    auto* encabezado = textos::encabezado(QStringLiteral("Informe de contraseñas"), this);
    _progreso = new QProgressBar(this);
    _progreso->setObjectName(QStringLiteral("calculando"));
    _progreso->setRange(0, 0);
    _progreso->setTextVisible(false);
    _progreso->setAccessibleName(QStringLiteral("Calculando el informe"));
    _lista = new QListWidget(this);
    _lista->setObjectName(QStringLiteral("hallazgos"));
    _lista->setFrameShape(QFrame::NoFrame);
    _lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lista->setWordWrap(true);
    // The current row in the light container colour, as the home list's, rather than a solid bar.
    QPalette paleta = _lista->palette();
    paleta.setColor(QPalette::Highlight, tema::esquema().contenedorPrimario);
    paleta.setColor(QPalette::HighlightedText, tema::esquema().sobreContenedorPrimario);
    _lista->setPalette(paleta);
    _lista->hide();
    _sinProblemas = textos::parrafo(sinProblemas, this);
    _sinProblemas->setObjectName(QStringLiteral("sinProblemas"));
    _sinProblemas->hide();
    auto* cerrar = new BotonRelleno(QStringLiteral("Cerrar"), BotonRelleno::Variante::claro, this);
    cerrar->setObjectName(QStringLiteral("cerrar"));

    auto* disposicion = new QVBoxLayout(this);
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(12);
    disposicion->addWidget(encabezado);
    disposicion->addWidget(_progreso);
    disposicion->addWidget(_lista);
    disposicion->addWidget(_sinProblemas);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(cerrar);
    disposicion->addSpacing(12);
    disposicion->addLayout(botones);

    connect(cerrar, &QPushButton::clicked, this, [this] {
        if (HojaInferior* hoja = HojaInferior::de(this))
            hoja->cerrar();
    });
    connect(_lista, &QListWidget::itemClicked, this, &InformeDeClaves::_elegir);
    connect(_lista, &QListWidget::itemActivated, this, &InformeDeClaves::_elegir);
    connect(_calculo, &QFutureWatcher<salud::Informe>::finished, this, [this] { _mostrar(_calculo->result()); });
    // The worker owns its copies (their passwords wiped when it is done) and returns one value.
    _calculo->setFuture(QtConcurrent::run(
        [cuentas = salud::cuentasDe(estado.baseDeDatosActual())] { return salud::calcular(cuentas); }));
}

InformeDeClaves::~InformeDeClaves() = default;

bool InformeDeClaves::calculando() const {
    return !_progreso->isHidden();
}

void InformeDeClaves::_mostrar(const salud::Informe& informe) {
    _progreso->hide();
    if (informe.hallazgos() == 0) {
        _sinProblemas->show();
        return;
    }
    if (!informe.debiles.empty()) {
        agregarEncabezado(_lista, QStringLiteral("Contraseñas débiles"), true);
        for (const salud::ClaveDebil& debil : informe.debiles)
            agregarEntrada(_lista, debil.entrada, debil.estimacion);
    }
    if (!informe.repetidas.empty()) {
        agregarEncabezado(_lista, QStringLiteral("Contraseñas repetidas"), true);
        for (const auto& grupo : informe.repetidas) {
            agregarEncabezado(_lista, QStringLiteral("  La misma en %1 entradas").arg(grupo.size()), false);
            for (const salud::Referencia& entrada : grupo)
                agregarEntrada(_lista, entrada);
        }
    }
    if (!informe.sinCifrar.empty()) {
        agregarEncabezado(_lista, QStringLiteral("Direcciones sin cifrar"), true);
        for (const salud::Referencia& entrada : informe.sinCifrar)
            agregarEntrada(_lista, entrada);
    }
    int alto = 0;
    for (int i = 0; i < std::min(_lista->count(), filasVisibles); ++i)
        alto += _lista->sizeHintForRow(i);
    _lista->setFixedHeight(alto + 2 * _lista->frameWidth());
    _lista->show();

    QListWidgetItem* actual = nullptr;
    for (int i = 0; i < _lista->count(); ++i) {
        QListWidgetItem* fila = _lista->item(i);
        if (!fila->data(rolIdentificador).isValid())
            continue;
        if (!actual)
            actual = fila;
        if (fila->data(rolIdentificador).toString() == _enfocar) {
            actual = fila;
            break;
        }
    }
    _lista->setCurrentItem(actual);
    _lista->setFocus(Qt::OtherFocusReason);
}

void InformeDeClaves::_elegir(const QListWidgetItem* fila) {
    const QVariant identificador = fila ? fila->data(rolIdentificador) : QVariant();
    if (_elegida || !identificador.isValid())
        return;
    _elegida = true;
    emit entradaElegida(identificador.toString());
}
