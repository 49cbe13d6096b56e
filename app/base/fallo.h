// The one error type of the store, the records, the cipher and the configuration. It carries the
// text that the layer above logs, and a kind for the callers that must tell failures apart.
#pragma once

#include <QString>

#include <exception>

class Fallo : public std::exception {
public:
    enum class Tipo {
        general,
        noExiste,          // the file, or a folder on its path, does not exist
        yaExiste,          // a file that must be new is there already
        sistemaDeArchivos, // any other file-system failure
        longitud,          // ciphertext empty or not a multiple of the block size
        relleno,           // PKCS#7 padding check failed
        claveIncorrecta,   // the master password does not open the file
        formato,           // a reinforced file whose header names what this program does not read
        json,              // text that is not JSON
        tipoDeDato,        // JSON of the wrong shape
    };

    Fallo(Tipo tipo, QString texto);

    Tipo tipo() const noexcept { return _tipo; }
    const QString& texto() const noexcept { return _texto; }
    const char* what() const noexcept override { return _utf8.constData(); }

private:
    Tipo _tipo;
    QString _texto;
    QByteArray _utf8;
};

// The text of any exception, for log lines.
QString textoDeError(const std::exception& e);
