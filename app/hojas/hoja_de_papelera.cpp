/*
 * Builds the "Papelera" sheet and keeps it in step with the vault. The constructor lays out the
 * heading, the explanation, the red error line, an empty list and the buttons, then draws once
 * with _mostrar. _mostrar rebuilds the list from the current vault's bin. Each row's buttons hold
 * that row's entry and pass it to EstadoGeneral, which returns a failure's text or nothing. Every
 * EstadoGeneral::notificacion queues a redraw through _mostrarDespues, so a row is never deleted
 * while its own button's click is still running.
 */
#include "hojas/hoja_de_papelera.h"

#include "entrada.h"
#include "estado.h"
#include "hojas/confirmacion.h"
#include "ui/barra_mensajes.h"
#include "ui/boton.h"
#include "ui/hoja_inferior.h"
#include "ui/linea_error.h"
#include "ui/textos.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString titulo = QStringLiteral("Papelera");

// Shown when the vault keeps a bin; explicacionCompatible takes its place otherwise, as _mostrar
// decides from hayPapelera.
const QString explicacionReforzada = QStringLiteral(
    "Las entradas eliminadas se guardan aquí, cifradas con la base de datos, 30 días; después se eliminan "
    "definitivamente. «Restaurar» devuelve una entrada al final de la lista.");

const QString explicacionCompatible = QStringLiteral(
    "La papelera necesita el cifrado reforzado. El formato compatible cifra cada guardado con la misma clave y el "
    "mismo vector, así que unas entradas eliminadas guardadas aparte quedarían al alcance de quien compare dos "
    "copias del archivo. Con este formato una entrada eliminada solo vuelve con «Deshacer», mientras se ofrece. "
    "El cifrado reforzado deriva la clave con Argon2id, detecta cualquier cambio en el archivo y guarda la "
    "papelera dentro de la base de datos.");

// When an entry was removed, in the local time, as the other sheets show dates.
QString fecha(qint64 milisegundos) {
    // The stored value is milliseconds since the epoch. It is turned into local time and then
    // written in Spain's Spanish short format, whatever the system locale is.
    return QLocale(QLocale::Spanish, QLocale::Spain)
        .toString(QDateTime::fromMSecsSinceEpoch(milisegundos).toLocalTime(), QLocale::ShortFormat);
}

// Plain text, so a title or user name holding '<' or '&' shows as typed rather than being read as
// rich text. The object name lets each label be found by name.
QLabel* textoPlano(QLabel* etiqueta, const char* nombre) {
    etiqueta->setObjectName(QLatin1String(nombre));
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setWordWrap(true);
    return etiqueta;
}

// The question's text: "entrada" goes for good, or the bin's "cuantas" entries when it is null.
QString queSeElimina(const Entrada* entrada, int cuantas) {
    // A non-null entry wins and "cuantas" is ignored. For the whole bin, 1 gives the singular
    // sentence, and 3 gives "Las 3 entradas de la papelera se eliminarán…".
    if (entrada)
        return QStringLiteral("«%1» se eliminará para siempre. No se puede deshacer.").arg(entrada->titulo);
    if (cuantas == 1)
        return QStringLiteral("La entrada de la papelera se eliminará para siempre. No se puede deshacer.");
    return QStringLiteral("Las %1 entradas de la papelera se eliminarán para siempre. No se puede deshacer.")
        .arg(cuantas);
}

} // namespace

void HojaDePapelera::abrir(EstadoGeneral& estado, QWidget* pantalla) {
    HojaInferior::abrir(pantalla->window(), new HojaDePapelera(estado));
}

HojaDePapelera::HojaDePapelera(EstadoGeneral& estado, QWidget* parent) : ContenidoDeHoja(parent), _estado(estado) {
    setWindowTitle(titulo);
    auto* disposicion = new QVBoxLayout(cuerpo());
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(12);
    disposicion->addWidget(textos::encabezado(titulo, this));
    _explicacion = textoPlano(textos::parrafo(QString(), this), "explicacion");
    disposicion->addWidget(_explicacion);
    _lineaDeError = new LineaDeError(this);
    _lineaDeError->setObjectName(QStringLiteral("mensajeDeError"));
    disposicion->addWidget(_lineaDeError);
    _lista = new QVBoxLayout;
    _lista->setSpacing(12);
    disposicion->addLayout(_lista);

    _vaciar = new BotonRelleno(QStringLiteral("Vaciar papelera"), BotonRelleno::Variante::claro, this);
    _vaciar->setObjectName(QStringLiteral("vaciarPapelera"));
    // A null entry means every entry in the bin, as _eliminarDefinitivamente reads it.
    connect(_vaciar, &QPushButton::clicked, this, [this] { _eliminarDefinitivamente(nullptr); });
    agregarBoton(_vaciar, Lado::inicio);
    _usarReforzado = new BotonRelleno(QStringLiteral("Usar cifrado reforzado"), BotonRelleno::Variante::claro, this);
    _usarReforzado->setObjectName(QStringLiteral("usarCifradoReforzado"));
    connect(_usarReforzado, &QPushButton::clicked, this, &HojaDePapelera::_usarCifradoReforzado);
    agregarBoton(_usarReforzado, Lado::inicio);
    _cerrar = agregarCerrar();
    // A change made elsewhere meanwhile (Ctrl+Z on the home screen) shows too.
    connect(&_estado, &EstadoGeneral::notificacion, this, &HojaDePapelera::_mostrarDespues);
    _mostrar();
}

// Called from the constructor and, queued, after each state notification. It must start from an
// empty list every time.
void HojaDePapelera::_mostrar() {
    // Locked: the sheet is closing, and the bin is gone with the document.
    if (!_estado.baseDeDatosActual().cargada())
        return;
    // Empties the list whatever it holds: rows or the "vacia" label. The widget is deleted along
    // with its layout item, because the rows are children of the sheet and would otherwise stay
    // alive.
    while (QLayoutItem* item = _lista->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Only one of the two buttons ever shows: "Usar cifrado reforzado" without a bin, and "Vaciar
    // papelera" with a bin that holds entries.
    const bool conPapelera = _estado.hayPapelera();
    _explicacion->setText(conPapelera ? explicacionReforzada : explicacionCompatible);
    _usarReforzado->setVisible(!conPapelera);
    const auto& papelera = _estado.baseDeDatosActual().papelera();
    _vaciar->setVisible(conPapelera && !papelera.empty());
    if (!conPapelera)
        return;
    if (papelera.empty()) {
        _lista->addWidget(textoPlano(textos::secundario(QStringLiteral("La papelera está vacía."), this), "vacia"));
        return;
    }
    // Walks the bin from its end, so its last element is the top row.
    for (auto enPapelera = papelera.rbegin(); enPapelera != papelera.rend(); ++enPapelera) {
        // This copy of the shared pointer is captured by both buttons' lambdas. It keeps the entry
        // alive for a click even if the bin changes before the row is rebuilt.
        const std::shared_ptr<Entrada> entrada = enPapelera->entrada;
        auto* fila = new QWidget(this);
        fila->setObjectName(QStringLiteral("entradaEnPapelera"));
        auto* disposicion = new QHBoxLayout(fila);
        disposicion->setContentsMargins(0, 0, 0, 0);
        auto* textosDeFila = new QVBoxLayout;
        textosDeFila->setSpacing(2);
        textosDeFila->addWidget(textoPlano(textos::parrafo(entrada->titulo, fila), "titulo"));
        // With a user name "usuario", the line reads "usuario · Eliminada el <fecha>". Without
        // one, it starts at "Eliminada".
        QString detalle = QStringLiteral("Eliminada el ") + fecha(enPapelera->eliminada);
        if (!entrada->nombreDeUsuario.isEmpty())
            detalle = entrada->nombreDeUsuario + QStringLiteral(" · ") + detalle;
        textosDeFila->addWidget(textoPlano(textos::secundario(detalle, fila), "detalle"));
        disposicion->addLayout(textosDeFila, 1);
        auto* restaurar = new BotonRelleno(QStringLiteral("Restaurar"), BotonRelleno::Variante::claro, fila);
        restaurar->setObjectName(QStringLiteral("restaurar"));
        // The title goes into the accessible name, so a screen reader can tell apart the identical
        // buttons of different rows.
        restaurar->setAccessibleName(QStringLiteral("Restaurar «%1»").arg(entrada->titulo));
        connect(restaurar, &QPushButton::clicked, this, [this, entrada] { _restaurar(entrada); });
        disposicion->addWidget(restaurar);
        auto* eliminar =
            new BotonRelleno(QStringLiteral("Eliminar definitivamente"), BotonRelleno::Variante::claro, fila);
        eliminar->setObjectName(QStringLiteral("eliminarDefinitivamente"));
        eliminar->setAccessibleName(QStringLiteral("Eliminar definitivamente «%1»").arg(entrada->titulo));
        connect(eliminar, &QPushButton::clicked, this, [this, entrada] { _eliminarDefinitivamente(entrada); });
        disposicion->addWidget(eliminar);
        _lista->addWidget(fila);
    }
}

// Queued so that it runs after the current handler, often a row button's click, has returned. Only
// then is it safe to delete that button's row.
void HojaDePapelera::_mostrarDespues() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            _mostrar();
            // When the focus was on a deleted row, or has left the sheet, it is moved to "Cerrar"
            // so the keyboard stays inside the sheet.
            if (!QApplication::focusWidget() || !isAncestorOf(QApplication::focusWidget()))
                _cerrar->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void HojaDePapelera::_restaurar(const std::shared_ptr<Entrada>& entrada) {
    // The previous error is cleared first, so a success never shows beside a stale failure.
    _lineaDeError->establecerTexto(QString());
    if (const std::optional<QString> fallo = _estado.restaurarDePapelera(entrada.get())) {
        _lineaDeError->establecerTexto(*fallo);
        return;
    }
    BarraDeMensajes::mostrar(areaDeMensajes(), QStringLiteral("Entrada restaurada."),
                             BarraDeMensajes::Tipo::informacion);
}

void HojaDePapelera::_eliminarDefinitivamente(const std::shared_ptr<Entrada>& entrada) {
    _lineaDeError->establecerTexto(QString());
    // The count is taken now, when the question is built. It is only used for the whole-bin
    // question.
    const QString texto = queSeElimina(entrada.get(), static_cast<int>(_estado.baseDeDatosActual().papelera().size()));
    auto* confirmacion = Confirmacion::conRespuestaSegura(
        entrada ? QStringLiteral("¿Eliminar definitivamente?") : QStringLiteral("¿Vaciar la papelera?"), texto,
        QStringLiteral("Cancelar"),
        entrada ? QStringLiteral("Eliminar definitivamente") : QStringLiteral("Vaciar papelera"));
    // On failure the confirmation stays open and shows the text, so the user can retry or cancel.
    // Only on success is its sheet closed and the outcome reported in this sheet's bar.
    connect(confirmacion, &Confirmacion::aceptada, this, [this, confirmacion, entrada] {
        const std::optional<QString> fallo =
            entrada ? _estado.eliminarDePapelera(entrada.get()) : _estado.vaciarPapelera();
        if (fallo) {
            confirmacion->mostrarError(*fallo);
            return;
        }
        // The lookup can give null; then nothing is closed.
        if (HojaInferior* hoja = HojaInferior::de(confirmacion))
            hoja->cerrar();
        BarraDeMensajes::mostrar(areaDeMensajes(),
                                 entrada ? QStringLiteral("Entrada eliminada definitivamente.")
                                         : QStringLiteral("Papelera vaciada."),
                                 BarraDeMensajes::Tipo::informacion);
    });
    HojaInferior::abrir(window(), confirmacion);
}

// The wait cursor covers only the conversion. The scope guard restores it even if
// usarCifradoReforzado throws.
void HojaDePapelera::_usarCifradoReforzado() {
    _lineaDeError->establecerTexto(QString());
    std::optional<QString> fallo;
    {
        // The conversion derives a key: a fifth of a second or so, under the wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restaurar = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        fallo = _estado.usarCifradoReforzado();
    }
    if (fallo) {
        _lineaDeError->establecerTexto(*fallo);
        return;
    }
    // The vault now keeps a bin, so the sheet redraws into the bin view: new explanation, "Usar
    // cifrado reforzado" hidden. The redraw is queued like the others, because this button's click
    // is still running.
    _mostrarDespues();
    BarraDeMensajes::mostrar(areaDeMensajes(), QStringLiteral("La base de datos usa ahora el cifrado reforzado."),
                             BarraDeMensajes::Tipo::informacion);
}
