// Test support for windows: showing a window as the active one, and waiting for the bottom sheets shown over
// it to come or go. UI thread.
#pragma once

#include "apoyo.h"

#include <QWidget>

// Shows "ventana" and makes it the active window; false when it is not exposed or not active in time.
[[nodiscard]] bool mostrarYActivar(QWidget& ventana);

// Waits until no bottom sheet is left in "ventana", the closing ones included; false when one stays.
[[nodiscard]] bool sinHojas(const QWidget& ventana);

// Waits until a widget of type T in "ventana" is visible and gives it; nothing when none shows in time.
template <typename T> T* contenidoVisible(const QWidget& ventana) {
    T* contenido = nullptr;
    const bool visto = esperar([&] {
        contenido = ventana.findChild<T*>();
        return contenido && contenido->isVisible();
    });
    return visto ? contenido : nullptr;
}
