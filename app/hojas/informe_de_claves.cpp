#include "hojas/informe_de_claves.h"

#include "base/fallo.h"
#include "estado.h"
#include "servicios/filtraciones.h"
#include "servicios/salud.h"
#include "ui/boton.h"
#include "ui/hoja_inferior.h"
#include "ui/linea_error.h"
#include "ui/tema.h"
#include "ui/textos.h"

#include <QDir>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

struct InformeDeClaves::Resultado {
    salud::Informe informe;
    // The entries whose password the breach list holds, in the entries' order, with how often it was seen.
    std::vector<salud::Filtrada> filtradas;
    // Why the breach list could not be used; then nothing above comes from it.
    std::optional<Fallo> fallo;
};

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

// "filtrada 1 vez", "filtrada 3.861.493 veces": thousands apart with ".", as written in Spain.
QString vecesVista(qint64 veces) {
    if (veces == 1)
        return QStringLiteral("filtrada 1 vez");
    QString cifras = QString::number(veces);
    for (qsizetype i = cifras.size() - 3; i > 0; i -= 3)
        cifras.insert(i, QLatin1Char('.'));
    return QStringLiteral("filtrada %1 veces").arg(cifras);
}

InformeDeClaves::SelectorDeArchivo selectorDelSistema() {
    return [](QWidget* padre) {
        return QFileDialog::getOpenFileName(padre, QStringLiteral("Lista de filtraciones"), QDir::homePath(),
                                            QStringLiteral("Listas de filtraciones (*.txt);;Todos los archivos (*)"));
    };
}

} // namespace

InformeDeClaves::InformeDeClaves(EstadoGeneral& estado, const QString& enfocar, const QString& filtraciones,
                                 QWidget* parent)
    : QWidget(parent), _estado(estado), _enfocar(enfocar), _filtraciones(filtraciones), _selector(selectorDelSistema()),
      _calculo(new QFutureWatcher<Resultado>(this)) {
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
    _resumenDeFiltraciones = textos::secundario(QString(), this);
    _resumenDeFiltraciones->setObjectName(QStringLiteral("resumenDeFiltraciones"));
    _resumenDeFiltraciones->hide();
    _lineaDeError = new LineaDeError(this);
    _lineaDeError->setObjectName(QStringLiteral("mensajeDeError"));
    _comprobar = new BotonRelleno(QStringLiteral("Comprobar filtraciones…"), BotonRelleno::Variante::claro, this);
    _comprobar->setObjectName(QStringLiteral("comprobarFiltraciones"));
    _comprobar->setToolTip(QStringLiteral("Busca cada contraseña en una copia local de la lista «Pwned Passwords» "
                                          "(líneas HASH:VECES ordenadas por HASH), sin usar la red."));
    auto* cerrar = new BotonRelleno(QStringLiteral("Cerrar"), BotonRelleno::Variante::claro, this);
    cerrar->setObjectName(QStringLiteral("cerrar"));

    auto* disposicion = new QVBoxLayout(this);
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(12);
    disposicion->addWidget(encabezado);
    disposicion->addWidget(_resumenDeFiltraciones);
    disposicion->addWidget(_progreso);
    disposicion->addWidget(_lista);
    disposicion->addWidget(_sinProblemas);
    disposicion->addWidget(_lineaDeError);
    auto* botones = new QHBoxLayout;
    botones->addWidget(_comprobar);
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
    connect(_comprobar, &QPushButton::clicked, this, &InformeDeClaves::comprobarFiltraciones);
    connect(_calculo, &QFutureWatcher<Resultado>::finished, this, [this] { _mostrar(_calculo->result()); });
    _calcular();
}

InformeDeClaves::~InformeDeClaves() {
    *_abandonado = true;
}

bool InformeDeClaves::calculando() const {
    return !_progreso->isHidden();
}

void InformeDeClaves::comprobarFiltraciones() {
    if (calculando())
        return;
    // The dialog waits in an event loop of its own, where the lock may take the sheet away.
    const QPointer<InformeDeClaves> vivo(this);
    const QString ruta = _selector(window());
    if (!vivo || ruta.isEmpty())
        return;
    _filtraciones = ruta;
    _calcular();
}

void InformeDeClaves::_calcular() {
    _lista->clear();
    _lista->hide();
    _sinProblemas->hide();
    _resumenDeFiltraciones->hide();
    _lineaDeError->establecerTexto(QString());
    _comprobar->setEnabled(false);
    _progreso->show();
    // The worker owns its copies (their passwords wiped when it is done), opens the list itself (one
    // object per thread) and returns one value; it stops looking passwords up once the sheet has gone.
    _calculo->setFuture(QtConcurrent::run([cuentas = salud::cuentasDe(_estado.baseDeDatosActual()),
                                           filtraciones = _filtraciones, abandonado = _abandonado] {
        Resultado resultado{salud::calcular(cuentas), {}, std::nullopt};
        if (filtraciones.isEmpty())
            return resultado;
        try {
            ListaDeFiltraciones lista(filtraciones);
            resultado.filtradas = salud::filtradas(cuentas, lista, [&abandonado] { return abandonado->load(); });
        } catch (const Fallo& fallo) {
            resultado.filtradas.clear();
            resultado.fallo = fallo;
        }
        return resultado;
    }));
}

void InformeDeClaves::_mostrar(const Resultado& resultado) {
    const salud::Informe& informe = resultado.informe;
    _progreso->hide();
    _comprobar->setEnabled(true);
    if (resultado.fallo) {
        // Not kept for the report's return after a form: it would only fail again.
        _filtraciones.clear();
        _lineaDeError->establecerTexto(textoParaMostrar(
            *resultado.fallo, QStringLiteral("[9048261735] No se pudo comprobar la lista de filtraciones.")));
    } else if (!_filtraciones.isEmpty()) {
        const QString nombre = _filtraciones.section(QLatin1Char('/'), -1);
        _resumenDeFiltraciones->setText(resultado.filtradas.empty()
                                            ? QStringLiteral("Ninguna contraseña aparece en «%1».").arg(nombre)
                                            : QStringLiteral("Entradas con una contraseña de «%1»: %2.")
                                                  .arg(nombre)
                                                  .arg(resultado.filtradas.size()));
        _resumenDeFiltraciones->show();
    }
    if (informe.hallazgos() == 0 && resultado.filtradas.empty()) {
        _sinProblemas->show();
        return;
    }
    if (!resultado.filtradas.empty()) {
        agregarEncabezado(_lista, QStringLiteral("Contraseñas filtradas"), true);
        for (const auto& [entrada, veces] : resultado.filtradas)
            agregarEntrada(_lista, entrada, vecesVista(veces));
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
