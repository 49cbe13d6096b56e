// One secret entry. Entries are shared between the document and the form that edits them, and are
// used on the UI thread only.
#pragma once

#include "json.h"

#include <QString>

#include <memory>

class Entrada {
public:
    // A new, empty entry with a fresh identifier.
    explicit Entrada(QString rutaDeDirectorioDeIconos);
    Entrada(const Entrada&) = delete;
    Entrada& operator=(const Entrada&) = delete;

    // Reads the eight keys of the stored form; throws Fallo::Tipo::tipoDeDato when one is missing,
    // null or not a string. Other keys are ignored.
    static std::shared_ptr<Entrada> fromJson(const QString& rutaDeDirectorioDeIconos, const Json& objeto);
    Json toJson() const;

    const QString& rutaDeDirectorioDeIconos() const { return _rutaDeDirectorioDeIconos; }

    QString identificador;
    QString grupo;
    QString titulo;
    QString nombreDeUsuario;
    QString clave;
    QString correoElectronico;
    QString url;
    QString notas;

private:
    struct SinIdentificador {};
    Entrada(SinIdentificador, QString rutaDeDirectorioDeIconos);

    QString _rutaDeDirectorioDeIconos;
};
