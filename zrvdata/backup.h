// `zrvdata backup` and `zrvdata restore`: a copy of every file of the game in
// a folder of its own with a manifest of names, sizes and SHA-256 digests,
// and the way back, which checks the whole copy before it changes anything.
// Both read and write one file at a time in pieces, digesting as they go.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include <span>

#include <nettle/sha2.h>

#include "pc/base/clock.h"
#include "pc/dos/dos.h"


namespace zrvdata {

inline constexpr std::string_view kManifestName = "manifest.json";

// A SHA-256 digest taken while the bytes stream past.
class Sha256 {
 public:
  Sha256();
  void Update(std::span<const std::uint8_t> bytes);
  // The digest of everything given, as 64 lower-case hexadecimal digits;
  // the digest is then finished.
  std::string Hex();

 private:
  sha256_ctx context_;
};

// The SHA-256 digest of bytes, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// Copies ZORVANE.CFG, ZRVTERM.CFG when present and every data, message and
// log file of the game into folder (relative to the game directory; default
// Backups/<date>-<time> there), then writes the manifest, which also records
// the game folder. Refuses a folder that exists (status 2, message on err),
// and (status 1, no folder made) a game that lacks a file it needs (the
// fixed files, the Area<n>.Mes of every message base in use) or has one that
// cannot be read: each named on its own line on err. A failure to write is
// the I/O error report (pc::IoError) and leaves no backup folder behind; the
// game's files are only read.
int Backup(pc::Dos& dos, pc::Clock& clock, const std::optional<std::string>& folder,
           std::ostream& out, std::ostream& err);

struct RestoreOptions {
  // Take a backup of another game folder (or, from a manifest that names no
  // game folder, one whose ZORVANE.CFG names other folders).
  bool into_this_game = false;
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
