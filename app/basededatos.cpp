#include "basededatos.h"

#include "archivo.h"
#include "fallo.h"
#include "registro.h"
#include "servicios/cifrado.h"

#include <QScopeGuard>

#include <boost/json/value.hpp>

#include <algorithm>
#include <utility>

QString& claveMaestra() {
    static QString clave;
    return clave;
}

void borrarClaveMaestra() {
    QString& clave = claveMaestra();
    cifrado::borrar(clave);
    clave = QString();
}

BaseDeDatos::BaseDeDatos(QString ruta, std::shared_ptr<SistemaDeArchivos> sistema)
    : _ruta(std::move(ruta)), _sistema(std::move(sistema)) {}

void BaseDeDatos::inicializar(const QString& rutaDeDirectorioDeIconos) {
    if (_cargada)
        return;
    _elementos = _leerDesdeArchivoPrincipal(rutaDeDirectorioDeIconos);
    _cargada = true;
}

void BaseDeDatos::cerrar() {
    const auto borrarTexto = [](QString& texto) {
        cifrado::borrar(texto);
        texto = QString();
    };
    for (const auto& elemento : _elementos) {
        if (Entrada* e = elemento->entrada.get()) {
            for (QString* texto : {&e->identificador, &e->grupo, &e->titulo, &e->nombreDeUsuario, &e->clave,
                                   &e->correoElectronico, &e->url, &e->notas})
                borrarTexto(*texto);
        }
        if (GrupoDeEntradas* g = elemento->grupoDeEntradas.get()) {
            borrarTexto(g->identificador);
            borrarTexto(g->titulo);
        }
    }
    _elementos.clear();
    _cargada = false;
}

std::vector<std::unique_ptr<Elemento>>
BaseDeDatos::_leerDesdeArchivoPrincipal(const QString& rutaDeDirectorioDeIconos) const {
    QByteArray datosCifrados = archivo::leerTodo(*_sistema, _ruta);
    QByteArray texto;
    const auto borrarTexto = qScopeGuard([&] { cifrado::borrar(texto); });
    try {
        // The ciphertext goes once decrypted: the parse then holds one copy of the text fewer.
        texto = cifrado::descifrarBytes(claveMaestra(), std::exchange(datosCifrados, QByteArray()));
    } catch (const Fallo& f) {
        if (f.tipo() == Fallo::Tipo::relleno)
            throw Fallo(Fallo::Tipo::relleno, QStringLiteral("Contraseña no válida"));
        throw;
    }
    // Malformed UTF-8 is read with each bad sequence replaced by U+FFFD.
    if (!texto.isValidUtf8()) {
        QString reemplazado = QString::fromUtf8(texto);
        cifrado::borrar(texto);
        texto = reemplazado.toUtf8();
        cifrado::borrar(reemplazado);
    }
    const json::Documento documento(texto);
    _tamanoDelTexto = texto.size();
    cifrado::borrar(texto);
    texto = QByteArray();
    return leerElementos(rutaDeDirectorioDeIconos, documento.raiz());
}

void BaseDeDatos::guardarEntrada(const QString& rutaDeDirectorioDeIconos, std::shared_ptr<Entrada> entrada) {
    const auto coincide = std::find_if(_elementos.begin(), _elementos.end(), [&](const auto& el) {
        return el->entrada && el->entrada->identificador == entrada->identificador;
    });
    const bool nueva = coincide == _elementos.end();
    boost::json::value instantanea;
    const auto borrarInstantanea = qScopeGuard([&] { json::borrarTextos(instantanea); });
    std::size_t posicion = 0;
    if (nueva) {
        _elementos.push_back(std::make_unique<Elemento>(std::move(entrada)));
    } else {
        posicion = static_cast<std::size_t>(coincide - _elementos.begin());
        instantanea = (*coincide)->entrada->toJson();
        (*coincide)->entrada = std::move(entrada);
    }
    try {
        guardarEnDisco();
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[67201483] Error escribiendo base de datos: ") + textoDeError(e));
        if (nueva)
            _elementos.pop_back();
        else
            _elementos[posicion]->entrada = Entrada::fromJson(rutaDeDirectorioDeIconos, instantanea.get_object());
        throw;
    }
}

void BaseDeDatos::agregarEntradas(std::vector<std::shared_ptr<Entrada>> entradas) {
    const std::size_t antes = _elementos.size();
    _elementos.reserve(antes + entradas.size());
    for (std::shared_ptr<Entrada>& entrada : entradas)
        _elementos.push_back(std::make_unique<Elemento>(std::move(entrada)));
    try {
        guardarEnDisco();
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[3094715628] Error escribiendo base de datos: ") + textoDeError(e));
        _elementos.resize(antes);
        throw;
    }
}

void BaseDeDatos::guardarEnDisco() {
    QByteArray datosCifrados;
    {
        QByteArray claro = serializar();
        const auto borrarClaro = qScopeGuard([&] { cifrado::borrar(claro); });
        datosCifrados = cifrado::cifrarBytes(claveMaestra(), claro);
    }
    // The plaintext is gone before the write: the same key and IV encrypt a text to the same bytes,
    // so the atomic write's own read-back comparison of the ciphertext is the check, and only two
    // copies of the document are held.
    archivo::crearCarpetasPadre(*_sistema, _ruta);
    archivo::escribirAtomico(*_sistema, _ruta, datosCifrados, archivo::Modo::reemplazar);
}

QByteArray BaseDeDatos::serializar() const {
    // Room for the text as long as it was last time and an entry or two more, so that the buffer
    // is seldom outgrown and copied.
    QByteArray texto = serializarElementos(_elementos, _tamanoDelTexto + _tamanoDelTexto / 16);
    _tamanoDelTexto = texto.size();
    return texto;
}

QByteArray BaseDeDatos::serializarElementos(const std::vector<std::unique_ptr<Elemento>>& elementos,
                                            qsizetype reserva) {
    json::Escritor escritor(reserva);
    escritor.literal(R"({"elementos":[)");
    for (std::size_t i = 0; i < elementos.size(); ++i) {
        if (i > 0)
            escritor.literal(",");
        elementos[i]->escribirJson(escritor);
    }
    escritor.literal("]}");
    return escritor.tomar();
}

boost::json::object BaseDeDatos::toJson() const {
    boost::json::array lista;
    lista.reserve(_elementos.size());
    for (const auto& el : _elementos)
        lista.emplace_back(el->toJson());
    boost::json::object j;
    j.emplace("elementos", std::move(lista));
    return j;
}

std::vector<std::unique_ptr<Elemento>> BaseDeDatos::leerElementos(const QString& rutaDeDirectorioDeIconos,
                                                                  const boost::json::value& documento) {
    const boost::json::object* raiz = documento.if_object();
    if (!raiz)
        throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("Tipo de dato incorrecto: se esperaba un objeto"));
    const auto lista = raiz->find("elementos");
    if (lista == raiz->end() || !lista->value().is_array())
        throw Fallo(Fallo::Tipo::tipoDeDato,
                    QStringLiteral("Tipo de dato incorrecto en \"elementos\": se esperaba una lista"));
    std::vector<std::unique_ptr<Elemento>> elementos;
    elementos.reserve(lista->value().get_array().size());
    for (const boost::json::value& item : lista->value().get_array()) {
        const boost::json::object* objeto = item.if_object();
        if (!objeto)
            throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("Tipo de dato incorrecto: se esperaba un objeto"));
        elementos.push_back(Elemento::fromJson(rutaDeDirectorioDeIconos, *objeto));
    }
    return elementos;
}
