/*
 * Changes one Users.Dat slot by reading its record, altering the bytes in memory and writing the
 * full record back. Both commands turn down bad arguments before they call WritePlayerSlot and
 * print their report after it returns, so a write that throws leaves no success line. The caller
 * has to keep other changes out between the read and the write, because the record is not compared
 * again.
 */
#include "zrvdata/player_set.h"

#include <string>

#include "backups/backup_set.h"
#include "gamedata/game_files.h"
#include "gamedata/record_file.h"
#include "pc/dos/open_elsewhere.h"
#include "reroll/game_data_reset.h"
#include "zrvdata/config_set.h"
#include "zrvdata/fields.h"
#include "zrvdata/player_session.h"

namespace zrvdata {
namespace {

using gamedata::PlayerRecord;

std::string UsersPath(const gamedata::GameConfig& config) {
  return gamedata::DirectoryPath(config, gamedata::GameDirectory::Data) + "Users.Dat";
}

// Text comes back quoted and numbers bare, so blanks or an empty text stay visible in the report.
std::string ShownValue(const NamedField& field, const PlayerRecord& record) {
  const FieldValue value = ReadField(field, record.bytes);
  const std::string text = ValueText(value);
  return std::holds_alternative<std::string>(value) ? Quoted(text) : text;
}

}  // namespace

void WritePlayerSlot(pc::Dos& dos, const gamedata::GameConfig& config, std::uint32_t slot,
                     const PlayerRecord& record, pc::Clock* safety_backup_clock, std::string_view reason,
                     std::ostream& err) {
  gamedata::RecordFile users(dos, PlayerRecord::kSize);
  // Opened before the backup is made: a file that will not open throws here and no backup is left.
  if (users.OpenExisting(UsersPath(config)) != pc::DosError::kNone) throw users.OpenFailure();
  if (safety_backup_clock != nullptr) {
    const std::vector<std::filesystem::path> users_file = {dos.Resolve(UsersPath(config)).path};
    pc::RefuseWhileOpenElsewhere(users_file);
    err << backups::MakeSafetyBackup(dos, *safety_backup_clock, config, "zrvdata", reason) << "\n";
  }
  users.SeekSlot(slot);
  users.Write(record);
  users.Close();
}

int SetPlayerField(pc::Dos& dos, const gamedata::GameConfig& config, std::int64_t slot,
                   std::string_view field_name, std::string_view value, pc::Clock* safety_backup_clock,
                   std::ostream& out, std::ostream& err) {
  const NamedField* field = PlayerRecordTable().Find(field_name);
  if (field == nullptr) {
    err << "zrvdata: Users.Dat has no field " << field_name << " (see zrvdata player --json N)\n";
    return 2;
  }
  // Encoding needs no record, so a bad value is refused before Users.Dat is read.
  FieldValue stored;
  if (const auto problem = EncodeConfigValue(dos, *field, value, stored)) {
    err << "zrvdata: " << field->name << " not changed: " << *problem << "\n";
    return 2;
  }
  std::optional<PlayerRecord> record = ReadPlayerSlot(dos, config, slot, err);
  if (!record) return 2;
  // Has to be taken before write_stored replaces the field in this same record.
  const std::string before = ShownValue(*field, *record);
  field->write_stored(record->bytes, stored);
  WritePlayerSlot(dos, config, static_cast<std::uint32_t>(slot), *record, safety_backup_clock,
                  "before player set", err);
  // The new value is read back from the record bytes, so the line shows what was stored, not what
  // was typed.
  out << "Slot " << slot << ": " << field->name << " = " << ShownValue(*field, *record) << " (was " << before
      << ")\n";
  return 0;
}

int DeletePlayer(pc::Dos& dos, const gamedata::GameConfig& config, std::int64_t slot,
                 pc::Clock* safety_backup_clock, std::ostream& out, std::ostream& err) {
  const std::optional<PlayerRecord> old = ReadPlayerSlot(dos, config, slot, err);
  if (!old) return 2;
  const std::vector<std::uint8_t> bytes =
      reroll::NewGameRecord(reroll::ResetStepOf("Users.Dat"), static_cast<std::uint32_t>(slot));
  PlayerRecord record;
  // std::ranges::copy does not check the destination, so the new record must not be longer than
  // record.bytes.
  std::ranges::copy(bytes, record.bytes.begin());
  WritePlayerSlot(dos, config, static_cast<std::uint32_t>(slot), record, safety_backup_clock,
                  "before player delete", err);
  // old is a separate record, so this still prints the name of the player who was removed.
  out << "Slot " << slot << " (PlayerName " << ShownValue(*PlayerRecordTable().Find("PlayerName"), *old)
      << ") now holds a new game's record.\n";
  return 0;
}

}  // namespace zrvdata
