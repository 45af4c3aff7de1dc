/*
 * Builds, writes and reads back the settings record of ZORVANE.CFG. DefaultGameConfig fills a
 * record in memory from a home text that HomeTextProblem has accepted, and SaveGameConfig writes
 * such a record behind a blank one, so that it lands in slot 1. GameConfigFile later seeks that
 * same slot to load it, and keeps the file open afterwards.
 */
#include "gamedata/game_config.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "pc/dos/whole_file.h"

namespace gamedata {
namespace {

// Every path field with the suffix that follows the home text.
struct PathDefault {
  GameConfig::TextField<255> field;
  std::string_view suffix;
};
constexpr std::array<PathDefault, 7> kPathDefaults{{
    {GameConfig::kTextPath, kTextPathSuffix},
    {GameConfig::kDataPath, kDataPathSuffix},
    {GameConfig::kMessagePath, kMessagePathSuffix},
    {GameConfig::kMapPath, kMapPathSuffix},
    {GameConfig::kGamePath, kGamePathSuffix},
    {GameConfig::kLogPath, kLogPathSuffix},
    {GameConfig::kMenuPath, kMenuPathSuffix},
}};

// Entry 0 here is element 1 of the record's table, which counts from 1.
constexpr std::array<std::int16_t, 14> kPositionTableDefaults{3, 6,  8, 4,  13, 9,  11,
                                                              13, 6, 18, 21, 3, 24, 13};

}  // namespace

// The limit comes from the longest suffix, the 10 characters of \MESSAGES\: 255 - 10 = 245, so 245
// characters pass and 246 give the message.
std::optional<std::string> HomeTextProblem(std::string_view home_text) {
  if (home_text.size() <= kMaxHomeTextLength) return std::nullopt;
  return "The current directory is too long for the game's paths: " +
         std::to_string(home_text.size()) + " characters, at most " +
         std::to_string(kMaxHomeTextLength) + ".";
}

// Fields not set here keep what a new GameConfig holds.
GameConfig DefaultGameConfig(std::string_view home_text) {
  if (auto problem = HomeTextProblem(home_text)) {
    throw std::invalid_argument(*problem);
  }
  GameConfig config;
  config.Set(GameConfig::kOpt0, "Yes");
  config.Set(GameConfig::kOpt81, "VOLT");
  config.Set(GameConfig::kTimeLogOn, true);
  config.Set(GameConfig::kSysOpName, "The SysOp");
  for (const PathDefault& path : kPathDefaults) {
    std::string text(home_text);
    text += path.suffix;
    config.Set(path.field, text);
  }
  config.Set(GameConfig::kTimeLogMax, std::int16_t{100});
  config.Set(GameConfig::kHangUpOnExit, false);
  config.Set(GameConfig::kOpt2693, "Yes");
  config.Set(GameConfig::kSysOpPassword, "MAGUS");
  config.Set(GameConfig::kOpt2855, "Yes");
  config.Set(GameConfig::kTimeKeysOn, "Yes");
  config.Set(GameConfig::kOpt3098, "Yes");
  config.Set(GameConfig::kOpt3179, "The Last Port");
  config.Set(GameConfig::kOpt3260, "OutSide");
  config.Set(GameConfig::kOpt3341, "Regular Player");
  config.Set(GameConfig::kCallsPerDay, std::int16_t{3});
  config.Set(GameConfig::kOpt3424, std::int16_t{3});
  config.Set(GameConfig::kOpt3426, std::int16_t{3});
  config.Set(GameConfig::kOpt3432, std::int16_t{1});
  config.Set(GameConfig::kComPort, std::int16_t{1});
  config.Set(GameConfig::kOpt3448, std::uint8_t{1});
  config.Set(GameConfig::kOpt3449, "F");
  config.Set(GameConfig::kOpt3530, "M");
  config.Set(GameConfig::kOpt3611, "*");
  config.Set(GameConfig::kOpt3692, "C");
  config.Set(GameConfig::kOpt3773, "L");
  for (int k = 1; k <= 14; ++k) {
    config.Set(GameConfig::kPositionTable.At(k), kPositionTableDefaults[k - 1]);
  }
  config.Set(GameConfig::kPasswordEcho, ' ');
  config.Set(GameConfig::kOpt4207, ' ');
  config.Set(GameConfig::kGraphicsMode, 'Y');
  config.Set(GameConfig::kOpt4209, ' ');
  config.Set(GameConfig::kOpt4210, std::int16_t{30});
  return config;
}

void SaveGameConfig(pc::Dos& dos, const GameConfig& config) {
  // The two writes below run in sequence without a seek, so exactly one blank record must come
  // before the real one.
  static_assert(kGameConfigSlot == 1);
  pc::WholeFileWriter file(dos, kGameConfigFileName);
  file.Write(GameConfig{}.bytes);  // slot 0, zero bytes
  file.Write(config.bytes);
  // Must come last: a write that throws skips it, and the old file then stays in place.
  file.Commit();
}

bool GameConfigFile::LoadGameConfig() {
  // Lets a second call reload the file.
  if (file_.IsOpen()) file_.Close();
  open_error_ = file_.OpenExisting(kGameConfigFileName);
  if (open_error_ != pc::DosError::kNone) return false;
  // Read into a local first, so a short file that makes Read throw leaves the earlier config_
  // untouched.
  GameConfig loaded;
  file_.SeekSlot(kGameConfigSlot);
  file_.Read(loaded);
  config_ = loaded;
  return true;
}

pc::IoError GameConfigFile::OpenFailure() const { return file_.OpenFailure(); }

}  // namespace gamedata
