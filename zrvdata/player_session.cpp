#include "zrvdata/player_session.h"

#include <nlohmann/json.hpp>

#include "door/door.h"
#include "door/hot_keys.h"
#include "door/local_screens.h"
#include "pc/base/io_error.h"
#include "pc/console/keyboard.h"
#include "pc/machine/serial_machine.h"
#include "zrvdata/fields.h"
#include "zrvdata/game_set.h"

namespace zrvdata {
namespace {

using gamedata::PlayerRecord;


std::string UsersPath(const gamedata::GameConfig& config) {
  return gamedata::DirectoryPath(config, gamedata::GameDirectory::Data) + "Users.Dat";
}

// A door in local mode with the record loaded as the player on line, as the
// kit's door programs start theirs.
class LocalDoor {
 public:
  LocalDoor(pc::Console& console, pc::Clock& clock, pc::Dos& dos,
            const gamedata::GameConfig& config, std::uint8_t slot, const PlayerRecord& record)
      : player_(dos), door_({console, clock, dos, serial_}, config, player_) {
    door_.Screen().ScreenInit();
    door_.State().StartLocal();
    door_.State().ApplyGraphicsMode(config);
    player_.Record() = record;
    player_.SetPlayerSlot(slot);
    player_.SetCurrentPlayerName(record.Get(PlayerRecord::kPlayerName));
  }
  door::Door& Door() { return door_; }
  gamedata::PlayerOnLine& Player() { return player_; }

 private:
  pc::SerialMachine serial_;
  gamedata::PlayerOnLine player_;
  door::Door door_;
};

}  // namespace

std::optional<PlayerRecord> ReadPlayerSlot(const pc::Dos& dos, const gamedata::GameConfig& config,
                                           std::int64_t slot, std::ostream& err) {
  GameFileReader users = OpenRequired(dos, UsersPath(config));
  const std::int64_t last = static_cast<std::int64_t>(users.Size() / PlayerRecord::kSize) - 1;
  if (slot < 1 || slot > last) {
    err << "zrvdata: slot " << slot << " is outside Users.Dat (slots 1 to " << last << ")\n";
    return std::nullopt;
  }
  PlayerRecord record;
  users.ReadAt(static_cast<std::uint64_t>(slot) * PlayerRecord::kSize, record.bytes);
  return record;
}

std::string PlayerJson(const PlayerRecord& record, std::int64_t slot) {
  nlohmann::ordered_json document{{"Slot", slot}};
  for (const NamedField& field : PlayerRecordTable().fields) {
    const FieldValue value = ReadField(field, record.bytes);
    if (const auto* text = std::get_if<std::string>(&value)) document[field.name] = *text;
    else if (const auto* flag = std::get_if<bool>(&value)) document[field.name] = *flag;
    else document[field.name] = std::get<std::int64_t>(value);
  }
  return document.dump(2);
}

int ShowPlayerScreens(pc::Console& console, pc::Clock& clock, pc::Dos& dos,
                      const gamedata::GameConfig& config, std::uint8_t slot,
                      const PlayerRecord& record) {
  LocalDoor local(console, clock, dos, config, slot, record);
  gamedata::PlayerOnLine& player = local.Player();
  door::ShowPlayerStats(console, player, config);
  // Only the three screen keys are live: nothing here may change the record.
  for (;;) {
    const pc::Key key = console.ReadKey();
    if (!key.IsExtended()) {
      const std::uint8_t ch = key.Char();
      if (ch == pc::kKeyEscape || ch == pc::kKeyEnter || ch == 'q' || ch == 'Q') break;
      continue;
    }
    const door::HotKey* hot_key = door::FindHotKey(key.Scan());
    if (hot_key == nullptr) continue;
    switch (hot_key->command) {
      case door::HotKeyCommand::kPlayerStats: door::ShowPlayerStats(console, player, config); break;
      case door::HotKeyCommand::kPersonalStats: door::ShowPersonalStats(console, player, config); break;
      case door::HotKeyCommand::kMiscItems: door::ShowMiscItems(console, player, config); break;
      default: break;
    }
  }
  local.Door().SetLocalColor(15);
  return 0;
}

int EditPlayer(pc::Console& console, pc::Clock& clock, pc::Dos& dos,
               const gamedata::GameConfig& config, std::uint8_t slot, const PlayerRecord& record) {
  LocalDoor local(console, clock, dos, config, slot, record);
  gamedata::PlayerOnLine& player = local.Player();
  // Users.Dat is open while the player is on line; Eternal Limbo writes the
  // record through it itself and ends the program.
  const std::string path = UsersPath(config);
  const pc::DosError error = player.UsersFile().OpenExisting(path);
  if (error != pc::DosError::kNone) {
    const auto host = HostPathOf(dos, path);
    throw pc::IoError(error, Shown(path), host ? host->string() : std::string());
  }
  local.Door().RunSysOpFunctions();
  // The calls left and the zap stay in memory during a call until the game
  // writes the record; here that is now, and only for a change.
  if (!(player.Record() == record)) {
    player.SavePlayerRecord();
    player.UsersFile().Close();
  }
  local.Door().SetLocalColor(15);
  return 0;
}

}  // namespace zrvdata
