/*
 * Keeps, in one JSON file, the record of connected browsers and of the user's answers for each
 * entry and site. Every method reads the whole file again through _datos, and each change writes
 * it whole through _guardar, so nothing is cached between calls. A missing file reads as empty.
 * The file holds an identificador, created once and hashed for hash(); a navegadores array of
 * name, key and date; and a permisos array of entry, site and allowed flag.
 */
#include "navegadores_conectados.h"

#include "archivo.h"
#include "fallo.h"
#include "sistema_de_archivos.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <sodium.h>

namespace {

const QString claveIdentificador = QStringLiteral("identificador");
const QString claveNavegadores = QStringLiteral("navegadores");
const QString clavePermisos = QStringLiteral("permisos");

// Keys are compared as decoded bytes with sodium_memcmp, whose running time does not depend on
// where they differ. An empty or undecodable stored key never matches anything, not even another
// empty key.
bool mismaClave(const QString& a, const QString& b) {
    const QByteArray x = QByteArray::fromBase64(a.toLatin1());
    const QByteArray y = QByteArray::fromBase64(b.toLatin1());
    return !x.isEmpty() && x.size() == y.size() &&
           sodium_memcmp(x.constData(), y.constData(), std::size_t(x.size())) == 0;
}

} // namespace

NavegadoresConectados::NavegadoresConectados(std::shared_ptr<SistemaDeArchivos> sistema, QString ruta)
    : _sistema(std::move(sistema)), _ruta(std::move(ruta)) {
    // sodium_init must succeed before randombytes_buf and sodium_memcmp are used.
    if (sodium_init() < 0)
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[5820193747] libsodium no disponible"));
}

QJsonObject NavegadoresConectados::_datos() {
    // Only a missing file reads as empty. An existing file that is not a JSON object throws
    // instead, so no later change overwrites it with empty data.
    if (!archivo::existe(*_sistema, _ruta))
        return {};
    QJsonParseError error;
    const QJsonDocument documento = QJsonDocument::fromJson(archivo::leerTodo(*_sistema, _ruta), &error);
    if (!documento.isObject())
        throw Fallo(Fallo::Tipo::json,
                    QStringLiteral("[6093817254] navegador.json no es JSON válido (posición %1)").arg(error.offset));
    return documento.object();
}

void NavegadoresConectados::_guardar(const QJsonObject& datos) {
    archivo::escribirAtomico(*_sistema, _ruta, QJsonDocument(datos).toJson(QJsonDocument::Indented),
                             archivo::Modo::reemplazar);
}

QString NavegadoresConectados::hash() {
    QJsonObject datos = _datos();
    QString identificador = datos.value(claveIdentificador).toString();
    // The identifier is made and saved on the first call, so later calls return the same hash.
    if (identificador.isEmpty()) {
        QByteArray aleatorio(32, Qt::Uninitialized);
        randombytes_buf(aleatorio.data(), std::size_t(aleatorio.size()));
        identificador = QString::fromLatin1(aleatorio.toBase64());
        datos.insert(claveIdentificador, identificador);
        _guardar(datos);
    }
    // The stored random value is never returned, only the hex SHA-256 of its base64 text, which is
    // 64 characters long.
    return QString::fromLatin1(QCryptographicHash::hash(identificador.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::vector<NavegadoresConectados::Navegador> NavegadoresConectados::navegadores() {
    std::vector<Navegador> lista;
    for (const QJsonValue& valor : _datos().value(claveNavegadores).toArray()) {
        const QJsonObject objeto = valor.toObject();
        // A missing or malformed date gives an invalid QDateTime instead of dropping the browser
        // from the list.
        lista.push_back({objeto.value(QStringLiteral("nombre")).toString(),
                         objeto.value(QStringLiteral("clave")).toString(),
                         QDateTime::fromString(objeto.value(QStringLiteral("fecha")).toString(), Qt::ISODate)});
    }
    return lista;
}

QString NavegadoresConectados::conectar(const QString& nombre, const QString& clave) {
    QJsonObject datos = _datos();
    QJsonArray lista = datos.value(claveNavegadores).toArray();
    const auto ocupado = [&lista](const QString& candidato) {
        for (const QJsonValue& valor : lista)
            if (valor.toObject().value(QStringLiteral("nombre")).toString() == candidato)
                return true;
        return false;
    };
    QString elegido = nombre;
    // Names stay unique. Connecting "Firefox" three times gives "Firefox", then "Firefox 2", then
    // "Firefox 3", because each try moves on while the name is taken.
    for (int numero = 2; ocupado(elegido); ++numero)
        elegido = nombre + QLatin1Char(' ') + QString::number(numero);
    // The date is stored in UTC as ISO text, which navegadores() parses back with Qt::ISODate.
    lista.append(QJsonObject{{QStringLiteral("nombre"), elegido},
                             {QStringLiteral("clave"), clave},
                             {QStringLiteral("fecha"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    datos.insert(claveNavegadores, lista);
    _guardar(datos);
    return elegido;
}

bool NavegadoresConectados::conectado(const QString& nombre, const QString& clave) {
    // Both the name and the key must match, so a browser presenting a known name with another key
    // is not taken as connected.
    for (const Navegador& navegador : navegadores())
        if (navegador.nombre == nombre && mismaClave(navegador.clave, clave))
            return true;
    return false;
}

void NavegadoresConectados::desconectar(const QString& nombre) {
    QJsonObject datos = _datos();
    QJsonArray lista = datos.value(claveNavegadores).toArray();
    // Walking backwards keeps the remaining indices valid during removal, and every entry with
    // that name is removed.
    for (qsizetype i = lista.size() - 1; i >= 0; --i)
        if (lista.at(i).toObject().value(QStringLiteral("nombre")).toString() == nombre)
            lista.removeAt(i);
    datos.insert(claveNavegadores, lista);
    // The file is rewritten even when no browser had that name.
    _guardar(datos);
}

std::optional<bool> NavegadoresConectados::permiso(const QString& entrada, const QString& sitio) {
    // The first matching answer is the one returned; recordar keeps at most one answer for each
    // entry and site.
    for (const QJsonValue& valor : _datos().value(clavePermisos).toArray()) {
        const QJsonObject objeto = valor.toObject();
        if (objeto.value(QStringLiteral("entrada")).toString() == entrada &&
            objeto.value(QStringLiteral("sitio")).toString() == sitio)
            return objeto.value(QStringLiteral("permitido")).toBool();
    }
    return std::nullopt;
}

// Returns true as soon as any site has an allowed answer for the entry; denials on other sites do
// not change that.
bool NavegadoresConectados::permitidaEnAlgunSitio(const QString& entrada) {
    for (const QJsonValue& valor : _datos().value(clavePermisos).toArray()) {
        const QJsonObject objeto = valor.toObject();
        if (objeto.value(QStringLiteral("entrada")).toString() == entrada &&
            objeto.value(QStringLiteral("permitido")).toBool())
            return true;
    }
    return false;
}

void NavegadoresConectados::recordar(const QString& entrada, const QString& sitio, bool permitido) {
    QJsonObject datos = _datos();
    QJsonArray lista = datos.value(clavePermisos).toArray();
    // Any earlier answer for the same entry and site is removed and the new one is appended, so
    // changing an answer moves it to the end of the list.
    for (qsizetype i = lista.size() - 1; i >= 0; --i) {
        const QJsonObject objeto = lista.at(i).toObject();
        if (objeto.value(QStringLiteral("entrada")).toString() == entrada &&
            objeto.value(QStringLiteral("sitio")).toString() == sitio)
            lista.removeAt(i);
    }
    lista.append(QJsonObject{{QStringLiteral("entrada"), entrada},
                             {QStringLiteral("sitio"), sitio},
                             {QStringLiteral("permitido"), permitido}});
    datos.insert(clavePermisos, lista);
    _guardar(datos);
}
