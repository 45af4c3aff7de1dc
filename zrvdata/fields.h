// The game's records field by field, under the names their layouts give
// them: what the data tool shows, checks and changes. Arrays are listed
// element by element ("PositionTable[3]", numbered as the layout numbers
// them); reserved runs are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gamedata/layout.h"

namespace zrvdata {

enum class FieldKind : std::uint8_t { kText, kByte, kInt16, kWord, kInt32, kBool, kChar };

// A field's value: a text (host UTF-8, cut to the field as the runtime reads
// it, every byte as the screen draws it), a whole number, or a Boolean.
using FieldValue = std::variant<std::string, std::int64_t, bool>;

struct NamedField {
  std::string name;
  FieldKind kind = FieldKind::kByte;
  std::size_t offset = 0;
  std::size_t size = 0;
  std::size_t max_length = 0;  // characters of a text field
  gamedata::ValueLimits limits;  // beyond the type's own
  // The value as the record layout reads it from the bytes of a record of
  // the field's type, a text in CP437.
  std::function<FieldValue(std::span<const std::uint8_t>)> read_stored;
  // Writes a value of that form (a number the field holds) through the
  // record layout into the bytes of a record of the field's type (at least
  // one record long); only the field's own bytes change.
  std::function<void(std::span<std::uint8_t>, const FieldValue&)> write_stored;
};

// One record type of the game's files: its size and its named fields.
struct RecordTable {
  std::string_view type_name;
  std::size_t record_size = 0;
  std::vector<NamedField> fields;

  const NamedField* Find(std::string_view name) const;  // exact name; nullptr if none
};

const RecordTable& GameConfigTable();
const RecordTable& PlayerRecordTable();
const RecordTable& CorpRecordTable();
const RecordTable& EnvRecordTable();
const RecordTable& FortRecordTable();
const RecordTable& ItemRecordTable();
const RecordTable& MsgBaseRecordTable();
const RecordTable& TradingRecordTable();
const RecordTable& TimeLogRecordTable();
const RecordTable& MessageRecordTable();

// The CP437 characters of a text or Char field (a text cut to its field).
std::string RawText(const NamedField& field, std::span<const std::uint8_t> record);
FieldValue ReadField(const NamedField& field, std::span<const std::uint8_t> record);
// The value as one line of text (a Boolean as true or false).
std::string ValueText(const FieldValue& value);

// text in double quotes. Built by appending: GCC 12 at -O3 reports a false
// overlap for "\"" + std::string(...).
inline std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

}  // namespace zrvdata
