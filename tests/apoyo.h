// Test support: a temporary working directory and capture of the developer log.
#pragma once

#include "registro.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Makes a fresh temporary folder the working directory for its lifetime.
class DirectorioDeTrabajo {
public:
    DirectorioDeTrabajo();
    ~DirectorioDeTrabajo();
    DirectorioDeTrabajo(const DirectorioDeTrabajo&) = delete;
    DirectorioDeTrabajo& operator=(const DirectorioDeTrabajo&) = delete;

    QString ruta() const { return _dir.path(); }
    QString datos(const QString& nombre = {}) const;

private:
    QTemporaryDir _dir;
    QString _anterior;
};

// Collects the developer-log lines written during its lifetime.
class CapturaDeRegistro {
public:
    CapturaDeRegistro();
    ~CapturaDeRegistro();
    CapturaDeRegistro(const CapturaDeRegistro&) = delete;
    CapturaDeRegistro& operator=(const CapturaDeRegistro&) = delete;

    QStringList lineas() const;
    bool contiene(const QString& parte) const;

private:
    registro::Sumidero _anterior;
    std::shared_ptr<QStringList> _lineas;
};

QByteArray leerArchivo(const QString& ruta);
void escribirArchivo(const QString& ruta, const QByteArray& datos);

// How far the process's resident memory rose during its lifetime, from the kernel's high-water mark,
// which it resets at construction (Linux).
class PicoDeMemoria {
public:
    PicoDeMemoria();
    // The peak resident memory since construction less the resident memory at construction, in bytes.
    qint64 crecimiento() const;

private:
    qint64 _inicial;
};
