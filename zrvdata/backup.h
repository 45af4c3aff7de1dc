// `zrvdata backup` and `zrvdata restore`: a copy of every file of the game in
// a folder of its own with a manifest of names, sizes and SHA-256 digests,
// and the way back, which checks the whole copy before it changes anything.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "pc/base/clock.h"
#include "pc/dos/dos.h"

namespace zrvdata {

inline constexpr std::string_view kManifestName = "manifest.json";

// The SHA-256 digest of bytes, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// Copies ZORVANE.CFG, ZRVTERM.CFG when present and every data, message and
// log file of the game into folder (relative to the game directory; default
// Backups/<date>-<time> there), then writes the manifest. Refuses a folder
// that exists (status 2, message on err). A failure to write is the I/O
// error report (pc::IoError) and leaves no backup folder behind; the game's
// files are only read.
int Backup(pc::Dos& dos, pc::Clock& clock, const std::optional<std::string>& folder,
           std::ostream& out, std::ostream& err);

// Checks every file of the backup against its manifest, then puts every file
// back whole and deletes the Area<n>.Mes that the backup does not have. A
// damaged or incomplete backup is refused (status 1) with nothing changed.
int Restore(pc::Dos& dos, const std::string& folder, std::ostream& out, std::ostream& err);

}  // namespace zrvdata
