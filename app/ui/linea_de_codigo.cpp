/*
 * Refreshes a label with the two-factor code found in the notes, once each whole second through a
 * single-shot timer that re-arms itself on every refresh. Each refresh reads the notes through the
 * callback, asks totp for the code at the current second, wipes the copy of the notes, and then
 * shows the grouped code with its countdown or hides the label.
 */
#include "ui/linea_de_codigo.h"

#include "base/memoria.h"
#include "servicios/totp.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTimer>

LineaDeCodigo::LineaDeCodigo(std::function<QString()> notas, QWidget* parent)
    : QLabel(parent), _notas(std::move(notas)), _temporizador(new QTimer(this)) {
    setTextFormat(Qt::PlainText);
    _temporizador->setSingleShot(true);
    connect(_temporizador, &QTimer::timeout, this, &LineaDeCodigo::actualizar);
    // The first reading happens here, so the label is right as soon as it is built and the
    // one-second cycle starts.
    actualizar();
}

void LineaDeCodigo::actualizar() {
    const qint64 ahora = QDateTime::currentMSecsSinceEpoch();
    // Just after the next whole second, when the count goes down.
    _temporizador->start(static_cast<int>(1000 - ahora % 1000));
    QString notas = _notas();
    // The guard wipes the copy on every way out, the early return included.
    const auto borrarNotas = qScopeGuard([&] { memoria::borrar(notas); });
    // The time is passed in whole seconds since the epoch.
    const std::optional<totp::Codigo> codigo = totp::codigoDeNotas(notas, ahora / 1000);
    setVisible(codigo.has_value());
    if (!codigo) {
        clear();
        return;
    }
    setText(QStringLiteral("Código de verificación: %1 (cambia en %2 s)")
                .arg(totp::agrupado(codigo->texto))
                .arg(codigo->segundosRestantes));
}
