/*
 * Builds the unlock screen as one centred column: the title, the data folder, the password field,
 * an error line and the "Descifrar" button. Enter in the field or a click on the button calls
 * _descifrar, which asks EstadoGeneral to open the database in the background. The state's
 * aperturaTerminada signal brings the outcome back to _terminar, which restores the button and
 * shows any message.
 */
#include "pantallas/vista_inicial_inicializar.h"

#include <QLineEdit>

#include "estado.h"
#include "ui/boton.h"
#include "ui/campo_texto.h"
#include "ui/columna_centrada.h"
#include "ui/linea_error.h"
#include "ui/textos.h"

#include <QVBoxLayout>

PaginaInicialInicializar::PaginaInicialInicializar(EstadoGeneral& estado, QWidget* parent)
    : QWidget(parent), _estado(estado) {
    auto* columna = new ColumnaCentrada(500, this);
    columna->agregar(textos::titulo(QStringLiteral("Norvalia"), columna));
    // Which vault this is: started from another folder, Norvalia finds none and offers to create one.
    columna->agregar(textos::carpetaDeDatos(estado.carpetaDeDatos(), columna), 4);
    columna->agregar(textos::encabezado(QStringLiteral("Contraseña de descifrado de base de datos:"), columna), 24);

    _clave = CampoDeTexto::deClaveMaestra(QStringLiteral("Contraseña de descifrado"), "clave", columna);
    columna->agregar(_clave, 16);
    _lineaDeError = new LineaDeError(columna);
    _lineaDeError->setObjectName(QStringLiteral("mensajeDeError"));
    columna->agregar(_lineaDeError, 8);
    _descifrarBoton = new BotonRelleno(QStringLiteral("Descifrar"), BotonRelleno::Variante::relleno, columna);
    _descifrarBoton->setObjectName(QStringLiteral("descifrar"));
    columna->agregar(_descifrarBoton, 16, Qt::AlignLeft);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(columna);

    // Tab goes from the password editor straight to the button.
    setTabOrder(_clave->editor(), _descifrarBoton);
    connect(_clave, &CampoDeTexto::enviado, this, [this] { _descifrar(_estado); });
    connect(_descifrarBoton, &QPushButton::clicked, this, [this] { _descifrar(_estado); });
    // Every finished opening reaches _terminar through this signal, however it ended.
    connect(&_estado, &EstadoGeneral::aperturaTerminada, this, &PaginaInicialInicializar::_terminar);
}

void PaginaInicialInicializar::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // std::exchange sets the flag and returns its old value, so the field takes the focus only on
    // the first show.
    if (!std::exchange(_enfocado, true))
        _clave->setFocus(Qt::OtherFocusReason);
}

void PaginaInicialInicializar::_descifrar(EstadoGeneral& estado) {
    // A second Enter or click while an opening is still under way is ignored.
    if (estado.abriendo())
        return;
    _establecerMensaje(QString());
    // Paints the cleared error line at once, instead of at the next pass of the event loop.
    repaint();
    estado.abrirBaseDeDatosEnSegundoPlano(_clave->texto());
    // If the opening already ended inside the call, the button is left as it is; otherwise it
    // reads "Descifrando…" and takes no press until _terminar.
    if (estado.abriendo()) {
        _descifrarBoton->setText(QStringLiteral("Descifrando…"));
        _descifrarBoton->setEnabled(false);
    }
}

void PaginaInicialInicializar::_terminar(const std::optional<QString>& mensaje) {
    _descifrarBoton->setText(QStringLiteral("Descifrar"));
    _descifrarBoton->setEnabled(true);
    // Without a message, only the button is restored.
    if (mensaje) {
        _establecerMensaje(*mensaje);
        // The text stays, selected: typing the password again replaces it instead of adding to it.
        if (auto* linea = qobject_cast<QLineEdit*>(_clave->editor())) {
            linea->selectAll();
            linea->setFocus(Qt::OtherFocusReason);
        }
    }
}

void PaginaInicialInicializar::_establecerMensaje(const QString& mensaje) {
    // Kept as well as shown, so that mensajeDeError() returns the text on screen.
    _mensajeDeError = mensaje;
    _lineaDeError->establecerTexto(mensaje);
}
