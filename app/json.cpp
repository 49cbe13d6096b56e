/*
 * Wraps nlohmann::ordered_json for parsing and serializing. A parse failure becomes a Fallo that
 * carries only nlohmann's error id and byte position. Each temporary std::string or QByteArray
 * holding JSON or converted text is wiped with cifrado::borrar once its bytes have been copied
 * out.
 */
#include "json.h"

#include "fallo.h"
#include "servicios/cifrado.h"

namespace json {

Json analizar(const QByteArray& utf8) {
    try {
        // Parsing straight from the byte range avoids first building a std::string copy of the
        // input.
        return Json::parse(utf8.constBegin(), utf8.constEnd());
    } catch (const nlohmann::json::parse_error& e) {
        throw Fallo(
            Fallo::Tipo::json,
            QStringLiteral("JSON mal formado: error %1 en el byte %2").arg(e.id).arg(static_cast<qulonglong>(e.byte)));
    } catch (const nlohmann::json::exception& e) {
        // Not a syntax error but still not readable JSON, such as a number too large for a double;
        // nlohmann's own text would quote the number.
        throw Fallo(Fallo::Tipo::json, QStringLiteral("JSON no válido: error %1").arg(e.id));
    }
}

QByteArray serializar(const Json& valor) {
    std::string texto = valor.dump();
    QByteArray resultado(texto.data(), static_cast<qsizetype>(texto.size()));
    cifrado::borrar(texto.data(), texto.size());
    return resultado;
}

std::string utf8(const QString& texto) {
    QByteArray bytes = texto.toUtf8();
    std::string resultado(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    cifrado::borrar(bytes);
    return resultado;
}

QString texto(const Json& objeto, const char* clave) {
    const auto it = objeto.find(clave);
    // A member that is present but null fails is_string, so it is refused the same way as a
    // missing one.
    if (it == objeto.end() || !it->is_string())
        throw Fallo(
            Fallo::Tipo::tipoDeDato,
            QStringLiteral("Tipo de dato incorrecto en \"%1\": se esperaba un texto").arg(QLatin1String(clave)));
    // get_ref reads the stored std::string in place, without a copy, before it is decoded into the
    // QString.
    return QString::fromStdString(it->get_ref<const std::string&>());
}

QString nombreDeTipo(const Json& valor) {
    return QString::fromLatin1(valor.type_name());
}

} // namespace json
