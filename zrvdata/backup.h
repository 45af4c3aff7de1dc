// `zrvdata backup`, `zrvdata backups` and `zrvdata restore`: a copy of the
// whole game in a folder of its own with a manifest of names, sizes and
// SHA-256 digests (see backups/backup_set.h), the list of the backups kept,
// and the way back, which checks the whole copy before it changes anything.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "pc/base/clock.h"
#include "pc/dos/dos.h"

namespace zrvdata {

struct BackupOptions {
  std::optional<std::string> folder;  // default: Backups/<date>-<time>[-n]
  // Afterwards, the SysOp's own backups beside the new one beyond this many
  // (those that verify; never the new one) are removed.
  std::optional<std::size_t> keep;
};

// Copies every file of the game's folders into a new folder (relative to the
// game directory), then writes the manifest. Refuses a folder that exists
// (status 2, message on err), and (status 1, no folder made) a game that
// lacks a file it needs (the fixed files, the Area<n>.Mes of every message
// base in use) or has one that cannot be read: each named on its own line
// on err. A failure to write is the I/O error report (pc::IoError) and
// leaves no backup folder behind; the game's files are only read.
int Backup(pc::Dos& dos, pc::Clock& clock, const BackupOptions& options, std::ostream& out, std::ostream& err);

// Lists the backups in folder (default: the game's Backups/) oldest first,
// as a table or as JSON: time, files, bytes, whether each verifies. Status 0,
// or 1 when any does not verify.
inline constexpr int kBackupProblemStatus = 1;
int ListBackupFolders(pc::Dos& dos, const std::optional<std::string>& folder, bool json, std::ostream& out);

struct RestoreOptions {
  // Take a backup of another game folder (or, from a manifest that names no
  // game folder, one whose ZORVANE.CFG names other folders).
  bool into_this_game = false;
  // Check everything and say what would change, changing nothing.
  bool dry_run = false;
  // Before the game is replaced, a safety backup of it (in its Backups/),
  // said on err; when it cannot be made, nothing changes.
  pc::Clock* safety_backup_clock = nullptr;
};

// Checks every file of the backup against its manifest, then puts every file
// back whole into this game's folders (those of the current ZORVANE.CFG,
// whose folder fields the restored ZORVANE.CFG keeps) and deletes the
// Area<n>.Mes of this game that the backup does not have. Refused (status 1)
// with nothing changed: a damaged or incomplete backup, one that holds
// anything but regular files inside its folder, and one of another game
// unless options say so.
int Restore(pc::Dos& dos, const std::string& folder, const RestoreOptions& options,
            std::ostream& out, std::ostream& err);

}  // namespace zrvdata
