/*
 * Turns the configuration and the records of Users.Dat and Time.Log into text, CSV or JSON on a
 * stream. The record listings load the whole file through Records first, then drop the slots that
 * hold nothing and format the rest. JSON is gathered into one document and written at the end,
 * while players for people or CSV go as rows through WriteTable. Strings bound for JSON must
 * already be UTF-8, because dump throws on anything else.
 */
#include "zrvdata/listings.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gamedata/player_record.h"
#include "gamedata/records.h"
#include "pc/base/cp437.h"
#include "pc/base/io_error.h"
#include "zrvdata/fields.h"
#include "zrvdata/game_set.h"
#include "zrvdata/text_output.h"

namespace zrvdata {
namespace {

using gamedata::GameConfig;
using gamedata::PlayerRecord;
using Json = nlohmann::ordered_json;

// Tries the alternatives in turn; a value that is neither string nor flag must be the 64-bit
// integer, or std::get throws.
Json ToJson(const FieldValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  return std::get<std::int64_t>(value);
}

// Whole records of a file that must be there, from slot 1 on, with their
// slot numbers; a cut-off tail is no record.
template <class Record>
std::vector<std::pair<std::uint32_t, Record>> Records(const pc::Dos& dos, const std::string& dos_path) {
  // A missing file ends here as an I/O error, so it can't pass for an empty listing.
  GameFileReader reader = OpenRequired(dos, dos_path);
  std::vector<std::pair<std::uint32_t, Record>> records;
  ForEachRecord(reader, Record::kSize, [&](std::uint32_t slot, std::span<const std::uint8_t> bytes) {
    if (slot == 0) return;
    Record record;
    // The copy checks no bounds: it relies on record.bytes having room for the Record::kSize bytes
    // of each span.
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    records.emplace_back(slot, record);
  });
  return records;
}

// A text cell of the table: trailing blanks (a damaged name's NUL bytes
// draw as blanks) would only widen its column.
std::string TableText(std::string_view cp437) {
  std::string text = GlyphText(cp437);
  // "Bob  " has its last non-blank at 2, so erasing starts at 3. For an empty or all-blank text
  // the search gives npos, and npos + 1 wraps to 0, which clears it all.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Counts the bytes that start a character by skipping UTF-8 continuation bytes (10xxxxxx): "é" is
// C3 A9, two bytes but one column. This holds as long as each character fills one screen cell.
std::size_t DisplayWidth(const std::string& utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string CsvField(const std::string& text) {
  // A separator, quote or line break inside a cell would split it, so such a cell is wrapped in
  // quotes with inner quotes doubled: a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Rows of cells under a header: aligned columns (numbers to the right), or CSV.
void WriteTable(const std::vector<std::string>& header, const std::vector<bool>& numeric,
                const std::vector<std::vector<std::string>>& rows, OutputFormat format,
                std::ostream& out) {
  if (format == OutputFormat::kCsv) {
    const auto csv_line = [&](const std::vector<std::string>& cells) {
      for (std::size_t i = 0; i < cells.size(); ++i) out << (i ? "," : "") << CsvField(cells[i]);
      out << "\r\n";
    };
    csv_line(header);
    for (const auto& row : rows) csv_line(row);
    return;
  }
  // Widths and numeric are indexed by column without a check, so no row may have more cells than
  // the header, and numeric needs an entry for each column.
  std::vector<std::size_t> widths(header.size());
  for (std::size_t i = 0; i < header.size(); ++i) widths[i] = DisplayWidth(header[i]);
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // The subtraction is unsigned but can't wrap, since the width is the maximum over the header
      // and all rows.
      const std::string pad(widths[i] - DisplayWidth(cells[i]), ' ');
      if (i) text += "  ";
      // In a column 5 wide, the number 42 gets three blanks in front. A text cell gets them
      // behind, except in the last column, where they would only trail.
      text += numeric[i] ? pad + cells[i] : cells[i] + (i + 1 < cells.size() ? pad : "");
    }
    out << text << '\n';
  };
  line(header);
  for (const auto& row : rows) line(row);
}

}  // namespace

void ShowConfig(const GameConfig& config, OutputFormat format, std::ostream& out) {
  const RecordTable& table = GameConfigTable();
  if (format == OutputFormat::kJson) {
    Json document = Json::object();
    // The ordered JSON type keeps insertion order, so the fields come out in table order.
    for (const NamedField& field : table.fields) document[field.name] = ToJson(ReadField(field, config.bytes));
    out << document.dump(2) << '\n';
    return;
  }
  std::size_t width = 0;
  for (const NamedField& field : table.fields) width = std::max(width, field.name.size());
  for (const NamedField& field : table.fields) {
    std::string value;
    if (field.kind == FieldKind::kText || field.kind == FieldKind::kChar) {
      value = Quoted(GlyphText(RawText(field, config.bytes)));
    } else {
      value = ValueText(ReadField(field, config.bytes));
    }
    // The longest name is followed by two blanks and shorter ones by more: with a width of 12, a
    // name of 4 gets 10.
    out << field.name << std::string(width - field.name.size() + 2, ' ') << value << '\n';
  }
}

std::vector<std::pair<std::uint32_t, PlayerRecord>> TakenPlayers(const pc::Dos& dos, const GameConfig& config) {
  const std::string path = gamedata::DirectoryPath(config, gamedata::GameDirectory::Data) + "Users.Dat";
  auto records = Records<PlayerRecord>(dos, path);
  // Slot numbers travel with their records, so dropping slot 2 of three leaves 1 and 3, not 1 and
  // 2. The comparison with NOBODY is exact, including case.
  std::erase_if(records, [](const auto& slot_record) {
    const std::string name = slot_record.second.Get(PlayerRecord::kPlayerName);
    return name.empty() || name == "NOBODY";
  });
  return records;
}

void ShowPlayers(const pc::Dos& dos, const GameConfig& config, OutputFormat format,
                 std::ostream& out) {
  const auto records = TakenPlayers(dos, config);
  const std::vector<std::string> header{"Slot",  "Name", "Real name", "Level", "Experience",
                                        "Hit points", "Cash", "Savings", "Last call",
                                        "Calls left"};
  // Runs parallel to header and to the cells pushed below; a new column must be added at the same
  // place in all three.
  const std::vector<bool> numeric{true, false, false, true, true, true, true, true, false, true};
  std::vector<std::vector<std::string>> rows;
  Json list = Json::array();
  for (const auto& [slot, record] : records) {
    const std::string name = record.Get(PlayerRecord::kPlayerName);
    const std::uint16_t month = record.Get(PlayerRecord::kLastCallMonth);
    const std::uint16_t day = record.Get(PlayerRecord::kLastCallDay);
    // A month outside 1 to 12 leaves the cell blank; month 3 with day 14 gives "3/14". The day
    // isn't checked, and JSON carries both numbers as stored.
    const bool called = month >= 1 && month <= 12;
    const std::string last_call = called ? std::to_string(month) + "/" + std::to_string(day) : "";
    const std::string real_name = record.Get(PlayerRecord::kRealName);
    if (format == OutputFormat::kJson) {
      Json row = Json::object();
      row["Slot"] = slot;
      row["PlayerName"] = GlyphText(name);
      row["RealName"] = GlyphText(real_name);
      row["Level"] = record.Get(PlayerRecord::kLevel);
      row["Experience"] = record.Get(PlayerRecord::kExperience);
      row["HitPoints"] = record.Get(PlayerRecord::kHitPoints);
      row["Cash"] = record.Get(PlayerRecord::kCash);
      row["Savings"] = record.Get(PlayerRecord::kSavings);
      row["LastCallMonth"] = month;
      row["LastCallDay"] = day;
      row["CallsLeft"] = record.Get(PlayerRecord::kCallsLeft);
      list.push_back(std::move(row));
      continue;
    }
    // CSV keeps trailing blanks as data; only the aligned table trims them.
    const auto shown = format == OutputFormat::kCsv ? GlyphText : TableText;
    rows.push_back({std::to_string(slot), shown(name), shown(real_name),
                    std::to_string(record.Get(PlayerRecord::kLevel)),
                    std::to_string(record.Get(PlayerRecord::kExperience)),
                    std::to_string(record.Get(PlayerRecord::kHitPoints)),
                    std::to_string(record.Get(PlayerRecord::kCash)),
                    std::to_string(record.Get(PlayerRecord::kSavings)), last_call,
                    std::to_string(record.Get(PlayerRecord::kCallsLeft))});
  }
  // With no players this still writes a valid document, an empty array.
  if (format == OutputFormat::kJson) {
    out << list.dump(2) << '\n';
    return;
  }
  WriteTable(header, numeric, rows, format, out);
}

void ShowTimeLog(const pc::Dos& dos, const GameConfig& config, OutputFormat format,
                 std::ostream& out) {
  const std::string path = gamedata::DirectoryPath(config, gamedata::GameDirectory::Log) + "Time.Log";
  const auto records = Records<gamedata::TimeLogRecord>(dos, path);
  Json list = Json::array();
  for (const auto& [slot, record] : records) {
    if (record.Get(gamedata::TimeLogRecord::kInUse) != gamedata::InUseMarker) continue;
    const std::string text = record.Get(gamedata::TimeLogRecord::kText);
    if (format == OutputFormat::kJson) {
      // The braces form an object, since each inner pair starts with a string.
      list.push_back(Json{{"Slot", slot}, {"Text", GlyphText(text)}});
    } else {
      // Text lines go out as the loop runs, unlike JSON, which waits for the complete array.
      out << slot << "  " << TableText(text) << '\n';
    }
  }
  if (format == OutputFormat::kJson) out << list.dump(2) << '\n';
}

}  // namespace zrvdata
