// Golden screens of real BBS art. To regenerate after a deliberate change:
//   for f in tests/ansiview/art/*.ans; do
//     build/.../ansiview/ansiview --dump "$f" > tests/ansiview/golden/$(basename "$f" .ans).dump; done
// and look at the glyph rows before committing them.
#include "ansiview/ansiview.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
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
}

TEST(AnsiviewArgs, ArtBodyStopsAtFirstSub) {
  EXPECT_EQ(ArtBody("AB\x1a" "SAUCE00\x1a", true), "AB");
  EXPECT_EQ(ArtBody("AB\x1a" "C", false), "AB\x1a" "C");
  EXPECT_EQ(ArtBody("ABC", true), "ABC");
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

}  // namespace
}  // namespace ansiview
