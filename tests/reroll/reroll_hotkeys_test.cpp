// The SysOp's Alt keys at reroll's Yes/No prompt: reroll runs the door in
// local mode with no player loaded, so the help screen, the report and the
// pager answer, the player keys do nothing, Alt-D ends the run at once, and
// the prompt keeps waiting after every other key.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_dir_fixture.h"
#include "gamedata/game_files.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/console/keyboard.h"
#include "pc/host/program.h"
#include "reroll/reroll_program.h"
#include "setup/install_screen.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

using enum pc::ScanCode;

// Gives the bytes a console reads for an extended key, so Alt keys can be joined with plain
// characters in one key string, as in Alt(kAltH) + "n".
std::string Alt(pc::ScanCode scan) { return pc::KeyBytes(pc::Key::Extended(scan)); }


// As the transcript shows it, trailing blank cut.
const std::string kQuestion = "Do you still wish to run this program? \u2219";

// Status starts at -1, so a result that was never filled in cannot pass for the 0 these tests
// expect.
struct RunResult {
  int status = -1;
  std::vector<std::string> lines;  // the transcript, trailing blanks cut
};

class RerollHotKeys : public gamedata_test::GameDirTest {
 protected:
  void SetUp() override { Install("Yes"); }

  // Can run again in the same test to switch the time keys. The setting reaches the reroll through
  // the saved config file, since Run passes no config. The installer draws on a scratch console,
  // which keeps its output out of the transcripts.
  void Install(std::string_view time_keys_on) {
    pc::ManualClock clock;
    auto scratch = pc::Console::ForTest("", clock);
    // The result is dropped because on a second Install both folders already exist.
    for (const char* dir : {"DATA", "MESSAGES"}) (void)dos_.MakeDirectory(dir);
    gamedata::GameConfig config = gamedata::DefaultGameConfig(dos_.HomeText(0));
    config.Set(gamedata::GameConfig::kSysOpPassword, "Open Sesame");
    config.Set(gamedata::GameConfig::kTimeKeysOn, time_keys_on);
    gamedata::SaveGameConfig(dos_, config);
    setup::InstallAllGameFiles(dos_, config, *scratch);
  }

  // Keyed by path relative to the game folder, so comparing two snapshots shows files added or
  // removed as well as changed bytes.
  std::map<std::string, std::vector<std::uint8_t>> Snapshot() const {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.is_regular_file()) {
        const auto relative = fs::relative(entry.path(), root_).string();
        files[relative] = HostBytes(relative);
      }
    }
    return files;
  }

  // All keys are queued before the program starts, so the string has to hold everything that
  // brings the run to its end: an answer such as "n", or Alt-D.
  RunResult Run(const std::string& keys) {
    pc::ManualClock clock;
    auto console = pc::Console::ForTest(keys, clock);
    RunResult result;
    result.status = pc::RunProgram(*console, [&] { return reroll::RunReroll(dos_, *console, clock); });
    std::istringstream in(console->Transcript());
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      result.lines.push_back(line);
    }
    return result;
  }

  static bool Has(const RunResult& run, const std::string& line) {
    return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
  }
  // Counts lines, not occurrences: the help line with both Alt+ and Alt- on it adds one.
  static long CountContaining(const RunResult& run, const std::string& text) {
    return std::count_if(run.lines.begin(), run.lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
};

TEST_F(RerollHotKeys, AltHShowsTheHelpScreenAndThePromptStillTakesItsAnswer) {
  // The time keys share a single help line, hence 6 command lines with them on and 5 with them
  // off.
  for (const auto& [time_keys_on, command_lines] : {std::pair{"Yes", 6}, std::pair{"No", 5}}) {
    SCOPED_TRACE(time_keys_on);
    Install(time_keys_on);
    const auto before = Snapshot();
    const RunResult run = Run(Alt(kAltH) + "n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run, "Zorvane/Version 4_7"));
    EXPECT_TRUE(Has(run, "Online SysOp Commands"));
    EXPECT_EQ(CountContaining(run, " Alt\u00B7"), command_lines);
    // Compares two truth values, so the line must be present for "Yes" and absent for "No".
    EXPECT_EQ(Has(run, " Alt\u00B7+ \u2219 Add 5 Minutes/Time Limit       Alt\u00B7- \u2219 Subtract 5 Minutes/Time Limit"),
              command_lines == 6);
    ASSERT_FALSE(run.lines.empty());
    // The answer stands on a line of its own here, because the help screen has moved the cursor
    // off the prompt's line.
    EXPECT_EQ(run.lines.back(), "No");
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(RerollHotKeys, AltRShowsTheReportOfAnEmptyPlayerAndZeros) {
  const RunResult run = Run(Alt(kAltR) + "n");
  EXPECT_EQ(run.status, 0);
  // The player name is empty, so with trailing blanks cut its line ends at the dash.
  for (const std::string line : {"System Report (Since Last Local Logon)", "Current Player    -",
                                 "Total Calls       - 0", "New Posts         - 0", "New Players       - 0",
                                 "New Calls         - 0"}) {
    EXPECT_TRUE(Has(run, line)) << line;
  }
  EXPECT_EQ(CountContaining(run, "Current Time/Date - "), 1);
  EXPECT_EQ(run.lines.back(), "No");
}

TEST_F(RerollHotKeys, AltLTwiceTurnsThePagerOnThenOff) {
  const RunResult run = Run(Alt(kAltL) + Alt(kAltL) + "n");
  EXPECT_EQ(run.status, 0);
  // The lines are written at the cursor, after the prompt.
  const std::vector<std::string> tail(run.lines.end() - 3, run.lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{kQuestion + " Pager is now on.", "Pager is now off.", "No"}));
}

TEST_F(RerollHotKeys, PlayerAndTimeKeysDoNothingWithNoPlayerLoaded) {
  // The baseline: the ignored keys must leave the transcript line for line the same as a run
  // without them.
  const RunResult plain = Run("n");
  const RunResult run =
      Run(Alt(kAltP) + Alt(kAltM) + Alt(kAltV) + Alt(kAltEquals) + Alt(kAltMinus) + "n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, plain.lines);
  EXPECT_EQ(run.lines.back(), kQuestion + " No");
}

TEST_F(RerollHotKeys, AltDEndsTheRunAtOnce) {
  const auto before = Snapshot();
  // The "y" left in the queue would show as " Yes" after the question if the prompt were still
  // reading.
  const RunResult run = Run(Alt(kAltD) + "y");
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), kQuestion);
  EXPECT_EQ(Snapshot(), before);
}

// Real Alt keys from a terminal, decoded by the console.
TEST_F(RerollHotKeys, RealAltKeysInATerminal) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string program = std::string(ZORVANE_BINARY_DIR) + "/reroll/reroll";
  // The second "sh" fills $0, making the game folder $1 and the program $2, so neither path needs
  // quoting inside the script. With exec the program replaces the shell, and the exit status is
  // its own.
  testsupport::TmuxSession session({"sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", root_.string(), program},
                                   {"ZORVANE_DRIVES=C=" + root_.string()});
  ASSERT_TRUE(session.WaitForText(kQuestion)) << session.Capture();

  session.SendKeys({"M-h"});
  ASSERT_TRUE(session.WaitForText("Online SysOp Commands")) << session.Capture();
  EXPECT_TRUE(session.WaitForText("Add 5 Minutes/Time Limit")) << session.Capture();
  session.SendKeys({"M-l"});
  ASSERT_TRUE(session.WaitForText("Pager is now on.")) << session.Capture();
  // Alt-P goes first, so once the report is up it has already been handled and the check below can
  // tell that it printed nothing. The report's own "Current Player    -" has more than one blank
  // before the dash and does not match.
  session.SendKeys({"M-p", "M-r"});
  ASSERT_TRUE(session.WaitForText("System Report (Since Last Local Logon)")) << session.Capture();
  EXPECT_EQ(session.Capture().find("Player - "), std::string::npos);
  // The pager is still on from the earlier Alt-L, so this press turns it off.
  session.SendKeys({"M-l"});
  ASSERT_TRUE(session.WaitForText("Pager is now off.")) << session.Capture();
  session.SendKeys({"M-d"});

  const auto status = session.WaitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << session.Capture();
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(session.ModesRestored()) << session.ModesBefore() << " / " << session.ModesAfter();
}

}  // namespace
