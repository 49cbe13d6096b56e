#include "ui/linea_de_fuerza.h"

#include "servicios/salud.h"
#include "ui/textos.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The width of CampoDeTexto's icon slot.
constexpr int sangria = 40;

} // namespace

LineaDeFuerza::LineaDeFuerza(QWidget* parent)
    : QWidget(parent), _estimacion(textos::parrafo(QString(), this)), _consejo(textos::secundario(consejo, this)) {
    _estimacion->setObjectName(QStringLiteral("estimacion"));
    _consejo->setObjectName(QStringLiteral("consejo"));
    auto* disposicion = new QVBoxLayout(this);
    // Its own gap above, so that while hidden it takes no room at all; in line with the box of a field
    // that has an icon, past the field's icon slot.
    disposicion->setContentsMargins(sangria, 4, 0, 0);
    disposicion->setSpacing(2);
    disposicion->addWidget(_estimacion);
    disposicion->addWidget(_consejo);
    hide();
}

void LineaDeFuerza::evaluar(const QString& clave) {
    setVisible(!clave.isEmpty());
    if (clave.isEmpty())
        return;
    const double bits = salud::bits(clave);
    QString texto = salud::estimacion(bits);
    texto[0] = texto[0].toUpper();
    _estimacion->setText(texto + QLatin1Char('.'));
    _consejo->setVisible(salud::debil(bits));
}
