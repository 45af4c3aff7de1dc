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
  static constexpr FieldList kFields{
      Named("Opt0", TextField<80>{0}),
      Named("Opt81", TextField<80>{81}),
      Named("Opt162", TextField<80>{162}),
      Named("Opt243", ArrayField<TextField<80>, 7, 0>{243}),
      Named("Opt810", ByteField{810}),
      Named("Opt811", ByteField{811}),
      Named("TimeLogOn", BoolField{812}),
      Named("SysOpName", TextField<80>{813}),
      Named("TextPath", TextField<255>{894}),
      Named("DataPath", TextField<255>{1150}),
      Named("MessagePath", TextField<255>{1406}),
      Named("MapPath", TextField<255>{1662}),
      Named("GamePath", TextField<255>{1918}),
      Named("LogPath", TextField<255>{2174}),
      Named("MenuPath", TextField<255>{2430}),
      Named("Opt2686", Int16Field{2686}),
      Named("CommType", Int16Field{2688}),
      Named("TimeLogMax", Int16Field{2690}, ValueLimits{25, 400}),
      Named("HangUpOnExit", BoolField{2692}),
      Named("Opt2693", TextField<80>{2693}),
      Named("SysOpPassword", TextField<80>{2774}),
      Named("Opt2855", TextField<80>{2855}),
      Named("Opt2936", TextField<80>{2936}),
      Named("TimeKeysOn", TextField<80>{3017}),
      Named("Opt3098", TextField<80>{3098}),
      Named("Opt3179", TextField<80>{3179}),
      Named("Opt3260", TextField<80>{3260}),
      Named("Opt3341", TextField<80>{3341}),
      Named("CallsPerDay", Int16Field{3422}, ValueLimits{0, 32767}),
      Named("Opt3424", Int16Field{3424}),
      Named("Opt3426", Int16Field{3426}),
      Named("Opt3428", Int16Field{3428}),
      Named("Opt3430", Int16Field{3430}),
      Named("Opt3432", Int16Field{3432}),
      Named("ComPort", Int16Field{3434}, ValueLimits{1, 4}),
      Named("Opt3436", ArrayField<Int16Field, 5, 1>{3436}),
      Named("Opt3446", Int16Field{3446}),
      Named("Opt3448", ByteField{3448}),
      Named("Opt3449", TextField<80>{3449}),
      Named("Opt3530", TextField<80>{3530}),
      Named("Opt3611", TextField<80>{3611}),
      Named("Opt3692", TextField<80>{3692}),
      Named("Opt3773", TextField<80>{3773}),
      Named("Opt3854", TextField<80>{3854}),
      Named("Opt3935", TextField<80>{3935}),
      Named("Opt4016", TextField<80>{4016}),
      Named("Opt4097", TextField<80>{4097}),
      Named("PositionTable", ArrayField<Int16Field, 14, 1>{4178}),
      Named("PasswordEcho", CharField{4206}),
      Named("Opt4207", CharField{4207}),
      Named("GraphicsMode", CharField{4208}, ValueLimits{.letters = "AYN"}),
      Named("Opt4209", CharField{4209}),
      Named("Opt4210", Int16Field{4210}),
  };

  static constexpr auto kOpt0 = kFields.Find<TextField<80>>("Opt0");
  static constexpr auto kOpt81 = kFields.Find<TextField<80>>("Opt81");
  static constexpr auto kOpt162 = kFields.Find<TextField<80>>("Opt162");
  static constexpr auto kOpt243 = kFields.Find<ArrayField<TextField<80>, 7, 0>>("Opt243");
  static constexpr auto kOpt810 = kFields.Find<ByteField>("Opt810");
  static constexpr auto kOpt811 = kFields.Find<ByteField>("Opt811");
  static constexpr auto kTimeLogOn = kFields.Find<BoolField>("TimeLogOn");
  static constexpr auto kSysOpName = kFields.Find<TextField<80>>("SysOpName");
  static constexpr auto kTextPath = kFields.Find<TextField<255>>("TextPath");
  static constexpr auto kDataPath = kFields.Find<TextField<255>>("DataPath");
  static constexpr auto kMessagePath = kFields.Find<TextField<255>>("MessagePath");
  static constexpr auto kMapPath = kFields.Find<TextField<255>>("MapPath");
  static constexpr auto kGamePath = kFields.Find<TextField<255>>("GamePath");
  static constexpr auto kLogPath = kFields.Find<TextField<255>>("LogPath");
  static constexpr auto kMenuPath = kFields.Find<TextField<255>>("MenuPath");
  static constexpr auto kOpt2686 = kFields.Find<Int16Field>("Opt2686");
  static constexpr auto kCommType = kFields.Find<Int16Field>("CommType");
  static constexpr auto kTimeLogMax = kFields.Find<Int16Field>("TimeLogMax");
  static constexpr auto kHangUpOnExit = kFields.Find<BoolField>("HangUpOnExit");
  static constexpr auto kOpt2693 = kFields.Find<TextField<80>>("Opt2693");
  static constexpr auto kSysOpPassword = kFields.Find<TextField<80>>("SysOpPassword");
  static constexpr auto kOpt2855 = kFields.Find<TextField<80>>("Opt2855");
  static constexpr auto kOpt2936 = kFields.Find<TextField<80>>("Opt2936");
  static constexpr auto kTimeKeysOn = kFields.Find<TextField<80>>("TimeKeysOn");
  static constexpr auto kOpt3098 = kFields.Find<TextField<80>>("Opt3098");
  static constexpr auto kOpt3179 = kFields.Find<TextField<80>>("Opt3179");
  static constexpr auto kOpt3260 = kFields.Find<TextField<80>>("Opt3260");
  static constexpr auto kOpt3341 = kFields.Find<TextField<80>>("Opt3341");
  static constexpr auto kCallsPerDay = kFields.Find<Int16Field>("CallsPerDay");
  static constexpr auto kOpt3424 = kFields.Find<Int16Field>("Opt3424");
  static constexpr auto kOpt3426 = kFields.Find<Int16Field>("Opt3426");
  static constexpr auto kOpt3428 = kFields.Find<Int16Field>("Opt3428");
  static constexpr auto kOpt3430 = kFields.Find<Int16Field>("Opt3430");
  static constexpr auto kOpt3432 = kFields.Find<Int16Field>("Opt3432");
  static constexpr auto kComPort = kFields.Find<Int16Field>("ComPort");
  static constexpr auto kOpt3436 = kFields.Find<ArrayField<Int16Field, 5, 1>>("Opt3436");
  static constexpr auto kOpt3446 = kFields.Find<Int16Field>("Opt3446");
  static constexpr auto kOpt3448 = kFields.Find<ByteField>("Opt3448");
  static constexpr auto kOpt3449 = kFields.Find<TextField<80>>("Opt3449");
  static constexpr auto kOpt3530 = kFields.Find<TextField<80>>("Opt3530");
  static constexpr auto kOpt3611 = kFields.Find<TextField<80>>("Opt3611");
  static constexpr auto kOpt3692 = kFields.Find<TextField<80>>("Opt3692");
  static constexpr auto kOpt3773 = kFields.Find<TextField<80>>("Opt3773");
  static constexpr auto kOpt3854 = kFields.Find<TextField<80>>("Opt3854");
  static constexpr auto kOpt3935 = kFields.Find<TextField<80>>("Opt3935");
  static constexpr auto kOpt4016 = kFields.Find<TextField<80>>("Opt4016");
  static constexpr auto kOpt4097 = kFields.Find<TextField<80>>("Opt4097");
  static constexpr auto kPositionTable = kFields.Find<ArrayField<Int16Field, 14, 1>>("PositionTable");
  static constexpr auto kPasswordEcho = kFields.Find<CharField>("PasswordEcho");
  static constexpr auto kOpt4207 = kFields.Find<CharField>("Opt4207");
  static constexpr auto kGraphicsMode = kFields.Find<CharField>("GraphicsMode");
  static constexpr auto kOpt4209 = kFields.Find<CharField>("Opt4209");
  static constexpr auto kOpt4210 = kFields.Find<Int16Field>("Opt4210");
};
static_assert(IsContiguous(GameConfig::kFields, GameConfig::kSize));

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
