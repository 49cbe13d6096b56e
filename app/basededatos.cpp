#include "basededatos.h"

#include "archivo.h"
#include "fallo.h"
#include "registro.h"
#include "servicios/cifrado.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// Overwrites every string value in the tree in place. The keys are field names, never secrets.
void borrarTextos(Json& valor) {
    if (valor.is_string()) {
        std::string& texto = valor.get_ref<std::string&>();
        cifrado::borrar(texto.data(), texto.size());
    } else if (valor.is_structured()) {
        for (Json& miembro : valor)
            borrarTextos(miembro);
    }
}

// Appends to "texto" and grows it the way QByteArray would, but wipes each buffer it leaves behind.
void anadirSinCopias(QByteArray& texto, const QByteArray& trozo) {
    const qsizetype necesario = texto.size() + trozo.size();
    if (necesario > texto.capacity()) {
        QByteArray mayor;
        mayor.reserve(std::max(necesario, 2 * texto.capacity()));
        mayor.append(texto);
        cifrado::borrar(texto);
        texto = std::move(mayor);
    }
    texto.append(trozo);
}

} // namespace

QString& claveMaestra() {
    static QString clave;
    return clave;
}

BaseDeDatos::BaseDeDatos(QString ruta, std::shared_ptr<SistemaDeArchivos> sistema)
    : _ruta(std::move(ruta)), _sistema(std::move(sistema)) {}

void BaseDeDatos::inicializar(const QString& rutaDeDirectorioDeIconos) {
    if (_cargada)
        return;
    _elementos = _leerDesdeArchivoPrincipal(rutaDeDirectorioDeIconos);
    _cargada = true;
}

std::vector<std::unique_ptr<Elemento>>
BaseDeDatos::_leerDesdeArchivoPrincipal(const QString& rutaDeDirectorioDeIconos) const {
    const QByteArray datosCifrados = archivo::leerTodo(*_sistema, _ruta);
    QByteArray texto;
    const auto borrarTexto = qScopeGuard([&] { cifrado::borrar(texto); });
    try {
        texto = cifrado::descifrarBytes(claveMaestra(), datosCifrados);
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
    Json documento = json::analizar(texto);
    const auto borrarDocumento = qScopeGuard([&] { borrarTextos(documento); });
    if (!documento.is_object())
        throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("Tipo de dato incorrecto: se esperaba un objeto"));
    const auto lista = documento.find("elementos");
    if (lista == documento.end() || !lista->is_array())
        throw Fallo(Fallo::Tipo::tipoDeDato,
                    QStringLiteral("Tipo de dato incorrecto en \"elementos\": se esperaba una lista"));
    std::vector<std::unique_ptr<Elemento>> elementos;
    elementos.reserve(lista->size());
    for (Json& item : *lista) {
        if (!item.is_object())
            throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("Tipo de dato incorrecto: se esperaba un objeto"));
        elementos.push_back(Elemento::fromJson(rutaDeDirectorioDeIconos, item));
        // Freed once read: the elements then reuse its memory, and the whole JSON tree and the
        // whole list of elements are never held at once.
        borrarTextos(item);
        item = nullptr;
    }
    return elementos;
}

void BaseDeDatos::guardarEntrada(const QString& rutaDeDirectorioDeIconos, std::shared_ptr<Entrada> entrada) {
    const auto coincide = std::find_if(_elementos.begin(), _elementos.end(), [&](const auto& el) {
        return el->entrada && el->entrada->identificador == entrada->identificador;
    });
    const bool nueva = coincide == _elementos.end();
    Json instantanea;
    const auto borrarInstantanea = qScopeGuard([&] { borrarTextos(instantanea); });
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
            _elementos[posicion]->entrada = Entrada::fromJson(rutaDeDirectorioDeIconos, instantanea);
        throw;
    }
}

void BaseDeDatos::guardarEnDisco() {
    QByteArray claro = serializar();
    const auto borrarClaro = qScopeGuard([&] { cifrado::borrar(claro); });
    const QString clave = claveMaestra();
    const QByteArray datosCifrados = cifrado::cifrarBytes(clave, claro);
    archivo::crearCarpetasPadre(*_sistema, _ruta);
    archivo::escribirAtomico(*_sistema, _ruta, datosCifrados, archivo::Modo::reemplazar, [&](const QByteArray& leido) {
        try {
            QByteArray releido = cifrado::descifrarBytes(clave, leido);
            const bool igual = releido == claro;
            cifrado::borrar(releido);
            return igual;
        } catch (const Fallo&) {
            return false;
        }
    });
}

QByteArray BaseDeDatos::serializar() const {
    QByteArray texto("{\"elementos\":[");
    for (std::size_t i = 0; i < _elementos.size(); ++i) {
        Json objeto = _elementos[i]->toJson();
        QByteArray trozo = json::serializar(objeto);
        borrarTextos(objeto);
        if (i > 0)
            anadirSinCopias(texto, QByteArrayLiteral(","));
        anadirSinCopias(texto, trozo);
        cifrado::borrar(trozo);
    }
    anadirSinCopias(texto, QByteArrayLiteral("]}"));
    return texto;
}

Json BaseDeDatos::toJson() const {
    Json lista = Json::array();
    for (const auto& el : _elementos)
        lista.push_back(el->toJson());
    Json j = Json::object();
    j["elementos"] = std::move(lista);
    return j;
}
