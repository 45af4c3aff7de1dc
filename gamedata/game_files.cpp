/*
 * Builds new game files slot by slot from the kGameFiles table. A request name is matched to a
 * kind, the kind selects its table row, and CreateGameFile writes as many slots as that row gives,
 * filled with the bytes InitialRecord supplies. The create profile travels down the same path and
 * changes two values, the third Env value and a new player's Deaths. Nothing here keeps state
 * between calls.
 */
#include "gamedata/game_files.h"

#include <algorithm>
#include <stdexcept>

#include "pc/dos/whole_file.h"

namespace gamedata {
namespace {

// GameFileInfoOf uses the kind's number as an index, so a row out of order would hand back another
// file's size and slot count; the assertion below turns that into a compile error.
constexpr bool TableIndexedByKind() {
  for (std::size_t i = 0; i < kGameFiles.size(); ++i) {
    if (static_cast<std::size_t>(kGameFiles[i].kind) != i) return false;
  }
  return true;
}
static_assert(TableIndexedByKind());

// The Env slots whose third value stays 0; in the others it is the profile's.
constexpr bool EnvThirdValueIsZero(std::uint32_t slot) { return slot == 1 || slot == 16; }
constexpr std::int16_t kInstallEnvThirdValue = 1000;
constexpr std::int16_t kRescanEnvThirdValue = 30000;

// Deaths of a new player record made by setup; the scan's are 0.
constexpr std::int32_t kInstallDeaths = 20;

template <class Record>
std::vector<std::uint8_t> BytesOf(const Record& record) {
  return std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end());
}

}  // namespace

const GameFileInfo& GameFileInfoOf(GameFileKind kind) {
  return kGameFiles.at(static_cast<std::size_t>(kind));
}

std::optional<GameFileKind> GameFileKindForRequest(std::string_view request_name) {
  // Rows with a single request name pad the second with an empty one, which an empty request would
  // otherwise match.
  if (request_name.empty()) return std::nullopt;
  for (const GameFileInfo& info : kGameFiles) {
    if (std::ranges::find(info.request_names, request_name) != info.request_names.end()) {
      return info.kind;
    }
  }
  return std::nullopt;
}

std::string DirectoryPath(const GameConfig& config, GameDirectory directory) {
  switch (directory) {
    case GameDirectory::Data:
      return config.Get(GameConfig::kDataPath);
    case GameDirectory::Message:
      return config.Get(GameConfig::kMessagePath);
    case GameDirectory::Log:
      return config.Get(GameConfig::kLogPath);
  }
  throw std::invalid_argument("unknown game directory");
}

EnvRecord InitialEnvRecord(std::uint32_t slot, CreateProfile profile) {
  EnvRecord env;
  // Slot 1 holds 1 and the others run on from 11: slot 2 gives 11, slot 21 gives 30.
  env.Set(EnvRecord::kInt16At0, static_cast<std::int16_t>(slot == 1 ? 1 : slot + 9));
  env.Set(EnvRecord::kInt16At2, std::int16_t{0});
  // Slots 1 and 16 get 0 under both profiles; slot 2, for example, gets 1000 from Install and
  // 30000 from Rescan.
  const std::int16_t third = EnvThirdValueIsZero(slot)             ? 0
                             : profile == CreateProfile::Install ? kInstallEnvThirdValue
                                                                   : kRescanEnvThirdValue;
  env.Set(EnvRecord::kInt16At4, third);
  return env;
}

std::vector<std::uint8_t> InitialRecord(GameFileKind kind, CreateProfile profile,
                                        std::uint32_t slot) {
  switch (kind) {
    case GameFileKind::Corps:
      return BytesOf(CorpRecord{});
    case GameFileKind::Env:
      return BytesOf(InitialEnvRecord(slot, profile));
    case GameFileKind::Forts: {
      FortRecord fort;
      fort.Set(FortRecord::kPlayerName, "NOBODY");
      fort.Set(FortRecord::kSecondName, "NOONE");
      return BytesOf(fort);
    }
    case GameFileKind::Items: {
      ItemRecord item;
      item.Set(ItemRecord::kInUse, InUseMarker);
      return BytesOf(item);
    }
    case GameFileKind::MsgBases:
      return BytesOf(MsgBaseRecord{});
    case GameFileKind::Trading:
      return BytesOf(TradingRecord{});
    case GameFileKind::Users: {
      PlayerRecord player;
      // The image starts as zero bytes, so only non-zero fields need setting: "NOBODY" becomes
      // length byte 6, six letters and 34 zeros.
      player.Set(PlayerRecord::kPlayerName, "NOBODY");
      player.Set(PlayerRecord::kArmourName, "None");
      player.Set(PlayerRecord::kWeapon1Name, "Fists");
      player.Set(PlayerRecord::kByte355, std::uint8_t{1});
      player.Set(PlayerRecord::kEternalLimboFlag, std::uint8_t{1});
      player.Set(PlayerRecord::kDeaths, profile == CreateProfile::Install ? kInstallDeaths : 0);
      return BytesOf(player);
    }
    case GameFileKind::TimeLog:
      return BytesOf(TimeLogRecord{});
    case GameFileKind::Message:
      return BytesOf(MessageRecord{});
  }
  throw std::invalid_argument("unknown game file kind");
}

void CreateGameFile(pc::Dos& dos, GameFileKind kind, std::string_view dos_path,
                    CreateProfile profile) {
  const GameFileInfo& info = GameFileInfoOf(kind);
  // Built once and written to every slot, except for Env, whose record depends on the slot number.
  std::vector<std::uint8_t> record = InitialRecord(kind, profile, 1);
  // Written whole: until the last slot is on disk the file keeps its old
  // content, or stays absent, so no run takes a short file for a good one.
  pc::WholeFileWriter file(dos, dos_path);
  // This blank record puts slot n at byte n * record_size: in the Users file slot 1 starts at 601,
  // and 100 slots make 101 * 601 = 60,701 bytes.
  file.Write(std::vector<std::uint8_t>(info.record_size, 0));  // slot 0
  for (std::uint32_t slot = 1; slot <= info.last_slot; ++slot) {
    if (kind == GameFileKind::Env) record = InitialRecord(kind, profile, slot);
    file.Write(record);
  }
  file.Commit();
}

bool CreateGameFileByRequest(pc::Dos& dos, std::string_view request_name,
                             std::string_view dos_path, CreateProfile profile) {
  const std::optional<GameFileKind> kind = GameFileKindForRequest(request_name);
  if (!kind) return false;
  CreateGameFile(dos, *kind, dos_path, profile);
  return true;
}

}  // namespace gamedata
