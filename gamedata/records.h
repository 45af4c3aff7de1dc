// The records of the game's data and message files (all but ZORVANE.CFG and
// Users.Dat). The kit gives meaning to few of their fields; the others are
// named by their offset and carried as bytes (reroll blanks whole records,
// all but MsgBases.Dat's). Array elements are numbered as the game numbers
// them (the index a field's At() takes is noted beside it).
#pragma once

#include "gamedata/layout.h"

namespace gamedata {

// Corps.Dat, 1151 bytes.
struct CorpRecord : RecordImage<CorpRecord, 1151> {
  static constexpr TextField<80> kTextAt0{0};
  static constexpr TextField<80> kTextAt81{81};
  static constexpr TextField<80> kTextAt162{162};
  static constexpr ArrayField<TextField<80>, 10, 1> kTextsAt243{243};  // 1 to 10
  static constexpr TextField<80> kTextAt1053{1053};
  static constexpr ArrayField<ByteField, 10, 1> kBytesAt1134{1134};  // 1 to 10
  static constexpr ByteField kByteAt1144{1144};
  static constexpr Int32Field kInt32At1145{1145};
  static constexpr Int16Field kInt16At1149{1149};

  static constexpr auto kLayout = std::to_array<FieldSpan>({
      kTextAt0, kTextAt81, kTextAt162, kTextsAt243, kTextAt1053, kBytesAt1134,
      kByteAt1144, kInt32At1145, kInt16At1149,
  });
};
static_assert(IsContiguous(CorpRecord::kLayout, CorpRecord::kSize));

// Env.Dat, 6 bytes; the slot number selects the environment.
struct EnvRecord : RecordImage<EnvRecord, 6> {
  static constexpr Int16Field kInt16At0{0};
  static constexpr Int16Field kInt16At2{2};
  static constexpr Int16Field kInt16At4{4};

  static constexpr auto kLayout = std::to_array<FieldSpan>({kInt16At0, kInt16At2, kInt16At4});
};
static_assert(IsContiguous(EnvRecord::kLayout, EnvRecord::kSize));

// Forts.Dat or Bases.Dat, 1779 bytes.
struct FortRecord : RecordImage<FortRecord, 1779> {
  static constexpr Int16Field kInt16At0{0};
  static constexpr Int16Field kInt16At2{2};
  static constexpr TextField<80> kTextAt4{4};
  static constexpr Int16Field kInt16At85{85};
  static constexpr Int16Field kInt16At87{87};
  static constexpr ArrayField<ByteField, 8, 0> kBytesAt89{89};
  static constexpr ArrayField<Int16Field, 4, 0> kInt16sAt97{97};
  static constexpr Int32Field kInt32At105{105};
  static constexpr ArrayField<TextField<80>, 9, 0> kTextsAt109{109};
  static constexpr Int16Field kInt16At838{838};
  static constexpr ArrayField<ByteField, 4, 0> kBytesAt840{840};
  // "NOBODY" in a new record, like PlayerName.
  static constexpr TextField<40> kPlayerName{844};
  static constexpr Int16Field kInUse{885};
  // "NOONE" in a new record.
  static constexpr TextField<40> kSecondName{887};
  static constexpr ArrayField<Int16Field, 4, 0> kInt16sAt928{928};
  static constexpr ByteField kByteAt936{936};
  static constexpr ReservedField kReserved937{937, 11};
  static constexpr Int32Field kInt32At948{948};
  static constexpr ArrayField<Int16Field, 21, 0> kInt16sAt952{952};
  static constexpr ArrayField<TextField<80>, 2, 0> kTextsAt994{994};
  static constexpr ArrayField<Int16Field, 4, 0> kInt16sAt1156{1156};
  static constexpr TextField<80> kTextAt1164{1164};
  static constexpr ArrayField<Int16Field, 2, 0> kInt16sAt1245{1245};
  static constexpr TextField<80> kTextAt1249{1249};
  static constexpr ArrayField<Int16Field, 2, 0> kInt16sAt1330{1330};
  static constexpr ArrayField<TextField<80>, 2, 0> kTextsAt1334{1334};
  static constexpr ArrayField<Int16Field, 12, 0> kInt16sAt1496{1496};
  static constexpr TextField<80> kTextAt1520{1520};
  static constexpr ArrayField<Int16Field, 6, 0> kInt16sAt1601{1601};
  static constexpr TextField<80> kTextAt1613{1613};
  static constexpr ArrayField<Int16Field, 6, 0> kInt16sAt1694{1694};
  static constexpr ByteField kByteAt1706{1706};
  static constexpr ArrayField<Int16Field, 36, 0> kInt16sAt1707{1707};

  static constexpr auto kLayout = std::to_array<FieldSpan>({
      kInt16At0,     kInt16At2,     kTextAt4,      kInt16At85,    kInt16At87,
      kBytesAt89,    kInt16sAt97,   kInt32At105,   kTextsAt109,   kInt16At838,
      kBytesAt840,   kPlayerName,   kInUse,        kSecondName,   kInt16sAt928,
      kByteAt936,    kReserved937,  kInt32At948,   kInt16sAt952,  kTextsAt994,
      kInt16sAt1156, kTextAt1164,   kInt16sAt1245, kTextAt1249,   kInt16sAt1330,
      kTextsAt1334,  kInt16sAt1496, kTextAt1520,   kInt16sAt1601, kTextAt1613,
      kInt16sAt1694, kByteAt1706,   kInt16sAt1707,
  });
};
static_assert(IsContiguous(FortRecord::kLayout, FortRecord::kSize));

// Items.Dat, 75 bytes.
struct ItemRecord : RecordImage<ItemRecord, 75> {
  static constexpr Int16Field kInt16At0{0};
  static constexpr Int16Field kInt16At2{2};
  static constexpr TextField<40> kName{4};
  static constexpr ArrayField<Int16Field, 12, 0> kInt16sAt45{45};
  static constexpr Int32Field kInt32At69{69};
  static constexpr Int16Field kInUse{73};

  static constexpr auto kLayout = std::to_array<FieldSpan>({
      kInt16At0, kInt16At2, kName, kInt16sAt45, kInt32At69, kInUse,
  });
};
static_assert(IsContiguous(ItemRecord::kLayout, ItemRecord::kSize));

// MsgBases.Dat, 164 bytes. Slot n in use means Area<n>.Mes exists.
struct MsgBaseRecord : RecordImage<MsgBaseRecord, 164> {
  static constexpr TextField<80> kTextAt0{0};   // emptied by reroll
  static constexpr TextField<80> kTextAt81{81};  // kept by reroll
  static constexpr Int16Field kInUse{162};

  static constexpr auto kLayout = std::to_array<FieldSpan>({kTextAt0, kTextAt81, kInUse});
};
static_assert(IsContiguous(MsgBaseRecord::kLayout, MsgBaseRecord::kSize));

// Trading.Dat, 502 bytes.
struct TradingRecord : RecordImage<TradingRecord, 502> {
  static constexpr ArrayField<TextField<80>, 6, 0> kTexts{0};
  static constexpr ArrayField<Int16Field, 6, 0> kInt16sAt486{486};
  static constexpr Int32Field kInt32At498{498};

  static constexpr auto kLayout = std::to_array<FieldSpan>({kTexts, kInt16sAt486, kInt32At498});
};
static_assert(IsContiguous(TradingRecord::kLayout, TradingRecord::kSize));

// Time.Log, 83 bytes: one entry of the time log.
struct TimeLogRecord : RecordImage<TimeLogRecord, 83> {
  static constexpr Int16Field kInUse{0};
  static constexpr TextField<80> kText{2};

  static constexpr auto kLayout = std::to_array<FieldSpan>({kInUse, kText});
};
static_assert(IsContiguous(TimeLogRecord::kLayout, TimeLogRecord::kSize));

// EMail.Mes and every Area<n>.Mes, 2380 bytes: one message.
struct MessageRecord : RecordImage<MessageRecord, 2380> {
  static constexpr Int16Field kInt16At0{0};
  static constexpr Int16Field kInt16At2{2};
  static constexpr Int16Field kInt16At4{4};
  static constexpr TextField<80> kHeaderAt6{6};
  static constexpr TextField<80> kHeaderAt87{87};
  static constexpr TextField<80> kHeaderAt168{168};
  static constexpr TextField<80> kHeaderAt249{249};
  static constexpr ArrayField<TextField<81>, 25, 1> kLines{330};  // 1 to 25

  static constexpr auto kLayout = std::to_array<FieldSpan>({
      kInt16At0, kInt16At2, kInt16At4, kHeaderAt6, kHeaderAt87, kHeaderAt168,
      kHeaderAt249, kLines,
  });
};
static_assert(IsContiguous(MessageRecord::kLayout, MessageRecord::kSize));

}  // namespace gamedata
