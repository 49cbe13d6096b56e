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

namespace {

// A "Vm..." line of /proc/self/status, in bytes.
qint64 memoriaDelProceso(const QByteArray& campo) {
    QFile estado(QStringLiteral("/proc/self/status"));
    EXPECT_TRUE(estado.open(QIODevice::ReadOnly));
    for (const QByteArray& linea : estado.readAll().split('\n'))
        if (linea.startsWith(campo + ':'))
            return linea.mid(campo.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    ADD_FAILURE() << "no " << campo.constData() << " in /proc/self/status";
    return 0;
}

} // namespace

PicoDeMemoria::PicoDeMemoria() {
    QFile reinicio(QStringLiteral("/proc/self/clear_refs"));
    EXPECT_TRUE(reinicio.open(QIODevice::WriteOnly));
    reinicio.write("5");
    reinicio.close();
    _inicial = memoriaDelProceso("VmRSS");
}

qint64 PicoDeMemoria::crecimiento() const {
    return memoriaDelProceso("VmHWM") - _inicial;
}
