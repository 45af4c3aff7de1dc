#include "zrvdata/fields.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "gamedata/records.h"
#include "pc/base/cp437.h"

namespace zrvdata {
namespace {

using namespace gamedata;

template <class Field>
constexpr FieldKind KindOf() {
  using Record = typename Field::RecordType;
  if constexpr (std::is_same_v<Field, ByteField<Record>>) return FieldKind::kByte;
  else if constexpr (std::is_same_v<Field, Int16Field<Record>>) return FieldKind::kInt16;
  else if constexpr (std::is_same_v<Field, WordField<Record>>) return FieldKind::kWord;
  else if constexpr (std::is_same_v<Field, Int32Field<Record>>) return FieldKind::kInt32;
  else if constexpr (std::is_same_v<Field, BoolField<Record>>) return FieldKind::kBool;
  else if constexpr (std::is_same_v<Field, CharField<Record>>) return FieldKind::kChar;
  else return FieldKind::kText;
}

// The field read through its record type from a record's bytes; bytes
// missing at the end read as zero.
template <class Field>
FieldValue ReadStored(const Field& field, std::span<const std::uint8_t> bytes) {
  typename Field::RecordType record;
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.bytes.size()), record.bytes.begin());
  const auto value = record.Get(field);
  using Value = std::remove_const_t<decltype(value)>;
  if constexpr (std::is_same_v<Value, bool> || std::is_same_v<Value, std::string>) return value;
  else if constexpr (std::is_same_v<Value, char>) return std::string(1, value);
  else return static_cast<std::int64_t>(value);
}

template <class Field>
void WriteStored(const Field& field, std::span<std::uint8_t> bytes, const FieldValue& value) {
  typename Field::RecordType record;
  if (bytes.size() < record.bytes.size()) throw std::invalid_argument("less than one record");
  std::copy_n(bytes.begin(), record.bytes.size(), record.bytes.begin());
  using Value = typename Field::ValueType;
  if constexpr (std::is_same_v<Value, bool>) record.Set(field, std::get<bool>(value));
  else if constexpr (std::is_same_v<Value, std::string>) record.Set(field, std::get<std::string>(value));
  else if constexpr (std::is_same_v<Value, char>) record.Set(field, std::get<std::string>(value).at(0));
  else record.Set(field, static_cast<Value>(std::get<std::int64_t>(value)));
  std::copy(record.bytes.begin(), record.bytes.end(), bytes.begin());
}

template <class Field>
void Add(std::vector<NamedField>& fields, std::string name, const Field& field) {
  std::size_t max_length = 0;
  if constexpr (KindOf<Field>() == FieldKind::kText) max_length = Field::kMaxLength;
  fields.push_back({std::move(name), KindOf<Field>(), field.offset, field.Size(), max_length,
                    [field](std::span<const std::uint8_t> bytes) { return ReadStored(field, bytes); },
                    [field](std::span<std::uint8_t> bytes, const FieldValue& value) {
                      WriteStored(field, bytes, value);
                    }});
}

template <class Element, std::size_t Count, int First>
void Add(std::vector<NamedField>& fields, const std::string& name,
         const ArrayField<Element, Count, First>& array) {
  for (int index = First; index <= ArrayField<Element, Count, First>::kLastIndex; ++index) {
    Add(fields, name + "[" + std::to_string(index) + "]", array.At(index));
  }
}

// The field's layout name is its descriptor's name without the leading k.
#define ZRV_FIELD(Record, Name) Add(table.fields, #Name, Record::k##Name)

RecordTable MakeGameConfigTable() {
  RecordTable table{"GameConfig", GameConfig::kSize, {}};
  ZRV_FIELD(GameConfig, Opt0);
  ZRV_FIELD(GameConfig, Opt81);
  ZRV_FIELD(GameConfig, Opt162);
  ZRV_FIELD(GameConfig, Opt243);
  ZRV_FIELD(GameConfig, Opt810);
  ZRV_FIELD(GameConfig, Opt811);
  ZRV_FIELD(GameConfig, TimeLogOn);
  ZRV_FIELD(GameConfig, SysOpName);
  ZRV_FIELD(GameConfig, TextPath);
  ZRV_FIELD(GameConfig, DataPath);
  ZRV_FIELD(GameConfig, MessagePath);
  ZRV_FIELD(GameConfig, MapPath);
  ZRV_FIELD(GameConfig, GamePath);
  ZRV_FIELD(GameConfig, LogPath);
  ZRV_FIELD(GameConfig, MenuPath);
  ZRV_FIELD(GameConfig, Opt2686);
  ZRV_FIELD(GameConfig, CommType);
  ZRV_FIELD(GameConfig, TimeLogMax);
  ZRV_FIELD(GameConfig, HangUpOnExit);
  ZRV_FIELD(GameConfig, Opt2693);
  ZRV_FIELD(GameConfig, SysOpPassword);
  ZRV_FIELD(GameConfig, Opt2855);
  ZRV_FIELD(GameConfig, Opt2936);
  ZRV_FIELD(GameConfig, TimeKeysOn);
  ZRV_FIELD(GameConfig, Opt3098);
  ZRV_FIELD(GameConfig, Opt3179);
  ZRV_FIELD(GameConfig, Opt3260);
  ZRV_FIELD(GameConfig, Opt3341);
  ZRV_FIELD(GameConfig, CallsPerDay);
  ZRV_FIELD(GameConfig, Opt3424);
  ZRV_FIELD(GameConfig, Opt3426);
  ZRV_FIELD(GameConfig, Opt3428);
  ZRV_FIELD(GameConfig, Opt3430);
  ZRV_FIELD(GameConfig, Opt3432);
  ZRV_FIELD(GameConfig, ComPort);
  ZRV_FIELD(GameConfig, Opt3436);
  ZRV_FIELD(GameConfig, Opt3446);
  ZRV_FIELD(GameConfig, Opt3448);
  ZRV_FIELD(GameConfig, Opt3449);
  ZRV_FIELD(GameConfig, Opt3530);
  ZRV_FIELD(GameConfig, Opt3611);
  ZRV_FIELD(GameConfig, Opt3692);
  ZRV_FIELD(GameConfig, Opt3773);
  ZRV_FIELD(GameConfig, Opt3854);
  ZRV_FIELD(GameConfig, Opt3935);
  ZRV_FIELD(GameConfig, Opt4016);
  ZRV_FIELD(GameConfig, Opt4097);
  ZRV_FIELD(GameConfig, PositionTable);
  ZRV_FIELD(GameConfig, PasswordEcho);
  ZRV_FIELD(GameConfig, Opt4207);
  ZRV_FIELD(GameConfig, GraphicsMode);
  ZRV_FIELD(GameConfig, Opt4209);
  ZRV_FIELD(GameConfig, Opt4210);
  return table;
}

RecordTable MakePlayerRecordTable() {
  RecordTable table{"PlayerRecord", PlayerRecord::kSize, {}};
  ZRV_FIELD(PlayerRecord, LastCallMonth);
  ZRV_FIELD(PlayerRecord, LastCallDay);
  ZRV_FIELD(PlayerRecord, Byte4);
  ZRV_FIELD(PlayerRecord, Byte5);
  ZRV_FIELD(PlayerRecord, NameTag);
  ZRV_FIELD(PlayerRecord, Byte47);
  ZRV_FIELD(PlayerRecord, CallsLeft);
  ZRV_FIELD(PlayerRecord, Word50);
  ZRV_FIELD(PlayerRecord, Byte52);
  ZRV_FIELD(PlayerRecord, RealName);
  ZRV_FIELD(PlayerRecord, PlayerName);
  ZRV_FIELD(PlayerRecord, PhoneArea);
  ZRV_FIELD(PlayerRecord, PhoneExchange);
  ZRV_FIELD(PlayerRecord, PhoneLine);
  ZRV_FIELD(PlayerRecord, Level);
  ZRV_FIELD(PlayerRecord, Dexterity);
  ZRV_FIELD(PlayerRecord, Strength);
  ZRV_FIELD(PlayerRecord, ArmourName);
  ZRV_FIELD(PlayerRecord, ArmourPoints);
  ZRV_FIELD(PlayerRecord, Word218);
  ZRV_FIELD(PlayerRecord, Weapon1Name);
  ZRV_FIELD(PlayerRecord, Weapon1Word);
  ZRV_FIELD(PlayerRecord, Weapon1Rounds);
  ZRV_FIELD(PlayerRecord, Weapon1Kind);
  ZRV_FIELD(PlayerRecord, Weapon2Name);
  ZRV_FIELD(PlayerRecord, Weapon2Word);
  ZRV_FIELD(PlayerRecord, Weapon2Rounds);
  ZRV_FIELD(PlayerRecord, Weapon2Kind);
  ZRV_FIELD(PlayerRecord, Cash);
  ZRV_FIELD(PlayerRecord, Savings);
  ZRV_FIELD(PlayerRecord, PosX);
  ZRV_FIELD(PlayerRecord, PosY);
  ZRV_FIELD(PlayerRecord, Word326);
  ZRV_FIELD(PlayerRecord, Word328);
  ZRV_FIELD(PlayerRecord, Experience);
  ZRV_FIELD(PlayerRecord, HitPoints);
  ZRV_FIELD(PlayerRecord, MaxHitPoints);
  ZRV_FIELD(PlayerRecord, Radiation);
  ZRV_FIELD(PlayerRecord, Byte354);
  ZRV_FIELD(PlayerRecord, Byte355);
  ZRV_FIELD(PlayerRecord, Byte356);
  ZRV_FIELD(PlayerRecord, Weapon1FiringRate);
  ZRV_FIELD(PlayerRecord, Weapon2FiringRate);
  ZRV_FIELD(PlayerRecord, Weapon1AmmoPacks);
  ZRV_FIELD(PlayerRecord, Weapon1AmmoPerPack);
  ZRV_FIELD(PlayerRecord, Weapon2AmmoPacks);
  ZRV_FIELD(PlayerRecord, Weapon2AmmoPerPack);
  ZRV_FIELD(PlayerRecord, Byte370);
  ZRV_FIELD(PlayerRecord, Location);
  ZRV_FIELD(PlayerRecord, Deaths);
  ZRV_FIELD(PlayerRecord, Byte377);
  ZRV_FIELD(PlayerRecord, Byte378);
  ZRV_FIELD(PlayerRecord, Word379);
  ZRV_FIELD(PlayerRecord, Byte383);
  ZRV_FIELD(PlayerRecord, Sex);
  ZRV_FIELD(PlayerRecord, SysOpAccess);
  ZRV_FIELD(PlayerRecord, MiscItems);
  ZRV_FIELD(PlayerRecord, Byte427);
  ZRV_FIELD(PlayerRecord, Byte428);
  ZRV_FIELD(PlayerRecord, Byte429);
  ZRV_FIELD(PlayerRecord, Byte430);
  ZRV_FIELD(PlayerRecord, Word431);
  ZRV_FIELD(PlayerRecord, Word433);
  ZRV_FIELD(PlayerRecord, Word435);
  ZRV_FIELD(PlayerRecord, Word437);
  ZRV_FIELD(PlayerRecord, HomeLocation);
  ZRV_FIELD(PlayerRecord, PhoneNumber);
  return table;
}

RecordTable MakeCorpRecordTable() {
  RecordTable table{"CorpRecord", CorpRecord::kSize, {}};
  ZRV_FIELD(CorpRecord, TextAt0);
  ZRV_FIELD(CorpRecord, TextAt81);
  ZRV_FIELD(CorpRecord, TextAt162);
  ZRV_FIELD(CorpRecord, TextsAt243);
  ZRV_FIELD(CorpRecord, TextAt1053);
  ZRV_FIELD(CorpRecord, BytesAt1134);
  ZRV_FIELD(CorpRecord, ByteAt1144);
  ZRV_FIELD(CorpRecord, Int32At1145);
  ZRV_FIELD(CorpRecord, Int16At1149);
  return table;
}

RecordTable MakeEnvRecordTable() {
  RecordTable table{"EnvRecord", EnvRecord::kSize, {}};
  ZRV_FIELD(EnvRecord, Int16At0);
  ZRV_FIELD(EnvRecord, Int16At2);
  ZRV_FIELD(EnvRecord, Int16At4);
  return table;
}

RecordTable MakeFortRecordTable() {
  RecordTable table{"FortRecord", FortRecord::kSize, {}};
  ZRV_FIELD(FortRecord, Int16At0);
  ZRV_FIELD(FortRecord, Int16At2);
  ZRV_FIELD(FortRecord, TextAt4);
  ZRV_FIELD(FortRecord, Int16At85);
  ZRV_FIELD(FortRecord, Int16At87);
  ZRV_FIELD(FortRecord, BytesAt89);
  ZRV_FIELD(FortRecord, Int16sAt97);
  ZRV_FIELD(FortRecord, Int32At105);
  ZRV_FIELD(FortRecord, TextsAt109);
  ZRV_FIELD(FortRecord, Int16At838);
  ZRV_FIELD(FortRecord, BytesAt840);
  ZRV_FIELD(FortRecord, PlayerName);
  ZRV_FIELD(FortRecord, InUse);
  ZRV_FIELD(FortRecord, SecondName);
  ZRV_FIELD(FortRecord, Int16sAt928);
  ZRV_FIELD(FortRecord, ByteAt936);
  ZRV_FIELD(FortRecord, Int32At948);
  ZRV_FIELD(FortRecord, Int16sAt952);
  ZRV_FIELD(FortRecord, TextsAt994);
  ZRV_FIELD(FortRecord, Int16sAt1156);
  ZRV_FIELD(FortRecord, TextAt1164);
  ZRV_FIELD(FortRecord, Int16sAt1245);
  ZRV_FIELD(FortRecord, TextAt1249);
  ZRV_FIELD(FortRecord, Int16sAt1330);
  ZRV_FIELD(FortRecord, TextsAt1334);
  ZRV_FIELD(FortRecord, Int16sAt1496);
  ZRV_FIELD(FortRecord, TextAt1520);
  ZRV_FIELD(FortRecord, Int16sAt1601);
  ZRV_FIELD(FortRecord, TextAt1613);
  ZRV_FIELD(FortRecord, Int16sAt1694);
  ZRV_FIELD(FortRecord, ByteAt1706);
  ZRV_FIELD(FortRecord, Int16sAt1707);
  return table;
}

RecordTable MakeItemRecordTable() {
  RecordTable table{"ItemRecord", ItemRecord::kSize, {}};
  ZRV_FIELD(ItemRecord, Int16At0);
  ZRV_FIELD(ItemRecord, Int16At2);
  ZRV_FIELD(ItemRecord, Name);
  ZRV_FIELD(ItemRecord, Int16sAt45);
  ZRV_FIELD(ItemRecord, Int32At69);
  ZRV_FIELD(ItemRecord, InUse);
  return table;
}

RecordTable MakeMsgBaseRecordTable() {
  RecordTable table{"MsgBaseRecord", MsgBaseRecord::kSize, {}};
  ZRV_FIELD(MsgBaseRecord, TextAt0);
  ZRV_FIELD(MsgBaseRecord, TextAt81);
  ZRV_FIELD(MsgBaseRecord, InUse);
  return table;
}

RecordTable MakeTradingRecordTable() {
  RecordTable table{"TradingRecord", TradingRecord::kSize, {}};
  ZRV_FIELD(TradingRecord, Texts);
  ZRV_FIELD(TradingRecord, Int16sAt486);
  ZRV_FIELD(TradingRecord, Int32At498);
  return table;
}

RecordTable MakeTimeLogRecordTable() {
  RecordTable table{"TimeLogRecord", TimeLogRecord::kSize, {}};
  ZRV_FIELD(TimeLogRecord, InUse);
  ZRV_FIELD(TimeLogRecord, Text);
  return table;
}

RecordTable MakeMessageRecordTable() {
  RecordTable table{"MessageRecord", MessageRecord::kSize, {}};
  ZRV_FIELD(MessageRecord, Int16At0);
  ZRV_FIELD(MessageRecord, Int16At2);
  ZRV_FIELD(MessageRecord, Int16At4);
  ZRV_FIELD(MessageRecord, HeaderAt6);
  ZRV_FIELD(MessageRecord, HeaderAt87);
  ZRV_FIELD(MessageRecord, HeaderAt168);
  ZRV_FIELD(MessageRecord, HeaderAt249);
  ZRV_FIELD(MessageRecord, Lines);
  return table;
}

#undef ZRV_FIELD

}  // namespace

const NamedField* RecordTable::Find(std::string_view name) const {
  const auto found = std::find_if(fields.begin(), fields.end(),
                                  [&](const NamedField& field) { return field.name == name; });
  return found == fields.end() ? nullptr : &*found;
}

const RecordTable& GameConfigTable() { static const RecordTable t = MakeGameConfigTable(); return t; }
const RecordTable& PlayerRecordTable() { static const RecordTable t = MakePlayerRecordTable(); return t; }
const RecordTable& CorpRecordTable() { static const RecordTable t = MakeCorpRecordTable(); return t; }
const RecordTable& EnvRecordTable() { static const RecordTable t = MakeEnvRecordTable(); return t; }
const RecordTable& FortRecordTable() { static const RecordTable t = MakeFortRecordTable(); return t; }
const RecordTable& ItemRecordTable() { static const RecordTable t = MakeItemRecordTable(); return t; }
const RecordTable& MsgBaseRecordTable() { static const RecordTable t = MakeMsgBaseRecordTable(); return t; }
const RecordTable& TradingRecordTable() { static const RecordTable t = MakeTradingRecordTable(); return t; }
const RecordTable& TimeLogRecordTable() { static const RecordTable t = MakeTimeLogRecordTable(); return t; }
const RecordTable& MessageRecordTable() { static const RecordTable t = MakeMessageRecordTable(); return t; }

std::string RawText(const NamedField& field, std::span<const std::uint8_t> record) {
  return std::get<std::string>(field.read_stored(record));
}

FieldValue ReadField(const NamedField& field, std::span<const std::uint8_t> record) {
  FieldValue value = field.read_stored(record);
  if (const auto* text = std::get_if<std::string>(&value)) return pc::Cp437GlyphsToUtf8(*text);
  return value;
}

std::string ValueText(const FieldValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  return std::to_string(std::get<std::int64_t>(value));
}

}  // namespace zrvdata
