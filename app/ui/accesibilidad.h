// Accessibility roles for this program's own widget classes, which Qt's accessibility knows only as
// generic widgets. UI thread.
#pragma once

#include <QAccessible>

namespace accesibilidad {

// Screen readers present every widget whose class name is "clase" with "rol". Call before the first
// such widget exists: Qt asks for a widget's interface once, when it is first needed. Calling it
// again is harmless.
void registrarRol(const char* clase, QAccessible::Role rol);

} // namespace accesibilidad
