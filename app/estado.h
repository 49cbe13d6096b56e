// The one shared, change-notifying state of the application. UI thread only. Listeners connect to
// "notificacion", which is emitted synchronously, in order of connection, by notificar().
#pragma once

#include "basededatos.h"
#include "configuracion.h"
#include "servicios/generador_de_claves.h"
#include "sistema_de_archivos.h"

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
    const QString& rutaDeArchivoDeConfiguracion() const { return _rutaDeArchivoDeConfiguracion; }
    const QString& rutaDeBaseDeDatosPrincipal() const { return _rutaDeBaseDeDatosPrincipal; }
    const QString& rutaDeDirectorioDeIconos() const { return _rutaDeDirectorioDeIconos; }
    const Configuracion& configuracion() const { return *_configuracion; }
    BaseDeDatos& baseDeDatosActual() { return *_baseDeDatosActual; }
    const BaseDeDatos& baseDeDatosActual() const { return *_baseDeDatosActual; }

    // Creates the main database under "clave", loads it, clears primerUso and notifies.
    // Throws Fallo on any failure; nothing is notified then.
    void crearBaseDeDatosPrincipal(const QString& clave);

    // Opens the main database under "clave": claveMaestra takes it, then the database is loaded; on failure
    // claveMaestra is wiped and emptied. Nothing is notified. Returns nothing on success, or the text to show: the
    // error's own text when it says the password is not valid ("Contraseña no válida"), otherwise
    // "[84579436] No se pudo descifrar", the cause going to the developer log.
    std::optional<QString> abrirBaseDeDatos(QString clave);

    // Stores "entrada" and notifies. Returns the text to show on failure, or nothing.
    std::optional<QString> guardarEntrada(std::shared_ptr<Entrada> entrada);

    // Appends "entradas" to the main database with one rewrite of its file, all or none, and notifies.
    // Returns the text to show on failure, or nothing.
    std::optional<QString> agregarEntradas(std::vector<std::shared_ptr<Entrada>> entradas);

    // Removes the entry "identificador" from the main database with one save and keeps it for
    // deshacerEliminacion, in place of the one kept before (wiped), then notifies. Returns the text to
    // show on failure, when the entry stays in memory and on disk, or nothing.
    std::optional<QString> eliminarEntrada(const QString& identificador);

    // Whether an entry removed by eliminarEntrada can be put back.
    bool hayEliminacionQueDeshacer() const { return _eliminada.entrada != nullptr; }

    // Puts the entry last removed back at its row, with its identifier and fields, with one save, then
    // notifies. Returns the text to show on failure (it stays kept, to try again), or nothing; nothing
    // to put back is no failure.
    std::optional<QString> deshacerEliminacion();

    // Wipes and forgets the entry kept for deshacerEliminacion.
    void olvidarEliminada();

    // The text of a master password that does not open the vault.
    static inline const QString claveNoValida = QStringLiteral("Contraseña no válida");

    // Whether "clave" opens the loaded vault, as the master password in use does.
    bool abreLaBoveda(const QString& clave) const;

    // The password generator's choices. They last as long as this object, the session; nothing stores them.
    OpcionesDeClave& opcionesDeClave() { return _opcionesDeClave; }
    // The plain words of the Spanish word list (see leerListaDePalabras), read through the file system on first
    // use and then kept; absent while the list cannot be read.
    const std::optional<QStringList>& listaDePalabras();

    // Sets "nueva" as the master password: "actual" must open the vault (else claveNoValida),
    // then one atomic save writes the file under "nueva". On any failure claveMaestra and the file stay
    // the old ones. Returns the text to show on failure, or nothing. Called only while the database is
    // loaded; the checks of a new password (validacion::validarClaveMaestra) are the caller's.
    std::optional<QString> cambiarClaveMaestra(const QString& actual, const QString& nueva);

    // Locks the vault: closes the main database (its entries wiped and dropped), wipes claveMaestra and
    // the entry kept for undoing a removal, and notifies, so that the unlock screen follows. Does
    // nothing while the database is not loaded.
    void bloquear();

    void notificar();

Q_SIGNALS:
    void notificacion();

private:
    void _inicializarDirectorios();
    // Checks the working directory and the folders files are saved in, takes the lock and removes stale
    // temporary files. Returns the start-up error text, or nothing.
    std::optional<QString> _prepararCarpetaDeDatos();
    // The start-up error text for the first of the data folder and the folders that the configuration
    // and the vault are finally saved in that archivo::carpetaSegura refuses, or nothing.
    std::optional<QString> _carpetaInsegura(const RutasDeDatos& rutas);

    std::optional<QString> _mensajeDeError;
    bool _primerUso = false;
    QString _rutaDeDirectorioActual;
    QString _rutaDeArchivoDeConfiguracion;
    QString _rutaDeBaseDeDatosPrincipal;
    QString _rutaDeDirectorioDeIconos;
    std::unique_ptr<Configuracion> _configuracion;
    std::unique_ptr<BaseDeDatos> _baseDeDatosActual;
    QString _carpetaDeDatos;
    std::shared_ptr<SistemaDeArchivos> _sistema;
    std::unique_ptr<Bloqueo> _bloqueo;
    BaseDeDatos::EntradaQuitada _eliminada;
    OpcionesDeClave _opcionesDeClave;
    std::optional<QStringList> _listaDePalabras;
};
