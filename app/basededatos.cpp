/*
 * Loads, edits and saves the database document: a list of elements and, only when the file is in
 * the reinforced format, a recycle bin of removed entries. A load runs leerArchivo and then
 * inicializar. A reinforced file is read whole and its key derived from claveMaestra; any other
 * file stays open, so _leerDesdeArchivoPrincipal can first try to decrypt and read it a piece at a
 * time, and falls back to one full decryption and a JSON parse. Every change edits _elementos or
 * _papelera in memory, then calls guardarEnDisco; if that throws, the edit is undone and the
 * exception rethrown, and signals go out only after a save succeeds. _tamanoDelTexto is shared by
 * loading and saving: the last text length sizes the next buffer.
 */
#include "basededatos.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/memoria.h"
#include "base/registro.h"
#include "copias.h"
#include "lector_de_elementos.h"
#include "servicios/cifrado.h"
#include "utilidades.h"

#include <QDateTime>
#include <QScopeGuard>

#include <boost/json/value.hpp>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Opens the document and writes its elements: {"elementos":[…]. The caller closes the object.
void escribirElementos(json::Escritor& escritor, const std::vector<std::unique_ptr<Elemento>>& elementos) {
    escritor.literal(R"({"elementos":[)");
    for (std::size_t i = 0; i < elementos.size(); ++i) {
        // Each element after the first gets a comma before it, so three elements give
        // {"elementos":[a,b,c] with the array closed but not the object.
        if (i > 0)
            escritor.literal(",");
        elementos[i]->escribirJson(escritor);
    }
    escritor.literal("]");
}

} // namespace

QString& claveMaestra() {
    // A function-local static: one password for the whole process, built empty on the first call.
    static QString clave;
    return clave;
}

void borrarClaveMaestra() {
    QString& clave = claveMaestra();
    // The wipe has to come first: assigning an empty string only drops the buffer and leaves its
    // characters in memory.
    memoria::borrar(clave);
    clave = QString();
}

// The bin's clock defaults to the system time in milliseconds; establecerReloj replaces it.
BaseDeDatos::BaseDeDatos(QString ruta, std::shared_ptr<SistemaDeArchivos> sistema, QObject* parent)
    : QObject(parent), _ruta(std::move(ruta)), _sistema(std::move(sistema)),
      _reloj([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

void BaseDeDatos::inicializar(const QString& rutaDeDirectorioDeIconos) {
    if (_cargada)
        return;
    ArchivoLeido archivo = leerArchivo();
    std::unique_ptr<reforzado::Clave> clave;
    // Only a reinforced header names a derivation; a compatible file gets no key here and is
    // decrypted later under claveMaestra itself.
    if (archivo.derivacion) {
        QByteArray utf8 = cifrado::bytesDeClave(claveMaestra());
        // The guard wipes the password's UTF-8 copy on every exit, including when the Clave
        // constructor throws.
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
    // Not reinforced: the prefix is dropped and the file stays open, so the load can stream it
    // instead of holding it whole.
    if (!reforzado::esReforzado(archivo.datos)) {
        archivo.datos = QByteArray();
        return archivo;
    }
    // A reinforced file is read whole and closed, since its header and body are decrypted
    // together.
    lectura.leer(0, lectura.tamano(), archivo.datos);
    archivo.abierto.reset();
    archivo.derivacion = reforzado::leerCabecera(archivo.datos);
    return archivo;
}

void BaseDeDatos::inicializar(const QString& rutaDeDirectorioDeIconos, ArchivoLeido archivo,
                              std::unique_ptr<reforzado::Clave> clave) {
    if (_cargada)
        return;
    // A compatible file discards any key it is given, so the document stays compatible; a
    // reinforced one cannot be read without one.
    if (!archivo.derivacion)
        clave.reset();
    else if (!clave)
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[7310582950] Falta la clave derivada"));
    // The bin is built in a local, and the members are assigned only after every step has
    // succeeded, so a throw anywhere leaves the loaded state as it was.
    std::vector<EntradaEnPapelera> papelera;
    _elementos = _leerDesdeArchivoPrincipal(rutaDeDirectorioDeIconos, std::move(archivo), clave.get(), papelera);
    const qint64 ahora = _reloj();
    // Expired entries are wiped and dropped at load. For example, one removed 31 days before ahora
    // is past the 30-day limit and goes.
    std::erase_if(papelera, [ahora](const EntradaEnPapelera& enPapelera) {
        if (!_caducada(enPapelera, ahora))
            return false;
        enPapelera.entrada->borrarTextos();
        return true;
    });
    _papelera = std::move(papelera);
    _clave = std::move(clave);
    // Records whether the file on disk is reinforced: guardarEnDisco backs up only such a file.
    _archivoReforzado = _clave != nullptr;
    _cargada = true;
    Q_EMIT reiniciada();
}

std::unique_ptr<reforzado::Clave> BaseDeDatos::cambiarClave(std::unique_ptr<reforzado::Clave> clave) {
    // Only swaps the key; nothing is written until the next save.
    return std::exchange(_clave, std::move(clave));
}

int BaseDeDatos::filaDeEntrada(const QString& identificador) const {
    // A linear search that skips elements without an entry and returns the first match.
    const auto coincide = std::find_if(_elementos.begin(), _elementos.end(), [&](const auto& el) {
        return el->entrada && el->entrada->identificador == identificador;
    });
    return coincide == _elementos.end() ? -1 : static_cast<int>(coincide - _elementos.begin());
}

void BaseDeDatos::cerrar() {
    // Texts are wiped before the elements are released, so an entry still shared elsewhere is
    // wiped as well.
    for (const auto& elemento : _elementos)
        elemento->borrarTextos();
    _elementos.clear();
    for (const EntradaEnPapelera& enPapelera : _papelera)
        enPapelera.entrada->borrarTextos();
    _papelera.clear();
    _clave.reset();
    _cargada = false;
    Q_EMIT reiniciada();
}

std::vector<std::unique_ptr<Elemento>>
BaseDeDatos::_leerDesdeArchivoPrincipal(const QString& rutaDeDirectorioDeIconos, ArchivoLeido archivo,
                                        const reforzado::Clave* clave, std::vector<EntradaEnPapelera>& papelera) const {
    // The elements are read straight from the text first, and the usual file read and decrypted a piece
    // at a time for it, so that neither the whole file nor the whole plaintext is ever held. A text that
    // way does not take is read the general way below, from the start. That way takes no key but
    // "elementos": a document it reads has an empty bin.
    LectorDeElementos lector(rutaDeDirectorioDeIconos);
    // Counts the bytes given to the lector; tomarElementos keeps the count as the text length only
    // when the lector accepted the text.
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
    // Only a compatible file arrives here still open, because leerArchivo closes a reinforced one.
    if (archivo.abierto) {
        archivo::Lectura& lectura = *archivo.abierto;
        const auto leerCifrado = [&](qint64 desde, qsizetype cuantos, QByteArray& trozo) {
            lectura.leer(desde, cuantos, trozo);
        };
        // Streaming is tried first. If decryption fails or the lector rejects the text, the whole
        // ciphertext is read again from offset 0 for the general path.
        if (cifrado::descifrarPorTrozos(claveMaestra(), lectura.tamano(), leerCifrado, leer)) {
            if (auto elementos = tomarElementos())
                return std::move(*elementos);
        }
        lectura.leer(0, lectura.tamano(), archivo.datos);
        archivo.abierto.reset();
    }
    QByteArray texto;
    // The guard wipes the plaintext on every exit, including a throw from decryption or parsing.
    const auto borrarTexto = qScopeGuard([&] { memoria::borrar(texto); });
    try {
        // The ciphertext goes once decrypted: the parse then holds one copy of the text fewer.
        texto = clave ? reforzado::descifrar(*clave, std::exchange(archivo.datos, QByteArray()))
                      : cifrado::descifrarBytes(claveMaestra(), std::exchange(archivo.datos, QByteArray()));
    } catch (const Fallo& f) {
        // A padding failure means a wrong password and becomes a message for the user; any other
        // Fallo is rethrown unchanged.
        if (f.tipo() == Fallo::Tipo::relleno)
            throw Fallo(Fallo::Tipo::claveIncorrecta, QStringLiteral("Contraseña no válida"),
                        Fallo::Texto::paraElUsuario);
        throw;
    }
    // Only a reinforced text is streamed here, because a compatible text that reaches this point
    // has already failed the streaming path.
    if (clave && leer({texto.constData(), static_cast<std::size_t>(texto.size())})) {
        if (auto elementos = tomarElementos())
            return std::move(*elementos);
    }
    // Malformed UTF-8 is read with each bad sequence replaced by U+FFFD.
    if (!texto.isValidUtf8()) {
        // The replaced text is built in a QString, and both the bad bytes and that QString are
        // wiped once the text is rebuilt.
        QString reemplazado = QString::fromUtf8(texto);
        memoria::borrar(texto);
        texto = reemplazado.toUtf8();
        memoria::borrar(reemplazado);
    }
    const json::Documento documento(texto);
    // The text is measured and wiped right after the parse, so from here on only the parsed tree
    // holds the data.
    _tamanoDelTexto = texto.size();
    memoria::borrar(texto);
    texto = QByteArray();
    std::vector<std::unique_ptr<Elemento>> elementos = leerElementos(rutaDeDirectorioDeIconos, documento.raiz());
    // Only a reinforced document reads a bin; a compatible text's "papelera" member, if any, is
    // ignored.
    if (clave) {
        try {
            papelera = _leerPapelera(rutaDeDirectorioDeIconos, documento.raiz());
        } catch (...) {
            // The built elements never reach the caller on this throw, so their texts are wiped
            // here.
            for (const auto& elemento : elementos)
                elemento->borrarTextos();
            throw;
        }
    }
    return elementos;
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
        // The replaced entry is kept as JSON so a failed save can rebuild it; the rebuilt entry is
        // a new object, not the one held before.
        instantanea = _elementos[posicion]->entrada->toJson();
        _elementos[posicion]->entrada = std::move(entrada);
    }
    try {
        guardarEnDisco();
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[67201483] Error escribiendo base de datos: ") + textoDeError(e));
        if (nueva) {
            // A new entry was appended, so removing the last element undoes it.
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
    // The element is kept until the save succeeds, so a failure can put it back at the same row.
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
    // The row is clamped to the current list. For example, row 5 in a list of 3 becomes 3, the
    // end, and a negative row becomes 0.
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
        // Cutting back to the old size removes exactly the appended entries.
        _elementos.resize(antes);
        throw;
    }
    // An empty input saves but emits nothing.
    if (cantidad() > static_cast<int>(antes))
        Q_EMIT filasAgregadas(static_cast<int>(antes), cantidad() - 1);
}

int BaseDeDatos::posicionEnPapelera(const Entrada* entrada) const {
    const auto coincide = std::find_if(_papelera.begin(), _papelera.end(), [&](const EntradaEnPapelera& enPapelera) {
        // Matched by object identity, not by identifier.
        return enPapelera.entrada.get() == entrada;
    });
    return coincide == _papelera.end() ? -1 : static_cast<int>(coincide - _papelera.begin());
}

void BaseDeDatos::_guardarODeshacer(const char* etiqueta, const std::function<void()>& deshacer) {
    try {
        guardarEnDisco();
    } catch (const std::exception& e) {
        REGISTRO(QString::fromLatin1(etiqueta) + QStringLiteral(" Error escribiendo base de datos: ") +
                 textoDeError(e));
        // The log is written before the undo runs; the exception is rethrown only after both.
        deshacer();
        throw;
    }
}

BaseDeDatos::EntradaQuitada BaseDeDatos::moverAPapelera(const QString& identificador) {
    if (!admitePapelera())
        throw Fallo(Fallo::Tipo::general, QStringLiteral("[7146029381] La base de datos no tiene papelera"));
    const int fila = filaDeEntrada(identificador);
    if (fila < 0)
        throw Fallo(Fallo::Tipo::noExiste, QStringLiteral("[7146029382] No existe la entrada"));
    const auto posicion = _elementos.begin() + fila;
    std::unique_ptr<Elemento> elemento = std::move(*posicion);
    _elementos.erase(posicion);
    // Appending keeps the bin oldest first. The entry is dated by _reloj, so a replaced clock
    // dates it too.
    _papelera.push_back({_reloj(), elemento->entrada});
    _guardarODeshacer("[7146029383]", [&] {
        _papelera.pop_back();
        _elementos.insert(_elementos.begin() + fila, std::move(elemento));
    });
    Q_EMIT filaQuitada(fila);
    // The element is still held locally after a successful save, so its entry can be returned.
    return {fila, elemento->entrada};
}

int BaseDeDatos::restaurarDePapelera(int posicion, int fila) {
    if (posicion < 0 || posicion >= static_cast<int>(_papelera.size()))
        throw Fallo(Fallo::Tipo::noExiste, QStringLiteral("[7146029384] No existe la entrada en la papelera"));
    // Any negative row means the end; a row past the end is cut to it. For example, fila 10 with 4
    // rows gives 4.
    const int destino = fila < 0 ? cantidad() : std::min(fila, cantidad());
    EntradaEnPapelera restaurada = std::move(_papelera[static_cast<std::size_t>(posicion)]);
    _papelera.erase(_papelera.begin() + posicion);
    // Two entries with one identifier would be one for every lookup by it: the one coming back gets a new one.
    std::optional<QString> identificadorAnterior;
    if (filaDeEntrada(restaurada.entrada->identificador) >= 0) {
        QString nuevo;
        do
            nuevo = aleatorio();
        while (filaDeEntrada(nuevo) >= 0);
        identificadorAnterior = std::exchange(restaurada.entrada->identificador, nuevo);
    }
    _elementos.insert(_elementos.begin() + destino, std::make_unique<Elemento>(restaurada.entrada));
    // The undo also gives the entry back its old identifier and its old place in the bin.
    _guardarODeshacer("[7146029385]", [&] {
        _elementos.erase(_elementos.begin() + destino);
        if (identificadorAnterior)
            restaurada.entrada->identificador = *identificadorAnterior;
        _papelera.insert(_papelera.begin() + posicion, std::move(restaurada));
    });
    Q_EMIT filasAgregadas(destino, destino);
    return destino;
}

void BaseDeDatos::eliminarDePapelera(int posicion) {
    if (posicion < 0 || posicion >= static_cast<int>(_papelera.size()))
        throw Fallo(Fallo::Tipo::noExiste, QStringLiteral("[7146029386] No existe la entrada en la papelera"));
    EntradaEnPapelera eliminada = std::move(_papelera[static_cast<std::size_t>(posicion)]);
    _papelera.erase(_papelera.begin() + posicion);
    _guardarODeshacer("[7146029387]", [&] { _papelera.insert(_papelera.begin() + posicion, std::move(eliminada)); });
    // The wipe runs only after the save succeeded; a failed save rethrows first, and the undo has
    // put the entry back intact.
    eliminada.entrada->borrarTextos();
}

void BaseDeDatos::vaciarPapelera() {
    // An empty bin returns without any save.
    if (_papelera.empty())
        return;
    // The bin is emptied before the save, so the save writes none of its entries.
    std::vector<EntradaEnPapelera> eliminadas = std::exchange(_papelera, {});
    _guardarODeshacer("[7146029388]", [&] { _papelera = std::move(eliminadas); });
    for (const EntradaEnPapelera& eliminada : eliminadas)
        eliminada.entrada->borrarTextos();
}

void BaseDeDatos::_soltarPapeleraNoGuardada(qint64 ahora) {
    const bool guardada = _clave != nullptr;
    // Without a key the save wrote no bin at all, so every entry goes; with one, only the expired
    // entries that _serializar skipped.
    std::erase_if(_papelera, [&](const EntradaEnPapelera& enPapelera) {
        if (guardada && !_caducada(enPapelera, ahora))
            return false;
        enPapelera.entrada->borrarTextos();
        return true;
    });
}

bool BaseDeDatos::_caducada(const EntradaEnPapelera& entrada, qint64 ahora) {
    // An entry exactly 30 days old (2,592,000,000 ms) already counts as expired.
    return ahora - entrada.eliminada >= permanenciaEnPapelera;
}

void BaseDeDatos::actualizarYAgregarEntradas(const std::vector<std::shared_ptr<Entrada>>& reemplazos,
                                             std::vector<std::shared_ptr<Entrada>> nuevas) {
    std::vector<int> filas;
    filas.reserve(reemplazos.size());
    for (const std::shared_ptr<Entrada>& reemplazo : reemplazos) {
        const int fila = filaDeEntrada(reemplazo->identificador);
        // Everything is checked before anything changes. Two replacements that share an identifier
        // map to one row, so the second throws and nothing has been touched.
        if (fila < 0 || std::find(filas.begin(), filas.end(), fila) != filas.end())
            throw Fallo(Fallo::Tipo::noExiste, QStringLiteral("[7305918264] No existe la entrada a actualizar"));
        filas.push_back(fila);
    }
    // Swapping the texts changes them in place, and swapping again undoes it without a copy.
    const auto intercambiar = [&] {
        for (std::size_t i = 0; i < reemplazos.size(); ++i) {
            Entrada& guardada = *_elementos[static_cast<std::size_t>(filas[i])]->entrada;
            for (const CampoDeEntrada& campo : camposDeEntrada) {
                // Every field except the identifier is swapped, so the stored entry keeps its
                // identifier, row and object.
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
        // Drops the appended entries, then swaps again to give both sides back their texts.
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
    // One instant serves both the serialisation and the drop that follows, so the entries written
    // and the entries kept agree.
    const qint64 ahora = _reloj();
    QByteArray datosCifrados;
    {
        // The block ends before the write, so the plaintext is wiped and freed by then.
        QByteArray claro = _serializar(ahora);
        const auto borrarClaro = qScopeGuard([&] { memoria::borrar(claro); });
        datosCifrados = _clave ? reforzado::cifrar(*_clave, claro) : cifrado::cifrarBytes(claveMaestra(), claro);
    }
    // The plaintext is gone before the write: the atomic write's own read-back comparison of the
    // ciphertext with what was meant to be written is the check, and only two copies of the document
    // are held.
    archivo::crearCarpetasPadre(*_sistema, _ruta);
    // Only a file already reinforced on disk is backed up; a backup failure is logged and the save
    // goes on.
    if (_archivoReforzado) {
        try {
            copias::guardar(*_sistema, _ruta, QDateTime::currentDateTimeUtc());
        } catch (const std::exception& e) {
            REGISTRO(QStringLiteral("[9047318265] No se pudo guardar la copia de seguridad: ") + textoDeError(e));
        }
    }
    archivo::escribirAtomico(*_sistema, _ruta, datosCifrados, archivo::Modo::reemplazar);
    // Updated only after the write succeeded. For example, after cambiarClave(nullptr) and a
    // successful save it becomes false, and the next save makes no backup.
    _archivoReforzado = _clave != nullptr;
    _soltarPapeleraNoGuardada(ahora);
}

QByteArray BaseDeDatos::serializar() const {
    return _serializar(_reloj());
}

QByteArray BaseDeDatos::_serializar(qint64 ahora) const {
    // Room for the text as long as it was last time and an entry or two more, so that the buffer
    // is seldom outgrown and copied.
    const qsizetype reserva = _tamanoDelTexto + _tamanoDelTexto / 16;
    // The bin is written only with a key and at least one unexpired entry; otherwise the output
    // matches serializarElementos.
    const bool conPapelera =
        _clave && std::any_of(_papelera.begin(), _papelera.end(),
                              [ahora](const EntradaEnPapelera& enPapelera) { return !_caducada(enPapelera, ahora); });
    QByteArray texto;
    if (!conPapelera) {
        texto = serializarElementos(_elementos, reserva);
    } else {
        json::Escritor escritor(reserva);
        escribirElementos(escritor, _elementos);
        escritor.literal(R"(,"papelera":[)");
        // The separator is empty until the first entry is written, so skipped expired entries
        // leave no stray commas.
        const char* antes = "";
        for (const EntradaEnPapelera& enPapelera : _papelera) {
            if (_caducada(enPapelera, ahora))
                continue;
            escritor.literal(antes);
            escritor.literal(R"({"eliminada":)");
            escritor.literal(std::to_string(enPapelera.eliminada));
            escritor.literal(R"(,"entrada":)");
            enPapelera.entrada->escribirJson(escritor);
            escritor.literal("}");
            antes = ",";
        }
        escritor.literal("]}");
        texto = escritor.tomar();
    }
    // The member is mutable so this const method can record the length for the next reserve.
    _tamanoDelTexto = texto.size();
    return texto;
}

QByteArray BaseDeDatos::serializarElementos(const std::vector<std::unique_ptr<Elemento>>& elementos,
                                            qsizetype reserva) {
    json::Escritor escritor(reserva);
    escribirElementos(escritor, elementos);
    // Closes the object that escribirElementos left open.
    escritor.literal("}");
    return escritor.tomar();
}

boost::json::object BaseDeDatos::toJson() const {
    boost::json::array lista;
    lista.reserve(_elementos.size());
    for (const auto& el : _elementos)
        lista.emplace_back(el->toJson());
    boost::json::object j;
    j.emplace("elementos", std::move(lista));
    const qint64 ahora = _reloj();
    boost::json::array papelera;
    for (const EntradaEnPapelera& enPapelera : _papelera) {
        // Uses the same filter as _serializar: no key means no bin, and expired entries are left
        // out.
        if (!_clave || _caducada(enPapelera, ahora))
            continue;
        boost::json::object item;
        item.emplace("eliminada", enPapelera.eliminada);
        item.emplace("entrada", enPapelera.entrada->toJson());
        papelera.emplace_back(std::move(item));
    }
    // "papelera" is left out when nothing is left in it, as in the written text.
    if (!papelera.empty())
        j.emplace("papelera", std::move(papelera));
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

std::vector<BaseDeDatos::EntradaEnPapelera> BaseDeDatos::_leerPapelera(const QString& rutaDeDirectorioDeIconos,
                                                                       const boost::json::value& documento) {
    std::vector<EntradaEnPapelera> papelera;
    // Only called after leerElementos has accepted the document, so the top level is an object
    // here.
    const boost::json::object& raiz = documento.get_object();
    const auto lista = raiz.find("papelera");
    // A reinforced file without "papelera" is an empty bin.
    if (lista == raiz.end())
        return papelera;
    if (!lista->value().is_array())
        throw Fallo(Fallo::Tipo::tipoDeDato,
                    QStringLiteral("Tipo de dato incorrecto en \"papelera\": se esperaba una lista"));
    // If a later item throws, the guard wipes the entries already read; it is dismissed only once
    // every item has been read.
    auto borrarLeidas = qScopeGuard([&] {
        for (const EntradaEnPapelera& enPapelera : papelera)
            enPapelera.entrada->borrarTextos();
    });
    papelera.reserve(lista->value().get_array().size());
    for (const boost::json::value& item : lista->value().get_array()) {
        const boost::json::object* objeto = item.if_object();
        const boost::json::value* eliminada = objeto ? objeto->if_contains("eliminada") : nullptr;
        const boost::json::value* entrada = objeto ? objeto->if_contains("entrada") : nullptr;
        // Each item must be an object with an integer "eliminada" and an object "entrada".
        if (!eliminada || !eliminada->is_int64() || !entrada || !entrada->is_object())
            throw Fallo(Fallo::Tipo::tipoDeDato, QStringLiteral("Tipo de dato incorrecto en \"papelera\": se esperaba "
                                                                "{\"eliminada\": un entero, \"entrada\": un objeto}"));
        papelera.push_back(
            {eliminada->get_int64(), Entrada::fromJson(rutaDeDirectorioDeIconos, entrada->get_object())});
    }
    borrarLeidas.dismiss();
    return papelera;
}
