/*
 * Keeps the connected browsers in a JSON file: each one's name, key, connection time and its
 * remembered answers to whether an entry may be given to a site. _datos reads the file once, on
 * first use, and keeps it in _cargados. Every change copies those data, edits the copy and passes
 * it to _guardar, which writes the whole file atomically before it replaces the cached copy; when
 * the write throws, the cached copy still matches the file. hash derives the hash it reports from
 * a random identifier, which is made and stored the first time it is asked for.
 */
#include "navegador/conectados.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/sistema_de_archivos.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <sodium.h>

namespace {

const QString claveIdentificador = QStringLiteral("identificador");
const QString claveNavegadores = QStringLiteral("navegadores");
const QString claveNombre = QStringLiteral("nombre");
const QString claveClave = QStringLiteral("clave");
const QString claveFecha = QStringLiteral("fecha");
// Inside a browser's object. Files of before kept one such list beside the browsers, which is not read.
const QString clavePermisos = QStringLiteral("permisos");
const QString claveEntrada = QStringLiteral("entrada");
const QString claveSitio = QStringLiteral("sitio");
const QString clavePermitido = QStringLiteral("permitido");

bool mismaClave(const QString& a, const QString& b) {
    // Keys are compared as decoded bytes, so two texts that decode to the same bytes match; an
    // empty key never matches.
    const QByteArray x = QByteArray::fromBase64(a.toLatin1());
    const QByteArray y = QByteArray::fromBase64(b.toLatin1());
    return !x.isEmpty() && x.size() == y.size() &&
           sodium_memcmp(x.constData(), y.constData(), std::size_t(x.size())) == 0;
}

// A template so the same search serves both the const list that lookups read and the mutable copy
// that changes edit.
template <class Lista> auto buscarNavegador(Lista& navegadores, const QString& nombre) {
    return std::find_if(navegadores.begin(), navegadores.end(),
                        [&nombre](const NavegadoresConectados::Navegador& n) { return n.nombre == nombre; });
}

template <class Lista> auto buscarRespuesta(Lista& respuestas, const QString& entrada, const QString& sitio) {
    return std::find_if(respuestas.begin(), respuestas.end(), [&](const NavegadoresConectados::Respuesta& r) {
        return r.entrada == entrada && r.sitio == sitio;
    });
}

} // namespace

NavegadoresConectados::NavegadoresConectados(std::shared_ptr<SistemaDeArchivos> sistema, QString ruta)
    : _sistema(std::move(sistema)), _ruta(std::move(ruta)) {
    // sodium_init must succeed before randombytes_buf or sodium_memcmp are used; it returns 1 when
    // already initialized, which passes.
    if (sodium_init() < 0)
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[5820193747] libsodium no disponible"));
}

NavegadoresConectados::Datos& NavegadoresConectados::_datos() {
    // Once loaded, the file is not read again, so this object sees only its own changes.
    if (_cargados)
        return *_cargados;
    Datos datos;
    // No file yet gives empty data: no identifier and no browsers.
    if (archivo::existe(*_sistema, _ruta)) {
        QJsonParseError error;
        const QJsonDocument documento = QJsonDocument::fromJson(archivo::leerTodo(*_sistema, _ruta), &error);
        // Both text that is not JSON and a root that is not an object throw.
        if (!documento.isObject())
            throw Fallo(Fallo::Tipo::json,
                        QStringLiteral("[6093817254] navegador.json no es JSON válido (posición %1)").arg(error.offset),
                        Fallo::Texto::paraElUsuario);
        const QJsonObject raiz = documento.object();
        // Missing values read as "", and an unreadable date gives an invalid QDateTime, without
        // any failure.
        datos.identificador = raiz.value(claveIdentificador).toString();
        for (const QJsonValue& valor : raiz.value(claveNavegadores).toArray()) {
            const QJsonObject objeto = valor.toObject();
            Navegador navegador{objeto.value(claveNombre).toString(),
                                objeto.value(claveClave).toString(),
                                QDateTime::fromString(objeto.value(claveFecha).toString(), Qt::ISODate),
                                {}};
            for (const QJsonValue& permiso : objeto.value(clavePermisos).toArray()) {
                const QJsonObject respuesta = permiso.toObject();
                navegador.respuestas.push_back({respuesta.value(claveEntrada).toString(),
                                                respuesta.value(claveSitio).toString(),
                                                respuesta.value(clavePermitido).toBool()});
            }
            datos.navegadores.push_back(std::move(navegador));
        }
    }
    return _cargados.emplace(std::move(datos));
}

void NavegadoresConectados::_guardar(Datos nuevos) {
    QJsonArray navegadores;
    for (const Navegador& navegador : nuevos.navegadores) {
        QJsonArray permisos;
        for (const Respuesta& respuesta : navegador.respuestas)
            permisos.append(QJsonObject{{claveEntrada, respuesta.entrada},
                                        {claveSitio, respuesta.sitio},
                                        {clavePermitido, respuesta.permitido}});
        navegadores.append(QJsonObject{{claveNombre, navegador.nombre},
                                       {claveClave, navegador.clave},
                                       {claveFecha, navegador.fecha.toUTC().toString(Qt::ISODate)},
                                       {clavePermisos, permisos}});
    }
    QJsonObject raiz{{claveNavegadores, navegadores}};
    // An empty identifier is left out of the file, so the next hash() call makes one.
    if (!nuevos.identificador.isEmpty())
        raiz.insert(claveIdentificador, nuevos.identificador);
    archivo::escribirAtomico(*_sistema, _ruta, QJsonDocument(raiz).toJson(QJsonDocument::Indented),
                             archivo::Modo::reemplazar);
    // The cached copy changes only after the write has returned.
    _cargados = std::move(nuevos);
}

QString NavegadoresConectados::hash() {
    QString identificador = _datos().identificador;
    if (identificador.isEmpty()) {
        // 32 random bytes give a 44-character base64 identifier; what is returned is the SHA-256
        // of its text as 64 hex digits, never the identifier itself.
        QByteArray aleatorio(32, Qt::Uninitialized);
        randombytes_buf(aleatorio.data(), std::size_t(aleatorio.size()));
        identificador = QString::fromLatin1(aleatorio.toBase64());
        Datos nuevos = _datos();
        nuevos.identificador = identificador;
        _guardar(std::move(nuevos));
    }
    return QString::fromLatin1(QCryptographicHash::hash(identificador.toUtf8(), QCryptographicHash::Sha256).toHex());
}

const std::vector<NavegadoresConectados::Navegador>& NavegadoresConectados::navegadores() {
    return _datos().navegadores;
}

QString NavegadoresConectados::conectar(const QString& nombre, const QString& clave) {
    Datos nuevos = _datos();
    QString elegido = nombre;
    // A name already taken gets a number, starting at 2: when "Firefox" is taken the result is
    // "Firefox 2", and when that is taken too, "Firefox 3".
    for (int numero = 2; buscarNavegador(nuevos.navegadores, elegido) != nuevos.navegadores.end(); ++numero)
        elegido = nombre + QLatin1Char(' ') + QString::number(numero);
    // A new browser starts with no remembered answers.
    nuevos.navegadores.push_back({elegido, clave, QDateTime::currentDateTimeUtc(), {}});
    _guardar(std::move(nuevos));
    return elegido;
}

bool NavegadoresConectados::conectado(const QString& nombre, const QString& clave) {
    const std::vector<Navegador>& navegadores = _datos().navegadores;
    const auto navegador = buscarNavegador(navegadores, nombre);
    // Both the name and the key must match; a known name with another key is not connected.
    return navegador != navegadores.end() && mismaClave(navegador->clave, clave);
}

void NavegadoresConectados::desconectar(const QString& nombre) {
    Datos nuevos = _datos();
    // The browser goes with all its answers; the file is written even when no browser had that
    // name.
    std::erase_if(nuevos.navegadores, [&nombre](const Navegador& n) { return n.nombre == nombre; });
    _guardar(std::move(nuevos));
}

std::optional<bool> NavegadoresConectados::permiso(const QString& navegador, const QString& entrada,
                                                   const QString& sitio) {
    const std::vector<Navegador>& navegadores = _datos().navegadores;
    const auto cual = buscarNavegador(navegadores, navegador);
    // nothing means the question was never answered, which is not the same as a stored refusal.
    if (cual == navegadores.end())
        return std::nullopt;
    const auto respuesta = buscarRespuesta(cual->respuestas, entrada, sitio);
    if (respuesta == cual->respuestas.end())
        return std::nullopt;
    return respuesta->permitido;
}

bool NavegadoresConectados::permitidaEnAlgunSitio(const QString& navegador, const QString& entrada) {
    const std::vector<Navegador>& navegadores = _datos().navegadores;
    const auto cual = buscarNavegador(navegadores, navegador);
    // Any site with a permitted answer for the entry is enough; refusals are not counted.
    return cual != navegadores.end() &&
           std::any_of(cual->respuestas.begin(), cual->respuestas.end(),
                       [&entrada](const Respuesta& r) { return r.entrada == entrada && r.permitido; });
}

void NavegadoresConectados::recordar(const QString& navegador, const QString& entrada, const QString& sitio,
                                     bool permitido) {
    Datos nuevos = _datos();
    const auto cual = buscarNavegador(nuevos.navegadores, navegador);
    // An answer for a browser that is not connected is dropped without writing.
    if (cual == nuevos.navegadores.end())
        return;
    // The old answer for the same entry and site is removed first, so each pair keeps at most one
    // answer, the newest.
    std::erase_if(cual->respuestas, [&](const Respuesta& r) { return r.entrada == entrada && r.sitio == sitio; });
    cual->respuestas.push_back({entrada, sitio, permitido});
    _guardar(std::move(nuevos));
}

void NavegadoresConectados::olvidar(const QString& navegador, const QString& entrada, const QString& sitio) {
    Datos nuevos = _datos();
    const auto cual = buscarNavegador(nuevos.navegadores, navegador);
    // Nothing is written when the browser is unknown or had no such answer.
    if (cual == nuevos.navegadores.end() || std::erase_if(cual->respuestas, [&](const Respuesta& r) {
                                                return r.entrada == entrada && r.sitio == sitio;
                                            }) == 0)
        return;
    _guardar(std::move(nuevos));
}
