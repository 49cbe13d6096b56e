/*
 * Extends the confirmation sheet for an import. It reuses the base's "texto" label for the summary
 * and inserts under it, when the import has changed rows, a radio group for what to do with them.
 * The reminder paragraph follows in every case. _actualizarTexto rebuilds the summary from the
 * import and the current choice, at construction and each time a radio button becomes checked;
 * cambiadas() reads the choice back from the group.
 */
#include "hojas/revision_de_importacion.h"

#include "entrada.h"
#include "ui/textos.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace {

// Titles listed of each kind; the counts say how many more.
constexpr std::size_t titulosDeMuestra = 10;

// The first titles of "entradas", one line each after "• ", with "…" when there are more.
template <typename Lista, typename Linea> QString lista(const Lista& entradas, Linea linea) {
    // Example: 12 entries give 10 bullet lines followed by a "…" line.
    QString texto;
    for (std::size_t i = 0; i < entradas.size() && i < titulosDeMuestra; ++i)
        texto += QStringLiteral("• ") + linea(entradas[i]) + QLatin1Char('\n');
    if (entradas.size() > titulosDeMuestra)
        texto += QStringLiteral("…\n");
    return texto;
}

} // namespace

RevisionDeImportacion::RevisionDeImportacion(const intercambio::Importacion& importacion, QWidget* parent)
    : Confirmacion(QStringLiteral("Importar"), QString(), QStringLiteral("Importar"), parent),
      _importacion(importacion), _texto(findChild<QLabel*>(QStringLiteral("texto"))) {
    auto* disposicion = qobject_cast<QVBoxLayout*>(cuerpo()->layout());
    // Widgets go right after the summary label, and posicion advances so the reminder comes after
    // the options.
    int posicion = disposicion->indexOf(_texto) + 1;
    if (!importacion.cambiadas.empty()) {
        auto* opciones = new QWidget(this);
        opciones->setObjectName(QStringLiteral("cambiadas"));
        auto* columna = new QVBoxLayout(opciones);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(4);
        columna->addWidget(textos::parrafo(QStringLiteral("Con las cambiadas:"), opciones));
        _eleccion = new QButtonGroup(this);
        // Each button's id is its enum value as an int, which cambiadas() casts back. Omitir
        // starts checked.
        const std::array<std::pair<intercambio::Cambiadas, const char*>, 3> eleccion{{
            {intercambio::Cambiadas::actualizar, "Actualizar"},
            {intercambio::Cambiadas::agregar, "Añadir como nuevas"},
            {intercambio::Cambiadas::omitir, "Omitir"},
        }};
        QWidget* anterior = nullptr;
        for (const auto& [valor, texto] : eleccion) {
            auto* boton = new QRadioButton(QString::fromUtf8(texto), opciones);
            boton->setObjectName(QStringLiteral("cambiadas") + QString::number(static_cast<int>(valor)));
            boton->setChecked(valor == intercambio::Cambiadas::omitir);
            _eleccion->addButton(boton, static_cast<int>(valor));
            columna->addWidget(boton);
            anterior = boton;
        }
        // Tab reads the sheet in order: the choice, then the buttons, which the sheet made before it.
        QWidget* cancelar = findChild<QWidget*>(QStringLiteral("cancelar"));
        QWidget::setTabOrder(anterior, cancelar);
        QWidget::setTabOrder(cancelar, findChild<QWidget*>(QStringLiteral("aceptar")));
        auto* explicacion =
            textos::secundario(QStringLiteral("«Actualizar» pone los datos del archivo en la entrada guardada; "
                                              "«Omitir» no cambia nada de lo guardado."),
                               opciones);
        columna->addWidget(explicacion);
        disposicion->insertWidget(posicion++, opciones);
        // idToggled fires for the button unchecked as well as the one checked, so refreshing only
        // on the checked one rebuilds the text once per change.
        connect(_eleccion, &QButtonGroup::idToggled, this, [this](int, bool elegido) {
            if (elegido)
                _actualizarTexto();
        });
    }
    auto* aviso = textos::parrafo(recordatorio, this);
    aviso->setObjectName(QStringLiteral("recordatorio"));
    disposicion->insertWidget(posicion, aviso);
    _actualizarTexto();
}

intercambio::Cambiadas RevisionDeImportacion::cambiadas() const {
    // The group is exclusive by default and one button starts checked, so checkedId is always one
    // of the three values.
    return _eleccion ? static_cast<intercambio::Cambiadas>(_eleccion->checkedId()) : intercambio::Cambiadas::omitir;
}

void RevisionDeImportacion::_actualizarTexto() {
    const intercambio::Importacion& i = _importacion;
    QString texto = QStringLiteral("Formato: ") + i.formato + QLatin1Char('\n');
    texto += QStringLiteral("Nuevas: ") + QString::number(i.nuevas.size()) + QLatin1Char('\n');
    texto += lista(i.nuevas, [](const std::shared_ptr<Entrada>& e) { return e->titulo; });
    if (i.duplicadas > 0)
        texto += QStringLiteral("Ya existen: ") + QString::number(i.duplicadas) + QStringLiteral(" (se omiten)\n");
    if (!i.cambiadas.empty()) {
        texto += QStringLiteral("Cambiadas: ") + QString::number(i.cambiadas.size()) + QLatin1Char('\n');
        texto += lista(i.cambiadas, [](const intercambio::Importacion::Cambio& c) {
            return c.fila->titulo + QStringLiteral(" (") + c.diferencias.join(QStringLiteral(", ")) + QLatin1Char(')');
        });
    }
    // The counts line is worded as a trial run for the current choice.
    _texto->setText(texto + intercambio::recuento(i, cambiadas(), true));
}
