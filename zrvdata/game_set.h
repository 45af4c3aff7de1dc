// The files of one game as the data tool sees them: ZORVANE.CFG and
// ZRVTERM.CFG in the game directory, the data, message and log files under
// the folders of ZORVANE.CFG, and the Area<n>.Mes of the message bases. All
// reading here is plain reading: nothing is opened for writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "pc/dos/dos.h"
#include "zrvdata/fields.h"

namespace zrvdata {

inline constexpr std::string_view kTermConfigName = "ZRVTERM.CFG";
inline constexpr int kMessageBaseCount = 20;

// One data, message or log file of the game.
struct GameFile {
  std::string name;          // as the kit's messages spell it: "Users.Dat"
  std::string dos_path;      // directory text + name (CP437)
  const RecordTable* table = nullptr;
  std::uint32_t initial_slots = 0;  // slots 1 to this in a new game
  bool required = true;             // false: Time.Log while the time log is off
};

// The fixed files (every kind of the initial set, the fort file under
// Bases.Dat when only that name is there), in the order the scan checks them.
std::vector<GameFile> FixedGameFiles(const pc::Dos& dos, const gamedata::GameConfig& config);
// The message file of message base n (1 to 20).
GameFile AreaFile(const gamedata::GameConfig& config, int base);
// "Area12.Mes".
std::string AreaFileName(int base);
// The message bases (1 to 20) whose slot of MsgBases.Dat (its bytes, as far
// as they go) is in use, in order.
std::vector<int> MessageBasesInUse(std::span<const std::uint8_t> msg_bases);

// The game folder: the host folder that holds ZORVANE.CFG (the current
// directory), as a canonical absolute path.
std::filesystem::path GameFolderOf(const pc::Dos& dos);
// Whether the canonical host path lies in the canonical folder (or is it).
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The host path a DOS path names; nullopt when a folder on the way is missing.
std::optional<std::filesystem::path> HostPathOf(const pc::Dos& dos, std::string_view dos_path);
bool GameFileExists(const pc::Dos& dos, std::string_view dos_path);
// The whole file; nullopt when it does not exist. Any other failure to read
// it is the I/O error report (pc::IoError).
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const pc::Dos& dos,
                                                       std::string_view dos_path);

// A DOS path or text (CP437) for the host's eyes (UTF-8).
std::string Shown(std::string_view cp437);

// Loads ZORVANE.CFG as every program does. When it cannot be opened, the
// other programs' message ("Please load Config.Exe and configure this
// system.") goes to err and the I/O error report of the failed open is thrown.
gamedata::GameConfig LoadConfigOrReport(pc::Dos& dos, std::ostream& err);

}  // namespace zrvdata
