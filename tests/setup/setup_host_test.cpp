// The built setup program: piped keys, exit statuses, the transcript, and a
// run in a real terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_test_support.h"
#include "setup/setup_program.h"
#include "support/tmux_session.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
using program_test::Lines;
using program_test::RunHostProgram;
using program_test::TempFolder;

// The build supplies ZORVANE_BINARY_DIR; the tests run the program built there, as a separate
// process.
std::string SetupProgram() { return std::string(ZORVANE_BINARY_DIR) + "/setup/setup"; }

class SetupHostTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so a missing program gives this one
  // message instead of odd statuses.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(SetupProgram())) << "build the setup target first";
  }
  TempFolder temp_;
};

TEST_F(SetupHostTest, PipedYesInstallsAndExitsZero) {
  const program_test::HostRun run = RunHostProgram(SetupProgram(), {}, temp_.Path(), "y");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  // The indexes 9 and 11 below need twelve lines; the assert ends the test before they could run
  // past the end.
  ASSERT_GE(lines.size(), 12u);
  // The default drive table: drive C: is the host's "/".
  std::string home_text = "C:" + temp_.Path().string();
  for (char& c : home_text) c = c == '/' ? '\\' : c;
  EXPECT_EQ(lines[9], "Current Directory is " + home_text + ".");
  EXPECT_EQ(lines[11], "Do you still wish to continue? \u2219 Yes");
  EXPECT_EQ(lines.back(), "Zorvane should run once configured.");
  EXPECT_EQ(fs::file_size(temp_.Path() / "ZORVANE.CFG"), 8424u);
  // Fifty slots and one more record, of 2380 bytes each: 121380 bytes.
  EXPECT_EQ(fs::file_size(temp_.Path() / "Messages/EMAIL.MES"), 51u * 2380u);
}

TEST_F(SetupHostTest, PipedNoAndEndOfKeys) {
  // The x is no answer and is passed over; the line feed then counts as Enter, which means No.
  const program_test::HostRun no = RunHostProgram(SetupProgram(), {}, temp_.Path(), "x\n");
  EXPECT_EQ(no.status, 0) << no.output;
  EXPECT_EQ(Lines(no.output).back(), "Setup Halted.");

  // The argument chooses a drive by its low 8 bits, 259 - 256 = 3, which is C:. The q answers
  // nothing, so the keys run out with the question open.
  const program_test::HostRun ended = RunHostProgram(SetupProgram(), {"259"}, temp_.Path(), "q");
  EXPECT_NE(ended.status, 0);
  EXPECT_EQ(Lines(ended.output).back(), "Input ended while waiting for a key.");
  EXPECT_TRUE(fs::is_empty(temp_.Path()));
}

// Started with no standard input: no keys, so the question ends the run.
TEST_F(SetupHostTest, ClosedInputIsInputAtItsEnd) {
  const program_test::HostRun run = program_test::RunWithInputClosed(SetupProgram(), temp_.Path());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(Lines(run.output).back(), "Input ended while waiting for a key.");
  EXPECT_TRUE(fs::is_empty(temp_.Path()));
}

TEST_F(SetupHostTest, IoErrorReportAndStatus) {
  program_test::WriteFileBytes(temp_.Path() / "ZORVANE.CFG", {7});
  // With only the owner's read bit left, the file cannot be opened for writing; that is DOS error
  // 5, access denied, which also becomes the exit status.
  fs::permissions(temp_.Path() / "ZORVANE.CFG", fs::perms::owner_read);
  const program_test::HostRun run = RunHostProgram(SetupProgram(), {}, temp_.Path(), "y");
  EXPECT_EQ(run.status, 5);
  const std::vector<std::string> lines = Lines(run.output);
  const std::size_t report = program_test::ReportLineIndex(lines, 5);
  // The index must lie inside lines before report - 1 is used; the report has to follow the
  // answered question directly.
  ASSERT_LT(report, lines.size()) << run.output;
  EXPECT_EQ(lines[report - 1], "Do you still wish to continue? \u2219 Yes");
}

// A folder name with no CP437 form: the refusal names it as typed (on
// standard error), not as question marks alone.
TEST_F(SetupHostTest, AnUntranslatableFolderIsNamedAsTyped) {
  const fs::path folder = temp_.Path() / "\xE6\x97\xA5\xE6\x9C\xAC";  // a Japanese name
  fs::create_directory(folder);
  const program_test::HostRun run = RunHostProgram(SetupProgram(), {}, folder, "y");
  EXPECT_EQ(run.status, kHomeTextRefusedStatus) << run.output;
  // The refusal goes to standard error, so run.output has to hold that stream too.
  EXPECT_NE(run.output.find("the folder name \"\xE6\x97\xA5\xE6\x9C\xAC\""), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_empty(folder));
}

// In a real terminal: the dialogue's texts, colours and the dot glyph, then
// the shell gets its terminal back as it was.
TEST_F(SetupHostTest, DialogueInATerminal) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TmuxSession session(
      {"sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", temp_.Path().string(), SetupProgram()},
      {"ZORVANE_DRIVES=C=" + temp_.Path().string()});
  ASSERT_TRUE(session.WaitForText("Do you still wish to continue? \u2219")) << session.Capture();
  const std::string screen = session.Capture();
  EXPECT_NE(screen.find("Zorvane 4_7 Setup Program"), std::string::npos) << screen;
  EXPECT_NE(screen.find("You will need atleast 640k of RAM/Memory"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Current Directory is C:\\."), std::string::npos) << screen;

  const std::string coloured = session.CaptureWithAttributes();
  // True when sgr belongs to the last escape sequence before the first occurrence of text: the
  // next one must start beyond text, and npos, the largest value, passes as well.
  const auto before = [&](const std::string& sgr, const std::string& text) {
    const auto at = coloured.find(text);
    if (at == std::string::npos) return false;
    const auto sgr_at = coloured.rfind(sgr, at);
    return sgr_at != std::string::npos && coloured.find("\x1b[", sgr_at + sgr.size()) > at;
  };
  // SGR orders colours differently from the PC: red is 31 here but 4 there, blue is 34 but 1.
  // Bright ones start at 90, so PC colour 10, light green, is 92.
  EXPECT_TRUE(before("32m", "Zorvane ")) << coloured;
  EXPECT_TRUE(before("92m", "4_7")) << coloured;
  EXPECT_TRUE(before("31m", "This program will totally ERASE")) << coloured;
  EXPECT_TRUE(before("91m", "You will need atleast")) << coloured;
  EXPECT_TRUE(before("34m", "Current Directory is ")) << coloured;
  EXPECT_TRUE(before("96m", "C:\\")) << coloured;
  EXPECT_TRUE(before("34m", "Do you still wish to continue? \u2219")) << coloured;

  session.SendKeys({"q", "Escape", "F6"});
  session.SendKeys({"n"});
  const auto status = session.WaitForExit();
  ASSERT_TRUE(status.has_value()) << session.Capture();
  EXPECT_EQ(*status, 0);
  const std::string after = session.Capture();
  EXPECT_NE(after.find("continue? \u2219 No"), std::string::npos) << after;
  EXPECT_NE(after.find("Setup Halted."), std::string::npos) << after;
  // The session's script saves the modes before it writes the status, so after WaitForExit both
  // sets are there to compare.
  EXPECT_TRUE(session.ModesRestored()) << session.ModesBefore() << " / " << session.ModesAfter();
  EXPECT_TRUE(fs::is_empty(temp_.Path()));
}

}  // namespace
}  // namespace setup
