/*
 * Runs the application state. The constructor works out the data paths from the working directory,
 * checks that directory and the folders files are saved in, takes the folder lock and clears stale
 * temporaries, then builds the configuration, main database and preferences. Vault operations
 * (create, open, save entries, bin, format and password changes, lock) go to BaseDeDatos.
 * Exceptions become tagged texts for the UI and the cause goes to the developer log; a successful
 * change then emits notificacion. Background opening is split in two:
 * abrirBaseDeDatosEnSegundoPlano starts the worker and parks the read file in _archivoEnApertura,
 * and _terminarApertura, connected to the watcher in the constructor, finishes the load.
 */
#include "estado.h"

#include "base/archivo.h"
#include "base/fallo.h"
#include "base/memoria.h"
#include "base/registro.h"
#include "copias.h"
#include "servicios/cifrado.h"
#include "servicios/lista_de_palabras.h"

#include <QDir>
#include <QScopeGuard>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The start-up error text for a working directory that cannot be used; it carries the same tag as
// its log line, so the two can be matched.
const QString errorInesperado = QStringLiteral("[375230958] Error inesperado.");
// Returned only when the lock call reports EAGAIN.
const QString yaAbierto = QStringLiteral("[6203418857] Norvalia ya está abierto con esta carpeta de datos.");

// Turns an errno value from SistemaDeArchivos into the C library's message, decoded from the local
// 8-bit encoding, for log lines only.
[[maybe_unused]] QString textoDeErrno(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The lock failed because the file system has no locks, or allows no writing at all.
bool sinCerrojos(int error) {
    // ENOTSUP and EOPNOTSUPP may be the same value on some platforms; testing both covers either
    // case.
    return error == ENOLCK || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS;
}

// The text the unlock screen shows for a failed load: the error's own for a wrong password or a file
// format this version does not read, else a fixed one, the cause going to the developer log.
QString mensajeDeApertura(const std::exception& e) {
    // The dynamic_cast gives null for any exception that is not a Fallo. For example, a Fallo of
    // type claveIncorrecta returns its own text, while a Fallo of another type or a std::bad_alloc
    // gets the fixed "No se pudo descifrar".
    const auto* fallo = dynamic_cast<const Fallo*>(&e);
    if (fallo && (fallo->tipo() == Fallo::Tipo::claveIncorrecta || fallo->tipo() == Fallo::Tipo::formato))
        return fallo->texto();
    REGISTRO(QStringLiteral("[84579436] ") + textoDeError(e));
    return QStringLiteral("[84579436] No se pudo descifrar");
}

// Returned by cambiarClaveMaestra after the old password or key has been put back.
const QString claveSinCambiar =
    QStringLiteral("[6302958417] No se pudo cambiar la contraseña maestra; sigue siendo la anterior.");

// Returned by both format conversions after _guardarConClave has put the previous key back.
const QString cifradoSinCambiar =
    QStringLiteral("[5820461937] No se pudo cambiar el cifrado; la base de datos sigue como estaba.");

} // namespace

// An empty folder text makes rutasDeDatos use "datos" below the working directory.
EstadoGeneral::EstadoGeneral(std::shared_ptr<SistemaDeArchivos> sistema, QObject* parent)
    : EstadoGeneral(QString(), std::move(sistema), parent) {}

EstadoGeneral::EstadoGeneral(QString carpetaDeDatos, std::shared_ptr<SistemaDeArchivos> sistema, QObject* parent)
    : QObject(parent), _carpetaDeDatos(std::move(carpetaDeDatos)), _sistema(std::move(sistema)) {
    // Must run first: the paths it stores are used by the folder check and by every member built
    // below.
    _inicializarDirectorios();
    // Runs before the configuration is made. On a start-up error, the default Configuracion is
    // given no path and so reads and writes nothing.
    _mensajeDeError = _prepararCarpetaDeDatos();
    _configuracion = _mensajeDeError ? std::make_unique<Configuracion>()
                                     : std::make_unique<Configuracion>(_rutaDeArchivoDeConfiguracion, _sistema);
    // The database object is built in every case but not loaded; the unlock or creation steps load
    // it later.
    _baseDeDatosActual = std::make_unique<BaseDeDatos>(_rutaDeBaseDeDatosPrincipal, _sistema);
    _preferencias = std::make_unique<Preferencias>(
        _sistema, rutasDeDatos(_rutaDeDirectorioActual, _carpetaDeDatos).archivoDePreferencias);
    // A start-up error takes precedence; the configuration's own error is shown only when there is
    // none.
    if (!_mensajeDeError)
        _mensajeDeError = _configuracion->mensajeDeError();
    // First use means the configuration file was just created or lists no database. After a
    // start-up error, the default Configuracion decides it.
    _primerUso = _configuracion->archivoCreado() || _configuracion->basesDeDatos().empty();
    // Connected once for the life of this object; _terminarApertura ignores a finished signal when
    // no open is pending.
    connect(&_derivacion, &QFutureWatcherBase::finished, this, &EstadoGeneral::_terminarApertura);
}

EstadoGeneral::~EstadoGeneral() = default;

// For example, "/home/u" with no folder gives "/home/u/datos", with the lock at
// "/home/u/datos/.norvalia.bloqueo" and the vault at "/home/u/datos/principal.nrvbd". A folder of
// "/x/v" puts every file under "/x/v"; directorioActual is still returned as given.
RutasDeDatos rutasDeDatos(const QString& directorioActual, const QString& carpetaDeDatos) {
    const QString datos = carpetaDeDatos.isEmpty() ? directorioActual + QStringLiteral("/datos") : carpetaDeDatos;
    return {directorioActual,
            datos,
            datos + QStringLiteral("/.norvalia.bloqueo"),
            datos + QStringLiteral("/norvalia.nrvcf"),
            datos + QStringLiteral("/principal.nrvbd"),
            datos + QStringLiteral("/icn"),
            datos + QStringLiteral("/navegador.json"),
            datos + QStringLiteral("/preferencias.json")};
}

void EstadoGeneral::_inicializarDirectorios() {
    // Read once. Every later path, including carpetaDeDatos() and rutaDeNavegadores(), is built
    // from this stored value, so a later change of directory does not move the data.
    _rutaDeDirectorioActual = QDir::currentPath();
    const RutasDeDatos rutas = rutasDeDatos(_rutaDeDirectorioActual, _carpetaDeDatos);
    _rutaDeArchivoDeConfiguracion = rutas.archivoDeConfiguracion;
    _rutaDeBaseDeDatosPrincipal = rutas.baseDeDatosPrincipal;
    _rutaDeDirectorioDeIconos = rutas.directorioDeIconos;
}

std::optional<QString> EstadoGeneral::_prepararCarpetaDeDatos() {
    // A working directory that is gone reads as "", which would put the data below "/".
    SistemaDeArchivos::Informacion directorio;
    // The startsWith test rejects "" and any relative result before the file system is asked;
    // consultar must succeed and report a folder.
    if (!_rutaDeDirectorioActual.startsWith(QLatin1Char('/')) ||
        _sistema->consultar(_rutaDeDirectorioActual, directorio) != 0 || !directorio.esCarpeta) {
        REGISTRO(QStringLiteral("[375230958] Directorio de trabajo inutilizable: \"") + _rutaDeDirectorioActual +
                 QStringLiteral("\""));
        return errorInesperado;
    }

    // Built from the same inputs as in _inicializarDirectorios, so the paths match the stored
    // ones.
    const RutasDeDatos rutas = rutasDeDatos(_rutaDeDirectorioActual, _carpetaDeDatos);
    // A folder that cannot be made: reading or creating the configuration there reports what is wrong.
    if (const int errorDeCarpeta = _sistema->crearCarpetas(rutas.carpetaDeDatos); errorDeCarpeta != 0) {
        REGISTRO(QStringLiteral("[4170592836] No se pudo crear la carpeta de datos: ") + textoDeErrno(errorDeCarpeta));
    } else {
        // The safety check comes before the lock, so no lock file is written into a folder that
        // others may write.
        if (std::optional<QString> insegura = _carpetaInsegura(rutas))
            return insegura;
        // _bloqueo receives the lock and, being a member, holds it until this object is destroyed.
        const int error = _sistema->bloquear(rutas.archivoDeBloqueo, _bloqueo);
        // EAGAIN is taken to mean that another process already holds the lock.
        if (error == EAGAIN) {
            REGISTRO(QStringLiteral("[6203418857] Carpeta de datos bloqueada por otro proceso: ") +
                     rutas.carpetaDeDatos);
            return yaAbierto;
        }
        if (error != 0) {
            REGISTRO(QStringLiteral("[4170592836] No se pudo bloquear la carpeta de datos: ") + textoDeErrno(error));
            // Only a file system without locks, or one where nothing can be written, goes on unprotected.
            if (!sinCerrojos(error))
                return QStringLiteral("[4170592836] No se puede bloquear la carpeta de datos: no puede escribir en "
                                      "«%1». Haga que el archivo sea suyo (chown) y pueda escribirlo (chmod u+w), "
                                      "o bórrelo.")
                    .arg(rutas.archivoDeBloqueo);
        }
    }

    // Runs even when the folder could not be made or could not be locked. Each failure is only
    // logged, so one file's error does not stop the others. Icons and the browsers' record are not
    // cleaned here.
    for (const QString& ruta :
         {_rutaDeArchivoDeConfiguracion, _rutaDeBaseDeDatosPrincipal, rutas.archivoDePreferencias}) {
        try {
            archivo::borrarTemporalesAbandonados(*_sistema, ruta);
        } catch (const std::exception& e) {
            REGISTRO(QStringLiteral("[8305126947] No se pudieron borrar los archivos temporales: ") + textoDeError(e));
        }
    }
    return std::nullopt;
}

std::optional<QString> EstadoGeneral::_carpetaInsegura(const RutasDeDatos& rutas) {
    // Another account that may write where a file is saved can swap it for a symbolic link between the
    // read and the save, and have the save overwrite a file of its choosing.
    QStringList carpetas{rutas.carpetaDeDatos};
    // A path whose link cannot be followed adds no folder, so only the folders that could be found
    // are checked.
    for (const QString& ruta : {rutas.archivoDeConfiguracion, rutas.baseDeDatosPrincipal}) {
        try {
            carpetas << archivo::carpetaDeDestino(*_sistema, ruta);
        } catch (const std::exception& e) {
            // Reading that file reports it.
            REGISTRO(QStringLiteral("[2907415368] No se pudo seguir el enlace: ") + textoDeError(e));
        }
    }
    for (const QString& carpeta : carpetas) {
        // The first refused folder in list order is reported: the data folder first, then the
        // configuration's, then the vault's.
        if (!archivo::carpetaSegura(*_sistema, carpeta)) {
            REGISTRO(QStringLiteral("[2907415368] Carpeta ajena o que otros pueden escribir: ") + carpeta);
            return QStringLiteral("[2907415368] La carpeta «%1» no es segura: pertenece a otro usuario u otros "
                                  "pueden escribir en ella. Use una carpeta propia o quite ese permiso "
                                  "(chmod go-w «%1»).")
                .arg(carpeta);
        }
    }
    return std::nullopt;
}

void EstadoGeneral::crearBaseDeDatosPrincipal(const QString& clave, FormatoDeArchivo formato) {
    if (formato == FormatoDeArchivo::compatible) {
        // The compatible vault's password is set before the files are created and loaded, since
        // those steps run under claveMaestra.
        claveMaestra() = clave;
        _configuracion->crearBaseDeDatosPrincipal(_rutaDeArchivoDeConfiguracion, _rutaDeBaseDeDatosPrincipal);
        _baseDeDatosActual->inicializar(_rutaDeDirectorioDeIconos);
    } else {
        // Any earlier password is wiped first, so none stays behind while the reinforced file is
        // written under the derived key.
        borrarClaveMaestra();
        std::unique_ptr<reforzado::Clave> llave = _configuracion->crearBaseDeDatosPrincipal(
            _rutaDeArchivoDeConfiguracion, _rutaDeBaseDeDatosPrincipal, _claveNueva(clave));
        // Read back and decrypted under the same key, as the compatible file is under claveMaestra.
        _baseDeDatosActual->inicializar(_rutaDeDirectorioDeIconos, _baseDeDatosActual->leerArchivo(), std::move(llave));
    }
    // Reached only when nothing above threw, so a failed creation keeps primerUso and notifies
    // nothing.
    _primerUso = false;
    notificar();
}

std::optional<QString> EstadoGeneral::guardarEntrada(std::shared_ptr<Entrada> entrada) {
    try {
        // Any exception is logged and replaced by a generic tagged text; notificar is skipped on
        // failure.
        _baseDeDatosActual->guardarEntrada(_rutaDeDirectorioDeIconos, std::move(entrada));
        notificar();
        return std::nullopt;
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[5732045872] Error guardando entrada: ") + textoDeError(e));
        return QStringLiteral("[5732045872] Ocurrió un error");
    }
}

std::optional<QString> EstadoGeneral::abrirBaseDeDatos(QString clave) {
    // The password is moved into the holder before loading, because inicializar reads it from
    // there.
    claveMaestra() = std::move(clave);
    try {
        _baseDeDatosActual->inicializar(_rutaDeDirectorioDeIconos);
    } catch (const std::exception& e) {
        // What was typed may be another site's password: it must not stay behind in the holder.
        borrarClaveMaestra();
        return mensajeDeApertura(e);
    }
    // A reinforced vault saves under its key: the password is not kept.
    if (_baseDeDatosActual->formato() == FormatoDeArchivo::reforzado)
        borrarClaveMaestra();
    return std::nullopt;
}

void EstadoGeneral::abrirBaseDeDatosEnSegundoPlano(QString clave) {
    if (_abriendo)
        return;
    // From here on, every return wipes the characters of the caller's password, which this
    // function holds by value.
    const auto borrarClave = qScopeGuard([&] { memoria::borrar(clave); });
    BaseDeDatos::ArchivoLeido archivo;
    try {
        // A file with no derivation is a compatible vault, which is loaded right here on this
        // thread.
        archivo = _baseDeDatosActual->leerArchivo();
        if (!archivo.derivacion) {
            // Builds a new buffer from the characters, so the wipe of clave at return does not
            // also wipe claveMaestra.
            claveMaestra() = QString(clave.constData(), clave.size());
            _baseDeDatosActual->inicializar(_rutaDeDirectorioDeIconos, std::move(archivo), nullptr);
            // Emitted before notificar, the order the header promises to listeners.
            Q_EMIT aperturaTerminada(std::nullopt);
            notificar();
            return;
        }
    } catch (const std::exception& e) {
        // Also covers inicializar failing after claveMaestra was set just above.
        borrarClaveMaestra();
        Q_EMIT aperturaTerminada(mensajeDeApertura(e));
        return;
    }
    // The worker gets plain values that it alone holds, and wipes the password's bytes itself.
    auto derivar = [utf8 = cifrado::bytesDeClave(clave),
                    derivacion = *archivo.derivacion]() mutable -> std::shared_ptr<reforzado::Clave> {
        const auto borrarUtf8 = qScopeGuard([&] { memoria::borrar(utf8); });
        try {
            return std::make_shared<reforzado::Clave>(utf8, std::move(derivacion));
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    // The file is parked and _abriendo set before the future starts, so _terminarApertura always
    // finds them in place.
    _archivoEnApertura = std::move(archivo);
    _abriendo = true;
    // The watcher lives on this thread, so finished, and with it _terminarApertura, arrives here
    // and not on the worker.
    _derivacion.setFuture(QtConcurrent::run(std::move(derivar)));
}

void EstadoGeneral::_terminarApertura() {
    // Ignores a finished signal that no pending open is waiting for.
    if (!_abriendo)
        return;
    // A copy of the worker's result: the key itself is moved out below, leaving the future's copy empty.
    std::shared_ptr<reforzado::Clave> clave = _derivacion.result();
    // Takes the parked file and leaves the member empty, so the file's data is not held after this
    // call.
    BaseDeDatos::ArchivoLeido archivo = std::exchange(_archivoEnApertura, {});
    // Cleared before any signal, so a slot reacting to aperturaTerminada can start another open.
    _abriendo = false;
    // A null key is the worker's catch, which reports only that derivation failed.
    if (!clave) {
        REGISTRO(QStringLiteral("[84579436] No se pudo derivar la clave"));
        Q_EMIT aperturaTerminada(QStringLiteral("[84579436] No se pudo descifrar"));
        return;
    }
    try {
        // Moves the key out of the shared one into a unique one owned by the database.
        _baseDeDatosActual->inicializar(_rutaDeDirectorioDeIconos, std::move(archivo),
                                        std::make_unique<reforzado::Clave>(std::move(*clave)));
    } catch (const std::exception& e) {
        // No password to wipe here: claveMaestra was not set on the reinforced path.
        Q_EMIT aperturaTerminada(mensajeDeApertura(e));
        return;
    }
    Q_EMIT aperturaTerminada(std::nullopt);
    notificar();
}

std::optional<QString> EstadoGeneral::agregarEntradas(std::vector<std::shared_ptr<Entrada>> entradas) {
    try {
        // All or none is the database's rule; here a throw only turns into a tagged text, with no
        // notification.
        _baseDeDatosActual->agregarEntradas(std::move(entradas));
        notificar();
        return std::nullopt;
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[2861390457] Error agregando entradas: ") + textoDeError(e));
        return QStringLiteral("[2861390457] Ocurrió un error");
    }
}

std::optional<QString>
EstadoGeneral::actualizarYAgregarEntradas(const std::vector<std::shared_ptr<Entrada>>& reemplazos,
                                          std::vector<std::shared_ptr<Entrada>> nuevas) {
    try {
        // Same pattern as agregarEntradas: a throw becomes a logged, tagged text and nothing is
        // notified.
        _baseDeDatosActual->actualizarYAgregarEntradas(reemplazos, std::move(nuevas));
        notificar();
        return std::nullopt;
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[1608427359] Error actualizando y agregando entradas: ") + textoDeError(e));
        return QStringLiteral("[1608427359] Ocurrió un error");
    }
}

std::optional<QString> EstadoGeneral::eliminarEntrada(const QString& identificador) {
    try {
        // The bin choice is made before removal, and the kept flag records which path was taken.
        const bool aLaPapelera = hayPapelera();
        BaseDeDatos::EntradaQuitada quitada = aLaPapelera ? _baseDeDatosActual->moverAPapelera(identificador)
                                                          : _baseDeDatosActual->quitarEntrada(identificador);
        // Runs only after the removal succeeded, so a failing removal keeps the previous undo. The
        // previously kept entry is wiped here unless the bin holds it.
        olvidarEliminada();
        _eliminada = std::move(quitada);
        _eliminadaEnPapelera = aLaPapelera;
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[3957204816] Error eliminando entrada: ") + textoDeError(e));
        return QStringLiteral("[3957204816] Ocurrió un error");
    }
    notificar();
    return std::nullopt;
}

bool EstadoGeneral::hayEliminacionQueDeshacer() const {
    // For example, an entry moved to the bin and then removed from it for good has a position
    // below zero, so no undo is offered.
    return _eliminada.entrada &&
           (!_eliminadaEnPapelera || _baseDeDatosActual->posicionEnPapelera(_eliminada.entrada.get()) >= 0);
}

std::optional<QString> EstadoGeneral::deshacerEliminacion() {
    // One taken out of the bin meanwhile (restored, removed for good, dropped) is not this one's to put back.
    if (!hayEliminacionQueDeshacer()) {
        olvidarEliminada();
        return std::nullopt;
    }
    try {
        // From the bin, the entry goes back to its old row; otherwise reponerEntrada puts back the
        // kept row and entry.
        if (_eliminadaEnPapelera)
            _baseDeDatosActual->restaurarDePapelera(_baseDeDatosActual->posicionEnPapelera(_eliminada.entrada.get()),
                                                    _eliminada.fila);
        else
            _baseDeDatosActual->reponerEntrada(_eliminada);
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[3957204817] Error reponiendo entrada: ") + textoDeError(e));
        return QStringLiteral("[3957204817] Ocurrió un error");
    }
    // Cleared only on success; on failure the entry stays kept so the undo can be tried again.
    _eliminada = {};
    _eliminadaEnPapelera = false;
    notificar();
    return std::nullopt;
}

void EstadoGeneral::olvidarEliminada() {
    // An entry in the bin is still owned by the bin and must stay intact; only one removed for
    // good is wiped.
    if (_eliminada.entrada && !_eliminadaEnPapelera)
        _eliminada.entrada->borrarTextos();
    _eliminada = {};
    _eliminadaEnPapelera = false;
}

std::optional<QString> EstadoGeneral::restaurarDePapelera(const Entrada* entrada) {
    const int posicion = _baseDeDatosActual->posicionEnPapelera(entrada);
    // Not in the bin: no save and no notification.
    if (posicion < 0)
        return std::nullopt;
    try {
        _baseDeDatosActual->restaurarDePapelera(posicion);
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[7146029391] Error restaurando entrada de la papelera: ") + textoDeError(e));
        return QStringLiteral("[7146029391] Ocurrió un error");
    }
    notificar();
    return std::nullopt;
}

std::optional<QString> EstadoGeneral::eliminarDePapelera(const Entrada* entrada) {
    const int posicion = _baseDeDatosActual->posicionEnPapelera(entrada);
    // Not in the bin: no save and no notification.
    if (posicion < 0)
        return std::nullopt;
    try {
        _baseDeDatosActual->eliminarDePapelera(posicion);
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[7146029392] Error eliminando entrada de la papelera: ") + textoDeError(e));
        return QStringLiteral("[7146029392] Ocurrió un error");
    }
    notificar();
    return std::nullopt;
}

std::optional<QString> EstadoGeneral::vaciarPapelera() {
    // An empty bin skips the save and the notification.
    if (_baseDeDatosActual->papelera().empty())
        return std::nullopt;
    try {
        _baseDeDatosActual->vaciarPapelera();
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[7146029393] Error vaciando la papelera: ") + textoDeError(e));
        return QStringLiteral("[7146029393] Ocurrió un error");
    }
    notificar();
    return std::nullopt;
}

const std::optional<QStringList>& EstadoGeneral::listaDePalabras() {
    // An absent result is not cached, so each later call tries to read the list again.
    if (!_listaDePalabras)
        _listaDePalabras = leerListaDePalabras(*_sistema);
    return _listaDePalabras;
}

bool EstadoGeneral::abreLaBoveda(const QString& clave) const {
    // Returns false while nothing is loaded, so every caller that checks the password also rejects
    // an unloaded vault.
    if (!_baseDeDatosActual->cargada())
        return false;
    const reforzado::Clave* enUso = _baseDeDatosActual->claveReforzada();
    // A compatible vault compares against claveMaestra; a reinforced one derives a key with the
    // vault's own derivation and compares it with the key in use.
    if (!enUso)
        return cifrado::mismaClave(clave, claveMaestra());
    QByteArray utf8 = cifrado::bytesDeClave(clave);
    const auto borrarUtf8 = qScopeGuard([&] { memoria::borrar(utf8); });
    return reforzado::Clave(utf8, enUso->derivacion()).igual(*enUso);
}

std::unique_ptr<reforzado::Clave> EstadoGeneral::_claveNueva(const QString& clave) const {
    // The UTF-8 bytes are wiped on return, after the key has been derived from them.
    QByteArray utf8 = cifrado::bytesDeClave(clave);
    const auto borrarUtf8 = qScopeGuard([&] { memoria::borrar(utf8); });
    return std::make_unique<reforzado::Clave>(utf8, reforzado::derivacionNueva(_parametrosReforzados));
}

void EstadoGeneral::_guardarConClave(std::unique_ptr<reforzado::Clave> clave) {
    // cambiarClave returns the previous key, which is put back if the save throws; a null argument
    // means a compatible save under claveMaestra.
    std::unique_ptr<reforzado::Clave> anterior = _baseDeDatosActual->cambiarClave(std::move(clave));
    try {
        _baseDeDatosActual->guardarEnDisco();
    } catch (...) {
        _baseDeDatosActual->cambiarClave(std::move(anterior));
        throw;
    }
}

std::optional<QString> EstadoGeneral::usarCifradoReforzado() {
    // Does nothing when no vault is loaded or it is already reinforced.
    if (!_baseDeDatosActual->cargada() || formato() == FormatoDeArchivo::reforzado)
        return std::nullopt;
    try {
        _guardarConClave(_claveNueva(claveMaestra()));
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[5820461937] Error pasando al cifrado reforzado: ") + textoDeError(e));
        return cifradoSinCambiar;
    }
    // Wiped only after the save succeeded; on failure the vault stays compatible and still needs
    // the password.
    borrarClaveMaestra();
    return std::nullopt;
}

std::optional<QString> EstadoGeneral::volverAlFormatoCompatible(const QString& clave) {
    if (!_baseDeDatosActual->cargada() || formato() == FormatoDeArchivo::compatible)
        return std::nullopt;
    if (!abreLaBoveda(clave))
        return claveNoValida;
    // A fresh copy, because the compatible save reads the password from claveMaestra.
    claveMaestra() = QString(clave.constData(), clave.size());
    try {
        _guardarConClave(nullptr);
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[5820461937] Error volviendo al formato compatible: ") + textoDeError(e));
        // The vault stays reinforced, so the password just copied in is wiped again.
        borrarClaveMaestra();
        return cifradoSinCambiar;
    }
    return std::nullopt;
}

std::optional<QString> EstadoGeneral::cambiarClaveMaestra(const QString& actual, const QString& nueva) {
    if (!abreLaBoveda(actual))
        return claveNoValida;
    if (formato() == FormatoDeArchivo::reforzado) {
        try {
            _guardarConClave(_claveNueva(nueva));
        } catch (const std::exception& e) {
            REGISTRO(QStringLiteral("[6302958417] Error cambiando la contraseña maestra: ") + textoDeError(e));
            return claveSinCambiar;
        }
    } else {
        // claveMaestra takes the new password and the old one is kept for restoring.
        QString anterior = std::exchange(claveMaestra(), nueva);
        try {
            _baseDeDatosActual->guardarEnDisco();
        } catch (const std::exception& e) {
            REGISTRO(QStringLiteral("[6302958417] Error cambiando la contraseña maestra: ") + textoDeError(e));
            // The new password is wiped before the old one is put back.
            memoria::borrar(claveMaestra());
            claveMaestra() = std::move(anterior);
            return claveSinCambiar;
        }
        memoria::borrar(anterior);
    }
    // The backups open with the old password, which may be why it was changed.
    try {
        // The new password is already saved, so a failure here is only logged and the change still
        // counts as done.
        copias::borrarTodas(*_sistema, _rutaDeBaseDeDatosPrincipal);
    } catch (const std::exception& e) {
        REGISTRO(QStringLiteral("[9047318266] No se pudieron borrar las copias de seguridad: ") + textoDeError(e));
    }
    return std::nullopt;
}

void EstadoGeneral::bloquear() {
    if (!_baseDeDatosActual->cargada())
        return;
    // Wiped before the database closes, since an entry kept outside the bin is no longer owned by
    // the database.
    olvidarEliminada();
    _baseDeDatosActual->cerrar();
    borrarClaveMaestra();
    // Listeners see the unloaded database and can show the unlock screen.
    notificar();
}

void EstadoGeneral::notificar() {
    // Synchronous: every connected slot has run before this returns.
    Q_EMIT notificacion();
}
