/*
 * Keeps one program-wide map from widget class name to role. On the first registration it installs
 * a Qt accessibility factory, which answers only for registered widget classes and returns null
 * for everything else.
 */
#include "ui/accesibilidad.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QString>
#include <QWidget>

namespace accesibilidad {
namespace {

QHash<QString, QAccessible::Role>& roles() {
    static QHash<QString, QAccessible::Role> porClase;
    return porClase;
}

QAccessibleInterface* interfaz(const QString& clase, QObject* objeto) {
    const auto rol = roles().constFind(clase);
    if (rol == roles().constEnd() || !objeto || !objeto->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(objeto), *rol);
}

} // namespace

void registrarRol(const char* clase, QAccessible::Role rol) {
    // The map is empty only before the first registration, so the factory is installed once.
    if (roles().isEmpty())
        QAccessible::installFactory(interfaz);
    roles().insert(QString::fromLatin1(clase), rol);
}

} // namespace accesibilidad
