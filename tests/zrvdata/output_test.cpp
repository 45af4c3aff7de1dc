// What zrvdata writes reaches its reader whole or the status says it did
// not; and whatever a file, a name or an argument holds, no control byte
// reaches the terminal: game texts show as the screen draws them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "gamedata/player_record.h"
#include "gamedata/records.h"
#include "zrvdata/text_output.h"
#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

using gamedata::GameConfig;
using gamedata::PlayerRecord;

// Every subcommand that answers on standard output, and --version and
// --help: a standard output that takes no byte (a full disk) is said on
// standard error and is status 101, never 0.
TEST_F(GameTest, AnAnswerThatCannotBeWrittenIsStatus101) {
  Patch(Data("TIME.LOG"), 83, {0x38, 0x49, 2, 'h', 'i'});
  const std::vector<std::vector<std::string>> answers{
      {"players"}, {"players", "--csv"}, {"players", "--json"}, {"config"}, {"config", "--json"},
      {"log"}, {"log", "--json"}, {"check"}, {"check", "--json"}, {"player", "1", "--json"},
      {"config", "set", "ComPort", "2"}, {"backup", "bk"}, {"--version"}, {"--help"}, {"check", "--help"}};
  for (const auto& arguments : answers) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ZrvRun run = ZrvOn(DosIn(Root()), arguments, {}, {}, /*out_full=*/true);
    EXPECT_EQ(run.status, 101);
    EXPECT_NE(run.err.find("zrvdata: standard output could not be written: No space left on device"),
              std::string::npos) << run.err;
    fs::remove_all(Root() / "bk");
  }
  // Nothing to say is no failure; a report that fails stays a failure.
  EXPECT_EQ(ZrvOn(DosIn(Root()), {"check", "--quiet"}, {}, {}, true).status, 0);
  EXPECT_EQ(ZrvOn(DosIn(Root()), {"frobnicate"}, {}, {}, false, /*err_full=*/true).status, 101);
  fs::remove(Root() / "ZORVANE.CFG");
  EXPECT_EQ(ZrvOn(DosIn(Root()), {"check"}, {}, {}, false, true).status, 101);
}

// The host's reason for a failed write is kept, and nothing written after
// it goes out.
TEST(DescriptorBuffer, KeepsTheReasonOfTheFirstFailedWrite) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  {
    zrvdata::DescriptorBuffer buffer(full);
    std::ostream out(&buffer);
    out << "players\n" << std::flush;
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(buffer.FailureErrno(), ENOSPC);
  }
  ::close(full);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  {
    zrvdata::DescriptorBuffer buffer(pipe_ends[1]);
    std::ostream out(&buffer);
    out << "whole" << std::flush;
    EXPECT_FALSE(out.fail());
    EXPECT_EQ(buffer.FailureErrno(), 0);
  }
  char read_back[8] = {};
  EXPECT_EQ(::read(pipe_ends[0], read_back, sizeof read_back), 5);
  EXPECT_STREQ(read_back, "whole");
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// A byte no terminal should receive from a file: below 20h but the line
// ends, 7Fh, or a C1 control character in UTF-8 (C2 80 to C2 9F).
std::string ControlBytesIn(const std::string& text) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool line_end = byte == '\n' || (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if ((byte < 0x20 && !line_end) || byte == 0x7F || c1) found += "byte " + std::to_string(i) + " ";
  }
  return found;
}

// The clipboard sequence (OSC 52), a device control string, a NUL and a DEL.
const std::string kHostile = std::string("A\x1b]52;c;aGk=\x07") + "\x1bPq" + std::string(1, '\0') + "\x7f";
// The same as the screen draws it.
const std::string kHostileShown = "A\u2190]52;c;aGk=\u2022\u2190Pq \u2302";

TEST_F(GameTest, ControlBytesInGameTextsShowAsTheirGlyphsInEveryFormat) {
  PlayerRecord player;
  player.Set(PlayerRecord::kPlayerName, kHostile);
  player.Set(PlayerRecord::kRealName, "Real\x1b[2J");
  Patch(Data("USERS.DAT"), 3 * 601, std::vector<std::uint8_t>(player.bytes.begin(), player.bytes.end()));
  gamedata::TimeLogRecord entry;
  entry.Set(gamedata::TimeLogRecord::kInUse, gamedata::InUseMarker);
  entry.Set(gamedata::TimeLogRecord::kText, kHostile);
  Patch(Data("TIME.LOG"), 83, std::vector<std::uint8_t>(entry.bytes.begin(), entry.bytes.end()));
  SetConfig(GameConfig::kSysOpName, kHostile);
  // A damaged name: its length byte past the field, NUL bytes to its end.
  Patch(Data("USERS.DAT"), 5 * 601 + 115, {200, 'D', 0, 'X'});

  struct Format {
    std::vector<std::string> arguments;
    std::string shown;  // what the hostile text looks like there
  };
  const Format formats[] = {
      {{"players"}, kHostileShown},
      {{"players", "--csv"}, kHostileShown},
      {{"players", "--json"}, nlohmann::json(kHostileShown).dump()},
      {{"player", "3", "--json"}, nlohmann::json(kHostileShown).dump()},
      {{"log"}, kHostileShown},
      {{"log", "--json"}, nlohmann::json(kHostileShown).dump()},
      {{"config"}, kHostileShown},
      {{"config", "--json"}, nlohmann::json(kHostileShown).dump()},
  };
  for (const Format& format : formats) {
    SCOPED_TRACE(::testing::PrintToString(format.arguments));
    const ZrvRun run = Zrv(format.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ControlBytesIn(run.out), "") << run.out;
    EXPECT_NE(run.out.find(format.shown), std::string::npos) << run.out;
  }
  // The damaged name (what "NOBODY" left after "D", NUL, "X"): cut to its
  // field, its NUL bytes blanks; in the table the blanks at its end do not
  // widen the column.
  const ZrvRun csv = Zrv({"players", "--csv"});
  EXPECT_NE(csv.out.find("\r\n5,D XODY" + std::string(34, ' ') + ",,"), std::string::npos) << csv.out;
  const auto table = program_test::Lines(Zrv({"players"}).out);
  ASSERT_EQ(table.size(), 3u);
  // Characters (not bytes) before the first `part` of line.
  const auto column = [](const std::string& line, const std::string& part) -> std::ptrdiff_t {
    const std::size_t at = line.find(part);
    if (at == std::string::npos) return -1;
    return std::count_if(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(at),
                         [](char c) { return (c & 0xC0) != 0x80; });
  };
  EXPECT_EQ(column(table[0], "Real name"), column(table[1], "Real\u2190[2J")) << table[0] << "\n" << table[1];
  // The slot, the longest name (18 glyphs, the damaged one trimmed to 6), two blanks each.
  EXPECT_EQ(column(table[0], "Real name"), std::ptrdiff_t{4 + 2 + 18 + 2}) << table[0];
}

// Texts that come from the host or the command line reach standard output
// and error without their control bytes too: an argument echoed back, a
// folder of ZORVANE.CFG in a finding, a name in a backup's manifest.
TEST_F(GameTest, ControlBytesFromArgumentsAndFilesNeverReachTheTerminal) {
  SetConfig(GameConfig::kTimeLogOn, false);
  SetConfig(GameConfig::kLogPath, std::string("C:\\\x1b[31mLog\\"));
  ASSERT_EQ(Zrv({"backup", "bk"}).status, 0);
  auto manifest = nlohmann::json::parse(Bytes(Root() / "bk" / "manifest.json"));
  manifest["files"][1]["name"] = "Data/\x1b]0;owned\x07";
  const std::string text = manifest.dump();
  Write(Root() / "bk" / "manifest.json", std::vector<std::uint8_t>(text.begin(), text.end()));

  const std::pair<std::vector<std::string>, std::string> runs[] = {
      {{"config", "set", "SysOpName", "\x1b]52;c;aGk=\x07"}, "\u2190]52;c;aGk=\u2022"},
      {{"config", "set", "No\x1b" "Field", "1"}, "No\u2190Field"},
      {{"check", "--\x1b[2J"}, "'--\u2190[2J'"},
      {{"\x9b" "31m"}, "'\uFFFD" "31m'"},  // an 8-bit CSI, no UTF-8
      {{"check"}, "C:\\\u2190[31mLog\\"},
      {{"check", "--json"}, "C:\\\\\u2190[31mLog\\\\"},
      {{"restore", "bk"}, "Data/\u2190]0;owned\u2022"},
  };
  for (const auto& [arguments, shown] : runs) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ZrvRun run = Zrv(arguments);
    EXPECT_EQ(ControlBytesIn(run.out), "") << run.out;
    EXPECT_EQ(ControlBytesIn(run.err), "") << run.err;
    EXPECT_NE((run.out + run.err).find(shown), std::string::npos) << run.out << run.err;
  }
  EXPECT_NE(Zrv({"config", "set", "SysOpName", "\x1b]52;c;aGk=\x07"}).out.find("SysOpName = \u2190]52;c;aGk=\u2022"),
            std::string::npos);
}

TEST(PrintableText, ShowsControlsAsGlyphsAndKeepsLineEnds) {
  using zrvdata::PrintableText;
  EXPECT_EQ(PrintableText("a\x1b[1mb\tc\n"), "a\u2190[1mb\u25CBc\n");
  EXPECT_EQ(PrintableText("one\r\ntwo\rthree\r"), "one\r\ntwo\u266Athree\u266A");
  EXPECT_EQ(PrintableText("\u00e4\u2190 stays"), "\u00e4\u2190 stays");                 // UTF-8 as it is
  EXPECT_EQ(PrintableText("c1:\u0085 \u009b."), "c1:\uFFFD \uFFFD.");                     // C1 controls
  EXPECT_EQ(PrintableText("bad:\x9b\xff\xc3."), "bad:\uFFFD\uFFFD\uFFFD.");                // not UTF-8
  EXPECT_EQ(PrintableText(std::string("nul:\0.", 6) + "\x7f"), "nul: .\u2302");
}

}  // namespace
}  // namespace zrvdata_test
