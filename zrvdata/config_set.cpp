/*
 * Changes one configuration field from text typed on a command line. The text is first turned into
 * the form the field stores, or refused with a reason; only an accepted value leads to the file
 * being read, the field being set in the configuration's slot and the whole file being written
 * back. That order is what leaves the file alone when a name or value is refused. The line printed
 * at the end is decoded from the changed bytes, not echoed from the input.
 */
#include "zrvdata/config_set.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include "gamedata/game_config.h"
#include "pc/base/cp437.h"
#include "pc/base/number.h"
#include "pc/dos/whole_file.h"
#include "zrvdata/game_set.h"

namespace zrvdata {
namespace {

namespace fs = std::filesystem;

// The folders of the game: a value must name one that exists and end with
// the backslash the programs append file names to.
bool IsPathField(std::string_view name) {
  // The match is exact, case included. A folder field left out of this list would be accepted as
  // plain text, without the backslash and folder checks.
  return name == "TextPath" || name == "DataPath" || name == "MessagePath" || name == "MapPath" ||
         name == "GamePath" || name == "LogPath" || name == "MenuPath";
}

// Both ends are included. The 64-bit members hold the bounds of a signed 16-bit, an unsigned
// 16-bit and a signed 32-bit field alike.
struct Range {
  std::int64_t low;
  std::int64_t high;
};

}  // namespace

// Skips leading spaces, one sign and one $, then accepts only zeros up to the end. For " -$00" the
// index goes 1, 2, 3 and "00" remains, so it passes; "0 " fails on its trailing space.
bool SpellsZero(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i < text.size() && text[i] == '$') ++i;
  // A lone "-" or "$" has no digit left here; without this test the search below would find
  // nothing wrong and accept it.
  if (i == text.size()) return false;
  return text.find_first_not_of('0', i) == std::string_view::npos;
}

namespace {

// The default serves kInt32; EncodeConfigValue asks only for the whole-number kinds.
Range TypeRange(FieldKind kind) {
  switch (kind) {
    case FieldKind::kByte: return {0, 255};
    case FieldKind::kInt16: return {-32768, 32767};
    case FieldKind::kWord: return {0, 65535};
    default: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
  }
}

}  // namespace

std::optional<std::string> EncodeConfigValue(const pc::Dos& dos, const NamedField& field,
                                             std::string_view value, FieldValue& stored) {
  switch (field.kind) {
    case FieldKind::kText:
    case FieldKind::kChar: {
      // Lengths below are counted in CP437 bytes, so "é" takes one place although it is two bytes
      // in UTF-8.
      const auto cp437 = pc::Utf8ToCp437(value);
      if (!cp437) return "the value has a character that code page 437 does not have";
      if (field.kind == FieldKind::kChar) {
        if (cp437->size() != 1) return field.name + " is one character";
        // An empty letter list sets no restriction: one character of any kind then passes.
        const std::string_view letters = field.limits.letters;
        if (!letters.empty() && letters.find((*cp437)[0]) == std::string_view::npos) {
          return field.name + " is one of the letters " + std::string(letters);
        }
        stored = std::string(1, (*cp437)[0]);
        return std::nullopt;
      }
      if (cp437->size() > field.max_length) {
        return field.name + " holds at most " + std::to_string(field.max_length) + " characters, not " +
               std::to_string(cp437->size());
      }
      if (IsPathField(field.name)) {
        // The emptiness test has to come first, since back() may not be called on an empty string.
        if (cp437->empty() || cp437->back() != '\\') return field.name + " must end with \\";
        const auto host = HostPathOf(dos, *cp437);
        std::error_code error;
        if (!host || !fs::is_directory(*host, error)) {
          return "the folder " + std::string(value) + " does not exist";
        }
      }
      stored = *cp437;  // the bytes behind the text are left as they are
      return std::nullopt;
    }
    case FieldKind::kBool:
      if (value != "true" && value != "1" && value != "false" && value != "0") {
        return field.name + " is true or false (1 or 0)";
      }
      stored = value == "true" || value == "1";
      return std::nullopt;
    case FieldKind::kByte:
    case FieldKind::kInt16:
    case FieldKind::kWord:
    case FieldKind::kInt32: {
      const std::int32_t number = pc::ParseWholeNumber(value);
      // For "abc" the parser gives 0 and SpellsZero says no, so the value is refused; for "$0"
      // both agree on zero and it goes on to the range check.
      if (number == 0 && !SpellsZero(value)) {
        return Quoted(value) + " is not a whole number (digits, or $ and hexadecimal digits)";
      }
      Range range = TypeRange(field.kind);
      // Limits given by the layout replace the type's range; they are not combined with it.
      if (field.limits.HasRange()) range = {field.limits.low, field.limits.high};
      if (number < range.low || number > range.high) {
        return field.name + " is " + std::to_string(range.low) + " to " + std::to_string(range.high);
      }
      // Each whole-number kind is stored as 64 bits, the variant's only integer; WriteStored
      // narrows it again, relying on the range check above.
      stored = std::int64_t{number};
      return std::nullopt;
    }
  }
  return "unknown field kind";
}

int SetConfigField(pc::Dos& dos, std::string_view field_name, std::string_view value,
                   std::ostream& out, std::ostream& err) {
  (void)LoadConfigOrReport(dos, err);  // the missing-config report, or a short file
  const NamedField* field = GameConfigTable().Find(field_name);
  if (field == nullptr) {
    err << "zrvdata: ZORVANE.CFG has no field " << field_name << " (see zrvdata config)\n";
    return 2;
  }
  FieldValue stored;
  if (const auto problem = EncodeConfigValue(dos, *field, value, stored)) {
    err << "zrvdata: " << field->name << " not changed: " << *problem << "\n";
    return 2;
  }
  const std::string name(gamedata::kGameConfigFileName);
  std::vector<std::uint8_t> file = *ReadWholeFile(dos, name);
  // The span is a window on one slot of the buffer, so the setter changes the file's bytes in
  // place and the other slots are written back as read.
  field->write_stored(std::span(file).subspan(gamedata::kGameConfigSlot * gamedata::GameConfig::kSize,
                                             gamedata::GameConfig::kSize),
                      stored);
  pc::WholeFileWriter writer(dos, name);
  writer.Write(file);
  writer.Commit();
  out << field->name << " = " << ValueText(ReadField(*field, std::span(file).subspan(
                                       gamedata::kGameConfigSlot * gamedata::GameConfig::kSize)))
      << "\n";
  return 0;
}

}  // namespace zrvdata
