// Backups of a whole game, kept side by side in a folder (the game's
// Backups/ unless the SysOp names another): making one, reading one back to
// see whether it is whole, listing them oldest first and removing the oldest.
//
// A backup is a folder with a copy of every file of the game's folders and a
// manifest (manifest.json) of their names, sizes and SHA-256 digests, the
// time it was made, the kit's version and the game folder. A backup a program
// makes before it replaces the game (a safety backup) also says why
// ("reason": "before reroll"); safety backups and the SysOp's own are pruned
// apart, so the one never pushes out the other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nettle/sha2.h>

#include "gamedata/game_config.h"
#include "pc/base/clock.h"
#include "pc/dos/dos.h"

namespace backups {

inline constexpr std::string_view kManifestName = "manifest.json";
inline constexpr std::string_view kManifestFormat = "zrvdata backup 1";
// The folder of the game directory that default backups go into.
inline constexpr std::string_view kBackupsFolder = "Backups";
// The safety backups kept: the newest, beside every backup of the SysOp's.
inline constexpr std::size_t kSafetyBackupsKept = 5;
// "0" turns the safety backups off (for scripts that make their own).
inline constexpr const char* kSafetySetting = "ZORVANE_SAFETY_BACKUP";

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

// A folder of the game as a backup holds it: the sub-folder of the backup
// ("" for the game directory, of which only ZORVANE.CFG and ZRVTERM.CFG are
// taken) and its DOS folder text in ZORVANE.CFG ("" for the game directory).
struct Place {
  std::string_view name;
  std::string dos_folder;
};
// Game directory, Data, Messages, Log, Text, Menus, Maps.
std::vector<Place> PlacesOf(const gamedata::GameConfig& config);
// The place a name in a manifest belongs to ("Text/Sub/LOGO.ANS" → "Text"),
// and the rest of the name; false when the name is no file of a game: an
// unknown place, an empty, "." or ".." part, a game-directory file other
// than the two .CFG files, or a name of the kit's own (lock, journal,
// temporaries).
bool SplitName(std::string_view name, std::string_view& place, std::string_view& rest);

struct NewBackup {
  // Relative to the game directory, or absolute; empty: Backups/<date>-<time>,
  // with -2, -3, ... added while that name is taken.
  std::string folder;
  std::string reason;  // empty for a backup the SysOp asked for
};

struct MadeBackup {
  std::filesystem::path folder;
  std::size_t files = 0;
  std::uint64_t bytes = 0;
};

// Thrown by MakeBackup when the folder it was given exists already.
class FolderExists : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Copies every file of the game's places into a new folder and writes the
// manifest last (under a temporary name, then renamed), all flushed to disk.
// The game's files are only read. Every regular file of a place is taken,
// its sub-folders too (a place that holds the game directory: only its own
// files), but never the backups' folder, the game lock, the commit journal,
// a whole-file temporary, or anything but regular files. A failure to read
// or write is pc::IoError and leaves no backup folder behind; writes count
// on the Dos's fault seam.
MadeBackup MakeBackup(pc::Dos& dos, pc::Clock& clock, const gamedata::GameConfig& config,
                      const NewBackup& request);

// A backup as its manifest and its files say.
struct BackupSummary {
  std::filesystem::path folder;
  std::string created;  // ISO 8601 UTC, to the microsecond; empty in a manifest made before it was kept
  std::string reason;   // empty for the SysOp's own
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  bool has_manifest = false;
  // Every file the manifest names is there, a regular file of its size and
  // digest, and the manifest is a backup manifest.
  bool verifies = false;
  std::string problem;  // why it does not verify
};

// Reads the manifest of folder and checks every file it names.
BackupSummary Inspect(const std::filesystem::path& folder);
// The sub-folders of parent, each inspected, oldest first (by creation time,
// then by name, -10 after -9); none when parent does not exist.
std::vector<BackupSummary> ListBackups(const std::filesystem::path& parent);

// Which backups a prune counts: the SysOp's own, or the safety backups.
enum class Kind : std::uint8_t { kOwn, kSafety };
// Removes the oldest backups of kind in parent beyond keep (keep >= 1),
// counting only those that verify; spare (the one just made, one being
// restored) is never removed. Returns the folders removed, oldest first.
std::vector<std::filesystem::path> Prune(const std::filesystem::path& parent, std::size_t keep, Kind kind,
                                         const std::vector<std::filesystem::path>& spare);

// Whether safety backups are wanted, from the value of kSafetySetting
// (nullptr when it is not set): everything but "0" says yes.
bool SafetyBackupsWanted(const char* setting);

// The safety net of a program about to replace the game (reason: "before
// reroll"): a backup into the game's Backups/, then the safety backups beyond
// kSafetyBackupsKept pruned. Returns the line to show the SysOp, which names
// the folder. When it cannot be made, throws pc::Refusal with one line
// (program: the name it begins with) and leaves nothing behind: the program
// must then change nothing. The prune never removes also_spare (a backup
// the program is restoring from).
std::string MakeSafetyBackup(pc::Dos& dos, pc::Clock& clock, const gamedata::GameConfig& config,
                             std::string_view program, std::string_view reason,
                             const std::filesystem::path& also_spare = {});

}  // namespace backups
