// Users.Dat: one 601-byte PlayerRecord per player slot (slots from 1), and
// the same record in memory for the player on line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/layout.h"
#include "gamedata/record_file.h"
#include "pc/dos/dos.h"

namespace gamedata {

struct PlayerRecord : RecordImage<PlayerRecord, 601> {
  static constexpr WordField kLastCallMonth{0};
  static constexpr WordField kLastCallDay{2};
  static constexpr ByteField kByte4{4};
  static constexpr ByteField kByte5{5};
  static constexpr TextField<40> kNameTag{6};
  static constexpr ByteField kByte47{47};
  static constexpr Int16Field kCallsLeft{48};
  static constexpr WordField kWord50{50};
  static constexpr ByteField kByte52{52};
  static constexpr TextField<40> kRealName{53};
  static constexpr ReservedField kReserved94{94, 21};
  static constexpr TextField<40> kPlayerName{115};
  static constexpr TextField<3> kPhoneArea{156};
  static constexpr TextField<3> kPhoneExchange{160};
  static constexpr TextField<4> kPhoneLine{164};
  static constexpr Int16Field kLevel{169};
  static constexpr Int16Field kDexterity{171};
  static constexpr Int16Field kStrength{173};
  static constexpr TextField<40> kArmourName{175};
  static constexpr Int16Field kArmourPoints{216};
  static constexpr WordField kWord218{218};
  // Weapon slot 1 (47 bytes at 220).
  static constexpr TextField<40> kWeapon1Name{220};
  static constexpr WordField kWeapon1Word{261};
  static constexpr Int16Field kWeapon1Rounds{263};
  static constexpr Int16Field kWeapon1Kind{265};
  // Weapon slot 2 (47 bytes at 267); its Word is never set by the kit and is
  // carried like a reserved run.
  static constexpr TextField<40> kWeapon2Name{267};
  static constexpr WordField kWeapon2Word{308};
  static constexpr Int16Field kWeapon2Rounds{310};
  static constexpr Int16Field kWeapon2Kind{312};
  static constexpr Int32Field kCash{314};
  static constexpr Int32Field kSavings{318};
  static constexpr Int16Field kPosX{322};
  static constexpr Int16Field kPosY{324};
  static constexpr WordField kWord326{326};
  static constexpr WordField kWord328{328};
  static constexpr Int32Field kExperience{330};
  static constexpr Int16Field kHitPoints{334};
  static constexpr Int16Field kMaxHitPoints{336};
  static constexpr TextField<15> kRadiation{338};
  static constexpr ByteField kByte354{354};
  static constexpr ByteField kByte355{355};
  static constexpr ByteField kByte356{356};
  static constexpr ReservedField kReserved357{357, 1};
  static constexpr Int16Field kWeapon1FiringRate{358};
  static constexpr Int16Field kWeapon2FiringRate{360};
  static constexpr Int16Field kWeapon1AmmoPacks{362};
  static constexpr Int16Field kWeapon1AmmoPerPack{364};
  static constexpr Int16Field kWeapon2AmmoPacks{366};
  static constexpr Int16Field kWeapon2AmmoPerPack{368};
  static constexpr ByteField kByte370{370};
  static constexpr Int16Field kLocation{371};
  static constexpr Int32Field kDeaths{373};
  static constexpr ByteField kByte377{377};
  static constexpr ByteField kByte378{378};
  static constexpr WordField kWord379{379};
  static constexpr ReservedField kReserved381{381, 2};
  static constexpr ByteField kByte383{383};
  static constexpr Int16Field kSex{384};
  static constexpr BoolField kSysOpAccess{386};
  // Counts of the twenty miscellaneous items, index 1 (Compass) to 20.
  static constexpr ArrayField<Int16Field, 20, 1> kMiscItems{387};
  static constexpr ByteField kByte427{427};
  static constexpr ByteField kByte428{428};
  static constexpr ByteField kByte429{429};
  static constexpr ByteField kByte430{430};
  static constexpr WordField kWord431{431};
  static constexpr WordField kWord433{433};
  static constexpr WordField kWord435{435};
  static constexpr WordField kWord437{437};
  static constexpr TextField<80> kHomeLocation{439};
  static constexpr TextField<80> kPhoneNumber{520};

  static constexpr auto kLayout = std::to_array<FieldSpan>({
      kLastCallMonth, kLastCallDay, kByte4, kByte5, kNameTag, kByte47, kCallsLeft,
      kWord50, kByte52, kRealName, kReserved94, kPlayerName, kPhoneArea,
      kPhoneExchange, kPhoneLine, kLevel, kDexterity, kStrength, kArmourName,
      kArmourPoints, kWord218, kWeapon1Name, kWeapon1Word, kWeapon1Rounds,
      kWeapon1Kind, kWeapon2Name, kWeapon2Word, kWeapon2Rounds, kWeapon2Kind, kCash,
      kSavings, kPosX, kPosY, kWord326, kWord328, kExperience, kHitPoints,
      kMaxHitPoints, kRadiation, kByte354, kByte355, kByte356, kReserved357,
      kWeapon1FiringRate, kWeapon2FiringRate, kWeapon1AmmoPacks, kWeapon1AmmoPerPack,
      kWeapon2AmmoPacks, kWeapon2AmmoPerPack, kByte370, kLocation, kDeaths, kByte377,
      kByte378, kWord379, kReserved381, kByte383, kSex, kSysOpAccess, kMiscItems,
      kByte427, kByte428, kByte429, kByte430, kWord431, kWord433, kWord435, kWord437,
      kHomeLocation, kPhoneNumber,
  });
};
static_assert(IsContiguous(PlayerRecord::kLayout, PlayerRecord::kSize));

// The player on line: the in-memory record, its slot, the name of the player
// on line, the time limit and the open Users.Dat through which the record is
// written back. The game loads and updates them; in the kit's programs they
// keep their start values (all zero or empty, no file open).
class PlayerOnLine {
 public:
  explicit PlayerOnLine(pc::Dos& dos) : users_file_(dos, PlayerRecord::kSize) {}

  PlayerRecord& Record() { return record_; }
  const PlayerRecord& Record() const { return record_; }

  // Slot of the record in Users.Dat; 0 means no record is loaded.
  std::uint8_t PlayerSlot() const { return player_slot_; }
  void SetPlayerSlot(std::uint8_t slot) { player_slot_ = slot; }

  // string[80]: a longer name is cut to 80 characters.
  const std::string& CurrentPlayerName() const { return current_player_name_; }
  void SetCurrentPlayerName(std::string_view name);

  // The clock time (hour 0-23, minute 0-59) at which the caller's time ends.
  std::uint16_t TimeLimitHour() const { return time_limit_hour_; }
  std::uint16_t TimeLimitMinute() const { return time_limit_minute_; }
  void SetTimeLimit(std::uint16_t hour, std::uint16_t minute);

  // Users.Dat, opened by the host program while a player is on line.
  RecordFile& UsersFile() { return users_file_; }

  // Writes the in-memory record into slot PlayerSlot of Users.Dat. Any
  // failure, Users.Dat not open included (error 103), is the I/O error report.
  void SavePlayerRecord();

 private:
  PlayerRecord record_;
  std::uint8_t player_slot_ = 0;
  std::string current_player_name_;
  std::uint16_t time_limit_hour_ = 0;
  std::uint16_t time_limit_minute_ = 0;
  RecordFile users_file_;
};

}  // namespace gamedata
