/*
 * Turns the typed field lists of the record layouts into tables that can be searched by name at
 * run time. MakeTable walks a record's list and the Add overloads append an entry for each field
 * or array element, with closures that read and write through the typed layout. A caller finds an
 * entry and hands it the raw bytes of one record. Stored texts are CP437; ReadField converts them
 * for display, while write_stored expects them unconverted.
 */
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

// The kind follows from the field's type alone. A type without a branch here ends up as kText, and
// Add then expects it to have a kMaxLength, so a new numeric field type needs its own branch.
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
  // Works on a local copy of the record. The smaller of the two sizes is copied, so a span longer
  // than the record is fine and its extra bytes are ignored.
  typename Field::RecordType record;
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.bytes.size()), record.bytes.begin());
  const auto value = record.Get(field);
  using Value = std::remove_const_t<decltype(value)>;
  // Narrows the layout's types to the three that FieldValue holds: a char becomes a one-character
  // string, and integers widen to 64 bits.
  if constexpr (std::is_same_v<Value, bool> || std::is_same_v<Value, std::string>) return value;
  else if constexpr (std::is_same_v<Value, char>) return std::string(1, value);
  else return static_cast<std::int64_t>(value);
}

// Copies the record out, sets one field and copies the record back. A span shorter than a record
// is refused before anything is touched.
template <class Field>
void WriteStored(const Field& field, std::span<std::uint8_t> bytes, const FieldValue& value) {
  typename Field::RecordType record;
  if (bytes.size() < record.bytes.size()) throw std::invalid_argument("less than one record");
  std::copy_n(bytes.begin(), record.bytes.size(), record.bytes.begin());
  using Value = typename Field::ValueType;
  // The value must hold the alternative that belongs to the field's kind: std::get throws on
  // another one, and at(0) throws on an empty string. Either happens before the copy back, so the
  // caller's bytes stay as they were.
  if constexpr (std::is_same_v<Value, bool>) record.Set(field, std::get<bool>(value));
  else if constexpr (std::is_same_v<Value, std::string>) record.Set(field, std::get<std::string>(value));
  else if constexpr (std::is_same_v<Value, char>) record.Set(field, std::get<std::string>(value).at(0));
  else record.Set(field, static_cast<Value>(std::get<std::int64_t>(value)));
  std::copy(record.bytes.begin(), record.bytes.end(), bytes.begin());
}

// Each closure captures its own copy of the field descriptor, so the entry does not depend on the
// argument outliving this call.
template <class Field>
void Add(std::vector<NamedField>& fields, std::string name, const Field& field, ValueLimits limits) {
  std::size_t max_length = 0;
  // Only text fields are asked for kMaxLength; for the other kinds max_length stays 0.
  if constexpr (KindOf<Field>() == FieldKind::kText) max_length = Field::kMaxLength;
  fields.push_back({std::move(name), KindOf<Field>(), field.offset, field.Size(), max_length, limits,
                    [field](std::span<const std::uint8_t> bytes) { return ReadStored(field, bytes); },
                    [field](std::span<std::uint8_t> bytes, const FieldValue& value) {
                      WriteStored(field, bytes, value);
                    }});
}

// Being more specialised, this overload is chosen for arrays and hands each element to Add. The
// bounds are inclusive: with First 1 and kLastIndex 3, an array "A" gives "A[1]", "A[2]" and
// "A[3]", all with the same limits.
template <class Element, std::size_t Count, int First>
void Add(std::vector<NamedField>& fields, const std::string& name,
         const ArrayField<Element, Count, First>& array, ValueLimits limits) {
  for (int index = First; index <= ArrayField<Element, Count, First>::kLastIndex; ++index) {
    Add(fields, name + "[" + std::to_string(index) + "]", array.At(index), limits);
  }
}

// Every listed field of the record under its listed name; reserved runs are
// left out.
template <class Record>
RecordTable MakeTable(std::string_view type_name) {
  RecordTable table{type_name, Record::kSize, {}};
  // The lambda is instantiated for each field type, so the reserved runs are dropped at compile
  // time and never reach Add or KindOf.
  Record::kFields.ForEach([&](const auto& listed) {
    using Field = std::remove_cvref_t<decltype(listed.field)>;
    if constexpr (!std::is_same_v<Field, ReservedField<Record>>) {
      Add(table.fields, std::string(listed.name), listed.field, listed.limits);
    }
  });
  return table;
}

}  // namespace

// A linear search with case mattering; an array element needs its index, as in "PositionTable[3]".
// The pointer leads into the fields vector and stays good only while that vector is unchanged.
const NamedField* RecordTable::Find(std::string_view name) const {
  const auto found = std::find_if(fields.begin(), fields.end(),
                                  [&](const NamedField& field) { return field.name == name; });
  return found == fields.end() ? nullptr : &*found;
}

// Built on the first call and kept until the program ends, so the reference and pointers from Find
// can be held. Initialisation of a local static is thread-safe. The accessors below work the same
// way.
const RecordTable& GameConfigTable() { static const RecordTable t = MakeTable<GameConfig>("GameConfig"); return t; }
const RecordTable& PlayerRecordTable() { static const RecordTable t = MakeTable<PlayerRecord>("PlayerRecord"); return t; }
const RecordTable& CorpRecordTable() { static const RecordTable t = MakeTable<CorpRecord>("CorpRecord"); return t; }
const RecordTable& EnvRecordTable() { static const RecordTable t = MakeTable<EnvRecord>("EnvRecord"); return t; }
const RecordTable& FortRecordTable() { static const RecordTable t = MakeTable<FortRecord>("FortRecord"); return t; }
const RecordTable& ItemRecordTable() { static const RecordTable t = MakeTable<ItemRecord>("ItemRecord"); return t; }
const RecordTable& MsgBaseRecordTable() { static const RecordTable t = MakeTable<MsgBaseRecord>("MsgBaseRecord"); return t; }
const RecordTable& TradingRecordTable() { static const RecordTable t = MakeTable<TradingRecord>("TradingRecord"); return t; }
const RecordTable& TimeLogRecordTable() { static const RecordTable t = MakeTable<TimeLogRecord>("TimeLogRecord"); return t; }
const RecordTable& MessageRecordTable() { static const RecordTable t = MakeTable<MessageRecord>("MessageRecord"); return t; }

// Throws std::bad_variant_access for a number or Boolean field, since only text and Char fields
// are read as strings.
std::string RawText(const NamedField& field, std::span<const std::uint8_t> record) {
  return std::get<std::string>(field.read_stored(record));
}

// A text returned here is UTF-8, so its byte count can exceed max_length and it must not be passed
// to write_stored as it is.
FieldValue ReadField(const NamedField& field, std::span<const std::uint8_t> record) {
  FieldValue value = field.read_stored(record);
  if (const auto* text = std::get_if<std::string>(&value)) return pc::Cp437GlyphsToUtf8(*text);
  return value;
}

// With string and bool ruled out, the variant can only hold the integer, so the last get does not
// throw.
std::string ValueText(const FieldValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  return std::to_string(std::get<std::int64_t>(value));
}

}  // namespace zrvdata
