#include "apoyo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

DirectorioDeTrabajo::DirectorioDeTrabajo() : _anterior(QDir::currentPath()) {
    EXPECT_TRUE(_dir.isValid());
    QDir::setCurrent(_dir.path());
}

DirectorioDeTrabajo::~DirectorioDeTrabajo() { QDir::setCurrent(_anterior); }

QString DirectorioDeTrabajo::datos(const QString& nombre) const {
    return nombre.isEmpty() ? _dir.path() + QStringLiteral("/datos") : _dir.path() + QStringLiteral("/datos/") + nombre;
}

CapturaDeRegistro::CapturaDeRegistro() : _lineas(std::make_shared<QStringList>()) {
    _anterior = registro::establecerSumidero([l = _lineas](const QString& linea) { l->append(linea); });
}

CapturaDeRegistro::~CapturaDeRegistro() { registro::establecerSumidero(std::move(_anterior)); }

QStringList CapturaDeRegistro::lineas() const { return *_lineas; }

bool CapturaDeRegistro::contiene(const QString& parte) const {
    return std::any_of(_lineas->begin(), _lineas->end(), [&](const QString& l) { return l.contains(parte); });
}

QByteArray leerArchivo(const QString& ruta) {
    QFile f(ruta);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << ruta.toStdString();
    return f.readAll();
}

void escribirArchivo(const QString& ruta, const QByteArray& datos) {
    QDir().mkpath(QFileInfo(ruta).path());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << ruta.toStdString();
    ASSERT_EQ(f.write(datos), datos.size());
}
