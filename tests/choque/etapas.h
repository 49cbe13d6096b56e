// The stages of a save that the helper "guardador" announces, in the order they happen, and the words
// of its announcements. Shared by the helper and the driver.
#pragma once

#include <array>
#include <string_view>

namespace choque {

// Each stage is announced once its call has returned: the temporary file created, the data written,
// synced to the device, read back and checked (announced just before the rename), renamed into place,
// and the folder synced.
inline constexpr std::array<std::string_view, 6> etapas{"temporal",   "escrito",    "sincronizado",
                                                        "verificado", "renombrado", "carpeta"};
// Stages from this one on come after the rename: the file already holds the new document.
inline constexpr std::size_t primeraTrasRenombrar = 4;

// "guardado N": a save returned and the document holds N entries.
inline constexpr std::string_view guardado = "guardado";
// "parado": the helper stopped at the stage it was told to and waits to be killed.
inline constexpr std::string_view parado = "parado";

} // namespace choque
