// Backups of a vault in the reinforced format. Before a save replaces the vault's file, the file there
// is kept, when it is reinforced, as "copias/NOMBRE-AAAAMMDD-HHMMSS.EXT" beside the vault's path (the
// time in UTC, so that names sort as times do), and only the most recent are kept. A compatible file is
// never kept: two copies of one would show where they differ. Synchronous, on the thread of the store.
#pragma once

#include <QString>
#include <QStringList>

class QDateTime;
class SistemaDeArchivos;

namespace copias {

inline constexpr int conservadas = 10;

// The backup folder of the vault file "rutaDeBoveda": "copias" in the folder of that path, which is the
// data folder also when the vault is a symbolic link.
QString carpeta(const QString& rutaDeBoveda);

// The files in the backup folder of "rutaDeBoveda" whose names have the backups' pattern, full paths,
// oldest first by the time in their names. A folder that does not exist holds none.
QStringList listar(SistemaDeArchivos& sistema, const QString& rutaDeBoveda);

// Keeps the file now at "rutaDeBoveda", if it exists, as the backup of "momento", in an owner-only folder,
// then prunes. The caller knows the file to be reinforced, as the store does of the file it last read or
// wrote under its folder's lock: the file gets a second name, so that no byte is read or written and the
// bytes are the ones its save wrote and verified. Where that cannot be (another file system, no hard
// links) or the file is not an owner-only file of this user, it is read and, when it is reinforced,
// copied with archivo::escribirAtomico. A backup of the same second stays as it is.
//
// Pruning keeps the backup of "momento" and removes the oldest of the others beyond "conservadas" in all.
// Only regular, owner-only (0600) files of this user, no symbolic links, count and are ever removed;
// a name dated after "momento" (planted, or left by a clock that was ahead) neither counts nor is
// removed, and is logged.
//
// Throws Fallo on failure: with "[9081651112]" and nothing done when the backup folder is a symbolic
// link, with "[4731631032]" when it belongs to another user or its group or others may write in it
// (archivo::carpetaSegura, as the data folder is checked).
void guardar(SistemaDeArchivos& sistema, const QString& rutaDeBoveda, const QDateTime& momento);

// Removes every backup of "rutaDeBoveda". Throws Fallo for the first one that cannot be removed, and
// with "[9081651112]", removing nothing, when the backup folder is a symbolic link.
void borrarTodas(SistemaDeArchivos& sistema, const QString& rutaDeBoveda);

} // namespace copias
