/*
 * Handles every text field of an entry through the camposDeEntrada table of member pointers.
 * Reading, building JSON, streaming and wiping therefore loop over the same fields in the same
 * order. A new entry gets a random identificador. paraLeer builds one without generating it, and
 * fromJson then fills the fields from the record. icono caches the fetched icon against a hash of
 * url. The menu options list only the fields that are not empty.
 */
#include "entrada.h"

#include "base/memoria.h"
#include "base/registro.h"
#include "servicios/icono_entrada.h"
#include "utilidades.h"

#include <QHash>

#include <boost/json/value.hpp>

// A random identifier is generated only for entries created here, not for those read back.
Entrada::Entrada(QString rutaDeDirectorioDeIconos)
    : identificador(aleatorio()), _rutaDeDirectorioDeIconos(std::move(rutaDeDirectorioDeIconos)) {}

// No identifier is generated, for entries whose data comes from a record.
Entrada::Entrada(SinIdentificador, QString rutaDeDirectorioDeIconos)
    : _rutaDeDirectorioDeIconos(std::move(rutaDeDirectorioDeIconos)) {}

std::shared_ptr<Entrada> Entrada::paraLeer(const QString& rutaDeDirectorioDeIconos) {
    // One block for the entry and its count, as make_shared makes, which cannot reach the private constructor.
    struct Hecha : Entrada {
        explicit Hecha(const QString& ruta) : Entrada(SinIdentificador{}, ruta) {}
    };
    return std::make_shared<Hecha>(rutaDeDirectorioDeIconos);
}

std::shared_ptr<Entrada> Entrada::fromJson(const QString& rutaDeDirectorioDeIconos, const boost::json::object& objeto) {
    std::shared_ptr<Entrada> e = paraLeer(rutaDeDirectorioDeIconos);
    // Each field is set through its member pointer from the value under its key, read by
    // json::texto.
    for (const CampoDeEntrada& campo : camposDeEntrada)
        (*e).*campo.miembro = json::texto(objeto, campo.clave);
    return e;
}

boost::json::object Entrada::toJson() const {
    boost::json::object j;
    j.reserve(camposDeEntrada.size());
    for (const CampoDeEntrada& campo : camposDeEntrada)
        j.emplace(campo.clave, json::valorDeTexto(this->*campo.miembro));
    return j;
}

void Entrada::escribirJson(json::Escritor& escritor) const {
    // antes opens with {" before the first key and ," before each later one. Two fields a and b
    // give {"a":...,"b":...}.
    const char* antes = R"({")";
    for (const CampoDeEntrada& campo : camposDeEntrada) {
        escritor.literal(antes);
        escritor.literal(campo.clave);
        escritor.literal(R"(":)");
        escritor.texto(this->*campo.miembro);
        antes = R"(,")";
    }
    escritor.literal("}");
}

std::shared_ptr<IconoEntrada> Entrada::icono() const {
    // Without a url, the fixed key icon is returned and the cache is left untouched.
    if (url.isEmpty())
        return IconoEntrada::llave();
    const std::size_t huella = qHash(url);
    // The icon is fetched again only when nothing is cached or the url's hash has changed since
    // the last fetch.
    if (!_icono || huella != _huellaDelIcono) {
        _icono = obtenerIconoDesdeURL(_rutaDeDirectorioDeIconos, url);
        _huellaDelIcono = huella;
    }
    return _icono;
}

void Entrada::borrarTextos() {
    for (const CampoDeEntrada& campo : camposDeEntrada) {
        // Overwritten through memoria::borrar, then replaced by an empty QString.
        QString& texto = this->*campo.miembro;
        memoria::borrar(texto);
        texto = QString();
    }
}

OpcionesDeMenuContextual Entrada::opcionesDeMenuContextual() const {
    OpcionesDeMenuContextual opciones;
    // The array order is the menu order. For example, with only clave and url set, the options are
    // copiarClave, copiarURL, then editarEntrada.
    const std::pair<const QString*, OpcionDeMenuContextualValor> campos[] = {
        {&nombreDeUsuario, OpcionDeMenuContextualValor::copiarUsuario},
        {&clave, OpcionDeMenuContextualValor::copiarClave},
        {&correoElectronico, OpcionDeMenuContextualValor::copiarCorreo},
        {&url, OpcionDeMenuContextualValor::copiarURL},
        {&notas, OpcionDeMenuContextualValor::copiarNotas},
    };
    for (const auto& [campo, valor] : campos) {
        if (!campo->isEmpty())
            opciones.emplace_back(valor);
    }
    // Editing is always offered last, even when every field is empty.
    opciones.emplace_back(OpcionDeMenuContextualValor::editarEntrada);
    return opciones;
}

QString Entrada::textoParaCopiar(OpcionDeMenuContextualValor valor) const {
    switch (valor) {
    case OpcionDeMenuContextualValor::copiarUsuario:
        return nombreDeUsuario;
    case OpcionDeMenuContextualValor::copiarClave:
        return clave;
    case OpcionDeMenuContextualValor::copiarCorreo:
        return correoElectronico;
    case OpcionDeMenuContextualValor::copiarURL:
        return url;
    case OpcionDeMenuContextualValor::copiarNotas:
        return notas;
    case OpcionDeMenuContextualValor::editarEntrada:
    // The edit options have no text to copy, so they fall through to the log line and "".
    case OpcionDeMenuContextualValor::editarGrupoDeEntradas:
        break;
    }
    REGISTRO(QStringLiteral("[6720357] Caso inesperado: ") + textoDe(valor));
    return QString();
}

QString usuarioYGrupo(const Entrada& entrada) {
    // Blanks alone would show as an empty line.
    const QString usuario = entrada.nombreDeUsuario.trimmed();
    const QString grupo = entrada.grupo.trimmed();
    if (usuario.isEmpty() || grupo.isEmpty())
        return usuario + grupo;
    return usuario + QStringLiteral(" · ") + grupo;
}
