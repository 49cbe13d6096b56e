#include "entrada.h"

#include "servicios/icono_entrada.h"
#include "registro.h"
#include "utilidades.h"

#include <boost/json/value.hpp>

Entrada::Entrada(QString rutaDeDirectorioDeIconos)
    : identificador(aleatorio()), _rutaDeDirectorioDeIconos(std::move(rutaDeDirectorioDeIconos)) {}

Entrada::Entrada(SinIdentificador, QString rutaDeDirectorioDeIconos)
    : _rutaDeDirectorioDeIconos(std::move(rutaDeDirectorioDeIconos)) {}

std::shared_ptr<Entrada> Entrada::fromJson(const QString& rutaDeDirectorioDeIconos, const boost::json::object& objeto) {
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

boost::json::object Entrada::toJson() const {
    boost::json::object j;
    j.reserve(8);
    j.emplace("identificador", json::valorDeTexto(identificador));
    j.emplace("grupo", json::valorDeTexto(grupo));
    j.emplace("titulo", json::valorDeTexto(titulo));
    j.emplace("nombreDeUsuario", json::valorDeTexto(nombreDeUsuario));
    j.emplace("clave", json::valorDeTexto(clave));
    j.emplace("correoElectronico", json::valorDeTexto(correoElectronico));
    j.emplace("url", json::valorDeTexto(url));
    j.emplace("notas", json::valorDeTexto(notas));
    return j;
}

void Entrada::escribirJson(json::Escritor& escritor) const {
    escritor.literal(R"({"identificador":)");
    escritor.texto(identificador);
    escritor.literal(R"(,"grupo":)");
    escritor.texto(grupo);
    escritor.literal(R"(,"titulo":)");
    escritor.texto(titulo);
    escritor.literal(R"(,"nombreDeUsuario":)");
    escritor.texto(nombreDeUsuario);
    escritor.literal(R"(,"clave":)");
    escritor.texto(clave);
    escritor.literal(R"(,"correoElectronico":)");
    escritor.texto(correoElectronico);
    escritor.literal(R"(,"url":)");
    escritor.texto(url);
    escritor.literal(R"(,"notas":)");
    escritor.texto(notas);
    escritor.literal("}");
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
