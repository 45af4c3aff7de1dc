/*
 * Turns player records into a ranked list and the list into text. ReadScoreRequest checks the
 * options, RankPlayers sorts and cuts the list, and ScoreBulletin picks the format. ASCII, ANSI
 * and HTML share one set of coloured lines from BulletinLines, so their layout cannot drift apart;
 * the HTML page is the ANSI text drawn on a screen model. JSON skips those lines and reads the
 * records directly. The ranking field must be numeric, which ReadScoreRequest ensures before the
 * other steps rely on it.
 */
#include "zrvdata/scores.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>
#include <tuple>

#include "pc/base/cp437.h"
#include "pc/base/number.h"
#include "pc/console/screen_model.h"
#include "screen/html_page.h"
#include "zrvdata/text_output.h"

namespace zrvdata {
namespace {

using gamedata::PlayerRecord;

constexpr std::string_view kDefaultField = "Experience";
constexpr std::size_t kDefaultTop = 10;
constexpr std::size_t kLineWidth = 79;  // a full 80th column would wrap on many terminals

// Bytes that a terminal (and the door's interpreter) acts on instead of
// drawing: in a name they would move the cursor, start a sequence or end the
// file, so the bulletin shows their nearest ASCII character.
constexpr std::array<std::uint8_t, 11> kActingBytes{0x00, 0x07, 0x08, 0x09, 0x0A, 0x0C,
                                                    0x0D, 0x16, 0x19, 0x1A, 0x1B};

// Colours of the ANSI screen, each from a reset so no attribute leaks.
constexpr std::string_view kTitleColour = "\x1b[0;1;37;44m";
constexpr std::string_view kHeaderColour = "\x1b[0;1;36m";
constexpr std::string_view kRuleColour = "\x1b[0;34m";
constexpr std::string_view kRankColour = "\x1b[0;1;37m";
constexpr std::string_view kNameColour = "\x1b[0;1;32m";
constexpr std::string_view kLevelColour = "\x1b[0;36m";
constexpr std::string_view kScoreColour = "\x1b[0;1;33m";
constexpr std::string_view kFieldColour = "\x1b[0;1;35m";
constexpr std::string_view kFooterColour = "\x1b[0;1;30m";
constexpr std::string_view kPlainColour = "\x1b[0m";
// Reset, erase, then cursor to row 1, column 1. The reset comes first because many terminals erase
// with the current background colour.
constexpr std::string_view kClearScreen = "\x1b[0m\x1b[2J\x1b[1;1H";
constexpr char kAnsiRule = '\xC4';  // ─
constexpr std::string_view kLineEnd = "\r\n";

// The kinds that NumberOf can read as a number; ReadScoreRequest refuses other kinds.
bool IsNumeric(FieldKind kind) {
  return kind == FieldKind::kByte || kind == FieldKind::kInt16 || kind == FieldKind::kWord ||
         kind == FieldKind::kInt32;
}

// std::get throws std::bad_variant_access when the field does not hold an integer, so the kind has
// to be checked beforehand.
std::int64_t NumberOf(const NamedField& field, const PlayerRecord& record) {
  return std::get<std::int64_t>(ReadField(field, record.bytes));
}

// Dereferenced without a check, so name must be a field of the table. The result refers to the
// found entry itself, not a copy, which lets BulletinLines compare fields by address.
const NamedField& FieldNamed(std::string_view name) { return *PlayerRecordTable().Find(name); }

// The name as the bulletin's bytes (CP437), trailing blanks dropped: every
// glyph kept for ANSI but the acting bytes, every one as its nearest ASCII
// character for the 7-bit twin.
std::string ShownName(const std::string& cp437, bool ascii_only) {
  std::string shown;
  for (const char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    const bool acting = std::find(kActingBytes.begin(), kActingBytes.end(), byte) != kActingBytes.end();
    shown += (ascii_only || acting) ? pc::Cp437NearestAscii(byte) : c;
  }
  // For a name of blanks alone, find_last_not_of gives npos, npos + 1 wraps to 0 and the whole
  // text is erased.
  shown.erase(shown.find_last_not_of(' ') + 1);
  return shown;
}

// A run of text in one colour. The colour is a view, so it must point at text that outlives the
// segment, as the constants above do; AsciiText ignores it.
struct Segment {
  std::string_view colour;
  std::string text;  // CP437
};
using Line = std::vector<Segment>;

// Pads but does not cut: a longer text passes through whole and pushes the rest of its row to the
// right.
std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}
std::string PadLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The remainders cap the digits of the parts, so the usual ten characters and the terminator fit
// the buffer with room to spare.
std::string DateText(const pc::DateTime& today) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", today.year % 10000, today.month % 100, today.day % 100);
  return date;
}

// The bulletin's lines: title, header, rule, one line per player, footer.
std::vector<Line> BulletinLines(const std::vector<RankedPlayer>& ranking, const NamedField& by,
                                const pc::DateTime& today, bool ascii_only) {
  const NamedField& level = FieldNamed("Level");
  const NamedField& experience = FieldNamed(kDefaultField);
  // Level and Experience have columns already, so another column is added just for a different
  // field.
  const bool extra = &by != &level && &by != &experience;
  constexpr std::size_t kRankWidth = 4;
  constexpr std::size_t kLevelWidth = 6;
  constexpr std::size_t kNumberWidth = 11;  // -2147483648
  std::vector<std::string> names;
  // Starts at the width of the heading "Name" and grows to the longest name. A row takes 26
  // columns besides the name, or 38 with the extra column, so names of up to 41 characters keep it
  // within kLineWidth.
  std::size_t name_width = 4;
  for (const RankedPlayer& player : ranking) {
    names.push_back(ShownName(player.record.Get(PlayerRecord::kPlayerName), ascii_only));
    name_width = std::max(name_width, names.back().size());
  }
  std::vector<Line> lines;
  const std::string title = " Zorvane  Top players by " + by.name;
  const std::string date = DateText(today) + " ";
  // The date with its blank takes 11 columns, which leaves 68 for the title. The fixed words use
  // 25 of them, so a field name of up to 43 characters keeps the date at the right edge.
  lines.push_back({{kTitleColour, PadRight(title, kLineWidth - date.size()) + date}});
  lines.emplace_back();
  Line header{{kHeaderColour, PadLeft("Rank", kRankWidth) + "  " + PadRight("Name", name_width) + "  " +
                                  PadLeft("Level", kLevelWidth) + " " + PadLeft(experience.name, kNumberWidth)}};
  const char rule_char = ascii_only ? '-' : kAnsiRule;
  std::string rule = std::string(kRankWidth, rule_char) + "  " + std::string(name_width, rule_char) + "  " +
                     std::string(kLevelWidth, rule_char) + " " + std::string(kNumberWidth, rule_char);
  // The column is 11 wide plus one separating blank, and the field name is cut to 11 characters so
  // the heading stays above its numbers.
  if (extra) {
    // Appended piece by piece: GCC 12 at -O3 reports a false overlap for
    // " " + std::string(...).
    header[0].text += PadLeft(by.name.substr(0, kNumberWidth), kNumberWidth + 1);
    rule += ' ';
    rule.append(kNumberWidth, rule_char);
  }
  lines.push_back(std::move(header));
  lines.push_back({{kRuleColour, rule}});
  for (std::size_t i = 0; i < ranking.size(); ++i) {
    const PlayerRecord& record = ranking[i].record;
    Line line{{kRankColour, PadLeft(std::to_string(ranking[i].rank), kRankWidth) + "  "},
              {kNameColour, PadRight(names[i], name_width) + "  "},
              {kLevelColour, PadLeft(std::to_string(NumberOf(level, record)), kLevelWidth) + " "},
              {kScoreColour, PadLeft(std::to_string(NumberOf(experience, record)), kNumberWidth)}};
    if (extra) line.push_back({kFieldColour, PadLeft(std::to_string(NumberOf(by, record)), kNumberWidth + 1)});
    lines.push_back(std::move(line));
  }
  // Title, header and rule are still shown for an empty ranking; this line stands where the
  // players would.
  if (ranking.empty()) lines.push_back({{kNameColour, "      No one has played yet."}});
  lines.emplace_back();
  // When ranking by Level the second sort key equals the first, so just the slot can break a tie.
  lines.push_back({{kFooterColour, &by == &level ? " Ties go to the lower slot."
                                                 : " Ties go to the higher Level, then to the lower slot."}});
  return lines;
}

std::string AsciiText(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) {
    std::string row;
    for (const Segment& segment : line) row += segment.text;
    // Drops the padding at the row's end; an empty row stays empty because npos + 1 is 0.
    row.erase(row.find_last_not_of(' ') + 1);
    text += row;
    text += kLineEnd;
  }
  return text;
}

std::string AnsiText(const std::vector<Line>& lines) {
  std::string screen(kClearScreen);
  for (const Line& line : lines) {
    for (const Segment& segment : line) {
      screen += segment.colour;
      screen += segment.text;
    }
    // Reset before the line end, so the title's background does not spill into the next row.
    screen += kPlainColour;
    screen += kLineEnd;
  }
  return screen;
}

std::string JsonText(const std::vector<RankedPlayer>& ranking, const NamedField& by) {
  const NamedField& level = FieldNamed("Level");
  const NamedField& experience = FieldNamed(kDefaultField);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const RankedPlayer& player : ranking) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    row["rank"] = player.rank;
    row["slot"] = player.slot;
    // Converted to UTF-8 because dump throws on bytes that are not valid UTF-8.
    row["PlayerName"] = GlyphText(player.record.Get(PlayerRecord::kPlayerName));
    row[level.name] = NumberOf(level, player.record);
    row[experience.name] = NumberOf(experience, player.record);
    // If by is Level or Experience, this assigns the same value to the existing key, so the row
    // gets no duplicate.
    row[by.name] = NumberOf(by, player.record);
    list.push_back(std::move(row));
  }
  return list.dump(2) + "\n";
}

}  // namespace

std::optional<ScoreRequest> ReadScoreRequest(const std::string& by, const std::string& top, ScoreFormat format,
                                             std::string& error) {
  ScoreRequest request;
  request.format = format;
  const std::string field_name = by.empty() ? std::string(kDefaultField) : by;
  request.by = PlayerRecordTable().Find(field_name);
  if (request.by == nullptr) {
    error = "--by " + by + ": the player record has no such field (zrvdata player N --json lists them)";
    return std::nullopt;
  }
  if (!IsNumeric(request.by->kind)) {
    error = "--by " + by + ": not a numeric field; players are ranked by numbers";
    return std::nullopt;
  }
  if (!top.empty()) {
    // Text that is no number comes back as 0, so this one test refuses it together with zero and
    // negative counts.
    const std::int32_t count = pc::ParseWholeNumber(top);
    if (count < 1) {
      error = "--top " + top + ": the number of players to show, 1 or more";
      return std::nullopt;
    }
    request.top = static_cast<std::size_t>(count);
  } else {
    request.top = kDefaultTop;
  }
  const bool on_screen = format == ScoreFormat::kAnsi || format == ScoreFormat::kHtml;
  // Four rows above the players and two below make 4 + 17 + 2 = 23, and the last line end leaves
  // the cursor on row 24. HTML has the same limit because it is drawn from that screen.
  if (on_screen && request.top > kMostOnScreen) {
    error = "--top " + top + ": the ANSI screen holds at most " + std::to_string(kMostOnScreen) + " players";
    return std::nullopt;
  }
  return request;
}

std::vector<RankedPlayer> RankPlayers(const std::vector<std::pair<std::uint32_t, PlayerRecord>>& players,
                                      const NamedField& by, std::size_t top) {
  const NamedField& level = FieldNamed("Level");
  // A small sort key with a pointer to its record, so sorting does not move whole records. The
  // pointers lead into players, which must stay unchanged until the ranking has been copied out.
  struct Keyed {
    std::int64_t value;
    std::int64_t level;
    std::uint32_t slot;
    const PlayerRecord* record;
  };
  std::vector<Keyed> keyed;
  // Bound by reference: &record is then an address inside players, not that of a loop copy.
  for (const auto& [slot, record] : players) {
    keyed.push_back({NumberOf(by, record), NumberOf(level, record), slot, &record});
  }
  // a and b are swapped for value and level, which sorts those downwards, while slot sorts
  // upwards. With equal values, slots 3 and 1 at Level 4 and slot 7 at Level 6 come out as 7, 1,
  // 3. Distinct slots leave no two keys equal, so the unstable sort gives a fixed order.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::tie(b.value, b.level, a.slot) < std::tie(a.value, a.level, b.slot);
  });
  std::vector<RankedPlayer> ranking;
  for (std::size_t i = 0; i < keyed.size() && i < top; ++i) {
    // Ranks count positions, so tied players still get different ranks.
    ranking.push_back({i + 1, keyed[i].slot, *keyed[i].record});
  }
  return ranking;
}

// request.by must not be null; a request returned by ReadScoreRequest meets this.
std::string ScoreBulletin(const std::vector<RankedPlayer>& ranking, const ScoreRequest& request,
                          const pc::DateTime& today) {
  switch (request.format) {
    case ScoreFormat::kAscii: return AsciiText(BulletinLines(ranking, *request.by, today, true));
    case ScoreFormat::kJson: return JsonText(ranking, *request.by);
    case ScoreFormat::kAnsi: return AnsiText(BulletinLines(ranking, *request.by, today, false));
    case ScoreFormat::kHtml: {
      pc::ScreenModel model;
      // The escapes are interpreted into the model's cells, and the page is made from those cells.
      screen::DrawSilently(AnsiText(BulletinLines(ranking, *request.by, today, false)), model);
      return screen::HtmlPage(model, "Zorvane top players " + DateText(today));
    }
  }
  // Reached just for a format value outside the enumerators.
  return {};
}

}  // namespace zrvdata
