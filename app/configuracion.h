// The configuration file "norvalia.nrvcf": the databases that have been created. UI thread only.
#pragma once

#include "base/json.h"
#include "base/sistema_de_archivos.h"
#include "servicios/cifrado_reforzado.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class ConfiguracionBaseDeDatos {
public:
    explicit ConfiguracionBaseDeDatos(QString ruta) : ruta(std::move(ruta)) {}
    boost::json::object toJson() const;

    QString ruta;
};

class Configuracion {
public:
    // Reads the file at "ruta" in "sistema", or creates it when it or a folder on its path does not
    // exist. Never throws: a failure ends in mensajeDeError. "sistema" also serves every later write.
    explicit Configuracion(const QString& ruta, std::shared_ptr<SistemaDeArchivos> sistema = SistemaDeArchivos::real());
    // An empty configuration that touches no file, for a start that stopped before reading it.
    Configuracion();

    const std::optional<QString>& mensajeDeError() const { return _mensajeDeError; }
    bool archivoCreado() const { return _archivoCreado; }
    const std::vector<ConfiguracionBaseDeDatos>& basesDeDatos() const { return _basesDeDatos; }

    // The read-or-create step of construction; throws Fallo on any failure.
    void inicializar(const QString& ruta);
    // Reads and validates the file, appending to basesDeDatos; throws Fallo on any problem.
    void leerDesdeArchivo(const QString& ruta);
    // Creates the file, and the missing folders above it, from the present state; fails if the file
    // exists by then.
    void crearArchivo(const QString& ruta);
    // Writes a new empty database at "rutaDeBaseDeDatos" under claveMaestra or, given "clave", in the
    // reinforced format under it, with one atomic save either way (an existing file there is kept beside
    // it as a backup), and records it in the configuration file. Returns "clave" for the load that
    // follows. Throws Fallo; a failed configuration write leaves basesDeDatos as it was.
    std::unique_ptr<reforzado::Clave> crearBaseDeDatosPrincipal(const QString& rutaDeConfiguracion,
                                                                const QString& rutaDeBaseDeDatos,
                                                                std::unique_ptr<reforzado::Clave> clave = nullptr);

    boost::json::object toJson() const;

private:
    std::optional<QString> _mensajeDeError;
    bool _archivoCreado = false;
    std::vector<ConfiguracionBaseDeDatos> _basesDeDatos;
    std::shared_ptr<SistemaDeArchivos> _sistema;
};
