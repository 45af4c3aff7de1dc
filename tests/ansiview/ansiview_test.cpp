// Golden screens of real BBS art. To regenerate after a deliberate change:
//   for f in tests/ansiview/art/*.ans; do
//     build/.../ansiview/ansiview --dump "$f" > tests/ansiview/golden/$(basename "$f" .ans).dump; done
// and look at the glyph rows before committing them.
#include "ansiview/ansiview.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"

#include <gtest/gtest.h>

#include "support/tmux_session.h"
#include "support/unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

namespace ansiview {
namespace {

const std::string kTestDir = std::string(ZORVANE_SOURCE_DIR) + "/tests/ansiview";
const char* const kArt[] = {"bs-alove", "bs-ansilove", "cl!-al02", "cl!-al05", "n-silove"};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

struct ProgramResult {
  std::string out;
  int status = -1;
};

// A file of size bytes that takes no room on disk.
void MakeSparseFile(const std::string& path, std::uintmax_t size) {
  std::ofstream{path};
  std::filesystem::resize_file(path, size);
}

// Runs the program with standard output sent to stdout_to; what it wrote on
// standard error is in out.
ProgramResult RunForMessage(const std::string& args, const std::string& stdout_to = "/dev/null") {
  const std::string command =
      std::string(ZORVANE_BINARY_DIR) + "/ansiview/ansiview " + args + " 2>&1 >" + stdout_to;
  ProgramResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ProgramResult RunProgram(const std::string& args) {
  const std::string command = std::string(ZORVANE_BINARY_DIR) + "/ansiview/ansiview " + args + " 2>/dev/null";
  ProgramResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(AnsiviewGolden, RealArtMatchesCommittedScreens) {
  for (const char* name : kArt) {
    SCOPED_TRACE(name);
    const std::string art = ReadFile(kTestDir + "/art/" + name + ".ans");
    EXPECT_EQ(RenderDump(ArtBody(art, true)), ReadFile(kTestDir + "/golden/" + name + ".dump"));
  }
}

TEST(AnsiviewDump, FormatIsGlyphRowsAttributeRowsAndCursor) {
  const auto lines = Lines(RenderDump("\x1b[1;31mA\x01\r\n\x1b[44m\x1b[2C\xdb"));
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "A\u263A" + std::string(78, ' '));
  EXPECT_EQ(lines[1], "  \u2588" + std::string(77, ' '));
  std::string row1_attrs = "0C0C";
  for (int col = 2; col < 80; ++col) row1_attrs += "07";
  EXPECT_EQ(lines[25], row1_attrs);
  EXPECT_EQ(lines[26].substr(0, 8), "07071C07");
  EXPECT_EQ(lines[26].size(), 160u);
  EXPECT_EQ(lines[50], "cursor 4 2 attr 1C");
}

TEST(AnsiviewArgs, OptionsFilesAndErrors) {
  std::string error;
  auto options = ParseArgs({"--dump", "a.ans", "--all", "-", "--", "--b"}, error);
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->dump);
  EXPECT_FALSE(options->stop_at_sub);
  EXPECT_EQ(options->files, (std::vector<std::string>{"a.ans", "-", "--b"}));
  EXPECT_FALSE(ParseArgs({"--bogus"}, error));
  EXPECT_EQ(error, "unknown option --bogus");
  const auto page = ParseArgs({"--html", "a.ans"}, error);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->html);
  EXPECT_FALSE(page->dump);
  EXPECT_FALSE(ParseArgs({"--html", "a.ans", "--dump"}, error));
  EXPECT_EQ(error, "--dump and --html cannot go together");
}

// A 128-byte SAUCE record with the given number of comment lines.
std::string SauceRecord(char comments) {
  std::string record = "SAUCE00" + std::string(121, ' ');
  record[104] = comments;
  return record;
}

TEST(AnsiviewArgs, ArtBodyStopsAtSubBetweenCommandsOrAtSauce) {
  const std::string sauce = SauceRecord(0);
  const std::string comment_block = "COMNT" + std::string(128, 'c');
  const struct {
    std::string file;
    std::string body;
  } kCases[] = {
      {"AB\x1a" "SAUCE00\x1a", "AB"},
      {"ABC", "ABC"},
      {"AB\x1a" "C\x1a" "D", "AB"},
      // Inside a command the byte is the command's own: a repeat count of 26,
      // a locate row, a parameter.
      {"\x19 \x1a" "AB\x1a" "C", "\x19 \x1a" "AB"},
      {"\x16\x08\x1a\x02" "X", "\x16\x08\x1a\x02" "X"},
      {"\x1b[\x1a" "mX", "\x1b[\x1a" "mX"},
      // A SAUCE block ends the art wherever the interpreter stands.
      {"AB\x19" "Q\x1a" + sauce, "AB\x19" "Q"},
      {"AB\x1a" + comment_block + SauceRecord(2), "AB"},
      {"AB" + comment_block + SauceRecord(2), "AB"},
      {"AB\x19" "Q" + sauce, "AB\x19" "Q"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.file.substr(0, 16)));
    EXPECT_EQ(ArtBody(c.file, true), c.body);
    EXPECT_EQ(ArtBody(c.file, false), c.file);
  }
}

// An AVATAR repeat of 26 characters draws all 26 and what follows.
TEST(AnsiviewDump, RepeatCountOf1AhIsDrawn) {
  const auto lines = Lines(RenderDump(ArtBody("\x19" "A\x1a" "tail", true)));
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], std::string(26, 'A') + "tail" + std::string(50, ' '));
}

TEST(AnsiviewShow, DrawsThroughInterpreterOnConsole) {
  pc::ManualClock clock;
  const auto console = pc::Console::ForTest("", clock);
  ShowOn(*console, "\x1b[1;31mHello\x07\r\n\x19-\x03");
  EXPECT_EQ(console->Screen().CharAt(0, 0), 'H');
  EXPECT_EQ(console->Screen().AttrAt(0, 0), 0x0C);
  EXPECT_EQ(console->Screen().CharAt(2, 1), '-');
  EXPECT_EQ(clock.SleptMs(), 100);  // the tone and its silence
  EXPECT_NE(console->Transcript().find("Hello"), std::string::npos);
}

TEST(AnsiviewProgram, DumpsFileStoppingAtSaucePipedInput) {
  const std::string file = "'" + kTestDir + "/art/bs-ansilove.ans'";
  const ProgramResult dump = RunProgram("--dump " + file);
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dump.out, ReadFile(kTestDir + "/golden/bs-ansilove.dump"));
  EXPECT_EQ(dump.out.find("SAUCE00"), std::string::npos);
  EXPECT_NE(RunProgram("--dump --all " + file).out.find("SAUCE00"), std::string::npos);
  EXPECT_EQ(RunProgram("--dump < " + file).out, dump.out);
  const ProgramResult missing = RunProgram("--dump /nonexistent/file.ans");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(RunProgram("--bogus").status, 2);
}

// Input that is no art file is refused with its reason, before it is read
// whole: a folder, a device, a file larger than the limit, a stream that goes
// on past it.
TEST(AnsiviewProgram, BadInputIsRefusedWithTheReason) {
  char folder[] = "/tmp/ansiview-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string big = std::string(folder) + "/big.ans";
  MakeSparseFile(big, (std::uintmax_t{64} << 20) + 1);
  const struct {
    std::string args;
    std::string message;
  } kCases[] = {
      {folder, std::string("ansiview: cannot read ") + folder + ": Is a directory\n"},
      {"/dev/zero", "ansiview: cannot read /dev/zero: not a regular file\n"},
      {big, "ansiview: cannot read " + big + ": more than 64 MiB of input\n"},
      {"--dump - < /dev/zero", "ansiview: cannot read -: more than 64 MiB of input\n"},
      {"--dump /nonexistent/file.ans", "ansiview: cannot read /nonexistent/file.ans: No such file or directory\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    const ProgramResult run = RunForMessage(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.message);
  }
  // Two inputs share the limit.
  const std::string half = std::string(folder) + "/half.ans";
  MakeSparseFile(half, std::uintmax_t{33} << 20);
  const ProgramResult both = RunForMessage("--dump " + half + " " + half);
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.out, "ansiview: cannot read " + half + ": more than 64 MiB of input\n");
  std::filesystem::remove_all(folder);
}

TEST(AnsiviewProgram, UnreadableFileGivesTheReason) {
  char folder[] = "/tmp/ansiview-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  const std::string file = std::string(folder) + "/locked.ans";
  std::ofstream(file) << "art";
  std::filesystem::permissions(file, std::filesystem::perms::owner_write);
  const std::optional<int> status = testsupport::RunAsNobody([&] {
    const ProgramResult run = RunForMessage("--dump " + file);
    return run.out == "ansiview: cannot read " + file + ": Permission denied\n" ? run.status : 100;
  });
  std::filesystem::remove_all(folder);
  if (!status) GTEST_SKIP() << "cannot drop privileges to uid 65534 here";
  EXPECT_EQ(*status, 1);
}

TEST(AnsiviewProgram, WriteErrorOnTheDumpIsReported) {
  const std::string file = "'" + kTestDir + "/art/bs-ansilove.ans'";
  const ProgramResult run = RunForMessage("--dump " + file, "/dev/full");
  EXPECT_EQ(run.status, 101);  // as every program whose standard output cannot be written
  EXPECT_EQ(run.out, "ansiview: cannot write the screen dump: No space left on device\n");
}

}  // namespace
}  // namespace ansiview

namespace ansiview {
namespace {

// In a real terminal the shell's line comes below the picture and below
// the cursor, whichever is lower, and no picture text is written over.
struct EndCase {
  const char* name;
  std::string art;
  std::vector<std::pair<int, std::string>> picture;  // pane row from 0, its text
  int shell_row;
};

TEST(AnsiviewInTmux, TheShellGoesOnBelowThePictureAndTheCursor) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  std::string high;  // rows 10-20, then the cursor back up on row 5
  for (int row = 10; row <= 20; ++row) high += "\x1b[" + std::to_string(row) + ";3HRow " + std::to_string(row);
  high += "\x1b[5;1H";
  const EndCase cases[] = {
      // The last row used and the cursor in column 1 under its text: the
      // terminal scrolls one line to give the shell a line of its own.
      {"cursor under the bottom text", "\x1b[25;10Hbottom text\x1b[25;1H", {{23, std::string(9, ' ') + "bottom text"}}, 24},
      {"cursor high above the picture", high, {{9, "  Row 10"}, {15, "  Row 16"}, {19, "  Row 20"}}, 20},
      {"cursor below the picture", "Top\x1b[12;40H", {{0, "Top"}}, 12},
  };
  const std::filesystem::path art = std::filesystem::temp_directory_path() /
                                    ("ansiview-end-" + std::to_string(::getpid()) + ".ans");
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(art, std::ios::binary) << c.art;
    testsupport::TmuxSession session({std::string(ZORVANE_BINARY_DIR) + "/ansiview/ansiview", art.string()}, {},
                                     {80, 25, true});
    ASSERT_TRUE(session.WaitForText("EXIT=0")) << session.Capture();
    const std::vector<std::string> rows = Lines(session.Capture());
    ASSERT_EQ(rows.size(), 25u) << session.Capture();
    for (const auto& [row, text] : c.picture) EXPECT_EQ(rows[row].substr(0, rows[row].find_last_not_of(' ') + 1), text);
    EXPECT_EQ(rows[c.shell_row].substr(0, 6), "EXIT=0") << session.Capture();
  }
  std::filesystem::remove(art);
}

}  // namespace
}  // namespace ansiview
