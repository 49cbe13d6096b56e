// The one shared, change-notifying state of the application. UI thread only. Listeners connect to
// "notificacion", which is emitted synchronously, in order of connection, by notificar().
#pragma once

#include "base/sistema_de_archivos.h"
#include "basededatos.h"
#include "configuracion.h"
#include "preferencias.h"
#include "servicios/generador_de_claves.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The data paths below a working directory, joined with "/" and never normalised.
struct RutasDeDatos {
    QString directorioActual;
    QString carpetaDeDatos;
    QString archivoDeBloqueo;
    QString archivoDeConfiguracion;
    QString baseDeDatosPrincipal;
    QString directorioDeIconos;
    // The connected browsers' record (NavegadoresConectados).
    QString archivoDeNavegadores;
    // The user's preferences (Preferencias).
    QString archivoDePreferencias;
};
// "carpetaDeDatos" names the data folder itself, wherever it is; empty, it is "datos" below the working directory.
RutasDeDatos rutasDeDatos(const QString& directorioActual, const QString& carpetaDeDatos = {});

class EstadoGeneral : public QObject {
    Q_OBJECT

public:
    // Computes the data paths below the working directory, locks the data folder for the life of this
    // object, removes the temporary files that a killed save left there, reads or creates the
    // configuration file and makes the main database (not loaded), all in "sistema". Never throws.
    // A working directory that cannot be used, a data folder that another process holds or that cannot be
    // locked, or a folder that others may write where files are saved, is a start-up error
    // (mensajeDeError) and no file is created or written.
    explicit EstadoGeneral(std::shared_ptr<SistemaDeArchivos> sistema = SistemaDeArchivos::real(),
                           QObject* parent = nullptr);
    // The same with the data folder "carpetaDeDatos" (an absolute path) in place of "datos" below the
    // working directory; an empty text means that one.
    explicit EstadoGeneral(QString carpetaDeDatos,
                           std::shared_ptr<SistemaDeArchivos> sistema = SistemaDeArchivos::real(),
                           QObject* parent = nullptr);
    ~EstadoGeneral() override;

    const std::optional<QString>& mensajeDeError() const { return _mensajeDeError; }
    bool primerUso() const { return _primerUso; }
    const QString& rutaDeDirectorioActual() const { return _rutaDeDirectorioActual; }
    // The data folder in use: the one given, or "datos" below the working directory.
    QString carpetaDeDatos() const { return rutasDeDatos(_rutaDeDirectorioActual, _carpetaDeDatos).carpetaDeDatos; }
    // The connected browsers' record in the data folder in use.
    QString rutaDeNavegadores() const {
        return rutasDeDatos(_rutaDeDirectorioActual, _carpetaDeDatos).archivoDeNavegadores;
    }
    const QString& rutaDeArchivoDeConfiguracion() const { return _rutaDeArchivoDeConfiguracion; }
    const QString& rutaDeBaseDeDatosPrincipal() const { return _rutaDeBaseDeDatosPrincipal; }
    const QString& rutaDeDirectorioDeIconos() const { return _rutaDeDirectorioDeIconos; }
    const Configuracion& configuracion() const { return *_configuracion; }
    BaseDeDatos& baseDeDatosActual() { return *_baseDeDatosActual; }
    const BaseDeDatos& baseDeDatosActual() const { return *_baseDeDatosActual; }
    // The preferences in the data folder in use, read at construction.
    Preferencias& preferencias() { return *_preferencias; }
    const Preferencias& preferencias() const { return *_preferencias; }

    // Creates the main database under "clave" in "formato", loads it, clears primerUso and notifies.
    // Compatible: claveMaestra takes "clave" and keeps it. Reinforced: the file is written once, already
    // reinforced, under a key derived from "clave" with a fresh salt (slowly), and claveMaestra is left
    // empty, as after an unlock; no compatible file is ever written on the way.
    // Throws Fallo on any failure; nothing is notified then.
    void crearBaseDeDatosPrincipal(const QString& clave, FormatoDeArchivo formato = FormatoDeArchivo::compatible);

    // Opens the main database under "clave": claveMaestra takes it, then the database is loaded; on failure
    // claveMaestra is wiped and emptied. Nothing is notified. Returns nothing on success, or the text to show: the
    // error's own text when it says the password is not valid ("Contraseña no válida"), otherwise
    // "[84579436] No se pudo descifrar", the cause going to the developer log.
    // A reinforced vault's key is derived here (slowly) and claveMaestra wiped once it is loaded: its saves
    // use the key. A header this version does not read gives its own tagged text.
    std::optional<QString> abrirBaseDeDatos(QString clave);

    // The unlock screen's way: as abrirBaseDeDatos, but a reinforced vault's key is derived on a worker
    // thread, which gets the password's bytes and the file's derivation and gives back the key alone.
    // aperturaTerminada then follows on this thread, with abrirBaseDeDatos's result, and on success a
    // notification after it; for a compatible vault, or a file that cannot be read, before this returns.
    // While a derivation runs, abriendo() holds and a further call does nothing.
    void abrirBaseDeDatosEnSegundoPlano(QString clave);
    bool abriendo() const { return _abriendo; }

    FormatoDeArchivo formato() const { return _baseDeDatosActual->formato(); }

    // Converts the loaded compatible vault to the reinforced format: a key derived from claveMaestra with
    // a fresh salt, one atomic save under it, then claveMaestra wiped. Returns the text to show on failure,
    // when the vault stays compatible on disk and in memory, or nothing.
    std::optional<QString> usarCifradoReforzado();

    // Converts the loaded reinforced vault back to the compatible format under "clave", which must open it
    // (else claveNoValida): one atomic save, the key dropped. Returns the text to show on failure, when the
    // vault stays reinforced, or nothing.
    std::optional<QString> volverAlFormatoCompatible(const QString& clave);

    // For tests: the parameters of the keys derived from now on for new salts (conversion, password change).
    void ajustarParametrosReforzados(reforzado::Parametros parametros) { _parametrosReforzados = parametros; }

    // Stores "entrada" and notifies. Returns the text to show on failure, or nothing.
    std::optional<QString> guardarEntrada(std::shared_ptr<Entrada> entrada);

    // Appends "entradas" to the main database with one rewrite of its file, all or none, and notifies.
    // Returns the text to show on failure, or nothing.
    std::optional<QString> agregarEntradas(std::vector<std::shared_ptr<Entrada>> entradas);

    // Puts the texts of "reemplazos" into the stored entries with their identifiers and appends "nuevas",
    // with one rewrite of the main database's file, all or none (BaseDeDatos::actualizarYAgregarEntradas),
    // and notifies. Returns the text to show on failure, or nothing.
    std::optional<QString> actualizarYAgregarEntradas(const std::vector<std::shared_ptr<Entrada>>& reemplazos,
                                                      std::vector<std::shared_ptr<Entrada>> nuevas);

    // Removes the entry "identificador" from the main database with one save and keeps it for
    // deshacerEliminacion, in place of the one kept before (wiped unless it is in the bin), then notifies.
    // A vault with a bin (hayPapelera) moves the entry to the bin in the same save. Returns the text to
    // show on failure, when the entry stays in memory and on disk, or nothing.
    std::optional<QString> eliminarEntrada(const QString& identificador);

    // Whether an entry removed by eliminarEntrada can be put back: one moved to the bin only while it is
    // still there.
    bool hayEliminacionQueDeshacer() const;

    // Puts the entry last removed back at its row, with its identifier and fields (from the bin, if it
    // went there), with one save, then notifies. Returns the text to show on failure (it stays kept, to
    // try again), or nothing; nothing to put back is no failure.
    std::optional<QString> deshacerEliminacion();

    // Forgets the entry kept for deshacerEliminacion, and wipes it unless it went to the bin, which
    // keeps it.
    void olvidarEliminada();

    // Whether the vault has a recycle bin (see BaseDeDatos::papelera): only a reinforced one does.
    bool hayPapelera() const { return _baseDeDatosActual->admitePapelera(); }

    // Each of these changes the bin with one save and notifies; on failure memory and file stay as they
    // were and the text to show is returned. An entry that is not in the bin (any more) is no failure
    // and changes nothing.
    // Takes "entrada" out of the bin to the end of the list (see BaseDeDatos::restaurarDePapelera).
    std::optional<QString> restaurarDePapelera(const Entrada* entrada);
    // Removes "entrada" from the bin for good, wiped.
    std::optional<QString> eliminarDePapelera(const Entrada* entrada);
    // Removes every entry of the bin for good, wiped.
    std::optional<QString> vaciarPapelera();

    // The text of a master password that does not open the vault.
    static inline const QString claveNoValida = QStringLiteral("Contraseña no válida");

    // Whether "clave" opens the loaded vault, as the master password in use does. For a reinforced vault
    // it is derived with the vault's salt (slowly) and the keys compared in constant time.
    bool abreLaBoveda(const QString& clave) const;

    // The password generator's choices. They last as long as this object, the session; nothing stores them.
    OpcionesDeClave& opcionesDeClave() { return _opcionesDeClave; }
    // The plain words of the Spanish word list (see leerListaDePalabras), read through the file system on first
    // use and then kept; absent while the list cannot be read.
    const std::optional<QStringList>& listaDePalabras();

    // Sets "nueva" as the master password: "actual" must open the vault (else claveNoValida),
    // then one atomic save writes the file under "nueva" (for a reinforced vault, under a key derived
    // with a new salt), and the backups (copias.h), which open with the old one, are removed. On any
    // failure claveMaestra, the key and the file stay the old ones. Returns the text to show on failure, or nothing.
    // Called only while the database is loaded; the checks of a new password (validacion::validarClaveMaestra) are the
    // caller's.
    std::optional<QString> cambiarClaveMaestra(const QString& actual, const QString& nueva);

    // Locks the vault: closes the main database (its entries and its bin wiped and dropped), wipes
    // claveMaestra and the entry kept for undoing a removal, and notifies, so that the unlock screen follows. Does
    // nothing while the database is not loaded.
    void bloquear();

    void notificar();

Q_SIGNALS:
    void notificacion();
    // The end of abrirBaseDeDatosEnSegundoPlano: nothing once the vault is loaded, else the text to show.
    // On success the state notifies right after it; a failure is not notified.
    void aperturaTerminada(const std::optional<QString>& mensaje);

private:
    void _inicializarDirectorios();
    // Checks the working directory and the folders files are saved in, takes the lock and removes stale
    // temporary files. Returns the start-up error text, or nothing.
    std::optional<QString> _prepararCarpetaDeDatos();
    // The start-up error text for the first of the data folder and the folders that the configuration
    // and the vault are finally saved in that archivo::carpetaSegura refuses, or nothing.
    std::optional<QString> _carpetaInsegura(const RutasDeDatos& rutas);
    // The key of "clave" with a fresh salt and _parametrosReforzados.
    std::unique_ptr<reforzado::Clave> _claveNueva(const QString& clave) const;
    // Saves the loaded vault under "clave" (reinforced) or, when null, under claveMaestra. On failure the
    // key in use before is put back and the Fallo rethrown.
    void _guardarConClave(std::unique_ptr<reforzado::Clave> clave);
    void _terminarApertura();

    std::optional<QString> _mensajeDeError;
    bool _primerUso = false;
    QString _rutaDeDirectorioActual;
    QString _rutaDeArchivoDeConfiguracion;
    QString _rutaDeBaseDeDatosPrincipal;
    QString _rutaDeDirectorioDeIconos;
    std::unique_ptr<Configuracion> _configuracion;
    std::unique_ptr<BaseDeDatos> _baseDeDatosActual;
    std::unique_ptr<Preferencias> _preferencias;
    QString _carpetaDeDatos;
    std::shared_ptr<SistemaDeArchivos> _sistema;
    std::unique_ptr<Bloqueo> _bloqueo;
    BaseDeDatos::EntradaQuitada _eliminada;
    // Whether _eliminada went to the bin, which owns it then.
    bool _eliminadaEnPapelera = false;
    OpcionesDeClave _opcionesDeClave;
    std::optional<QStringList> _listaDePalabras;
    reforzado::Parametros _parametrosReforzados = reforzado::parametrosNuevos;
    bool _abriendo = false;
    // While a derivation runs: the file read for it, and the watch on the worker.
    BaseDeDatos::ArchivoLeido _archivoEnApertura;
    QFutureWatcher<std::shared_ptr<reforzado::Clave>> _derivacion;
};
