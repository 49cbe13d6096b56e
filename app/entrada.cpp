#include "entrada.h"

#include "servicios/icono_entrada.h"
#include "registro.h"
#include "utilidades.h"

Entrada::Entrada(QString rutaDeDirectorioDeIconos)
    : identificador(aleatorio()), _rutaDeDirectorioDeIconos(std::move(rutaDeDirectorioDeIconos)) {}

Entrada::Entrada(SinIdentificador, QString rutaDeDirectorioDeIconos)
    : _rutaDeDirectorioDeIconos(std::move(rutaDeDirectorioDeIconos)) {}

std::shared_ptr<Entrada> Entrada::fromJson(const QString& rutaDeDirectorioDeIconos, const Json& objeto) {
    std::shared_ptr<Entrada> e(new Entrada(SinIdentificador{}, rutaDeDirectorioDeIconos));
    e->identificador = json::texto(objeto, "identificador");
    e->grupo = json::texto(objeto, "grupo");
    e->titulo = json::texto(objeto, "titulo");
    e->nombreDeUsuario = json::texto(objeto, "nombreDeUsuario");
    e->clave = json::texto(objeto, "clave");
    e->correoElectronico = json::texto(objeto, "correoElectronico");
    e->url = json::texto(objeto, "url");
    e->notas = json::texto(objeto, "notas");
    return e;
}

Json Entrada::toJson() const {
    Json j = Json::object();
    // Growing an ordered object copies the values already in it.
    j.get_ref<Json::object_t&>().reserve(8);
    j["identificador"] = json::utf8(identificador);
    j["grupo"] = json::utf8(grupo);
    j["titulo"] = json::utf8(titulo);
    j["nombreDeUsuario"] = json::utf8(nombreDeUsuario);
    j["clave"] = json::utf8(clave);
    j["correoElectronico"] = json::utf8(correoElectronico);
    j["url"] = json::utf8(url);
    j["notas"] = json::utf8(notas);
    return j;
}

std::shared_ptr<IconoEntrada> Entrada::icono() const {
    if (url.isEmpty())
        return IconoEntrada::llave();
    if (!_icono)
        _icono = obtenerIconoDesdeURL(_rutaDeDirectorioDeIconos, url);
    return _icono;
}

OpcionesDeMenuContextual Entrada::opcionesDeMenuContextual() const {
    OpcionesDeMenuContextual opciones;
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
    case OpcionDeMenuContextualValor::editarGrupoDeEntradas:
        break;
    }
    REGISTRO(QStringLiteral("[6720357] Caso inesperado: ") + textoDe(valor));
    return QString();
}
