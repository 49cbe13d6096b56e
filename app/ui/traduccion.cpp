/*
 * Installs Qt's Spanish qtbase translation into the application. The installed translator gets a
 * fixed object name, so later calls find it and do nothing.
 */
#include "ui/traduccion.h"

#include "base/registro.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace traduccion {

bool instalarLaDeQt(QCoreApplication& aplicacion) {
    if (aplicacion.findChild<QTranslator*>(QStringLiteral("traduccionDeQt")))
        return true;
    auto* traductor = new QTranslator(&aplicacion);
    traductor->setObjectName(QStringLiteral("traduccionDeQt"));
    const QString carpeta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // From the locale, the "qtbase" prefix and "_", QTranslator tries file names such as
    // qtbase_es_ES and then qtbase_es.
    if (!traductor->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
                         carpeta)) {
        REGISTRO(QStringLiteral("[1507764219] Sin traducción de Qt en ") + carpeta);
        // The failed translator is deleted, so a later call searches by name, finds nothing and
        // tries again.
        delete traductor;
        return false;
    }
    QCoreApplication::installTranslator(traductor);
    return true;
}

} // namespace traduccion
