// Every field of every record at its offset, with its width and encoding.
//
// Each record's field list is compared with a table written here from the
// record layouts: the same names in the same order at the same offsets (a
// field added to a list and not here, or the other way round, fails; so
// does a shifted offset or a wrong width, which moves the next offset).
// Then every listed field, each array element on its own, gets a distinct
// value written through its descriptor into an image full of canary bytes:
// exactly the field's bytes change, numbers little-endian, texts as a length
// byte and characters, and the value reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/layout.h"
#include "gamedata/player_record.h"
#include "gamedata/records.h"

namespace gamedata {
namespace {

constexpr std::uint8_t kCanary = 0xA5;

// A listed field: its name ("" for a reserved run) and its offset.
using Expected = std::vector<std::pair<std::string_view, std::size_t>>;

// Value bytes that differ from field to field and from the canary.
std::vector<std::uint8_t> Pattern(std::size_t seed, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto b = static_cast<std::uint8_t>((seed * 7 + i * 13 + 1) & 0x7F);
    bytes[i] = b == 0 ? 0x11 : b;
  }
  return bytes;
}

// Writes a value through field into a canary image and checks that exactly
// the bytes at expected_offset became its stored form and that it reads back.
template <class Record, class Field>
void ExpectEncoding(const Field& field, std::size_t expected_offset) {
  SCOPED_TRACE("at " + std::to_string(expected_offset));
  EXPECT_EQ(field.offset, expected_offset);
  std::vector<std::uint8_t> stored = Pattern(expected_offset, field.Size());
  Record record;
  record.bytes.fill(kCanary);
  using Value = typename Field::ValueType;
  Value value{};
  if constexpr (std::is_same_v<Value, bool>) {
    stored = {1};
    value = true;
  } else if constexpr (std::is_same_v<Value, char>) {
    value = static_cast<char>(stored[0]);
  } else if constexpr (std::is_same_v<Value, std::string>) {
    stored[0] = static_cast<std::uint8_t>(Field::kMaxLength);
    value.assign(stored.begin() + 1, stored.end());
  } else {
    std::uint32_t raw = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) raw |= std::uint32_t{stored[i]} << (8 * i);
    value = static_cast<Value>(raw);
  }
  record.Set(field, value);
  std::array<std::uint8_t, Record::kSize> expected;
  expected.fill(kCanary);
  std::ranges::copy(stored, expected.begin() + static_cast<std::ptrdiff_t>(expected_offset));
  EXPECT_EQ(record.bytes, expected);
  EXPECT_EQ(record.Get(field), value);
}

template <class Record, class Element, std::size_t Count, int First>
void ExpectEncoding(const ArrayField<Element, Count, First>& array, std::size_t expected_offset) {
  for (int k = First; k < First + static_cast<int>(Count); ++k) {
    SCOPED_TRACE("element " + std::to_string(k));
    ExpectEncoding<Record>(array.At(k),
                           expected_offset + static_cast<std::size_t>(k - First) * Element{}.Size());
  }
}

template <class Record>
void ExpectLayout(const Expected& expected) {
  static_assert(IsContiguous(Record::kFields, Record::kSize));
  Expected listed;
  Record::kFields.ForEach([&](const auto& entry) {
    listed.emplace_back(entry.name, entry.field.offset);
    using Field = std::remove_cvref_t<decltype(entry.field)>;
    SCOPED_TRACE(std::string(entry.name));
    if constexpr (!std::is_same_v<Field, ReservedField<Record>>) ExpectEncoding<Record>(entry.field, entry.field.offset);
  });
  EXPECT_EQ(listed, expected);
}

TEST(RecordLayout, GameConfig) {
  ExpectLayout<GameConfig>({
      {"Opt0", 0}, {"Opt81", 81}, {"Opt162", 162}, {"Opt243", 243}, {"Opt810", 810},
      {"Opt811", 811}, {"TimeLogOn", 812}, {"SysOpName", 813}, {"TextPath", 894},
      {"DataPath", 1150}, {"MessagePath", 1406}, {"MapPath", 1662}, {"GamePath", 1918},
      {"LogPath", 2174}, {"MenuPath", 2430}, {"Opt2686", 2686}, {"CommType", 2688},
      {"TimeLogMax", 2690}, {"HangUpOnExit", 2692}, {"Opt2693", 2693}, {"SysOpPassword", 2774},
      {"Opt2855", 2855}, {"Opt2936", 2936}, {"TimeKeysOn", 3017}, {"Opt3098", 3098},
      {"Opt3179", 3179}, {"Opt3260", 3260}, {"Opt3341", 3341}, {"CallsPerDay", 3422},
      {"Opt3424", 3424}, {"Opt3426", 3426}, {"Opt3428", 3428}, {"Opt3430", 3430},
      {"Opt3432", 3432}, {"ComPort", 3434}, {"Opt3436", 3436}, {"Opt3446", 3446},
      {"Opt3448", 3448}, {"Opt3449", 3449}, {"Opt3530", 3530}, {"Opt3611", 3611},
      {"Opt3692", 3692}, {"Opt3773", 3773}, {"Opt3854", 3854}, {"Opt3935", 3935},
      {"Opt4016", 4016}, {"Opt4097", 4097}, {"PositionTable", 4178}, {"PasswordEcho", 4206},
      {"Opt4207", 4207}, {"GraphicsMode", 4208}, {"Opt4209", 4209}, {"Opt4210", 4210},
  });
  // Array strides: Opt243 holds Text[80]s, PositionTable int16s from 1.
  EXPECT_EQ(GameConfig::kOpt243.At(6).offset, 243u + 6 * 81);
  EXPECT_EQ(GameConfig::kPositionTable.At(14).offset, 4204u);
}

TEST(RecordLayout, PlayerRecord) {
  ExpectLayout<PlayerRecord>({
      {"LastCallMonth", 0}, {"LastCallDay", 2}, {"Byte4", 4}, {"Byte5", 5}, {"NameTag", 6},
      {"Byte47", 47}, {"CallsLeft", 48}, {"Word50", 50}, {"Byte52", 52}, {"RealName", 53},
      {"", 94}, {"PlayerName", 115}, {"PhoneArea", 156}, {"PhoneExchange", 160},
      {"PhoneLine", 164}, {"Level", 169}, {"Dexterity", 171}, {"Strength", 173},
      {"ArmourName", 175}, {"ArmourPoints", 216}, {"Word218", 218}, {"Weapon1Name", 220},
      {"Weapon1Word", 261}, {"Weapon1Rounds", 263}, {"Weapon1Kind", 265}, {"Weapon2Name", 267},
      {"Weapon2Word", 308}, {"Weapon2Rounds", 310}, {"Weapon2Kind", 312}, {"Cash", 314},
      {"Savings", 318}, {"PosX", 322}, {"PosY", 324}, {"Word326", 326}, {"Word328", 328},
      {"Experience", 330}, {"HitPoints", 334}, {"MaxHitPoints", 336}, {"Radiation", 338},
      {"Byte354", 354}, {"Byte355", 355}, {"EternalLimboFlag", 356}, {"", 357},
      {"Weapon1FiringRate", 358}, {"Weapon2FiringRate", 360}, {"Weapon1AmmoPacks", 362},
      {"Weapon1AmmoPerPack", 364}, {"Weapon2AmmoPacks", 366}, {"Weapon2AmmoPerPack", 368},
      {"Byte370", 370}, {"Location", 371}, {"Deaths", 373}, {"Byte377", 377}, {"Byte378", 378},
      {"Word379", 379}, {"", 381}, {"Byte383", 383}, {"Sex", 384}, {"SysOpAccess", 386},
      {"MiscItems", 387}, {"Byte427", 427}, {"Byte428", 428}, {"Byte429", 429},
      {"Byte430", 430}, {"Word431", 431}, {"Word433", 433}, {"Word435", 435},
      {"Word437", 437}, {"HomeLocation", 439}, {"PhoneNumber", 520},
  });
  // The item table's last entry, Interplanetary Transporters, lies at 425.
  EXPECT_EQ(PlayerRecord::kMiscItems.At(20).offset, 425u);
}

TEST(RecordLayout, CorpRecord) {
  ExpectLayout<CorpRecord>({
      {"TextAt0", 0}, {"TextAt81", 81}, {"TextAt162", 162}, {"TextsAt243", 243},
      {"TextAt1053", 1053}, {"BytesAt1134", 1134}, {"ByteAt1144", 1144},
      {"Int32At1145", 1145}, {"Int16At1149", 1149},
  });
  EXPECT_EQ(CorpRecord::kTextsAt243.At(10).offset, 162u + 81 * 10);  // entry k at 162 + 81k
  EXPECT_EQ(CorpRecord::kBytesAt1134.At(10).offset, 1133u + 10);     // entry k at 1133 + k
}

TEST(RecordLayout, FortRecord) {
  ExpectLayout<FortRecord>({
      {"Int16At0", 0}, {"Int16At2", 2}, {"TextAt4", 4}, {"Int16At85", 85}, {"Int16At87", 87},
      {"BytesAt89", 89}, {"Int16sAt97", 97}, {"Int32At105", 105}, {"TextsAt109", 109},
      {"Int16At838", 838}, {"BytesAt840", 840}, {"PlayerName", 844}, {"InUse", 885},
      {"SecondName", 887}, {"Int16sAt928", 928}, {"ByteAt936", 936}, {"", 937},
      {"Int32At948", 948}, {"Int16sAt952", 952}, {"TextsAt994", 994}, {"Int16sAt1156", 1156},
      {"TextAt1164", 1164}, {"Int16sAt1245", 1245}, {"TextAt1249", 1249},
      {"Int16sAt1330", 1330}, {"TextsAt1334", 1334}, {"Int16sAt1496", 1496},
      {"TextAt1520", 1520}, {"Int16sAt1601", 1601}, {"TextAt1613", 1613},
      {"Int16sAt1694", 1694}, {"ByteAt1706", 1706}, {"Int16sAt1707", 1707},
  });
  EXPECT_EQ(FortRecord::kInt16sAt928.At(2).offset, 932u);
  EXPECT_EQ(FortRecord::kInt16sAt1707.At(35).offset, 1777u);
}

TEST(RecordLayout, SmallRecords) {
  ExpectLayout<EnvRecord>({{"Int16At0", 0}, {"Int16At2", 2}, {"Int16At4", 4}});
  ExpectLayout<ItemRecord>({
      {"Int16At0", 0}, {"Int16At2", 2}, {"Name", 4}, {"Int16sAt45", 45}, {"Int32At69", 69},
      {"InUse", 73},
  });
  ExpectLayout<MsgBaseRecord>({{"TextAt0", 0}, {"TextAt81", 81}, {"InUse", 162}});
  ExpectLayout<TradingRecord>({{"Texts", 0}, {"Int16sAt486", 486}, {"Int32At498", 498}});
  EXPECT_EQ(TradingRecord::kTexts.At(2).offset, 162u);
  EXPECT_EQ(TradingRecord::kInt16sAt486.At(5).offset, 496u);
  ExpectLayout<TimeLogRecord>({{"InUse", 0}, {"Text", 2}});
}

TEST(RecordLayout, MessageRecord) {
  ExpectLayout<MessageRecord>({
      {"Int16At0", 0}, {"Int16At2", 2}, {"Int16At4", 4}, {"HeaderAt6", 6}, {"HeaderAt87", 87},
      {"HeaderAt168", 168}, {"HeaderAt249", 249}, {"Lines", 330},
  });
  EXPECT_EQ(MessageRecord::kLines.At(25).offset, 248u + 82 * 25);  // line k at 248 + 82k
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
