// The game's data and message files and how each is created with its
// initial records: one file by kind, or by the request name a scan holds.
// (Setup's pass over the whole set, with its progress lines, is setup's.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "gamedata/records.h"
#include "pc/dos/dos.h"

namespace gamedata {

// What can be created; also the order in which setup creates them.
enum class GameFileKind : std::uint8_t {
  Corps,
  Env,
  Forts,
  Items,
  MsgBases,
  Trading,
  Users,
  TimeLog,
  Message,
};

// Setup and the scan create the same files with two different values
// (Deaths of a new player, the third Env value).
enum class CreateProfile : std::uint8_t { Install, Rescan };

// Which path field of GameConfig a file lies under.
enum class GameDirectory : std::uint8_t { Data, Message, Log };

struct GameFileInfo {
  GameFileKind kind = GameFileKind::Corps;
  std::size_t record_size = 0;
  std::uint32_t last_slot = 0;        // slots 1 to last_slot are written
  std::string_view setup_name;        // the name setup creates
  GameDirectory directory = GameDirectory::Data;
  std::string_view progress_name;     // shown in setup's progress line
  std::array<std::string_view, 2> request_names;  // exact, capitals; "" = none
};

// One row per kind, in setup's order.
inline constexpr std::array<GameFileInfo, 9> kGameFiles{{
    {GameFileKind::Corps, CorpRecord::kSize, 30, "CORPS.DAT", GameDirectory::Data,
     "Corps.Dat", {"CORPS.DAT", ""}},
    {GameFileKind::Env, EnvRecord::kSize, 21, "ENV.DAT", GameDirectory::Data,
     "Env.Dat", {"ENV.DAT", ""}},
    {GameFileKind::Forts, FortRecord::kSize, 100, "FORTS.DAT", GameDirectory::Data,
     "Forts.Dat", {"FORTS.DAT", "BASES.DAT"}},
    {GameFileKind::Items, ItemRecord::kSize, 200, "ITEMS.DAT", GameDirectory::Data,
     "Items.Dat", {"ITEMS.DAT", ""}},
    {GameFileKind::MsgBases, MsgBaseRecord::kSize, 20, "MSGBASES.DAT", GameDirectory::Data,
     "MsgBases.Dat", {"MSGBASES.DAT", ""}},
    {GameFileKind::Trading, TradingRecord::kSize, 50, "TRADING.DAT", GameDirectory::Data,
     "Trading.Dat", {"TRADING.DAT", ""}},
    {GameFileKind::Users, PlayerRecord::kSize, 100, "USERS.DAT", GameDirectory::Data,
     "Users.Dat", {"USERS.DAT", ""}},
    {GameFileKind::TimeLog, TimeLogRecord::kSize, 400, "TIME.LOG", GameDirectory::Log,
     "Time.Log", {"TIME.LOG", ""}},
    {GameFileKind::Message, MessageRecord::kSize, 50, "EMAIL.MES", GameDirectory::Message,
     "EMail.Mes", {"EMAIL.MES", ""}},
}};

const GameFileInfo& GameFileInfoOf(GameFileKind kind);

// No game file is longer (the game's largest file in use, 2,000 messages
// in an Area file, is under 5 MB): a longer one is reported, never loaded.
inline constexpr std::uintmax_t kLargestGameFile = 64u << 20;

// The kind a request name selects, compared exactly ("FORTS.DAT" and
// "BASES.DAT" select Forts; "EMAIL.MES" selects Message for every message
// file); nullopt for a name outside the table.
std::optional<GameFileKind> GameFileKindForRequest(std::string_view request_name);

// The directory text (a path field of config) a kind's files lie under.
std::string DirectoryPath(const GameConfig& config, GameDirectory directory);

// The Env record of slot n (1 to 21) as a new game has it.
EnvRecord InitialEnvRecord(std::uint32_t slot, CreateProfile profile);

// The initial record of a kind for a slot (the slot matters for Env only).
std::vector<std::uint8_t> InitialRecord(GameFileKind kind, CreateProfile profile,
                                        std::uint32_t slot);

// Writes the file at dos_path whole (pc::WholeFileWriter), replacing an
// existing one: the kind's initial record in slots 1 to its last slot, zero
// bytes in slot 0. Writes nothing to the screen; every failure is the I/O
// error report and leaves the file as it was (or absent).
void CreateGameFile(pc::Dos& dos, GameFileKind kind, std::string_view dos_path,
                    CreateProfile profile);

// The same for the kind a request name selects. False, and nothing created,
// when the name selects no kind.
bool CreateGameFileByRequest(pc::Dos& dos, std::string_view request_name,
                             std::string_view dos_path, CreateProfile profile);

}  // namespace gamedata
