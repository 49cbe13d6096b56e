// What the helper "guardador" does and announces, shared by the helper and the driver: the operations
// it repeats, the stages of each that it announces once their call has returned, and the words of its
// announcements.
#pragma once

#include "servicios/cifrado_reforzado.h"

#include <array>
#include <string_view>

namespace choque {

// The operations, each repeated until the helper is killed: "guardar" adds one entry and saves;
// "guardar-sin-enlaces" does the same on a file system that refuses hard links, so that a backup is
// copied; "cambiar-clave" changes the master password to the other one and back; "convertir" turns a
// compatible vault reinforced and a reinforced one compatible.
inline constexpr std::array<std::string_view, 4> operaciones{"guardar", "guardar-sin-enlaces", "cambiar-clave",
                                                             "convertir"};

// The stages of writing the vault's file: the temporary file created, the data written, synced to the
// device, read back and checked (announced just before the rename), renamed into place, and the folder
// synced.
inline constexpr std::array<std::string_view, 6> etapasDelArchivo{"temporal",   "escrito",    "sincronizado",
                                                                  "verificado", "renombrado", "carpeta"};

// The stages of keeping a reinforced file as a backup, all before the vault's file is written: the file
// given a second name in the backup folder, or, where links are refused, copied through a temporary file
// of its own (created, written, synced, read back and checked, put in place, the folder synced); then
// one backup beyond the count kept removed.
inline constexpr std::string_view enlazada = "copia.enlazada";
inline constexpr std::array<std::string_view, 6> etapasDeLaCopia{
    "copia.temporal", "copia.escrita", "copia.sincronizada", "copia.verificada", "copia.colocada", "copia.carpeta"};
inline constexpr std::string_view podada = "copia.podada";
// After a password change has replaced the vault's file: one backup, which opens with the old password,
// removed.
inline constexpr std::string_view borrada = "copia.borrada";

// Whether "etapa" comes after the vault's file was replaced: the file already holds the new document.
constexpr bool trasRenombrar(std::string_view etapa) {
    return etapa == "renombrado" || etapa == "carpeta" || etapa == borrada;
}

// Whether "etapa" is one of the stages above.
constexpr bool esEtapa(std::string_view etapa) {
    for (const std::string_view e : etapasDelArchivo)
        if (e == etapa)
            return true;
    for (const std::string_view e : etapasDeLaCopia)
        if (e == etapa)
            return true;
    return etapa == enlazada || etapa == podada || etapa == borrada;
}

// "hecho K": the K-th operation returned, and the vault's file holds its outcome.
inline constexpr std::string_view hecho = "hecho";
// "parado": the helper stopped at the stage it was told to and waits to be killed.
inline constexpr std::string_view parado = "parado";

// The parameters of every key made in the test: the lowest the format admits, so that a derivation is quick.
inline constexpr reforzado::Parametros parametrosRapidos{reforzado::pasadasMinimas, reforzado::memoriaMinimaKiB};

} // namespace choque
