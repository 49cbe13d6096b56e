/*
 * Builds Fallo, keeping a UTF-8 copy of its text for what(), and gives helpers that pick an
 * exception's log text and a screen's text.
 */
#include "base/fallo.h"

#include "base/registro.h"

Fallo::Fallo(Tipo tipo, QString texto, Texto destino)
    : _tipo(tipo), _texto(std::move(texto)), _destino(destino), _utf8(_texto.toUtf8()) {}

QString textoDeError(const std::exception& e) {
    if (const auto* f = dynamic_cast<const Fallo*>(&e))
        return f->texto();
    return QString::fromUtf8(e.what());
}

QString textoParaMostrar(const Fallo& fallo, const QString& fijo) {
    if (fallo.textoParaElUsuario())
        return fallo.texto();
    REGISTRO(fijo + QLatin1Char(' ') + fallo.texto());
    return fijo;
}
