// The checks that an entry's typed fields must pass before it is stored, shared by the entry form and
// the command-line companion. Pure functions; any thread.
#pragma once

#include <QString>

#include <optional>

namespace validacion {

// "Se requiere un título para esta entrada" when "titulo" is empty once trimmed of white space.
std::optional<QString> validarTitulo(const QString& titulo);

// "Las contraseñas no coinciden" when the two texts differ (exact comparison); two empty texts pass.
std::optional<QString> validarClaves(const QString& clave, const QString& confirmacion);

// "Dirección de correo electrónico no válida." for a non-empty text without "@", without ".", or
// shorter than 6 UTF-16 code units; where "@" and "." stand does not count.
std::optional<QString> validarCorreoElectronico(const QString& correo);

} // namespace validacion
