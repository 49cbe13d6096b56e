// The failure of a command: the text the user sees on standard error before the program ends with
// exit code 1. Thrown by the commands and caught only in main.
#pragma once

#include <QString>

#include <exception>

class FalloDeOrden : public std::exception {
public:
    explicit FalloDeOrden(QString texto) : _texto(std::move(texto)), _utf8(_texto.toUtf8()) {}

    const QString& texto() const noexcept { return _texto; }
    const char* what() const noexcept override { return _utf8.constData(); }

private:
    QString _texto;
    QByteArray _utf8;
};
