/*
 * Chooses one of four screens from the shared state and keeps exactly one of them in a margin-less
 * vertical layout. Every notification from EstadoGeneral runs the choice again, and a new screen
 * is built only when the choice changes. The old screen is hidden at once and deleted later, then
 * the new one is shown and given the focus. Locking goes through the home screen's own lock when
 * that screen is shown, so that an unsaved form can refuse.
 */
#include "pantallas/vista_inicial.h"

#include "estado.h"
#include "pantallas/vista_inicial_bloqueo.h"
#include "pantallas/vista_inicial_error.h"
#include "pantallas/vista_inicial_inicializado.h"
#include "pantallas/vista_inicial_inicializar.h"
#include "pantallas/vista_inicial_primer_uso.h"

#include <QApplication>
#include <QVBoxLayout>

PaginaInicial::PaginaInicial(EstadoGeneral& estado, QWidget* parent,
                             std::function<std::shared_ptr<NavegadoresConectados>()> navegadores)
    : QWidget(parent), _estado(estado), _navegadores(std::move(navegadores)) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    // Connected before the first build, so every later notification runs the choice again. The
    // first _construir starts with _pantalla still ninguna, which elegir never returns, so it
    // always creates a screen.
    connect(&_estado, &EstadoGeneral::notificacion, this, &PaginaInicial::_construir);
    _construir();
}

bool PaginaInicial::bloquear() {
    // Only the home screen has a lock that can refuse. On any other screen the state locks at once
    // and the call reports success.
    if (auto* inicio = qobject_cast<PaginaInicialInicializado*>(_vista))
        return inicio->bloqueo()->bloquear();
    _estado.bloquear();
    return true;
}

// The order of the tests decides the screen: an error wins over first use, first use wins over a
// loaded vault, and anything else gets the unlock screen.
PaginaInicial::Pantalla PaginaInicial::elegir(const EstadoGeneral& estado) {
    if (estado.mensajeDeError())
        return Pantalla::error;
    if (estado.primerUso())
        return Pantalla::primerUso;
    if (estado.baseDeDatosActual().cargada())
        return Pantalla::inicializado;
    return Pantalla::inicializar;
}

void PaginaInicial::_construir() {
    const Pantalla nueva = elegir(_estado);
    if (nueva == _pantalla)
        return;
    QWidget* vista = nullptr;
    switch (nueva) {
    case Pantalla::error:
        vista = new PaginaInicialError(_estado, this);
        break;
    case Pantalla::primerUso:
        vista = new PaginaInicialPrimerUso(_estado, this);
        break;
    case Pantalla::inicializado:
        vista = new PaginaInicialInicializado(_estado, this, _navegadores);
        break;
    case Pantalla::inicializar:
    // elegir never returns ninguna; it shares the unlock screen so that the switch covers every
    // value.
    case Pantalla::ninguna:
        vista = new PaginaInicialInicializar(_estado, this);
        break;
    }
    if (_vista) {
        layout()->removeWidget(_vista);
        // The old screen may be the one whose action led here: delete it once that action returns.
        _vista->hide();
        _vista->deleteLater();
    }
    _pantalla = nueva;
    _vista = vista;
    layout()->addWidget(_vista);
    _vista->show();
    // The old screen took the keyboard focus with it: the new one gets it, so that its shortcuts work at once.
    if (const QWidget* foco = QApplication::focusWidget(); !foco || !foco->isVisible())
        _vista->setFocus(Qt::OtherFocusReason);
}
