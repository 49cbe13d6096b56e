#include "basededatos.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/memoria.h"
#include "base/registro.h"
#include "copias.h"
#include "lector_de_elementos.h"
#include "servicios/cifrado.h"

#include <QDateTime>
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
    memoria::borrar(clave);
    clave = QString();
}

BaseDeDatos::BaseDeDatos(QString ruta, std::shared_ptr<SistemaDeArchivos> sistema, QObject* parent)
    : QObject(parent), _ruta(std::move(ruta)), _sistema(std::move(sistema)) {}

void BaseDeDatos::inicializar(const QString& rutaDeDirectorioDeIconos) {
    if (_cargada)
        return;
    ArchivoLeido archivo = leerArchivo();
    std::unique_ptr<reforzado::Clave> clave;
    if (archivo.derivacion) {
        QByteArray utf8 = cifrado::bytesDeClave(claveMaestra());
        const auto borrarUtf8 = qScopeGuard([&] { memoria::borrar(utf8); });
        clave = std::make_unique<reforzado::Clave>(utf8, *archivo.derivacion);
    }
    inicializar(rutaDeDirectorioDeIconos, std::move(archivo), std::move(clave));
}

BaseDeDatos::ArchivoLeido BaseDeDatos::leerArchivo() const {
    ArchivoLeido archivo;
    archivo.abierto = std::make_unique<archivo::Lectura>(_sistema, _ruta);
    archivo::Lectura& lectura = *archivo.abierto;
    // The first bytes hold the reinforced format's magic, if any.
    lectura.leer(0, std::min<qint64>(lectura.tamano(), 64), archivo.datos);
    if (!reforzado::esReforzado(archivo.datos)) {
        archivo.datos = QByteArray();
        return archivo;
    }
    lectura.leer(0, lectura.tamano(), archivo.datos);
    archivo.abierto.reset();
    archivo.derivacion = reforzado::leerCabecera(archivo.datos);
    return archivo;
}

void BaseDeDatos::inicializar(const QString& rutaDeDirectorioDeIconos, ArchivoLeido archivo,
                              std::unique_ptr<reforzado::Clave> clave) {
    if (_cargada)
        return;
    if (!archivo.derivacion)
        clave.reset();
    else if (!clave)
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[7310582950] Falta la clave derivada"));
    _elementos = _leerDesdeArchivoPrincipal(rutaDeDirectorioDeIconos, std::move(archivo), clave.get());
    _clave = std::move(clave);
    _archivoReforzado = _clave != nullptr;
    _cargada = true;
    Q_EMIT reiniciada();
}

std::unique_ptr<reforzado::Clave> BaseDeDatos::cambiarClave(std::unique_ptr<reforzado::Clave> clave) {
    return std::exchange(_clave, std::move(clave));
}

int BaseDeDatos::filaDeEntrada(const QString& identificador) const {
    const auto coincide = std::find_if(_elementos.begin(), _elementos.end(), [&](const auto& el) {
        return el->entrada && el->entrada->identificador == identificador;
    });
    return coincide == _elementos.end() ? -1 : static_cast<int>(coincide - _elementos.begin());
}

void BaseDeDatos::cerrar() {
    for (const auto& elemento : _elementos)
        elemento->borrarTextos();
    _elementos.clear();
    _clave.reset();
    _cargada = false;
    Q_EMIT reiniciada();
}

std::vector<std::unique_ptr<Elemento>> BaseDeDatos::_leerDesdeArchivoPrincipal(const QString& rutaDeDirectorioDeIconos,
                                                                               ArchivoLeido archivo,
                                                                               const reforzado::Clave* clave) const {
    // The elements are read straight from the text first, and the usual file read and decrypted a piece
    // at a time for it, so that neither the whole file nor the whole plaintext is ever held. A text that
    // way does not take is read the general way below, from the start.
    LectorDeElementos lector(rutaDeDirectorioDeIconos);
    qsizetype leidos = 0;
    const auto leer = [&](std::string_view trozo) {
        leidos += static_cast<qsizetype>(trozo.size());
        return lector.leer(trozo);
    };
    const auto tomarElementos = [&] {
        auto elementos = lector.terminar();
        if (elementos)
            _tamanoDelTexto = leidos;
        return elementos;
    };
    if (archivo.abierto) {
        archivo::Lectura& lectura = *archivo.abierto;
        const auto leerCifrado = [&](qint64 desde, qsizetype cuantos, QByteArray& trozo) {
            lectura.leer(desde, cuantos, trozo);
        };
        if (cifrado::descifrarPorTrozos(claveMaestra(), lectura.tamano(), leerCifrado, leer)) {
            if (auto elementos = tomarElementos())
                return std::move(*elementos);
        }
        lectura.leer(0, lectura.tamano(), archivo.datos);
        archivo.abierto.reset();
    }
    QByteArray texto;
    const auto borrarTexto = qScopeGuard([&] { memoria::borrar(texto); });
    try {
        // The ciphertext goes once decrypted: the parse then holds one copy of the text fewer.
        texto = clave ? reforzado::descifrar(*clave, std::exchange(archivo.datos, QByteArray()))
                      : cifrado::descifrarBytes(claveMaestra(), std::exchange(archivo.datos, QByteArray()));
    } catch (const Fallo& f) {
        if (f.tipo() == Fallo::Tipo::relleno)
            throw Fallo(Fallo::Tipo::claveIncorrecta, QStringLiteral("Contraseña no válida"),
                        Fallo::Texto::paraElUsuario);
        throw;
    }
    if (clave && leer({texto.constData(), static_cast<std::size_t>(texto.size())})) {
        if (auto elementos = tomarElementos())
            return std::move(*elementos);
    }
    // Malformed UTF-8 is read with each bad sequence replaced by U+FFFD.
    if (!texto.isValidUtf8()) {
        QString reemplazado = QString::fromUtf8(texto);
        memoria::borrar(texto);
        texto = reemplazado.toUtf8();
        memoria::borrar(reemplazado);
    }
    const json::Documento documento(texto);
    _tamanoDelTexto = texto.size();
    memoria::borrar(texto);
    texto = QByteArray();
    return leerElementos(rutaDeDirectorioDeIconos, documento.raiz());
}

void BaseDeDatos::guardarEntrada(const QString& rutaDeDirectorioDeIconos, std::shared_ptr<Entrada> entrada) {
    const int fila = filaDeEntrada(entrada->identificador);
    const bool nueva = fila < 0;
    boost::json::value instantanea;
    const auto borrarInstantanea = qScopeGuard([&] { json::borrarTextos(instantanea); });
    const auto posicion = static_cast<std::size_t>(nueva ? _elementos.size() : fila);
    if (nueva) {
        _elementos.push_back(std::make_unique<Elemento>(std::move(entrada)));
    } else {
        instantanea = _elementos[posicion]->entrada->toJson();
        _elementos[posicion]->entrada = std::move(entrada);
    }
    try {
        guardarEnDisco();
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[67201483] Error escribiendo base de datos: ") + textoDeError(e));
        if (nueva) {
            _elementos.pop_back();
        } else {
            _elementos[posicion]->entrada = Entrada::fromJson(rutaDeDirectorioDeIconos, instantanea.get_object());
            Q_EMIT filaCambiada(fila);
        }
        throw;
    }
    if (nueva)
        Q_EMIT filasAgregadas(cantidad() - 1, cantidad() - 1);
    else
        Q_EMIT filaCambiada(fila);
}

BaseDeDatos::EntradaQuitada BaseDeDatos::quitarEntrada(const QString& identificador) {
    const int fila = filaDeEntrada(identificador);
    if (fila < 0)
        throw Fallo(Fallo::Tipo::noExiste, QStringLiteral("[4820193756] No existe la entrada"));
    const auto posicion = _elementos.begin() + fila;
    std::unique_ptr<Elemento> elemento = std::move(*posicion);
    _elementos.erase(posicion);
    try {
        guardarEnDisco();
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[4820193757] Error escribiendo base de datos: ") + textoDeError(e));
        _elementos.insert(_elementos.begin() + fila, std::move(elemento));
        throw;
    }
    Q_EMIT filaQuitada(fila);
    return {fila, elemento->entrada};
}

void BaseDeDatos::reponerEntrada(const EntradaQuitada& quitada) {
    const int fila = std::clamp(quitada.fila, 0, cantidad());
    _elementos.insert(_elementos.begin() + fila, std::make_unique<Elemento>(quitada.entrada));
    try {
        guardarEnDisco();
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[4820193758] Error escribiendo base de datos: ") + textoDeError(e));
        _elementos.erase(_elementos.begin() + fila);
        throw;
    }
    Q_EMIT filasAgregadas(fila, fila);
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
    if (cantidad() > static_cast<int>(antes))
        Q_EMIT filasAgregadas(static_cast<int>(antes), cantidad() - 1);
}

void BaseDeDatos::actualizarYAgregarEntradas(const std::vector<std::shared_ptr<Entrada>>& reemplazos,
                                             std::vector<std::shared_ptr<Entrada>> nuevas) {
    std::vector<int> filas;
    filas.reserve(reemplazos.size());
    for (const std::shared_ptr<Entrada>& reemplazo : reemplazos) {
        const int fila = filaDeEntrada(reemplazo->identificador);
        if (fila < 0 || std::find(filas.begin(), filas.end(), fila) != filas.end())
            throw Fallo(Fallo::Tipo::noExiste, QStringLiteral("[7305918264] No existe la entrada a actualizar"));
        filas.push_back(fila);
    }
    // Swapping the texts changes them in place, and swapping again undoes it without a copy.
    const auto intercambiar = [&] {
        for (std::size_t i = 0; i < reemplazos.size(); ++i) {
            Entrada& guardada = *_elementos[static_cast<std::size_t>(filas[i])]->entrada;
            for (const CampoDeEntrada& campo : camposDeEntrada) {
                if (campo.miembro != &Entrada::identificador)
                    std::swap(guardada.*campo.miembro, (*reemplazos[i]).*campo.miembro);
            }
        }
    };
    const std::size_t antes = _elementos.size();
    intercambiar();
    _elementos.reserve(antes + nuevas.size());
    for (std::shared_ptr<Entrada>& entrada : nuevas)
        _elementos.push_back(std::make_unique<Elemento>(std::move(entrada)));
    try {
        guardarEnDisco();
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[7305918265] Error escribiendo base de datos: ") + textoDeError(e));
        _elementos.resize(antes);
        intercambiar();
        throw;
    }
    for (const std::shared_ptr<Entrada>& reemplazo : reemplazos)
        reemplazo->borrarTextos();
    for (const int fila : filas)
        Q_EMIT filaCambiada(fila);
    if (cantidad() > static_cast<int>(antes))
        Q_EMIT filasAgregadas(static_cast<int>(antes), cantidad() - 1);
}

void BaseDeDatos::guardarEnDisco() {
    QByteArray datosCifrados;
    {
        QByteArray claro = serializar();
        const auto borrarClaro = qScopeGuard([&] { memoria::borrar(claro); });
        datosCifrados = _clave ? reforzado::cifrar(*_clave, claro) : cifrado::cifrarBytes(claveMaestra(), claro);
    }
    // The plaintext is gone before the write: the atomic write's own read-back comparison of the
    // ciphertext with what was meant to be written is the check, and only two copies of the document
    // are held.
    archivo::crearCarpetasPadre(*_sistema, _ruta);
    if (_archivoReforzado) {
        try {
            copias::guardar(*_sistema, _ruta, QDateTime::currentDateTimeUtc());
        } catch (const std::exception& e) {
            REGISTRO(QStringLiteral("[9047318265] No se pudo guardar la copia de seguridad: ") + textoDeError(e));
        }
    }
    archivo::escribirAtomico(*_sistema, _ruta, datosCifrados, archivo::Modo::reemplazar);
    _archivoReforzado = _clave != nullptr;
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
