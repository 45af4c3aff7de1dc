// Every field of every record at its offset, with its width and encoding.
//
// Each row names a field descriptor and the offset where the record layout
// puts it. The check writes a distinct value through the descriptor into an
// image full of canary bytes and compares the whole image with the expected
// one: exactly the field's bytes change, numbers little-endian, texts as a
// length byte and characters. The rows of a record (reserved runs included)
// must cover it from byte 0 to its last byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/layout.h"
#include "gamedata/player_record.h"
#include "gamedata/records.h"

namespace gamedata {
namespace {

constexpr std::uint8_t kCanary = 0xA5;

template <class Record>
struct FieldRow {
  std::string name;
  std::size_t offset = 0;
  std::vector<std::uint8_t> stored;     // the bytes the write must leave there
  std::function<void(Record&)> write;   // empty for a reserved run
  std::function<bool(const Record&)> reads_back;
  std::size_t reserved_size = 0;
};

// Value bytes that differ from field to field and from the canary.
std::vector<std::uint8_t> Pattern(std::size_t seed, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto b = static_cast<std::uint8_t>((seed * 7 + i * 13 + 1) & 0x7F);
    bytes[i] = b == 0 ? 0x11 : b;
  }
  return bytes;
}

template <class Record>
class Rows {
 public:
  template <class Value, class Stored>
  Rows& Add(const std::string& name, NumberField<Record, Value, Stored> field, std::size_t offset) {
    const std::vector<std::uint8_t> stored = Pattern(offset, sizeof(Stored));
    Stored raw = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) raw |= static_cast<Stored>(Stored{stored[i]} << (8 * i));
    const auto value = static_cast<Value>(raw);
    rows_.push_back({name, offset, stored, [=](Record& r) { field.Write(r, value); },
                     [=](const Record& r) { return field.Read(r) == value; }, 0});
    return *this;
  }
  Rows& Add(const std::string& name, BoolField<Record> field, std::size_t offset) {
    rows_.push_back({name, offset, {1}, [=](Record& r) { field.Write(r, true); },
                     [=](const Record& r) { return field.Read(r); }, 0});
    return *this;
  }
  Rows& Add(const std::string& name, CharField<Record> field, std::size_t offset) {
    const char value = static_cast<char>('A' + offset % 26);
    rows_.push_back({name, offset, {static_cast<std::uint8_t>(value)},
                     [=](Record& r) { field.Write(r, value); },
                     [=](const Record& r) { return field.Read(r) == value; }, 0});
    return *this;
  }
  // A text of the field's full length, so its last character byte is tested.
  template <std::size_t N>
  Rows& Add(const std::string& name, TextField<Record, N> field, std::size_t offset) {
    std::string text;
    for (std::size_t i = 0; i < N; ++i) text += static_cast<char>('a' + (offset + i) % 26);
    std::vector<std::uint8_t> stored{static_cast<std::uint8_t>(N)};
    stored.insert(stored.end(), text.begin(), text.end());
    rows_.push_back({name, offset, stored, [=](Record& r) { field.Write(r, text); },
                     [=](const Record& r) { return field.Read(r) == text; }, 0});
    return *this;
  }
  // Every element, the one numbered `first` at offset, one every stride bytes.
  template <class Element, std::size_t Count, int First>
  Rows& AddArray(const std::string& name, ArrayField<Element, Count, First> field,
                 std::size_t offset, std::size_t stride) {
    for (int k = First; k < First + static_cast<int>(Count); ++k) {
      Add(name + "[" + std::to_string(k) + "]", field.At(k),
          offset + static_cast<std::size_t>(k - First) * stride);
    }
    return *this;
  }
  Rows& Reserved(std::size_t offset, std::size_t size) {
    rows_.push_back({"reserved", offset, {}, {}, {}, size});
    return *this;
  }

  const std::vector<FieldRow<Record>>& All() const { return rows_; }

 private:
  std::vector<FieldRow<Record>> rows_;
};

template <class Record>
void ExpectLayout(const Rows<Record>& rows) {
  std::vector<FieldRow<Record>> sorted = rows.All();
  std::ranges::sort(sorted, {}, &FieldRow<Record>::offset);
  std::size_t next = 0;
  for (const FieldRow<Record>& row : sorted) {
    SCOPED_TRACE(row.name + " at " + std::to_string(row.offset));
    EXPECT_EQ(row.offset, next) << "gap or overlap in the test's own table";
    next = row.offset + (row.write ? row.stored.size() : row.reserved_size);
    if (!row.write) continue;

    Record record;
    record.bytes.fill(kCanary);
    row.write(record);
    std::array<std::uint8_t, Record::kSize> expected;
    expected.fill(kCanary);
    std::ranges::copy(row.stored, expected.begin() + static_cast<std::ptrdiff_t>(row.offset));
    EXPECT_EQ(record.bytes, expected);
    EXPECT_TRUE(row.reads_back(record));
  }
  EXPECT_EQ(next, Record::kSize);
}

TEST(RecordLayout, GameConfig) {
  using C = GameConfig;
  Rows<GameConfig> rows;
  rows.Add("Opt0", C::kOpt0, 0).Add("Opt81", C::kOpt81, 81).Add("Opt162", C::kOpt162, 162);
  rows.AddArray("Opt243", C::kOpt243, 243, 81);
  rows.Add("Opt810", C::kOpt810, 810).Add("Opt811", C::kOpt811, 811);
  rows.Add("TimeLogOn", C::kTimeLogOn, 812).Add("SysOpName", C::kSysOpName, 813);
  rows.Add("TextPath", C::kTextPath, 894).Add("DataPath", C::kDataPath, 1150);
  rows.Add("MessagePath", C::kMessagePath, 1406).Add("MapPath", C::kMapPath, 1662);
  rows.Add("GamePath", C::kGamePath, 1918).Add("LogPath", C::kLogPath, 2174);
  rows.Add("MenuPath", C::kMenuPath, 2430).Add("Opt2686", C::kOpt2686, 2686);
  rows.Add("CommType", C::kCommType, 2688).Add("TimeLogMax", C::kTimeLogMax, 2690);
  rows.Add("HangUpOnExit", C::kHangUpOnExit, 2692).Add("Opt2693", C::kOpt2693, 2693);
  rows.Add("SysOpPassword", C::kSysOpPassword, 2774).Add("Opt2855", C::kOpt2855, 2855);
  rows.Add("Opt2936", C::kOpt2936, 2936).Add("TimeKeysOn", C::kTimeKeysOn, 3017);
  rows.Add("Opt3098", C::kOpt3098, 3098).Add("Opt3179", C::kOpt3179, 3179);
  rows.Add("Opt3260", C::kOpt3260, 3260).Add("Opt3341", C::kOpt3341, 3341);
  rows.Add("CallsPerDay", C::kCallsPerDay, 3422).Add("Opt3424", C::kOpt3424, 3424);
  rows.Add("Opt3426", C::kOpt3426, 3426).Add("Opt3428", C::kOpt3428, 3428);
  rows.Add("Opt3430", C::kOpt3430, 3430).Add("Opt3432", C::kOpt3432, 3432);
  rows.Add("ComPort", C::kComPort, 3434);
  rows.AddArray("Opt3436", C::kOpt3436, 3436, 2);
  rows.Add("Opt3446", C::kOpt3446, 3446).Add("Opt3448", C::kOpt3448, 3448);
  rows.Add("Opt3449", C::kOpt3449, 3449).Add("Opt3530", C::kOpt3530, 3530);
  rows.Add("Opt3611", C::kOpt3611, 3611).Add("Opt3692", C::kOpt3692, 3692);
  rows.Add("Opt3773", C::kOpt3773, 3773).Add("Opt3854", C::kOpt3854, 3854);
  rows.Add("Opt3935", C::kOpt3935, 3935).Add("Opt4016", C::kOpt4016, 4016);
  rows.Add("Opt4097", C::kOpt4097, 4097);
  rows.AddArray("PositionTable", C::kPositionTable, 4178, 2);
  rows.Add("PasswordEcho", C::kPasswordEcho, 4206).Add("Opt4207", C::kOpt4207, 4207);
  rows.Add("GraphicsMode", C::kGraphicsMode, 4208).Add("Opt4209", C::kOpt4209, 4209);
  rows.Add("Opt4210", C::kOpt4210, 4210);
  ExpectLayout<GameConfig>(rows);
}

TEST(RecordLayout, PlayerRecord) {
  using P = PlayerRecord;
  Rows<PlayerRecord> rows;
  rows.Add("LastCallMonth", P::kLastCallMonth, 0).Add("LastCallDay", P::kLastCallDay, 2);
  rows.Add("Byte4", P::kByte4, 4).Add("Byte5", P::kByte5, 5).Add("NameTag", P::kNameTag, 6);
  rows.Add("Byte47", P::kByte47, 47).Add("CallsLeft", P::kCallsLeft, 48);
  rows.Add("Word50", P::kWord50, 50).Add("Byte52", P::kByte52, 52);
  rows.Add("RealName", P::kRealName, 53).Reserved(94, 21);
  rows.Add("PlayerName", P::kPlayerName, 115).Add("PhoneArea", P::kPhoneArea, 156);
  rows.Add("PhoneExchange", P::kPhoneExchange, 160).Add("PhoneLine", P::kPhoneLine, 164);
  rows.Add("Level", P::kLevel, 169).Add("Dexterity", P::kDexterity, 171);
  rows.Add("Strength", P::kStrength, 173).Add("ArmourName", P::kArmourName, 175);
  rows.Add("ArmourPoints", P::kArmourPoints, 216).Add("Word218", P::kWord218, 218);
  rows.Add("Weapon1Name", P::kWeapon1Name, 220).Add("Weapon1Word", P::kWeapon1Word, 261);
  rows.Add("Weapon1Rounds", P::kWeapon1Rounds, 263).Add("Weapon1Kind", P::kWeapon1Kind, 265);
  rows.Add("Weapon2Name", P::kWeapon2Name, 267).Add("Weapon2Word", P::kWeapon2Word, 308);
  rows.Add("Weapon2Rounds", P::kWeapon2Rounds, 310).Add("Weapon2Kind", P::kWeapon2Kind, 312);
  rows.Add("Cash", P::kCash, 314).Add("Savings", P::kSavings, 318);
  rows.Add("PosX", P::kPosX, 322).Add("PosY", P::kPosY, 324);
  rows.Add("Word326", P::kWord326, 326).Add("Word328", P::kWord328, 328);
  rows.Add("Experience", P::kExperience, 330).Add("HitPoints", P::kHitPoints, 334);
  rows.Add("MaxHitPoints", P::kMaxHitPoints, 336).Add("Radiation", P::kRadiation, 338);
  rows.Add("Byte354", P::kByte354, 354).Add("Byte355", P::kByte355, 355);
  rows.Add("Byte356", P::kByte356, 356).Reserved(357, 1);
  rows.Add("Weapon1FiringRate", P::kWeapon1FiringRate, 358);
  rows.Add("Weapon2FiringRate", P::kWeapon2FiringRate, 360);
  rows.Add("Weapon1AmmoPacks", P::kWeapon1AmmoPacks, 362);
  rows.Add("Weapon1AmmoPerPack", P::kWeapon1AmmoPerPack, 364);
  rows.Add("Weapon2AmmoPacks", P::kWeapon2AmmoPacks, 366);
  rows.Add("Weapon2AmmoPerPack", P::kWeapon2AmmoPerPack, 368);
  rows.Add("Byte370", P::kByte370, 370).Add("Location", P::kLocation, 371);
  rows.Add("Deaths", P::kDeaths, 373).Add("Byte377", P::kByte377, 377);
  rows.Add("Byte378", P::kByte378, 378).Add("Word379", P::kWord379, 379).Reserved(381, 2);
  rows.Add("Byte383", P::kByte383, 383).Add("Sex", P::kSex, 384);
  rows.Add("SysOpAccess", P::kSysOpAccess, 386);
  rows.AddArray("MiscItems", P::kMiscItems, 387, 2);
  rows.Add("Byte427", P::kByte427, 427).Add("Byte428", P::kByte428, 428);
  rows.Add("Byte429", P::kByte429, 429).Add("Byte430", P::kByte430, 430);
  rows.Add("Word431", P::kWord431, 431).Add("Word433", P::kWord433, 433);
  rows.Add("Word435", P::kWord435, 435).Add("Word437", P::kWord437, 437);
  rows.Add("HomeLocation", P::kHomeLocation, 439).Add("PhoneNumber", P::kPhoneNumber, 520);
  ExpectLayout<PlayerRecord>(rows);
  // The item table's last entry, Interplanetary Transporters, lies at 425.
  EXPECT_EQ(P::kMiscItems.At(20).offset, 425u);
}

TEST(RecordLayout, CorpRecord) {
  using R = CorpRecord;
  Rows<CorpRecord> rows;
  rows.Add("text", R::kTextAt0, 0).Add("text", R::kTextAt81, 81).Add("text", R::kTextAt162, 162);
  rows.AddArray("texts", R::kTextsAt243, 162 + 81, 81);  // entry k at 162 + 81k
  rows.Add("text", R::kTextAt1053, 1053);
  rows.AddArray("bytes", R::kBytesAt1134, 1133 + 1, 1);  // entry k at 1133 + k
  rows.Add("byte", R::kByteAt1144, 1144).Add("int32", R::kInt32At1145, 1145);
  rows.Add("int16", R::kInt16At1149, 1149);
  ExpectLayout<CorpRecord>(rows);
}

TEST(RecordLayout, EnvRecord) {
  Rows<EnvRecord> rows;
  rows.Add("a", EnvRecord::kInt16At0, 0).Add("b", EnvRecord::kInt16At2, 2);
  rows.Add("c", EnvRecord::kInt16At4, 4);
  ExpectLayout<EnvRecord>(rows);
}

TEST(RecordLayout, FortRecord) {
  using R = FortRecord;
  Rows<FortRecord> rows;
  rows.Add("int16", R::kInt16At0, 0).Add("int16", R::kInt16At2, 2).Add("text", R::kTextAt4, 4);
  rows.Add("int16", R::kInt16At85, 85).Add("int16", R::kInt16At87, 87);
  rows.AddArray("bytes", R::kBytesAt89, 89, 1).AddArray("int16s", R::kInt16sAt97, 97, 2);
  rows.Add("int32", R::kInt32At105, 105).AddArray("texts", R::kTextsAt109, 109, 81);
  rows.Add("int16", R::kInt16At838, 838).AddArray("bytes", R::kBytesAt840, 840, 1);
  rows.Add("PlayerName", R::kPlayerName, 844).Add("InUse", R::kInUse, 885);
  rows.Add("SecondName", R::kSecondName, 887).AddArray("int16s", R::kInt16sAt928, 928, 2);
  rows.Add("byte", R::kByteAt936, 936).Reserved(937, 11).Add("int32", R::kInt32At948, 948);
  rows.AddArray("int16s", R::kInt16sAt952, 952, 2).AddArray("texts", R::kTextsAt994, 994, 81);
  rows.AddArray("int16s", R::kInt16sAt1156, 1156, 2).Add("text", R::kTextAt1164, 1164);
  rows.AddArray("int16s", R::kInt16sAt1245, 1245, 2).Add("text", R::kTextAt1249, 1249);
  rows.AddArray("int16s", R::kInt16sAt1330, 1330, 2).AddArray("texts", R::kTextsAt1334, 1334, 81);
  rows.AddArray("int16s", R::kInt16sAt1496, 1496, 2).Add("text", R::kTextAt1520, 1520);
  rows.AddArray("int16s", R::kInt16sAt1601, 1601, 2).Add("text", R::kTextAt1613, 1613);
  rows.AddArray("int16s", R::kInt16sAt1694, 1694, 2).Add("byte", R::kByteAt1706, 1706);
  rows.AddArray("int16s", R::kInt16sAt1707, 1707, 2);
  ExpectLayout<FortRecord>(rows);
  EXPECT_EQ(R::kInt16sAt928.At(2).offset, 932u);
  EXPECT_EQ(R::kInt16sAt1707.At(35).offset, 1777u);
}

TEST(RecordLayout, SmallRecords) {
  {
    using R = ItemRecord;
    Rows<ItemRecord> rows;
    rows.Add("int16", R::kInt16At0, 0).Add("int16", R::kInt16At2, 2).Add("Name", R::kName, 4);
    rows.AddArray("int16s", R::kInt16sAt45, 45, 2).Add("int32", R::kInt32At69, 69);
    rows.Add("InUse", R::kInUse, 73);
    ExpectLayout<ItemRecord>(rows);
  }
  {
    using R = MsgBaseRecord;
    Rows<MsgBaseRecord> rows;
    rows.Add("text", R::kTextAt0, 0).Add("text", R::kTextAt81, 81).Add("InUse", R::kInUse, 162);
    ExpectLayout<MsgBaseRecord>(rows);
  }
  {
    using R = TradingRecord;
    Rows<TradingRecord> rows;
    rows.AddArray("texts", R::kTexts, 0, 81).AddArray("int16s", R::kInt16sAt486, 486, 2);
    rows.Add("int32", R::kInt32At498, 498);
    ExpectLayout<TradingRecord>(rows);
    EXPECT_EQ(R::kTexts.At(2).offset, 162u);
    EXPECT_EQ(R::kInt16sAt486.At(5).offset, 496u);
  }
  {
    Rows<TimeLogRecord> rows;
    rows.Add("InUse", TimeLogRecord::kInUse, 0).Add("Text", TimeLogRecord::kText, 2);
    ExpectLayout<TimeLogRecord>(rows);
  }
}

TEST(RecordLayout, MessageRecord) {
  using R = MessageRecord;
  Rows<MessageRecord> rows;
  rows.Add("int16", R::kInt16At0, 0).Add("int16", R::kInt16At2, 2).Add("int16", R::kInt16At4, 4);
  rows.Add("header", R::kHeaderAt6, 6).Add("header", R::kHeaderAt87, 87);
  rows.Add("header", R::kHeaderAt168, 168).Add("header", R::kHeaderAt249, 249);
  rows.AddArray("Lines", R::kLines, 248 + 82, 82);  // line k at 248 + 82k
  ExpectLayout<MessageRecord>(rows);
}

TEST(FieldEncoding, NumbersAreLittleEndianAndSigned) {
  ItemRecord item;
  item.Set(ItemRecord::kInUse, InUseMarker);
  EXPECT_EQ(item.bytes[73], 0x38);
  EXPECT_EQ(item.bytes[74], 0x49);
  item.Set(ItemRecord::kInt32At69, std::int32_t{-2});
  EXPECT_EQ(item.bytes[69], 0xFE);
  EXPECT_EQ(item.bytes[72], 0xFF);
  EXPECT_EQ(item.Get(ItemRecord::kInt32At69), -2);
  item.bytes[0] = 0x00;
  item.bytes[1] = 0x80;
  EXPECT_EQ(item.Get(ItemRecord::kInt16At0), -32768);
}

TEST(FieldEncoding, BooleanReadsAnyNonZeroAsTrue) {
  PlayerRecord player;
  player.bytes[386] = 0x80;
  EXPECT_TRUE(player.Get(PlayerRecord::kSysOpAccess));
  player.Set(PlayerRecord::kSysOpAccess, false);
  EXPECT_EQ(player.bytes[386], 0);
}

TEST(FieldEncoding, TextIsCutToItsLengthAndKeepsTheBytesBehindIt) {
  TimeLogRecord entry;
  entry.bytes.fill(kCanary);
  entry.Set(TimeLogRecord::kText, std::string(90, 'x'));
  EXPECT_EQ(entry.bytes[2], 80);
  EXPECT_EQ(entry.Get(TimeLogRecord::kText), std::string(80, 'x'));
  EXPECT_EQ(entry.bytes[0], kCanary);  // the field before is untouched

  entry.Set(TimeLogRecord::kText, "ab");
  EXPECT_EQ(entry.Get(TimeLogRecord::kText), "ab");
  EXPECT_EQ(entry.bytes[5], 'x');  // behind the length: carried, not cleared

  entry.Clear(TimeLogRecord::kText);
  EXPECT_EQ(entry.bytes[2], 0);
  EXPECT_EQ(entry.bytes[3], 'a');  // emptying writes the length byte alone
  EXPECT_EQ(entry.Get(TimeLogRecord::kText), "");
}

TEST(FieldEncoding, DamagedLengthByteNeverReadsPastTheField) {
  PlayerRecord player;
  player.bytes[156] = 0xFF;  // PhoneArea, string[3]
  EXPECT_EQ(player.Get(PlayerRecord::kPhoneArea).size(), 3u);
}

TEST(FieldEncoding, ArrayIndexOutsideTheLayoutIsRefused) {
  EXPECT_THROW(PlayerRecord::kMiscItems.At(0), std::out_of_range);
  EXPECT_THROW(PlayerRecord::kMiscItems.At(21), std::out_of_range);
  EXPECT_THROW(GameConfig::kOpt243.At(7), std::out_of_range);
}

// A field is used on its own record type alone: on another one the use does
// not compile, even where the field's bytes would fit inside that record.
template <class Record, class Field>
concept ReadableOn = requires(const Record& record, const Field& field) { record.Get(field); };
template <class Record, class Field>
concept WritableOn = requires(Record& record, const Field& field) {
  record.Set(field, typename Field::ValueType{});
};
template <class Record, class Field>
concept ClearableOn = requires(Record& record, const Field& field) { record.Clear(field); };
template <class Record, class Field>
concept FieldReadsFrom = requires(const Record& record, const Field& field) { field.Read(record); };

static_assert(ReadableOn<ItemRecord, decltype(ItemRecord::kInt16At0)>);
static_assert(WritableOn<ItemRecord, decltype(ItemRecord::kInt16At0)>);
static_assert(!ReadableOn<EnvRecord, decltype(ItemRecord::kInt16At0)>);  // bytes 0-1 of 6
static_assert(!WritableOn<EnvRecord, decltype(ItemRecord::kInt16At0)>);
static_assert(!ReadableOn<EnvRecord, decltype(PlayerRecord::kDeaths)>);
static_assert(!WritableOn<GameConfig, decltype(PlayerRecord::kSysOpAccess)>);
static_assert(!FieldReadsFrom<EnvRecord, decltype(ItemRecord::kInt16At0)>);
static_assert(FieldReadsFrom<ItemRecord, decltype(ItemRecord::kInt16At0)>);
static_assert(ClearableOn<TimeLogRecord, decltype(TimeLogRecord::kText)>);
static_assert(!ClearableOn<MsgBaseRecord, decltype(TimeLogRecord::kText)>);
static_assert(!ReadableOn<MsgBaseRecord, decltype(TradingRecord::kTexts.At(0))>);
static_assert(ReadableOn<TradingRecord, decltype(TradingRecord::kTexts.At(0))>);

TEST(FieldEncoding, FieldRunningPastItsRecordIsRefused) {
  EnvRecord env;
  constexpr EnvRecord::Int16Field kPastTheEnd{5};  // bytes 5 and 6 of a 6-byte record
  EXPECT_THROW(env.Get(kPastTheEnd), std::out_of_range);
  EXPECT_THROW(env.Set(kPastTheEnd, std::int16_t{1}), std::out_of_range);
}

}  // namespace
}  // namespace gamedata
