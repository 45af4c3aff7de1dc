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
  static constexpr FieldList kFields{
      Named("LastCallMonth", WordField{0}),
      Named("LastCallDay", WordField{2}),
      Named("Byte4", ByteField{4}),
      Named("Byte5", ByteField{5}),
      Named("NameTag", TextField<40>{6}),
      Named("Byte47", ByteField{47}),
      Named("CallsLeft", Int16Field{48}),
      Named("Word50", WordField{50}),
      Named("Byte52", ByteField{52}),
      Named("RealName", TextField<40>{53}),
      Unnamed(ReservedField{94, 21}),
      Named("PlayerName", TextField<40>{115}),
      Named("PhoneArea", TextField<3>{156}),
      Named("PhoneExchange", TextField<3>{160}),
      Named("PhoneLine", TextField<4>{164}),
      Named("Level", Int16Field{169}),
      Named("Dexterity", Int16Field{171}),
      Named("Strength", Int16Field{173}),
      Named("ArmourName", TextField<40>{175}),
      Named("ArmourPoints", Int16Field{216}),
      Named("Word218", WordField{218}),
      // Weapon slot 1 (47 bytes at 220).
      Named("Weapon1Name", TextField<40>{220}),
      Named("Weapon1Word", WordField{261}),
      Named("Weapon1Rounds", Int16Field{263}),
      Named("Weapon1Kind", Int16Field{265}),
      // Weapon slot 2 (47 bytes at 267); its Word is never set by the kit and is
      // carried like a reserved run.
      Named("Weapon2Name", TextField<40>{267}),
      Named("Weapon2Word", WordField{308}),
      Named("Weapon2Rounds", Int16Field{310}),
      Named("Weapon2Kind", Int16Field{312}),
      Named("Cash", Int32Field{314}),
      Named("Savings", Int32Field{318}),
      Named("PosX", Int16Field{322}),
      Named("PosY", Int16Field{324}),
      Named("Word326", WordField{326}),
      Named("Word328", WordField{328}),
      Named("Experience", Int32Field{330}),
      Named("HitPoints", Int16Field{334}),
      Named("MaxHitPoints", Int16Field{336}),
      Named("Radiation", TextField<15>{338}),
      Named("Byte354", ByteField{354}),
      Named("Byte355", ByteField{355}),
      // 1 in a new record; set by the Eternal Limbo SysOp function, cleared
      // when the player leaves Limbo and when the caller's carrier is lost.
      Named("EternalLimboFlag", ByteField{356}),
      Unnamed(ReservedField{357, 1}),
      Named("Weapon1FiringRate", Int16Field{358}),
      Named("Weapon2FiringRate", Int16Field{360}),
      Named("Weapon1AmmoPacks", Int16Field{362}),
      Named("Weapon1AmmoPerPack", Int16Field{364}),
      Named("Weapon2AmmoPacks", Int16Field{366}),
      Named("Weapon2AmmoPerPack", Int16Field{368}),
      Named("Byte370", ByteField{370}),
      Named("Location", Int16Field{371}),
      Named("Deaths", Int32Field{373}),
      Named("Byte377", ByteField{377}),
      Named("Byte378", ByteField{378}),
      Named("Word379", WordField{379}),
      Unnamed(ReservedField{381, 2}),
      Named("Byte383", ByteField{383}),
      Named("Sex", Int16Field{384}),
      Named("SysOpAccess", BoolField{386}),
      // Counts of the twenty miscellaneous items, index 1 (Compass) to 20.
      Named("MiscItems", ArrayField<Int16Field, 20, 1>{387}),
      Named("Byte427", ByteField{427}),
      Named("Byte428", ByteField{428}),
      Named("Byte429", ByteField{429}),
      Named("Byte430", ByteField{430}),
      Named("Word431", WordField{431}),
      Named("Word433", WordField{433}),
      Named("Word435", WordField{435}),
      Named("Word437", WordField{437}),
      Named("HomeLocation", TextField<80>{439}),
      Named("PhoneNumber", TextField<80>{520}),
  };

  static constexpr auto kLastCallMonth = kFields.Find<WordField>("LastCallMonth");
  static constexpr auto kLastCallDay = kFields.Find<WordField>("LastCallDay");
  static constexpr auto kByte4 = kFields.Find<ByteField>("Byte4");
  static constexpr auto kByte5 = kFields.Find<ByteField>("Byte5");
  static constexpr auto kNameTag = kFields.Find<TextField<40>>("NameTag");
  static constexpr auto kByte47 = kFields.Find<ByteField>("Byte47");
  static constexpr auto kCallsLeft = kFields.Find<Int16Field>("CallsLeft");
  static constexpr auto kWord50 = kFields.Find<WordField>("Word50");
  static constexpr auto kByte52 = kFields.Find<ByteField>("Byte52");
  static constexpr auto kRealName = kFields.Find<TextField<40>>("RealName");
  static constexpr auto kPlayerName = kFields.Find<TextField<40>>("PlayerName");
  static constexpr auto kPhoneArea = kFields.Find<TextField<3>>("PhoneArea");
  static constexpr auto kPhoneExchange = kFields.Find<TextField<3>>("PhoneExchange");
  static constexpr auto kPhoneLine = kFields.Find<TextField<4>>("PhoneLine");
  static constexpr auto kLevel = kFields.Find<Int16Field>("Level");
  static constexpr auto kDexterity = kFields.Find<Int16Field>("Dexterity");
  static constexpr auto kStrength = kFields.Find<Int16Field>("Strength");
  static constexpr auto kArmourName = kFields.Find<TextField<40>>("ArmourName");
  static constexpr auto kArmourPoints = kFields.Find<Int16Field>("ArmourPoints");
  static constexpr auto kWord218 = kFields.Find<WordField>("Word218");
  static constexpr auto kWeapon1Name = kFields.Find<TextField<40>>("Weapon1Name");
  static constexpr auto kWeapon1Word = kFields.Find<WordField>("Weapon1Word");
  static constexpr auto kWeapon1Rounds = kFields.Find<Int16Field>("Weapon1Rounds");
  static constexpr auto kWeapon1Kind = kFields.Find<Int16Field>("Weapon1Kind");
  static constexpr auto kWeapon2Name = kFields.Find<TextField<40>>("Weapon2Name");
  static constexpr auto kWeapon2Word = kFields.Find<WordField>("Weapon2Word");
  static constexpr auto kWeapon2Rounds = kFields.Find<Int16Field>("Weapon2Rounds");
  static constexpr auto kWeapon2Kind = kFields.Find<Int16Field>("Weapon2Kind");
  static constexpr auto kCash = kFields.Find<Int32Field>("Cash");
  static constexpr auto kSavings = kFields.Find<Int32Field>("Savings");
  static constexpr auto kPosX = kFields.Find<Int16Field>("PosX");
  static constexpr auto kPosY = kFields.Find<Int16Field>("PosY");
  static constexpr auto kWord326 = kFields.Find<WordField>("Word326");
  static constexpr auto kWord328 = kFields.Find<WordField>("Word328");
  static constexpr auto kExperience = kFields.Find<Int32Field>("Experience");
  static constexpr auto kHitPoints = kFields.Find<Int16Field>("HitPoints");
  static constexpr auto kMaxHitPoints = kFields.Find<Int16Field>("MaxHitPoints");
  static constexpr auto kRadiation = kFields.Find<TextField<15>>("Radiation");
  static constexpr auto kByte354 = kFields.Find<ByteField>("Byte354");
  static constexpr auto kByte355 = kFields.Find<ByteField>("Byte355");
  static constexpr auto kEternalLimboFlag = kFields.Find<ByteField>("EternalLimboFlag");
  static constexpr auto kWeapon1FiringRate = kFields.Find<Int16Field>("Weapon1FiringRate");
  static constexpr auto kWeapon2FiringRate = kFields.Find<Int16Field>("Weapon2FiringRate");
  static constexpr auto kWeapon1AmmoPacks = kFields.Find<Int16Field>("Weapon1AmmoPacks");
  static constexpr auto kWeapon1AmmoPerPack = kFields.Find<Int16Field>("Weapon1AmmoPerPack");
  static constexpr auto kWeapon2AmmoPacks = kFields.Find<Int16Field>("Weapon2AmmoPacks");
  static constexpr auto kWeapon2AmmoPerPack = kFields.Find<Int16Field>("Weapon2AmmoPerPack");
  static constexpr auto kByte370 = kFields.Find<ByteField>("Byte370");
  static constexpr auto kLocation = kFields.Find<Int16Field>("Location");
  static constexpr auto kDeaths = kFields.Find<Int32Field>("Deaths");
  static constexpr auto kByte377 = kFields.Find<ByteField>("Byte377");
  static constexpr auto kByte378 = kFields.Find<ByteField>("Byte378");
  static constexpr auto kWord379 = kFields.Find<WordField>("Word379");
  static constexpr auto kByte383 = kFields.Find<ByteField>("Byte383");
  static constexpr auto kSex = kFields.Find<Int16Field>("Sex");
  static constexpr auto kSysOpAccess = kFields.Find<BoolField>("SysOpAccess");
  static constexpr auto kMiscItems = kFields.Find<ArrayField<Int16Field, 20, 1>>("MiscItems");
  static constexpr auto kByte427 = kFields.Find<ByteField>("Byte427");
  static constexpr auto kByte428 = kFields.Find<ByteField>("Byte428");
  static constexpr auto kByte429 = kFields.Find<ByteField>("Byte429");
  static constexpr auto kByte430 = kFields.Find<ByteField>("Byte430");
  static constexpr auto kWord431 = kFields.Find<WordField>("Word431");
  static constexpr auto kWord433 = kFields.Find<WordField>("Word433");
  static constexpr auto kWord435 = kFields.Find<WordField>("Word435");
  static constexpr auto kWord437 = kFields.Find<WordField>("Word437");
  static constexpr auto kHomeLocation = kFields.Find<TextField<80>>("HomeLocation");
  static constexpr auto kPhoneNumber = kFields.Find<TextField<80>>("PhoneNumber");
};
static_assert(IsContiguous(PlayerRecord::kFields, PlayerRecord::kSize));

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
