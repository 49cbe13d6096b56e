/*
 * Opens the data folder into a shared state and then unlocks its vault with a password read from
 * the terminal; main calls abrirCarpetaDeDatos first and desbloquear after the checks that need no
 * password.
 */
#include "sesion.h"

#include "terminal.h"

#include "base/fallo.h"
#include "estado.h"

#include <QDir>
#include <QFileInfo>

std::unique_ptr<EstadoGeneral> abrirCarpetaDeDatos(const QString& carpetaDeDatos) {
    const RutasDeDatos rutas = rutasDeDatos(QDir::currentPath(), carpetaDeDatos);
    // Built once because a missing configuration file and a state that reports first use end the
    // same way.
    const Fallo sinBaseDeDatos(Fallo::Tipo::noExiste,
                               QStringLiteral("No hay ninguna base de datos en la carpeta de datos ") +
                                   rutas.carpetaDeDatos + QStringLiteral(": créela primero con Norvalia."),
                               Fallo::Texto::paraElUsuario);
    // The state would create the folder and an empty configuration: a first vault is the app's to make.
    if (!QFileInfo::exists(rutas.archivoDeConfiguracion))
        throw sinBaseDeDatos;
    auto estado = std::make_unique<EstadoGeneral>(carpetaDeDatos);
    if (estado->mensajeDeError())
        throw Fallo::paraElUsuario(*estado->mensajeDeError());
    if (estado->primerUso())
        throw sinBaseDeDatos;
    return estado;
}

void desbloquear(EstadoGeneral& estado, QString* clave) {
    std::optional<QString> leida = terminal::leerLinea(QStringLiteral("Contraseña maestra: "), true);
    if (!leida)
        throw Fallo::paraElUsuario(QStringLiteral("No se ha recibido la contraseña maestra."));
    if (clave)
        *clave = QString(leida->constData(), leida->size());
    if (const std::optional<QString> mensaje = estado.abrirBaseDeDatos(std::move(*leida)))
        throw Fallo::paraElUsuario(*mensaje);
}
