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
  // Each field states its byte offset, and a TextField<80> takes 81 bytes, so TextAt0 ends where
  // offset 81 begins. TextsAt243 holds ten such texts counted from 1: element i starts at 243 + (i
  // - 1) × 81, which puts element 10 at 972 and the next field at 1053. Int32At1145 and
  // Int16At1149 sit at odd offsets, so a C++ struct with natural alignment could not stand in for
  // this list.
  static constexpr FieldList kFields{
      Named("TextAt0", TextField<80>{0}),
      Named("TextAt81", TextField<80>{81}),
      Named("TextAt162", TextField<80>{162}),
      Named("TextsAt243", ArrayField<TextField<80>, 10, 1>{243}),  // 1 to 10
      Named("TextAt1053", TextField<80>{1053}),
      Named("BytesAt1134", ArrayField<ByteField, 10, 1>{1134}),  // 1 to 10
      Named("ByteAt1144", ByteField{1144}),
      Named("Int32At1145", Int32Field{1145}),
      Named("Int16At1149", Int16Field{1149}),
  };

  // These handles are looked up in kFields at compile time by name and type. Changing a field's
  // name, text length, element count or first index in the list means changing the same thing in
  // its handle.
  static constexpr auto kTextAt0 = kFields.Find<TextField<80>>("TextAt0");
  static constexpr auto kTextAt81 = kFields.Find<TextField<80>>("TextAt81");
  static constexpr auto kTextAt162 = kFields.Find<TextField<80>>("TextAt162");
  static constexpr auto kTextsAt243 = kFields.Find<ArrayField<TextField<80>, 10, 1>>("TextsAt243");
  static constexpr auto kTextAt1053 = kFields.Find<TextField<80>>("TextAt1053");
  static constexpr auto kBytesAt1134 = kFields.Find<ArrayField<ByteField, 10, 1>>("BytesAt1134");
  static constexpr auto kByteAt1144 = kFields.Find<ByteField>("ByteAt1144");
  static constexpr auto kInt32At1145 = kFields.Find<Int32Field>("Int32At1145");
  static constexpr auto kInt16At1149 = kFields.Find<Int16Field>("Int16At1149");
};
// Stops the build if the fields do not join up to the record's full size. Here the last one, two
// bytes at 1149, ends at 1151. A field widened without shifting the offsets after it would overlap
// its neighbour.
static_assert(IsContiguous(CorpRecord::kFields, CorpRecord::kSize));

// Env.Dat, 6 bytes; the slot number selects the environment.
struct EnvRecord : RecordImage<EnvRecord, 6> {
  // Three two-byte integers fill the 6 bytes. RecordFile multiplies the slot by the record size,
  // so slot 3 begins at byte 18.
  static constexpr FieldList kFields{
      Named("Int16At0", Int16Field{0}),
      Named("Int16At2", Int16Field{2}),
      Named("Int16At4", Int16Field{4}),
  };

  static constexpr auto kInt16At0 = kFields.Find<Int16Field>("Int16At0");
  static constexpr auto kInt16At2 = kFields.Find<Int16Field>("Int16At2");
  static constexpr auto kInt16At4 = kFields.Find<Int16Field>("Int16At4");
};
static_assert(IsContiguous(EnvRecord::kFields, EnvRecord::kSize));

// Forts.Dat or Bases.Dat, 1779 bytes.
struct FortRecord : RecordImage<FortRecord, 1779> {
  // The arrays here count from 0: TextsAt109 has nine texts of 81 bytes, so its element 8 starts
  // at 109 + 8 × 81 = 757 and ends at 838, the offset of the next field. The 11 reserved bytes
  // from 937 to 947 have no name or handle but must stay listed, because they carry the layout
  // from ByteAt936 to Int32At948. Resizing a field moves the offset of each later one, and with it
  // the number in its name.
  static constexpr FieldList kFields{
      Named("Int16At0", Int16Field{0}),
      Named("Int16At2", Int16Field{2}),
      Named("TextAt4", TextField<80>{4}),
      Named("Int16At85", Int16Field{85}),
      Named("Int16At87", Int16Field{87}),
      Named("BytesAt89", ArrayField<ByteField, 8, 0>{89}),
      Named("Int16sAt97", ArrayField<Int16Field, 4, 0>{97}),
      Named("Int32At105", Int32Field{105}),
      Named("TextsAt109", ArrayField<TextField<80>, 9, 0>{109}),
      Named("Int16At838", Int16Field{838}),
      Named("BytesAt840", ArrayField<ByteField, 4, 0>{840}),
      // "NOBODY" in a new record, like PlayerName.
      Named("PlayerName", TextField<40>{844}),
      Named("InUse", Int16Field{885}),
      // "NOONE" in a new record.
      Named("SecondName", TextField<40>{887}),
      Named("Int16sAt928", ArrayField<Int16Field, 4, 0>{928}),
      Named("ByteAt936", ByteField{936}),
      Unnamed(ReservedField{937, 11}),
      Named("Int32At948", Int32Field{948}),
      Named("Int16sAt952", ArrayField<Int16Field, 21, 0>{952}),
      Named("TextsAt994", ArrayField<TextField<80>, 2, 0>{994}),
      Named("Int16sAt1156", ArrayField<Int16Field, 4, 0>{1156}),
      Named("TextAt1164", TextField<80>{1164}),
      Named("Int16sAt1245", ArrayField<Int16Field, 2, 0>{1245}),
      Named("TextAt1249", TextField<80>{1249}),
      Named("Int16sAt1330", ArrayField<Int16Field, 2, 0>{1330}),
      Named("TextsAt1334", ArrayField<TextField<80>, 2, 0>{1334}),
      Named("Int16sAt1496", ArrayField<Int16Field, 12, 0>{1496}),
      Named("TextAt1520", TextField<80>{1520}),
      Named("Int16sAt1601", ArrayField<Int16Field, 6, 0>{1601}),
      Named("TextAt1613", TextField<80>{1613}),
      Named("Int16sAt1694", ArrayField<Int16Field, 6, 0>{1694}),
      Named("ByteAt1706", ByteField{1706}),
      Named("Int16sAt1707", ArrayField<Int16Field, 36, 0>{1707}),
  };

  static constexpr auto kInt16At0 = kFields.Find<Int16Field>("Int16At0");
  static constexpr auto kInt16At2 = kFields.Find<Int16Field>("Int16At2");
  static constexpr auto kTextAt4 = kFields.Find<TextField<80>>("TextAt4");
  static constexpr auto kInt16At85 = kFields.Find<Int16Field>("Int16At85");
  static constexpr auto kInt16At87 = kFields.Find<Int16Field>("Int16At87");
  static constexpr auto kBytesAt89 = kFields.Find<ArrayField<ByteField, 8, 0>>("BytesAt89");
  static constexpr auto kInt16sAt97 = kFields.Find<ArrayField<Int16Field, 4, 0>>("Int16sAt97");
  static constexpr auto kInt32At105 = kFields.Find<Int32Field>("Int32At105");
  static constexpr auto kTextsAt109 = kFields.Find<ArrayField<TextField<80>, 9, 0>>("TextsAt109");
  static constexpr auto kInt16At838 = kFields.Find<Int16Field>("Int16At838");
  static constexpr auto kBytesAt840 = kFields.Find<ArrayField<ByteField, 4, 0>>("BytesAt840");
  // A text of 40 takes 41 bytes, 844 to 884, which is why InUse lands on the odd offset 885.
  static constexpr auto kPlayerName = kFields.Find<TextField<40>>("PlayerName");
  static constexpr auto kInUse = kFields.Find<Int16Field>("InUse");
  static constexpr auto kSecondName = kFields.Find<TextField<40>>("SecondName");
  static constexpr auto kInt16sAt928 = kFields.Find<ArrayField<Int16Field, 4, 0>>("Int16sAt928");
  static constexpr auto kByteAt936 = kFields.Find<ByteField>("ByteAt936");
  static constexpr auto kInt32At948 = kFields.Find<Int32Field>("Int32At948");
  static constexpr auto kInt16sAt952 = kFields.Find<ArrayField<Int16Field, 21, 0>>("Int16sAt952");
  static constexpr auto kTextsAt994 = kFields.Find<ArrayField<TextField<80>, 2, 0>>("TextsAt994");
  static constexpr auto kInt16sAt1156 = kFields.Find<ArrayField<Int16Field, 4, 0>>("Int16sAt1156");
  static constexpr auto kTextAt1164 = kFields.Find<TextField<80>>("TextAt1164");
  static constexpr auto kInt16sAt1245 = kFields.Find<ArrayField<Int16Field, 2, 0>>("Int16sAt1245");
  static constexpr auto kTextAt1249 = kFields.Find<TextField<80>>("TextAt1249");
  static constexpr auto kInt16sAt1330 = kFields.Find<ArrayField<Int16Field, 2, 0>>("Int16sAt1330");
  static constexpr auto kTextsAt1334 = kFields.Find<ArrayField<TextField<80>, 2, 0>>("TextsAt1334");
  static constexpr auto kInt16sAt1496 = kFields.Find<ArrayField<Int16Field, 12, 0>>("Int16sAt1496");
  static constexpr auto kTextAt1520 = kFields.Find<TextField<80>>("TextAt1520");
  static constexpr auto kInt16sAt1601 = kFields.Find<ArrayField<Int16Field, 6, 0>>("Int16sAt1601");
  static constexpr auto kTextAt1613 = kFields.Find<TextField<80>>("TextAt1613");
  static constexpr auto kInt16sAt1694 = kFields.Find<ArrayField<Int16Field, 6, 0>>("Int16sAt1694");
  static constexpr auto kByteAt1706 = kFields.Find<ByteField>("ByteAt1706");
  // The 36 integers take 72 bytes from 1707; element 35 starts at 1777 and closes the record at
  // 1779.
  static constexpr auto kInt16sAt1707 = kFields.Find<ArrayField<Int16Field, 36, 0>>("Int16sAt1707");
};
static_assert(IsContiguous(FortRecord::kFields, FortRecord::kSize));

// Items.Dat, 75 bytes.
struct ItemRecord : RecordImage<ItemRecord, 75> {
  // Name starts at 4 and takes 41 bytes, so the twelve integers begin at the odd offset 45;
  // element i lies at 45 + 2 × i, the last at 67, and the four-byte integer follows at 69.
  static constexpr FieldList kFields{
      Named("Int16At0", Int16Field{0}),
      Named("Int16At2", Int16Field{2}),
      Named("Name", TextField<40>{4}),
      Named("Int16sAt45", ArrayField<Int16Field, 12, 0>{45}),
      Named("Int32At69", Int32Field{69}),
      Named("InUse", Int16Field{73}),
  };

  static constexpr auto kInt16At0 = kFields.Find<Int16Field>("Int16At0");
  static constexpr auto kInt16At2 = kFields.Find<Int16Field>("Int16At2");
  static constexpr auto kName = kFields.Find<TextField<40>>("Name");
  static constexpr auto kInt16sAt45 = kFields.Find<ArrayField<Int16Field, 12, 0>>("Int16sAt45");
  static constexpr auto kInt32At69 = kFields.Find<Int32Field>("Int32At69");
  // InUse has a different offset in each record type that has one: 73 here, 885 in FortRecord, 162
  // in MsgBaseRecord and 0 in TimeLogRecord. A handle must therefore be used with its own record.
  static constexpr auto kInUse = kFields.Find<Int16Field>("InUse");
};
static_assert(IsContiguous(ItemRecord::kFields, ItemRecord::kSize));

// MsgBases.Dat, 164 bytes. Slot n in use means Area<n>.Mes exists.
struct MsgBaseRecord : RecordImage<MsgBaseRecord, 164> {
  // The two texts fill bytes 0 to 80 and 81 to 161, leaving the flag at 162. Because TextAt81
  // outlives a reroll, code that resets a slot has to change single fields and not blank the whole
  // image.
  static constexpr FieldList kFields{
      Named("TextAt0", TextField<80>{0}),  // emptied by reroll
      Named("TextAt81", TextField<80>{81}),  // kept by reroll
      Named("InUse", Int16Field{162}),
  };

  static constexpr auto kTextAt0 = kFields.Find<TextField<80>>("TextAt0");
  static constexpr auto kTextAt81 = kFields.Find<TextField<80>>("TextAt81");
  // The slot number ties this flag to a file: slot 3, at byte 3 × 164 = 492, answers for
  // Area3.Mes. Code that sets or clears it must keep that file's existence in step.
  static constexpr auto kInUse = kFields.Find<Int16Field>("InUse");
};
static_assert(IsContiguous(MsgBaseRecord::kFields, MsgBaseRecord::kSize));

// Trading.Dat, 502 bytes.
struct TradingRecord : RecordImage<TradingRecord, 502> {
  // Six texts of 81 bytes end at 486, six integers of 2 end at 498, and the last four bytes end at
  // 502. Both arrays count from 0, so their elements are 0 to 5.
  static constexpr FieldList kFields{
      Named("Texts", ArrayField<TextField<80>, 6, 0>{0}),
      Named("Int16sAt486", ArrayField<Int16Field, 6, 0>{486}),
      Named("Int32At498", Int32Field{498}),
  };

  static constexpr auto kTexts = kFields.Find<ArrayField<TextField<80>, 6, 0>>("Texts");
  static constexpr auto kInt16sAt486 = kFields.Find<ArrayField<Int16Field, 6, 0>>("Int16sAt486");
  static constexpr auto kInt32At498 = kFields.Find<Int32Field>("Int32At498");
};
static_assert(IsContiguous(TradingRecord::kFields, TradingRecord::kSize));

// Time.Log, 83 bytes: one entry of the time log.
struct TimeLogRecord : RecordImage<TimeLogRecord, 83> {
  // The flag comes first here, not last as in ItemRecord and MsgBaseRecord, so the text starts at
  // 2 and ends at 83.
  static constexpr FieldList kFields{
      Named("InUse", Int16Field{0}),
      Named("Text", TextField<80>{2}),
  };

  static constexpr auto kInUse = kFields.Find<Int16Field>("InUse");
  static constexpr auto kText = kFields.Find<TextField<80>>("Text");
};
static_assert(IsContiguous(TimeLogRecord::kFields, TimeLogRecord::kSize));

// EMail.Mes and every Area<n>.Mes, 2380 bytes: one message.
struct MessageRecord : RecordImage<MessageRecord, 2380> {
  static constexpr FieldList kFields{
      Named("Int16At0", Int16Field{0}),
      Named("Int16At2", Int16Field{2}),
      Named("Int16At4", Int16Field{4}),
      Named("HeaderAt6", TextField<80>{6}),
      Named("HeaderAt87", TextField<80>{87}),
      Named("HeaderAt168", TextField<80>{168}),
      Named("HeaderAt249", TextField<80>{249}),
      Named("Lines", ArrayField<TextField<81>, 25, 1>{330}),  // 1 to 25
  };

  static constexpr auto kInt16At0 = kFields.Find<Int16Field>("Int16At0");
  static constexpr auto kInt16At2 = kFields.Find<Int16Field>("Int16At2");
  static constexpr auto kInt16At4 = kFields.Find<Int16Field>("Int16At4");
  static constexpr auto kHeaderAt6 = kFields.Find<TextField<80>>("HeaderAt6");
  static constexpr auto kHeaderAt87 = kFields.Find<TextField<80>>("HeaderAt87");
  static constexpr auto kHeaderAt168 = kFields.Find<TextField<80>>("HeaderAt168");
  static constexpr auto kHeaderAt249 = kFields.Find<TextField<80>>("HeaderAt249");
  // The last template argument makes 1 the first index, so a loop over the lines runs from 1 to
  // 25, unlike the 0-based arrays of FortRecord.
  static constexpr auto kLines = kFields.Find<ArrayField<TextField<81>, 25, 1>>("Lines");
};
// Slots are sought by this size, so changing it would shift where slot 1 and later ones begin in
// existing files; slot 2 now lies at 4760.
static_assert(IsContiguous(MessageRecord::kFields, MessageRecord::kSize));

}  // namespace gamedata
