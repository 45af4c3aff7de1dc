// Fixed-layout records as byte images.
//
// Every record of the game's files is kept exactly as it lies on disk: an
// array of bytes of the record's size. Fields are typed descriptors (an
// offset and an encoding), so reading or writing a field touches only its own
// bytes, numbers are always little-endian, and every byte no step sets
// (reserved runs, the characters behind a text's length) is carried through
// unchanged. Each record type describes its fields once, in order, in a
// field list (kFields: each field's name, descriptor and limits); its named
// descriptors are looked up in that list by name, and the compiler checks
// that the list has no gap or overlap and ends exactly at the record size.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace gamedata {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

namespace layout_detail {

// The bytes of one field; a descriptor that runs past its record's end is a
// programming fault, never a read or write outside the record.
inline ConstBytes FieldBytes(ConstBytes record, std::size_t offset, std::size_t size) {
  if (offset > record.size() || size > record.size() - offset) {
    throw std::out_of_range("field outside its record");
  }
  return record.subspan(offset, size);
}
inline Bytes FieldBytes(Bytes record, std::size_t offset, std::size_t size) {
  if (offset > record.size() || size > record.size() - offset) {
    throw std::out_of_range("field outside its record");
  }
  return record.subspan(offset, size);
}

template <class Unsigned>
Unsigned LoadLittle(ConstBytes bytes) {
  Unsigned value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) {
    value = static_cast<Unsigned>((value << 8) | bytes[i]);
  }
  return value;
}

template <class Unsigned>
void StoreLittle(Bytes bytes, Unsigned value) {
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(value & 0xFFu);
    value = static_cast<Unsigned>(value >> 8);
  }
}

}  // namespace layout_detail

// Every field descriptor names the record type it belongs to, and reads and
// writes that record type alone: a field used on another record type, even
// one of the same size, does not compile. A record type declares its fields
// with the field type names its RecordImage base gives it (ByteField,
// TextField<n>...), which bind them to it.

// A little-endian number of the given width; Stored is the unsigned form.
template <class Record, class Value, class Stored>
struct NumberField {
  static_assert(sizeof(Value) == sizeof(Stored));
  using RecordType = Record;
  using ValueType = Value;
  std::size_t offset = 0;

  static constexpr std::size_t Size() { return sizeof(Stored); }
  Value Read(const Record& record) const {
    return static_cast<Value>(
        layout_detail::LoadLittle<Stored>(layout_detail::FieldBytes(record.bytes, offset, Size())));
  }
  void Write(Record& record, Value value) const {
    layout_detail::StoreLittle<Stored>(layout_detail::FieldBytes(Bytes(record.bytes), offset, Size()),
                                       static_cast<Stored>(value));
  }
};

template <class Record>
using ByteField = NumberField<Record, std::uint8_t, std::uint8_t>;    // Byte
template <class Record>
using Int16Field = NumberField<Record, std::int16_t, std::uint16_t>;  // Integer, int16
template <class Record>
using WordField = NumberField<Record, std::uint16_t, std::uint16_t>;  // Word
template <class Record>
using Int32Field = NumberField<Record, std::int32_t, std::uint32_t>;  // LongInt, int32

// Boolean: any non-zero byte reads as true; true is written as 1.
template <class Record>
struct BoolField {
  using RecordType = Record;
  using ValueType = bool;
  std::size_t offset = 0;

  static constexpr std::size_t Size() { return 1; }
  bool Read(const Record& record) const {
    return layout_detail::FieldBytes(record.bytes, offset, 1)[0] != 0;
  }
  void Write(Record& record, bool value) const {
    layout_detail::FieldBytes(Bytes(record.bytes), offset, 1)[0] = value ? 1 : 0;
  }
};

// Char: one CP437 character.
template <class Record>
struct CharField {
  using RecordType = Record;
  using ValueType = char;
  std::size_t offset = 0;

  static constexpr std::size_t Size() { return 1; }
  char Read(const Record& record) const {
    return static_cast<char>(layout_detail::FieldBytes(record.bytes, offset, 1)[0]);
  }
  void Write(Record& record, char value) const {
    layout_detail::FieldBytes(Bytes(record.bytes), offset, 1)[0] = static_cast<std::uint8_t>(value);
  }
};

// Text[n] / String[n]: a length byte, then n character bytes of which the
// first L are the text. A longer text is cut to n characters on writing; the
// bytes behind the new length are left as they were.
template <class Record, std::size_t N>
struct TextField {
  static_assert(N >= 1 && N <= 255);
  using RecordType = Record;
  using ValueType = std::string;
  static constexpr std::size_t kMaxLength = N;
  std::size_t offset = 0;

  static constexpr std::size_t Size() { return N + 1; }
  // The text; a length byte above n (a damaged record) reads as n characters.
  std::string Read(const Record& record) const {
    const ConstBytes field = layout_detail::FieldBytes(record.bytes, offset, Size());
    const std::size_t length = std::min<std::size_t>(field[0], N);
    return std::string(reinterpret_cast<const char*>(field.data() + 1), length);
  }
  void Write(Record& record, std::string_view text) const {
    const Bytes field = layout_detail::FieldBytes(Bytes(record.bytes), offset, Size());
    const std::size_t length = std::min(text.size(), N);
    field[0] = static_cast<std::uint8_t>(length);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), length, field.begin() + 1);
  }
  // Empties the text by writing 0 into the length byte alone.
  void Clear(Record& record) const {
    layout_detail::FieldBytes(Bytes(record.bytes), offset, 1)[0] = 0;
  }
};

// A run of bytes that no program of the kit reads or sets.
template <class Record>
struct ReservedField {
  using RecordType = Record;
  std::size_t offset = 0;
  std::size_t size = 0;
  constexpr std::size_t Size() const { return size; }
};

// Count consecutive fields of one type; element `first_index` lies at offset.
// The record layouts number their elements from 0 or from 1, and At() takes
// the index as the layout gives it.
template <class Element, std::size_t Count, int FirstIndex>
struct ArrayField {
  using RecordType = typename Element::RecordType;
  static constexpr int kFirstIndex = FirstIndex;
  static constexpr int kLastIndex = FirstIndex + static_cast<int>(Count) - 1;
  std::size_t offset = 0;

  static constexpr std::size_t Size() { return Element{}.Size() * Count; }
  constexpr Element At(int index) const {
    if (index < kFirstIndex || index > kLastIndex) {
      throw std::out_of_range("array field index");
    }
    return Element{offset + static_cast<std::size_t>(index - kFirstIndex) * Element{}.Size()};
  }
};

// Where a field lies, for the layout tables.
struct FieldSpan {
  std::size_t offset = 0;
  std::size_t size = 0;

  template <class Field>
  constexpr FieldSpan(const Field& field)  // NOLINT: implicit on purpose
      : offset(field.offset), size(field.Size()) {}
};

// Limits the programs hold a field's values to beyond its type's: a range of
// numbers, or the letters a Char field may hold.
struct ValueLimits {
  std::int64_t low = 0;
  std::int64_t high = -1;       // high < low: the type's own range
  std::string_view letters{};   // empty: any character
  constexpr bool HasRange() const { return low <= high; }
};

// One entry of a record's field list: the field's name (empty for a reserved
// run) and its descriptor.
template <class Field>
struct ListedField {
  std::string_view name;
  Field field;
  ValueLimits limits{};
};

template <class Field>
constexpr ListedField<Field> Named(std::string_view name, Field field, ValueLimits limits = {}) {
  return {name, field, limits};
}
template <class Record>
constexpr ListedField<ReservedField<Record>> Unnamed(ReservedField<Record> run) {
  return {{}, run, {}};
}

namespace layout_detail {

// One address per field type: an entry's type is recorded as the address of
// its tag, so Find checks a declared type by comparing two pointers.
template <class Field>
inline constexpr char kFieldTypeTag = 0;

// The entries of a field list, each its own base. A flat set of bases rather
// than a std::tuple: the record lists run to 80 entries, and a tuple's
// recursive instantiation cost every file that includes a record header
// about a second of compiling.
template <std::size_t Index, class Field>
struct ListEntry {
  ListedField<Field> listed;
};
template <class Indices, class... Fields>
struct ListEntries;
template <std::size_t... Index, class... Fields>
struct ListEntries<std::index_sequence<Index...>, Fields...> : ListEntry<Index, Fields>... {
  constexpr explicit ListEntries(ListedField<Fields>... fields) : ListEntry<Index, Fields>{fields}... {}

  template <class Visitor>
  constexpr void ForEach(Visitor& visit) const {
    (visit(static_cast<const ListEntry<Index, Fields>&>(*this).listed), ...);
  }
};

}  // namespace layout_detail

// The one description of a record: its fields in the order they lie on
// disk. The record's named descriptors are taken from it by name (Find), so
// a field cannot be declared without being listed; the layout check, the
// data tool's field table and their tests all walk it.
template <class... Fields>
class FieldList {
 public:
  constexpr explicit FieldList(ListedField<Fields>... fields)
      : entries_(fields...),
        names_{fields.name...},
        spans_{FieldSpan(fields.field)...},
        type_tags_{&layout_detail::kFieldTypeTag<Fields>...} {}

  static constexpr std::size_t Count() { return sizeof...(Fields); }

  // The field listed under name. A name listed not exactly once, or listed
  // with another field type, is a compile error where Find is used.
  template <class Field>
  consteval Field Find(std::string_view name) const {
    std::size_t found = Count();
    for (std::size_t i = 0; i < Count(); ++i) {
      if (names_[i] != name) continue;
      if (found != Count()) throw "not listed exactly once";
      found = i;
    }
    if (found == Count()) throw "not listed exactly once";
    if (type_tags_[found] != &layout_detail::kFieldTypeTag<Field>) throw "listed with another field type";
    return Field{spans_[found].offset};
  }

  // Where each entry lies, in list order.
  constexpr const std::array<FieldSpan, sizeof...(Fields)>& Spans() const { return spans_; }

  // Calls visit(listed) for each entry in list order.
  template <class Visitor>
  constexpr void ForEach(Visitor&& visit) const {
    entries_.ForEach(visit);
  }

 private:
  layout_detail::ListEntries<std::index_sequence_for<Fields...>, Fields...> entries_;
  std::array<std::string_view, sizeof...(Fields)> names_;
  std::array<FieldSpan, sizeof...(Fields)> spans_;
  std::array<const char*, sizeof...(Fields)> type_tags_;
};

// True when the spans follow one another without gap or overlap from offset
// 0 and the last one ends exactly at record_size.
template <std::size_t K>
constexpr bool IsContiguous(const std::array<FieldSpan, K>& spans, std::size_t record_size) {
  std::size_t next = 0;
  for (const FieldSpan& span : spans) {
    if (span.offset != next || span.size == 0) return false;
    next += span.size;
  }
  return next == record_size;
}

// True when a record's field list covers it from byte 0 to its last byte
// without gap or overlap.
template <class... Fields>
constexpr bool IsContiguous(const FieldList<Fields...>& fields, std::size_t record_size) {
  return IsContiguous(fields.Spans(), record_size);
}

// A field descriptor of the record type Record.
template <class Field, class Record>
concept FieldOf = std::same_as<typename Field::RecordType, Record>;

// A record as it lies on disk. Each record type derives from it, giving
// itself and its size (struct EnvRecord : RecordImage<EnvRecord, 6>), and
// declares its fields as static descriptors of the field types named here.
template <class Record, std::size_t N>
struct RecordImage {
  static constexpr std::size_t kSize = N;
  std::array<std::uint8_t, N> bytes{};

  // The field types of this record type.
  using ByteField = gamedata::ByteField<Record>;
  using Int16Field = gamedata::Int16Field<Record>;
  using WordField = gamedata::WordField<Record>;
  using Int32Field = gamedata::Int32Field<Record>;
  using BoolField = gamedata::BoolField<Record>;
  using CharField = gamedata::CharField<Record>;
  template <std::size_t M>
  using TextField = gamedata::TextField<Record, M>;
  using ReservedField = gamedata::ReservedField<Record>;

  template <FieldOf<Record> Field>
  auto Get(const Field& field) const {
    return field.Read(Self());
  }
  template <FieldOf<Record> Field, class Value>
  void Set(const Field& field, const Value& value) {
    field.Write(Self(), value);
  }
  template <std::size_t M>
  void Clear(const gamedata::TextField<Record, M>& field) {
    field.Clear(Self());
  }
  friend bool operator==(const RecordImage&, const RecordImage&) = default;

 private:
  const Record& Self() const { return static_cast<const Record&>(*this); }
  Record& Self() { return static_cast<Record&>(*this); }
};

// The value 18744 (bytes 38h 49h) of an InUse field: the record is in use.
inline constexpr std::int16_t InUseMarker = 18744;

}  // namespace gamedata
