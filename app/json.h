// JSON helpers shared by the records, the store and the configuration.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace json {

// Parses UTF-8 JSON text. A failure throws Fallo::Tipo::json whose text gives the position and the
// kind of fault only, never the bytes around it (the text may be decrypted secrets).
Json analizar(const QByteArray& utf8);

// Compact JSON text, non-ASCII characters written as themselves.
QByteArray serializar(const Json& valor);

// The string member "clave" of "objeto"; throws Fallo::Tipo::tipoDeDato when the member is
// missing, null or not a string.
QString texto(const Json& objeto, const char* clave);

// The name of a JSON value's kind, for log lines ("number", "null", ...).
QString nombreDeTipo(const Json& valor);

// The UTF-8 bytes of "texto"; the intermediate copy is wiped, as it may hold a secret.
std::string utf8(const QString& texto);

} // namespace json
