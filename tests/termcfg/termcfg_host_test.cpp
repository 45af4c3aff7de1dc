// The built termcfg program: piped keys, exit statuses, the transcript, and
// a run in a real terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../setup/program_test_support.h"
#include "support/tmux_session.h"

namespace termcfg {
namespace {

namespace fs = std::filesystem;
using program_test::FileBytes;
using program_test::Lines;
using program_test::RunHostProgram;
using program_test::TempFolder;
using Bytes = std::vector<std::uint8_t>;

std::string TermcfgProgram() { return std::string(ZORVANE_BINARY_DIR) + "/termcfg/termcfg"; }

class TermcfgHostTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(TermcfgProgram())) << "build the termcfg target first"; }
  fs::path ConfigFile() const { return temp_.Path() / "ZRVTERM.CFG"; }
  TempFolder temp_;
};

TEST_F(TermcfgHostTest, PipedKeysEditTheFile) {
  // LF and CR both end a line.
  const program_test::HostRun run = RunHostProgram(TermcfgProgram(), {}, temp_.Path(), "a4\nb19200\r\ncf\n");
  ASSERT_EQ(run.status, 0) << run.output;
  const Bytes bytes = FileBytes(ConfigFile());
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.end()), (Bytes{0x04, 0x00, 0x4B, 0x00, 0x00, 0x01}));
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "  [C] Communications Routines            \u2219 Fossil Routines");
  EXPECT_EQ(lines.back(), "Zrv Term Config \u2219 Exit");
}

TEST_F(TermcfgHostTest, ShortFileAndEndOfKeys) {
  program_test::WriteFileBytes(ConfigFile(), {1, 2, 3});
  const program_test::HostRun short_file = RunHostProgram(TermcfgProgram(), {}, temp_.Path(), "\n");
  EXPECT_EQ(short_file.status, 100) << short_file.output;
  EXPECT_EQ(program_test::ReportLineIndex(Lines(short_file.output), 100), 0u) << short_file.output;
  EXPECT_EQ(FileBytes(ConfigFile()), (Bytes{1, 2, 3}));

  fs::remove(ConfigFile());
  const program_test::HostRun ended = RunHostProgram(TermcfgProgram(), {}, temp_.Path(), "a3\nb96");
  EXPECT_NE(ended.status, 0);
  EXPECT_EQ(Lines(ended.output).back(), "Input ended while waiting for a key.");
  EXPECT_EQ(FileBytes(ConfigFile()), (Bytes{0, 0, 0, 0, 0, 0, 3, 0x80, 0x25, 0, 0, 0}));
}

// Started with no standard input: the menu waits for a key that never comes,
// and the file's own bytes are never taken for keys.
TEST_F(TermcfgHostTest, ClosedInputIsInputAtItsEnd) {
  // As keys these would choose COM 2 at 9600 baud and save it.
  const Bytes file = {'a', '2', '\n', 'b', '9', '6', 0x03, 0x00, 0x80, 0x25, 0x00, 0x00};
  program_test::WriteFileBytes(ConfigFile(), file);
  const program_test::HostRun run = program_test::RunWithInputClosed(TermcfgProgram(), temp_.Path());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(Lines(run.output).back(), "Input ended while waiting for a key.");
  EXPECT_EQ(FileBytes(ConfigFile()), file);
}

// In a real terminal: the menu's texts, colours and dot glyphs, an answer
// typed with echo, then the shell gets its terminal back as it was.
TEST_F(TermcfgHostTest, MenuInATerminal) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TmuxSession session(
      {"sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", temp_.Path().string(), TermcfgProgram()});
  ASSERT_TRUE(session.WaitForText("Zrv Term Config \u2219")) << session.Capture();
  const std::string screen = session.Capture();
  EXPECT_NE(screen.find("  [A] Com Port                           \u2219 Com Port 1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("  [B] Baud Rate                          \u2219 9600 Baud"), std::string::npos) << screen;

  const std::string coloured = session.CaptureWithAttributes();
  // The colour in force where text begins (the last SGR before it).
  const auto colour_of = [&](const std::string& text) {
    const auto at = coloured.find(text);
    if (at == std::string::npos) return std::string("missing");
    const auto sgr = coloured.rfind("\x1b[", at);
    return sgr == std::string::npos ? std::string("none") : coloured.substr(sgr, at - sgr);
  };
  EXPECT_EQ(colour_of("Zorvane Ansi/Avatar Term Configuration"), "\x1b[92m") << coloured;
  // Blue brackets, light cyan letter and value, cyan item text.
  EXPECT_NE(coloured.find("\x1b[34m  [\x1b[96mA\x1b[34m]\x1b[36m Com Port                           \u2219 "
                          "\x1b[96mCom Port 1"),
            std::string::npos)
      << coloured;
  EXPECT_EQ(colour_of("Zrv Term Config "), "\x1b[34m") << coloured;

  session.SendKeys({"a"});
  ASSERT_TRUE(session.WaitForText("Enter in the Com Port to Use (1-4) \u2219")) << session.Capture();
  session.SendText("23");
  session.SendKeys({"BSpace", "Enter"});
  ASSERT_TRUE(session.WaitForText("Com Port 2")) << session.Capture();
  session.SendKeys({"Enter"});
  const auto status = session.WaitForExit();
  ASSERT_TRUE(status.has_value()) << session.Capture();
  EXPECT_EQ(*status, 0);
  EXPECT_NE(session.Capture().find("Zrv Term Config \u2219 Exit"), std::string::npos) << session.Capture();
  EXPECT_TRUE(session.ModesRestored()) << session.ModesBefore() << " / " << session.ModesAfter();
  EXPECT_EQ(FileBytes(ConfigFile()), (Bytes{0, 0, 0, 0, 0, 0, 2, 0x80, 0x25, 0, 0, 0}));
}

// The I/O error report in a real terminal: the report shows, the status is
// the DOS error, the terminal's modes are back.
TEST_F(TermcfgHostTest, IoErrorInATerminal) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  fs::create_directory(ConfigFile());
  testsupport::TmuxSession session(
      {"sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", temp_.Path().string(), TermcfgProgram()});
  const auto status = session.WaitForExit();
  ASSERT_TRUE(status.has_value()) << session.Capture();
  EXPECT_EQ(*status, 5);
  EXPECT_NE(session.Capture().find("Runtime error 5 "), std::string::npos) << session.Capture();
  EXPECT_TRUE(session.ModesRestored()) << session.ModesBefore() << " / " << session.ModesAfter();
}

}  // namespace
}  // namespace termcfg
