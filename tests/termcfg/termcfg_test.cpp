#include "termcfg/termcfg_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../setup/program_test_support.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/console/keyboard.h"
#include "pc/dos/dos.h"
#include "pc/host/program.h"
#include "termcfg/term_config.h"

namespace termcfg {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using program_test::FileBytes;
using program_test::Lines;
using program_test::TempFolder;
using program_test::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

std::string FunctionKey(pc::ScanCode scan) { return pc::KeyBytes(pc::Key::Extended(scan)); }
// F7 to F9 send the scan codes of "A" to "C": the prompts must not take them
// for letters.
static_assert(static_cast<char>(pc::ScanCode::kF7) == 'A' && static_cast<char>(pc::ScanCode::kF9) == 'C');

// The menu as the transcript shows it (the F9h dots as U+2219).
std::vector<std::string> MenuLines(const std::string& port, const std::string& baud, const std::string& routines,
                                   const std::string& answer) {
  return {"",
          "Zorvane Ansi/Avatar Term Configuration",
          "",
          "  [A] Com Port                           \u2219 Com Port " + port,
          "  [B] Baud Rate                          \u2219 " + baud + " Baud",
          "  [C] Communications Routines            \u2219 " + routines,
          "",
          "Zrv Term Config \u2219 " + answer};
}

// Drive C: is a real temporary folder and its root the current directory.
class TermcfgTest : public ::testing::Test {
 protected:
  fs::path ConfigFile() const { return temp_.Path() / "ZRVTERM.CFG"; }

  // One run of the program as main runs it, the I/O error report included.
  int Run(const std::string& keys) {
    pc::Dos dos(pc::DriveTable::Parse("C=" + temp_.Path().string()), temp_.Path());
    console_ = pc::Console::ForTest(keys, clock_);
    return pc::RunProgram(*console_, [&] { return RunTermcfg(dos, *console_); });
  }
  std::vector<std::string> Transcript() const { return Lines(console_->Transcript()); }
  int Foreground(int col, int row) const { return console_->Screen().AttrAt(col, row) & 0x0F; }

  // The record on disk (slot 1).
  TermConfig Stored() const {
    const Bytes bytes = FileBytes(ConfigFile());
    EXPECT_EQ(bytes.size(), 12u);
    if (bytes.size() < 12) return {};
    TermConfigRecord record;
    std::copy_n(bytes.begin() + 6, record.bytes.size(), record.bytes.begin());
    return TermConfig::FromRecord(record);
  }

  TempFolder temp_;
  pc::ManualClock clock_;
  std::unique_ptr<pc::Console> console_;
};

TEST_F(TermcfgTest, EditsEverySettingFromAMissingFile) {
  ASSERT_EQ(Run("a4\rb19200\rcf\r"), 0);

  const Bytes bytes = FileBytes(ConfigFile());
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.end()), (Bytes{0x04, 0x00, 0x4B, 0x00, 0x00, 0x01}));

  std::vector<std::string> expected;
  const auto add = [&](std::vector<std::string> lines) { expected.insert(expected.end(), lines.begin(), lines.end()); };
  add(MenuLines("1", "9600", "Internal Com Routines", "Com Port"));
  add({"", "Enter in the Com Port to Use (1-4) \u2219 4"});
  add(MenuLines("4", "9600", "Internal Com Routines", "Baud Rate"));
  add({"", "Enter in your Baud Rate/Fastest Speed \u2219 19200"});
  add(MenuLines("4", "19200", "Internal Com Routines", "Routines"));
  add({"", " [C] Internal Communication Routines", " [F] Fossil Driver Routines", "",
       "Use which routines? \u2219"});
  add(MenuLines("4", "19200", "Fossil Routines", "Exit"));
  EXPECT_EQ(Transcript(), expected);
}

TEST_F(TermcfgTest, MenuColoursAndDots) {
  ASSERT_EQ(Run("\r"), 0);
  struct Cell {
    int col, row, colour;
  };
  const Cell cells[] = {
      {0, 1, 10},  {37, 1, 10},                                         // title
      {0, 3, 1},   {2, 3, 1},  {3, 3, 11}, {4, 3, 1},                    // "  [A]"
      {5, 3, 3},   {41, 3, 3}, {43, 3, 11}, {52, 3, 11},                 // item, dot, value
      {3, 4, 11},  {5, 4, 3},  {43, 4, 11}, {3, 5, 11}, {5, 5, 3}, {43, 5, 11},
      {0, 7, 1},   {15, 7, 1}, {16, 7, 15}, {18, 7, 15},                 // prompt, dot, "Exit"
  };
  for (const Cell& cell : cells) {
    EXPECT_EQ(Foreground(cell.col, cell.row), cell.colour) << "column " << cell.col << " row " << cell.row;
  }
  for (int row = 3; row <= 5; ++row) EXPECT_EQ(console_->Screen().CharAt(41, row), 0xF9) << "row " << row;
  EXPECT_EQ(console_->Screen().CharAt(16, 7), 0xF9);
}

TEST_F(TermcfgTest, PortInput) {
  const struct {
    std::string typed;
    int port;
  } cases[] = {
      {"4", 4},      {"0", 1},      {"5", 1},      {"-2", 1},      {"x", 1},     {"2 ", 1},
      {"", 1},       {" 3", 3},     {"$2", 2},     {"+2", 2},      {"65538", 2}, {"$30004", 4},
      {"32772", 1},  {"-65535", 1}, {"-65534", 2}, {"5\b3", 3},    {"99999999999", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    ASSERT_EQ(Run("a" + c.typed + "\r\r"), 0);
    EXPECT_EQ(Stored().port, c.port);
    EXPECT_EQ(Stored().baud, 9600);
  }
}

TEST_F(TermcfgTest, BaudInput) {
  const struct {
    std::string typed;
    std::int32_t baud;
  } cases[] = {
      {"19200", 19200}, {"0", 0},         {"-300", 0},  {"fast", 0},        {"", 0},
      {"2147483648", 0}, {"2147483647", 2147483647},   {"$1C200", 115200},   {"301", 301},
      {" 2400", 2400},   {"2400 ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    ASSERT_EQ(Run("b" + c.typed + "\r\r"), 0);
    EXPECT_EQ(Stored().baud, c.baud);
    EXPECT_EQ(Stored().port, 1);
  }
}

// Only C and F answer the routines prompt, in either case; other keys (F7 to
// F9 send the scan codes of "A" to "C") are dropped without echo.
TEST_F(TermcfgTest, RoutinesPromptTakesOnlyCOrF) {
  ASSERT_EQ(Run("cxA\x1b" + FunctionKey(pc::ScanCode::kF9) + "f\r"), 0);
  EXPECT_TRUE(Stored().use_fossil_routines);
  ASSERT_EQ(Run("C" + FunctionKey(pc::ScanCode::kF7) + "c\r"), 0);
  EXPECT_FALSE(Stored().use_fossil_routines);
  const std::vector<std::string> lines = Transcript();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Use which routines? \u2219"), lines.end());
}

TEST_F(TermcfgTest, MainPromptIgnoresOtherKeysWithoutRedrawing) {
  ASSERT_EQ(Run("xd\x1b" + FunctionKey(pc::ScanCode::kF7) + "\r"), 0);
  EXPECT_EQ(Transcript(), MenuLines("1", "9600", "Internal Com Routines", "Exit"));
}

// An existing file is read and shown as it stands; leaving at once writes the
// record back unchanged (a true Boolean as 1) and keeps slot 0 and any bytes
// behind the record.
TEST_F(TermcfgTest, ExistingFileIsShownAndRewrittenUnchanged) {
  const Bytes old = {'S', 'L', 'O', 'T', '0', '!', 0x00, 0xFB, 0xFF, 0xFF, 0xFF, 0x07, 0xEE};
  WriteFileBytes(ConfigFile(), old);
  ASSERT_EQ(Run("\r"), 0);
  EXPECT_EQ(Transcript(), MenuLines("0", "-5", "Fossil Routines", "Exit"));
  Bytes expected = old;
  expected[11] = 0x01;
  EXPECT_EQ(FileBytes(ConfigFile()), expected);
}

TEST_F(TermcfgTest, ShortFileIsError100AndLeftAsItWas) {
  for (const Bytes& short_file : {Bytes{}, Bytes{1, 2, 3, 4, 5, 6, 4, 0, 0x4B, 0, 0}}) {
    SCOPED_TRACE(short_file.size());
    WriteFileBytes(ConfigFile(), short_file);
    EXPECT_EQ(Run("a2\r\r"), 100);
    EXPECT_EQ(FileBytes(ConfigFile()), short_file);
    const std::vector<std::string> lines = Transcript();
    EXPECT_EQ(program_test::ReportLineIndex(lines, 100), 0u) << console_->Transcript();
  }
}

// Keys that run out end the program with a message; the record on disk is
// the one written at the start of the last pass, never half an answer.
TEST_F(TermcfgTest, KeysEndingEarly) {
  const struct {
    std::string keys;
    TermConfig stored;
  } cases[] = {
      {"", {1, 9600, false}},
      {"a4\rb19200", {4, 9600, false}},
      {"b300\ra3", {1, 300, false}},
      {"a4\rc", {4, 9600, false}},
      {"cf", {1, 9600, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    fs::remove(ConfigFile());
    EXPECT_EQ(Run(c.keys), pc::Console::kInputEndedStatus);
    EXPECT_EQ(Transcript().back(), "Input ended while waiting for a key.");
    EXPECT_EQ(Stored(), c.stored);
  }
}

// A ZRVTERM.CFG that cannot be opened and may not be replaced: the create
// of the defaults is refused, the report says why, the file stays.
TEST_F(TermcfgTest, UnusableFileIsError5) {
  fs::create_directory(ConfigFile());
  EXPECT_EQ(Run("\r"), 5);
  EXPECT_TRUE(fs::is_directory(ConfigFile()));
  EXPECT_EQ(program_test::ReportLineIndex(Transcript(), 5), 0u) << console_->Transcript();
  fs::remove(ConfigFile());

  const Bytes settings = {0, 0, 0, 0, 0, 0, 3, 0x80, 0x25, 0, 0, 1};
  WriteFileBytes(ConfigFile(), settings);
  fs::permissions(ConfigFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Run("a2\r\r"), 5);
  EXPECT_EQ(FileBytes(ConfigFile()), settings);
}

// A file the SysOp may write but not read, for a user without root's
// override: it cannot be opened, and its settings are not replaced by the
// defaults.
TEST_F(TermcfgTest, WriteOnlyFileIsError5AndKeptAsAnUnprivilegedUser) {
  fs::permissions(temp_.Path(), fs::perms::all);
  const Bytes settings = {0, 0, 0, 0, 0, 0, 3, 0x80, 0x25, 0, 0, 1};
  WriteFileBytes(ConfigFile(), settings);
  fs::permissions(ConfigFile(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
  const std::optional<int> status = program_test::RunAsNobody([&] { return Run("\r"); });
  if (!status) GTEST_SKIP() << "cannot drop privileges to uid 65534 here";
  EXPECT_EQ(*status, 5);
  fs::permissions(ConfigFile(), fs::perms::owner_read, fs::perm_options::add);
  EXPECT_EQ(FileBytes(ConfigFile()), settings);
}

// A full disk or a kill at each write of a session that creates the file
// and changes the port: the file is absent or 12 bytes of settings, and the
// next run starts from it (no error 100 from a short file).
TEST_F(TermcfgTest, AFullDiskOrAKillAtEveryWriteLeavesAWholeFileOrNone) {
  const auto run = [&](int fail_at, int kill_at, int& writes) {
    pc::Dos dos(pc::DriveTable::Parse("C=" + temp_.Path().string()), temp_.Path());
    dos.Faults().FailWriteNumber(fail_at);
    dos.Faults().KillAtWriteNumber(kill_at);
    console_ = pc::Console::ForTest("a2\r\r", clock_);
    int status = -1;
    try {
      status = pc::RunProgram(*console_, [&] { return RunTermcfg(dos, *console_); });
    } catch (const pc::SimulatedKill&) {
    }
    writes = dos.Faults().WritesSoFar();
    return status;
  };
  int writes = 0;
  ASSERT_EQ(run(0, 0, writes), 0);
  const Bytes changed = FileBytes(ConfigFile());
  Bytes defaults(12, 0);
  const auto record = TermConfig{}.ToRecord().bytes;
  std::copy(record.begin(), record.end(), defaults.begin() + 6);
  ASSERT_EQ(writes, 4);  // slot 0 and 1 of the new file, then the record on each menu pass

  for (const bool kill : {false, true}) {
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE((kill ? "kill at write " : "disk full at write ") + std::to_string(n));
      for (const auto& entry : fs::directory_iterator(temp_.Path())) fs::remove(entry.path());
      int ignored = 0;
      const int status = run(kill ? 0 : n, kill ? n : 0, ignored);
      if (!kill) {
        EXPECT_EQ(status, 101) << console_->Transcript();
      }
      if (fs::exists(ConfigFile())) {
        const Bytes bytes = FileBytes(ConfigFile());
        EXPECT_TRUE(bytes == defaults || bytes == changed) << bytes.size() << " bytes";
      } else {
        EXPECT_LE(n, 2);  // only while the file is being made
      }
      EXPECT_EQ(run(0, 0, ignored), 0) << console_->Transcript();
      EXPECT_EQ(FileBytes(ConfigFile()), changed);
    }
  }
}

}  // namespace
}  // namespace termcfg
