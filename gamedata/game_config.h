// ZORVANE.CFG: the game's settings in one 4212-byte record, kept in slot 1 of
// the file (bytes 4212 to 8423). Slot 0 is never written or read.
//
// Fields named OptNNN are read only by the game and its configuration editor;
// the kit writes their defaults and carries them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gamedata/layout.h"
#include "gamedata/record_file.h"
#include "pc/dos/dos.h"
#include "pc/base/io_error.h"

namespace gamedata {

struct GameConfig : RecordImage<GameConfig, 4212> {
  static constexpr TextField<80> kOpt0{0};
  static constexpr TextField<80> kOpt81{81};
  static constexpr TextField<80> kOpt162{162};
  static constexpr ArrayField<TextField<80>, 7, 0> kOpt243{243};
  static constexpr ByteField kOpt810{810};
  static constexpr ByteField kOpt811{811};
  static constexpr BoolField kTimeLogOn{812};
  static constexpr TextField<80> kSysOpName{813};
  static constexpr TextField<255> kTextPath{894};
  static constexpr TextField<255> kDataPath{1150};
  static constexpr TextField<255> kMessagePath{1406};
  static constexpr TextField<255> kMapPath{1662};
  static constexpr TextField<255> kGamePath{1918};
  static constexpr TextField<255> kLogPath{2174};
  static constexpr TextField<255> kMenuPath{2430};
  static constexpr Int16Field kOpt2686{2686};
  static constexpr Int16Field kCommType{2688};
  static constexpr Int16Field kTimeLogMax{2690};
  static constexpr BoolField kHangUpOnExit{2692};
  static constexpr TextField<80> kOpt2693{2693};
  static constexpr TextField<80> kSysOpPassword{2774};
  static constexpr TextField<80> kOpt2855{2855};
  static constexpr TextField<80> kOpt2936{2936};
  static constexpr TextField<80> kTimeKeysOn{3017};
  static constexpr TextField<80> kOpt3098{3098};
  static constexpr TextField<80> kOpt3179{3179};
  static constexpr TextField<80> kOpt3260{3260};
  static constexpr TextField<80> kOpt3341{3341};
  static constexpr Int16Field kCallsPerDay{3422};
  static constexpr Int16Field kOpt3424{3424};
  static constexpr Int16Field kOpt3426{3426};
  static constexpr Int16Field kOpt3428{3428};
  static constexpr Int16Field kOpt3430{3430};
  static constexpr Int16Field kOpt3432{3432};
  static constexpr Int16Field kComPort{3434};
  static constexpr ArrayField<Int16Field, 5, 1> kOpt3436{3436};
  static constexpr Int16Field kOpt3446{3446};
  static constexpr ByteField kOpt3448{3448};
  static constexpr TextField<80> kOpt3449{3449};
  static constexpr TextField<80> kOpt3530{3530};
  static constexpr TextField<80> kOpt3611{3611};
  static constexpr TextField<80> kOpt3692{3692};
  static constexpr TextField<80> kOpt3773{3773};
  static constexpr TextField<80> kOpt3854{3854};
  static constexpr TextField<80> kOpt3935{3935};
  static constexpr TextField<80> kOpt4016{4016};
  static constexpr TextField<80> kOpt4097{4097};
  static constexpr ArrayField<Int16Field, 14, 1> kPositionTable{4178};
  static constexpr CharField kPasswordEcho{4206};
  static constexpr CharField kOpt4207{4207};
  static constexpr CharField kGraphicsMode{4208};
  static constexpr CharField kOpt4209{4209};
  static constexpr Int16Field kOpt4210{4210};

  static constexpr auto kLayout = std::to_array<FieldSpan>({
      kOpt0, kOpt81, kOpt162, kOpt243, kOpt810, kOpt811, kTimeLogOn, kSysOpName,
      kTextPath, kDataPath, kMessagePath, kMapPath, kGamePath, kLogPath, kMenuPath,
      kOpt2686, kCommType, kTimeLogMax, kHangUpOnExit, kOpt2693, kSysOpPassword,
      kOpt2855, kOpt2936, kTimeKeysOn, kOpt3098, kOpt3179, kOpt3260, kOpt3341,
      kCallsPerDay, kOpt3424, kOpt3426, kOpt3428, kOpt3430, kOpt3432, kComPort,
      kOpt3436, kOpt3446, kOpt3448, kOpt3449, kOpt3530, kOpt3611, kOpt3692,
      kOpt3773, kOpt3854, kOpt3935, kOpt4016, kOpt4097, kPositionTable,
      kPasswordEcho, kOpt4207, kGraphicsMode, kOpt4209, kOpt4210,
  });
};
static_assert(IsContiguous(GameConfig::kLayout, GameConfig::kSize));

// The DOS name of the configuration file, in the current directory.
inline constexpr std::string_view kGameConfigFileName = "ZORVANE.CFG";
// The record lives in slot 1; a complete file is two records long.
inline constexpr std::uint32_t kGameConfigSlot = 1;

// The suffixes of the seven path fields, appended to the home text as they
// stand (a home text at a drive's root gives two backslashes in a row).
inline constexpr std::string_view kTextPathSuffix = "\\TEXT\\";
inline constexpr std::string_view kDataPathSuffix = "\\DATA\\";
inline constexpr std::string_view kMessagePathSuffix = "\\MESSAGES\\";
inline constexpr std::string_view kMapPathSuffix = "\\MAPS\\";
inline constexpr std::string_view kGamePathSuffix = "\\";
inline constexpr std::string_view kLogPathSuffix = "\\DATA\\";
inline constexpr std::string_view kMenuPathSuffix = "\\MENUS\\";

// The longest home text whose paths still fit the Text[255] path fields.
inline constexpr std::size_t kMaxHomeTextLength =
    decltype(GameConfig::kMessagePath)::kMaxLength - kMessagePathSuffix.size();

// Why a home text cannot be the base of the default paths (a message for the
// SysOp), or nullopt when it fits. Setup asks this before writing anything.
std::optional<std::string> HomeTextProblem(std::string_view home_text);

// The default record with every path built on home_text (CP437). Throws
// std::invalid_argument with HomeTextProblem's message when it does not fit:
// a path is never stored cut short.
GameConfig DefaultGameConfig(std::string_view home_text);

// Writes ZORVANE.CFG in the current directory whole (pc::WholeFileWriter):
// the record in slot 1, zero bytes in slot 0. Every failure is the I/O error
// report (pc::IoError), and leaves the file as it was.
void SaveGameConfig(pc::Dos& dos, const GameConfig& config);

// The program's one loaded configuration, together with ZORVANE.CFG, which
// stays open from LoadGameConfig until this object goes away.
class GameConfigFile {
 public:
  explicit GameConfigFile(pc::Dos& dos) : file_(dos, GameConfig::kSize) {}

  // Opens the existing ZORVANE.CFG (never creates it) and reads slot 1.
  // False when it cannot be opened: nothing is loaded, and OpenFailure()
  // tells why. A failure after the open (a file shorter than two records)
  // is the I/O error report.
  bool LoadGameConfig();

  const GameConfig& Config() const { return config_; }
  // The I/O error report for the failed open of the last LoadGameConfig.
  pc::IoError OpenFailure() const;

 private:
  GameConfig config_;
  RecordFile file_;
  pc::DosError open_error_ = pc::DosError::kNone;
};

}  // namespace gamedata
