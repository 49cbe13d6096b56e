/*
 * Builds the password report sheet. The constructor lays out the widgets and calls _calcular,
 * which clears the view, shows the busy bar and hands a QtConcurrent worker copies of the current
 * database's accounts and the breach list path. The worker returns one Resultado. The watcher's
 * finished signal hands it to _mostrar on the UI thread, which fills the list with headings and
 * entry rows, fixes its height and picks the current row. The shared _abandonado flag, set by the
 * destructor, is the only state the worker and the sheet share. ListaDeHallazgos keeps keyboard
 * moves on entry rows, DelegadoDeHallazgos paints the two-line rows, and _elegir turns a click or
 * Enter into entradaElegida.
 */
#include "hojas/informe_de_claves.h"

#include "base/fallo.h"
#include "entrada.h"
#include "estado.h"
#include "servicios/filtraciones.h"
#include "servicios/salud.h"
#include "ui/boton.h"
#include "ui/hoja_inferior.h"
#include "ui/linea_error.h"
#include "ui/tema.h"
#include "ui/textos.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

// The worker's single return value, read by _mostrar. The report is always filled; the other two
// members are filled only when a breach list path was given.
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
// Only entry rows carry a value under this role (agregarEntrada sets it, agregarEncabezado never
// does), so whether it is valid is what tells an entry from a heading.
constexpr int rolIdentificador = Qt::UserRole;
// The public constant, so the rows that set the second line and the delegate that reads it use the
// same role.
constexpr int rolDetalle = InformeDeClaves::rolDeDetalle;
// Row heights: a heading stands a little apart from the rows above it; an entry with a second line is
// taller by that line.
constexpr int altoDeEncabezado = 40;
// An entry row is 36 high, or 52 when detalleDe gives it a second line; a sub-heading uses 36 as
// well.
constexpr int altoDeFila = 36;
constexpr int altoDeFilaConDetalle = 52;

// True only for entry rows; headings have nothing under rolIdentificador.
bool esEntrada(const QModelIndex& indice) {
    return indice.data(rolIdentificador).isValid();
}

// The list of findings: the keys that move the current row (arrows, Page Up, Page Down, Home, End) land on
// an entry, never on a heading: on the nearest entry the way the key goes, else the nearest the other way.
class ListaDeHallazgos : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Lets Qt pick the target first and keeps it when it is invalid or already an entry. Otherwise
    // it searches row by row, first in the key's direction and then the other way. Example: rows 0
    // heading, 1 entry, 2 heading, 3 entry. Down from row 1 lands on 2, and the search with step
    // +1 finds row 3.
    QModelIndex moveCursor(CursorAction accion, Qt::KeyboardModifiers modificadores) override {
        const QModelIndex destino = QListWidget::moveCursor(accion, modificadores);
        if (!destino.isValid() || esEntrada(destino))
            return destino;
        // End lands on the last row, so a heading there can only be resolved upwards. Home lands
        // on row 0, usually a heading, and searches downwards to the first entry.
        const bool haciaArriba = accion == MoveUp || accion == MovePrevious || accion == MovePageUp ||
                                 accion == MoveEnd || accion == MoveLeft;
        // Two passes: the key's direction first, then the opposite one.
        for (const int paso : {haciaArriba ? -1 : 1, haciaArriba ? 1 : -1}) {
            for (int fila = destino.row() + paso; fila >= 0 && fila < count(); fila += paso) {
                const QModelIndex indice = model()->index(fila, 0);
                if (esEntrada(indice))
                    return indice;
            }
        }
        // No entry in either direction: the current row stays.
        return currentIndex();
    }
};

// Paints an entry with a second line as the home list does: its row's text, and under it, in the secondary
// colour, its user name and group, each cut with "…" when too long. Other rows as usual.
class DelegadoDeHallazgos : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows without a second line are painted the standard way; these are headings and entries no
    // longer in the database. Other rows get the style's background, then two single lines centred
    // as a block in the row.
    void paint(QPainter* pintor, const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override {
        const QString detalle = indice.data(rolDetalle).toString();
        if (detalle.isEmpty()) {
            QStyledItemDelegate::paint(pintor, opcion, indice);
            return;
        }
        QStyleOptionViewItem fila(opcion);
        initStyleOption(&fila, indice);
        const QString texto = fila.text;
        // The row's background, selection and focus, without its text.
        fila.text.clear();
        const QWidget* vista = fila.widget;
        QStyle* estilo = vista ? vista->style() : QApplication::style();
        estilo->drawControl(QStyle::CE_ItemViewItem, &fila, pintor, vista);

        // Text is inset from both sides by the style's focus-frame margin plus one pixel.
        const int margen = estilo->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vista) + 1;
        const QRect caja = fila.rect.adjusted(margen, 0, -margen, 0);
        const QFontMetrics medidas(fila.font);
        // The second line starts where the row's text does after its indentation.
        qsizetype blancos = 0;
        // The text carries the four spaces that agregarEntrada puts in front, so the second line
        // is indented by their width and sits under the title.
        while (blancos < texto.size() && texto.at(blancos) == QLatin1Char(' '))
            ++blancos;
        const int sangria = medidas.horizontalAdvance(texto.left(blancos));
        constexpr int separacion = 2;
        // Two text lines plus a 2-pixel gap, centred vertically. Example: a 52-high row with a
        // 16-pixel font gives alto 34 and a top 9 pixels below the box's top.
        const int alto = 2 * medidas.height() + separacion;
        const int arriba = caja.top() + (caja.height() - alto) / 2;
        const QRect primera(caja.left(), arriba, caja.width(), medidas.height());
        const QRect segunda(caja.left() + sangria, arriba + medidas.height() + separacion, caja.width() - sangria,
                            medidas.height());
        constexpr int alineacion = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        // The first line follows the selection colours; the second always uses the secondary
        // colour.
        const bool elegida = fila.state & QStyle::State_Selected;
        pintor->save();
        pintor->setFont(fila.font);
        pintor->setPen(fila.palette.color(elegida ? QPalette::HighlightedText : QPalette::Text));
        // Eliding keeps each line to one line even though the list has word wrap on.
        pintor->drawText(primera, alineacion, medidas.elidedText(texto, Qt::ElideRight, primera.width()));
        pintor->setPen(tema::esquema().sobreVarianteSuperficie);
        pintor->drawText(segunda, alineacion, medidas.elidedText(detalle, Qt::ElideRight, segunda.width()));
        pintor->restore();
    }
};

// Headings are enabled but not selectable and have no identifier, so navigation and _elegir skip
// them. Main headings are bold and 40 high with their text at the bottom, which leaves space above
// them. Sub-headings keep the regular weight, take the secondary colour and the normal row height.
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

// The second line of the entry "identificador" in "baseDeDatos", as the home list shows it (see
// usuarioYGrupo); "" for an entry no longer there.
QString detalleDe(const BaseDeDatos& baseDeDatos, const QString& identificador) {
    const int fila = baseDeDatos.filaDeEntrada(identificador);
    return fila < 0 ? QString() : usuarioYGrupo(*baseDeDatos.elemento(fila).entrada);
}

// The row text is the title, plus " — " and the reason when one is given, indented by four spaces.
// Example: title "Banco" with "filtrada 3 veces" gives "    Banco — filtrada 3 veces". The
// accessible text joins both lines because the second one is painted by the delegate, not held in
// the row text.
void agregarEntrada(QListWidget* lista, const BaseDeDatos& baseDeDatos, const salud::Referencia& entrada,
                    const QString& detalle = {}) {
    const QString texto = entrada.titulo + (detalle.isEmpty() ? QString() : QStringLiteral(" — ") + detalle);
    auto* fila = new QListWidgetItem(QStringLiteral("    ") + texto, lista);
    fila->setData(rolIdentificador, entrada.identificador);
    const QString segundaLinea = detalleDe(baseDeDatos, entrada.identificador);
    fila->setSizeHint(QSize(0, segundaLinea.isEmpty() ? altoDeFila : altoDeFilaConDetalle));
    if (!segundaLinea.isEmpty()) {
        fila->setData(rolDetalle, segundaLinea);
        fila->setData(Qt::AccessibleTextRole, texto + QStringLiteral(", ") + segundaLinea);
    }
}

// "filtrada 1 vez", "filtrada 3.861.493 veces": thousands apart with ".", as written in Spain.
QString vecesVista(qint64 veces) {
    // Only exactly 1 takes the singular; 0 reads "filtrada 0 veces".
    if (veces == 1)
        return QStringLiteral("filtrada 1 vez");
    QString cifras = QString::number(veces);
    // Inserts a dot every three digits from the right. For "3861493" (size 7), i=4 gives
    // "3861.493", i=1 gives "3.861.493", and i=-2 ends the loop.
    for (qsizetype i = cifras.size() - 3; i > 0; i -= 3)
        cifras.insert(i, QLatin1Char('.'));
    return QStringLiteral("filtrada %1 veces").arg(cifras);
}

// The default picker opens in the home directory with a .txt filter; a cancelled dialog returns an
// empty path.
InformeDeClaves::SelectorDeArchivo selectorDelSistema() {
    return [](QWidget* padre) {
        return QFileDialog::getOpenFileName(padre, QStringLiteral("Lista de filtraciones"), QDir::homePath(),
                                            QStringLiteral("Listas de filtraciones (*.txt);;Todos los archivos (*)"));
    };
}

} // namespace

// The watcher is a child of the sheet and is deleted with it. The computation starts only after
// finished is connected, so its result cannot arrive unseen.
InformeDeClaves::InformeDeClaves(EstadoGeneral& estado, const QString& enfocar, const QString& filtraciones,
                                 QWidget* parent)
    : QWidget(parent), _estado(estado), _enfocar(enfocar), _filtraciones(filtraciones), _selector(selectorDelSistema()),
      _calculo(new QFutureWatcher<Resultado>(this)) {
    setWindowTitle(QStringLiteral("Informe de contraseñas"));
    auto* encabezado = textos::encabezado(QStringLiteral("Informe de contraseñas"), this);
    _progreso = new QProgressBar(this);
    _progreso->setObjectName(QStringLiteral("calculando"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    _progreso->setRange(0, 0);
    _progreso->setTextVisible(false);
    _progreso->setAccessibleName(QStringLiteral("Calculando el informe"));
    _lista = new ListaDeHallazgos(this);
    _lista->setItemDelegate(new DelegadoDeHallazgos(_lista));
    _lista->setObjectName(QStringLiteral("hallazgos"));
    _lista->setFrameShape(QFrame::NoFrame);
    _lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lista->setWordWrap(true);
    // The current row in the light container colour, as the home list's, rather than a solid bar.
    QPalette paleta = _lista->palette();
    paleta.setColor(QPalette::Highlight, tema::esquema().contenedorPrimario);
    paleta.setColor(QPalette::HighlightedText, tema::esquema().sobreContenedorPrimario);
    _lista->setPalette(paleta);
    // The list and both labels stay hidden until _mostrar decides which of them to show.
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
    // The watcher lives on the UI thread, so _mostrar runs there with the worker's single value.
    connect(_calculo, &QFutureWatcher<Resultado>::finished, this, [this] { _mostrar(_calculo->result()); });
    _calcular();
}

// The worker holds its own shared_ptr to the flag, so the flag outlives the sheet and the worker
// reads it safely after this point.
InformeDeClaves::~InformeDeClaves() {
    *_abandonado = true;
}

// isHidden reflects the explicit hide and show done in _calcular and _mostrar, so this holds even
// before the sheet appears on screen.
bool InformeDeClaves::calculando() const {
    return !_progreso->isHidden();
}

// Does nothing while computing. The button is disabled then too, so this guards direct calls.
void InformeDeClaves::comprobarFiltraciones() {
    if (calculando())
        return;
    // The dialog waits in an event loop of its own, where the lock may take the sheet away.
    const QPointer<InformeDeClaves> vivo(this);
    // window() parents the dialog to the top-level window.
    const QString ruta = _selector(window());
    // An empty path leaves the current report and list untouched.
    if (!vivo || ruta.isEmpty())
        return;
    _filtraciones = ruta;
    _calcular();
}

// Puts the sheet back into its busy state; the button stays disabled until _mostrar.
void InformeDeClaves::_calcular() {
    _lista->clear();
    _lista->hide();
    _sinProblemas->hide();
    _resumenDeFiltraciones->hide();
    // Clears any error left by a previous list.
    _lineaDeError->establecerTexto(QString());
    _comprobar->setEnabled(false);
    _progreso->show();
    // The worker owns its copies (their passwords wiped when it is done), opens the list itself (one
    // object per thread) and returns one value; it stops looking passwords up once the sheet has gone.
    _calculo->setFuture(QtConcurrent::run([cuentas = salud::cuentasDe(_estado.baseDeDatosActual()),
                                           filtraciones = _filtraciones, abandonado = _abandonado] {
        // The report without the list is computed first and in every case. With no path, it is
        // returned with no findings and no failure.
        Resultado resultado{salud::calcular(cuentas), {}, std::nullopt};
        if (filtraciones.isEmpty())
            return resultado;
        try {
            ListaDeFiltraciones lista(filtraciones);
            // The callback reads the flag shared with the sheet, which the destructor sets.
            resultado.filtradas = salud::filtradas(cuentas, lista, [&abandonado] { return abandonado->load(); });
        } catch (const Fallo& fallo) {
            // On a failure, any findings are dropped, so a result never holds both findings and a
            // failure.
            resultado.filtradas.clear();
            resultado.fallo = fallo;
        }
        return resultado;
    }));
}

// Hides the busy bar, then shows either the error or the list summary. Next it shows the
// no-problems paragraph, or builds the sections in a fixed order: leaked, weak, repeated (one
// sub-heading per group) and plain-http addresses. Finally it sizes the list, picks the current
// row and gives the list the focus.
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
        // Only the file name is shown: "/home/u/lista.txt" gives "lista.txt".
        const QString nombre = _filtraciones.section(QLatin1Char('/'), -1);
        _resumenDeFiltraciones->setText(resultado.filtradas.empty()
                                            ? QStringLiteral("Ninguna contraseña aparece en «%1».").arg(nombre)
                                            : QStringLiteral("Entradas con una contraseña de «%1»: %2.")
                                                  .arg(nombre)
                                                  .arg(resultado.filtradas.size()));
        _resumenDeFiltraciones->show();
    }
    // With nothing to list, the list stays hidden and nothing receives the focus.
    if (informe.hallazgos() == 0 && resultado.filtradas.empty()) {
        _sinProblemas->show();
        return;
    }
    // Second lines come from the database as it is now, not from the worker's copies.
    const BaseDeDatos& bd = _estado.baseDeDatosActual();
    if (!resultado.filtradas.empty()) {
        agregarEncabezado(_lista, QStringLiteral("Contraseñas filtradas"), true);
        for (const auto& [entrada, veces] : resultado.filtradas)
            agregarEntrada(_lista, bd, entrada, vecesVista(veces));
    }
    if (!informe.debiles.empty()) {
        agregarEncabezado(_lista, QStringLiteral("Contraseñas débiles"), true);
        for (const salud::ClaveDebil& debil : informe.debiles)
            agregarEntrada(_lista, bd, debil.entrada, debil.estimacion);
    }
    if (!informe.repetidas.empty()) {
        agregarEncabezado(_lista, QStringLiteral("Contraseñas repetidas"), true);
        for (const auto& grupo : informe.repetidas) {
            agregarEncabezado(_lista, QStringLiteral("  La misma en %1 entradas").arg(grupo.size()), false);
            for (const salud::Referencia& entrada : grupo)
                agregarEntrada(_lista, bd, entrada);
        }
    }
    if (!informe.sinCifrar.empty()) {
        agregarEncabezado(_lista, QStringLiteral("Direcciones sin cifrar"), true);
        for (const salud::Referencia& entrada : informe.sinCifrar)
            agregarEntrada(_lista, bd, entrada);
    }
    // The height fits at most 12 rows, and more rows scroll. Example: a main heading and two plain
    // entries give 40+36+36 = 112, plus no frame since the list has none.
    int alto = 0;
    for (int i = 0; i < std::min(_lista->count(), filasVisibles); ++i)
        alto += _lista->sizeHintForRow(i);
    _lista->setFixedHeight(alto + 2 * _lista->frameWidth());
    _lista->show();

    // The first entry row is the fallback and an entry matching _enfocar replaces it; headings are
    // skipped. With no entry rows the list has no current row.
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

// Null rows and headings are ignored. After the first choice the flag stays set, so a click
// followed by an activation of the same row emits only once.
void InformeDeClaves::_elegir(const QListWidgetItem* fila) {
    const QVariant identificador = fila ? fila->data(rolIdentificador) : QVariant();
    if (_elegida || !identificador.isValid())
        return;
    _elegida = true;
    emit entradaElegida(identificador.toString());
}
