/*
 * Gives each check on typed input an optional Spanish message. The message is what fails; nullopt
 * means the input passes.
 */
#include "validacion_de_entrada.h"

#include "servicios/salud.h"

namespace validacion {

std::optional<QString> validarTitulo(const QString& titulo) {
    // Trimming makes a title of only spaces fail, like an empty one.
    if (titulo.trimmed().isEmpty())
        return QStringLiteral("Se requiere un título para esta entrada");
    return std::nullopt;
}

std::optional<QString> validarClaves(const QString& clave, const QString& confirmacion) {
    if (clave != confirmacion)
        return QStringLiteral("Las contraseñas no coinciden");
    return std::nullopt;
}

std::optional<QString> validarCorreoElectronico(const QString& correo) {
    if (correo.isEmpty())
        return std::nullopt;
    if (!correo.contains(QLatin1Char('@')) || !correo.contains(QLatin1Char('.')) || correo.size() < 6)
        return QStringLiteral("Dirección de correo electrónico no válida.");
    return std::nullopt;
}

std::optional<QString> prevalidarClaveMaestra(const QString& clave, const QString& repeticion) {
    // The mismatch is only reported once both fields hold text, so it does not show while the
    // second field is still empty.
    if (!clave.isEmpty() && !repeticion.isEmpty() && clave != repeticion)
        return QStringLiteral("Las contraseñas no coinciden");
    return std::nullopt;
}

std::optional<QString> validarClaveMaestra(const QString& clave, const QString& repeticion) {
    // The checks run in this order, so "abc" typed twice gets the length message and "abc" against
    // "abd" gets the mismatch one.
    if (clave.isEmpty() && repeticion.isEmpty())
        return QStringLiteral("Establezca una contraseña maestra para cifrar tu base de datos");
    if (clave != repeticion)
        return QStringLiteral("Las contraseñas no coinciden");
    if (clave.size() < 8)
        return QStringLiteral("Establezca una contraseña más segura, de al menos 8 caracteres");
    return std::nullopt;
}

std::optional<QString> preguntaPorClaveDebil(const QString& clave) {
    // The same bit count decides weakness and gives the wording of the estimate, so the question
    // always matches the verdict.
    const double bits = salud::bits(clave);
    if (!salud::debil(bits))
        return std::nullopt;
    return QStringLiteral("Esta contraseña ") + salud::estimacion(bits) + QStringLiteral(". ¿Usarla de todos modos?");
}

} // namespace validacion
