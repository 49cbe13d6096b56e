// The checks that an entry's typed fields, and a new master password, must pass before they are
// stored, shared by the screens and the command-line companion. Pure functions; any thread.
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

// A new master password typed twice, as it is typed: "Las contraseñas no coinciden" as soon as both are
// filled and differ; nothing otherwise.
std::optional<QString> prevalidarClaveMaestra(const QString& clave, const QString& repeticion);

// A new master password typed twice, before it is set: both empty, "Establezca una contraseña maestra
// para cifrar tu base de datos"; different, "Las contraseñas no coinciden"; shorter than 8 UTF-16 code
// units, "Establezca una contraseña más segura, de al menos 8 caracteres".
std::optional<QString> validarClaveMaestra(const QString& clave, const QString& repeticion);

// The question asked once before a new master password that zxcvbn scores below salud::umbralDeBits is
// used: "Esta contraseña " and the strength line's estimate (salud::estimacion), then ". ¿Usarla de todos
// modos?", as in "Esta contraseña se adivina en horas. ¿Usarla de todos modos?"; nothing for a stronger one.
std::optional<QString> preguntaPorClaveDebil(const QString& clave);

} // namespace validacion
