// Floating action button: a 56 px rounded square with one icon that stays over the bottom-right corner of its
// parent, 16 px from both edges, and above its siblings. While a message bar shown on the same parent lies below
// it, it rises to stay 16 px above the bar. UI thread.
#pragma once

#include "ui/iconos.h"

#include <QAbstractButton>

class QGraphicsDropShadowEffect;

class BotonFlotante : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int lado = 56;
    // From the parent's right and bottom edges.
    static constexpr int margen = 16;

    // "consejo" is the tooltip and the accessible name. "padre" must not be null.
    BotonFlotante(iconos::Icono icono, const QString& consejo, QWidget* padre);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    void colocar();
    // One elevation step higher while hovered.
    void actualizarElevacion(bool elevado);

    iconos::Icono _icono;
    QGraphicsDropShadowEffect* _sombra;
};
