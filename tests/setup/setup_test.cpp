#include "setup/setup_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backups/backup_set.h"
#include "gamedata/game_config.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/console/keyboard.h"
#include "pc/dos/dos.h"
#include "pc/host/program.h"
#include "program_test_support.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
using program_test::FileBytes;
using program_test::Lines;
using program_test::TempFolder;
using program_test::TreeSnapshot;

constexpr char kDot[] = "\u2219";  // how the F9h glyph shows in a transcript

// The nine files with their sizes, (slots + 1) × record size.
const std::vector<std::pair<std::string, std::size_t>> kInstalledFiles = {
    {"Data/CORPS.DAT", 31 * 1151},  {"Data/ENV.DAT", 22 * 6},         {"Data/FORTS.DAT", 101 * 1779},
    {"Data/ITEMS.DAT", 201 * 75},   {"Data/MSGBASES.DAT", 21 * 164},  {"Data/TRADING.DAT", 51 * 502},
    {"Data/USERS.DAT", 101 * 601},  {"Data/TIME.LOG", 401 * 83},      {"Messages/EMAIL.MES", 51 * 2380},
};

std::string Text(const gamedata::GameConfig& config, const auto& field) { return std::string(config.Get(field)); }

// The stored configuration read back from its file (slot 1).
gamedata::GameConfig StoredConfig(const fs::path& file) {
  const std::vector<std::uint8_t> bytes = FileBytes(file);
  gamedata::GameConfig config;
  if (bytes.size() == 2 * gamedata::GameConfig::kSize) {
    std::copy(bytes.begin() + gamedata::GameConfig::kSize, bytes.end(), config.bytes.begin());
  }
  return config;
}

// Drive C: is a real temporary folder; setup runs in its folder "game"
// unless a test moves it.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest() { fs::create_directory(Game()); }

  fs::path Root() const { return temp_.Path(); }
  fs::path Game() const { return temp_.Path() / "game"; }

  // One run of the program as main runs it, the I/O error report included.
  int Run(const std::string& keys, std::vector<std::string> arguments = {}, std::string drives = {},
          fs::path cwd = {}) {
    if (drives.empty()) drives = "C=" + Root().string();
    if (cwd.empty()) cwd = Game();
    pc::Dos dos(pc::DriveTable::Parse(drives), cwd);
    console_ = pc::Console::ForTest(keys, clock_);
    return pc::RunProgram(*console_, [&] {
      return RunSetup(dos, *console_, arguments, std::nullopt, safety_ ? &clock_ : nullptr);
    });
  }
  std::vector<std::string> Transcript() const { return Lines(console_->Transcript()); }
  int Foreground(int col, int row) const { return console_->Screen().AttrAt(col, row) & 0x0F; }

  void ExpectInstalled(const fs::path& home) const {
    for (const auto& [name, size] : kInstalledFiles) {
      EXPECT_EQ(fs::file_size(home / name), size) << name;
    }
  }

  TempFolder temp_;
  pc::ManualClock clock_;
  std::unique_ptr<pc::Console> console_;
  bool safety_ = false;  // a safety backup first, as ZORVANE_SAFETY_BACKUP unset says
};

std::vector<std::string> DialogueLines(const std::string& home_text, const std::string& answer) {
  return {"",
          "Zorvane 4_7 Setup Program",
          "",
          "This program will totally ERASE ALL existing data with the current game",
          "and setup a brand-new, unconfigured game.",
          "",
          "You will need atleast 640k of RAM/Memory, and 2.5 Megs of disk space to",
          "run this once it has been fully setup.",
          "",
          "Current Directory is " + home_text + ".",
          "",
          std::string("Do you still wish to continue? ") + kDot + " " + answer};
}

TEST_F(SetupTest, YesBuildsANewGameInAnEmptyDirectory) {
  ASSERT_EQ(Run("y"), 0);

  EXPECT_EQ(fs::file_size(Game() / "ZORVANE.CFG"), 8424u);
  const gamedata::GameConfig config = StoredConfig(Game() / "ZORVANE.CFG");
  EXPECT_EQ(Text(config, gamedata::GameConfig::kTextPath), "C:\\game\\TEXT\\");
  EXPECT_EQ(Text(config, gamedata::GameConfig::kDataPath), "C:\\game\\DATA\\");
  EXPECT_EQ(Text(config, gamedata::GameConfig::kMessagePath), "C:\\game\\MESSAGES\\");
  EXPECT_EQ(Text(config, gamedata::GameConfig::kMapPath), "C:\\game\\MAPS\\");
  EXPECT_EQ(Text(config, gamedata::GameConfig::kGamePath), "C:\\game\\");
  EXPECT_EQ(Text(config, gamedata::GameConfig::kLogPath), "C:\\game\\DATA\\");
  EXPECT_EQ(Text(config, gamedata::GameConfig::kMenuPath), "C:\\game\\MENUS\\");
  EXPECT_EQ(Text(config, gamedata::GameConfig::kSysOpPassword), "MAGUS");

  for (const char* dir : {"Text", "Messages", "Data", "Menus", "Maps"}) {
    EXPECT_TRUE(fs::is_directory(Game() / dir)) << dir;
  }
  ExpectInstalled(Game());

  std::vector<std::string> expected = DialogueLines("C:\\game", "Yes");
  for (const char* line : {
           "Installing ALL message and data files.", "",
           "Creating Corps.Dat.....Done.", "Creating Env.Dat.....Done.", "Creating Forts.Dat.....Done.",
           "Creating Items.Dat.....Done.", "Creating MsgBases.Dat.....Done.",
           "Creating Trading.Dat.....Done.", "Creating Users.Dat.....Done.",
           "Creating Time.Log.....Done.", "Creating EMail.Mes.....Done.", "",
           "You will now need to run the Configuration file and config this sytstem.",
           "Zorvane should run once configured."}) {
    expected.push_back(line);
  }
  EXPECT_EQ(Transcript(), expected);
  EXPECT_EQ(console_->Screen().TextAttr() & 0x0F, 15);
}

TEST_F(SetupTest, DialogueColours) {
  ASSERT_EQ(Run("n"), 0);
  struct Cell {
    int col, row, colour;
  };
  const Cell cells[] = {
      {0, 1, 2},  {8, 1, 10}, {10, 1, 10}, {11, 1, 2},  {24, 1, 2},   // title
      {0, 3, 4},  {0, 4, 4},                                            // the warning
      {0, 6, 12}, {0, 7, 12},                                           // what it needs
      {0, 9, 1},  {21, 9, 11}, {27, 9, 11}, {28, 9, 1},                 // "C:\game" in light cyan
      {0, 11, 1}, {31, 11, 1}, {33, 11, 15}, {34, 11, 15},              // question, dot, "No"
      {0, 13, 14}, {12, 13, 14},                                        // "Setup Halted."
  };
  for (const Cell& cell : cells) {
    EXPECT_EQ(Foreground(cell.col, cell.row), cell.colour) << "column " << cell.col << " row " << cell.row;
  }
  EXPECT_EQ(console_->Screen().CharAt(31, 11), 0xF9);
  EXPECT_EQ(console_->Screen().TextAttr() & 0x0F, 15);
}

// Every answer that is not a "Yes" leaves the directory as it was, byte for
// byte: an old game stays. Keys other than Enter, N and Y are not echoed.
TEST_F(SetupTest, NoOrEnterHaltsAndTouchesNothing) {
  fs::create_directory(Game() / "Data");
  program_test::WriteFileBytes(Game() / "ZORVANE.CFG", {1, 2, 3});
  program_test::WriteFileBytes(Game() / "Data" / "USERS.DAT", {4, 5, 6, 7});
  const auto before = TreeSnapshot(Root());

  // Shift-F6 sends 0 and 59h ("Y"): not a Yes.
  static_assert(static_cast<char>(pc::ScanCode::kShiftF6) == 'Y');
  const std::string no_keys[] = {"n", "N", "\r", "\n", "q\x1b" "5n",
                                 pc::KeyBytes(pc::Key::Extended(pc::ScanCode::kF1)) + "N",
                                 pc::KeyBytes(pc::Key::Extended(pc::ScanCode::kShiftF6)) + "n"};
  for (const std::string& keys : no_keys) {
    SCOPED_TRACE(testing::PrintToString(keys));
    EXPECT_EQ(Run(keys), 0);
    std::vector<std::string> expected = DialogueLines("C:\\game", "No");
    expected.push_back("");
    expected.push_back("Setup Halted.");
    EXPECT_EQ(Transcript(), expected);
    EXPECT_EQ(TreeSnapshot(Root()), before);
  }
}

TEST_F(SetupTest, KeysEndingBeforeAnAnswerTouchNothing) {
  const auto before = TreeSnapshot(Root());
  EXPECT_EQ(Run("qx"), pc::Console::kInputEndedStatus);
  EXPECT_EQ(Transcript().back(), "Input ended while waiting for a key.");
  EXPECT_EQ(TreeSnapshot(Root()), before);
}

TEST_F(SetupTest, SecondRunRewritesEverything) {
  ASSERT_EQ(Run("y"), 0);
  const auto first = TreeSnapshot(Root());
  // A game that has been played: records changed, a file grown, the
  // configuration edited.
  program_test::WriteFileBytes(Game() / "Data/USERS.DAT", std::vector<std::uint8_t>(200000, 0x55));
  program_test::WriteFileBytes(Game() / "Data/ENV.DAT", {9, 9, 9});
  program_test::WriteFileBytes(Game() / "ZORVANE.CFG", std::vector<std::uint8_t>(9000, 0x41));

  ASSERT_EQ(Run("Y"), 0);
  EXPECT_EQ(TreeSnapshot(Root()), first);
  EXPECT_EQ(Transcript().back(), "Zorvane should run once configured.");
}

// Run with ZORVANE_DRIVES, setup keeps the map beside the game, so a run
// without the setting (cron) finds the same drives; a "No" writes no map.
TEST_F(SetupTest, KeepsTheDriveMapBesideTheGame) {
  const std::string drives = "C=" + Root().string() + ";D=/mnt/d";
  const auto run = [&](const std::string& keys, const std::optional<std::string>& drive_map) {
    pc::Dos dos(pc::DriveTable::Parse(drives), Game());
    console_ = pc::Console::ForTest(keys, clock_);
    return pc::RunProgram(*console_, [&] { return RunSetup(dos, *console_, {}, drive_map); });
  };
  EXPECT_EQ(run("n", drives), 0);
  EXPECT_TRUE(fs::is_empty(Game()));
  ASSERT_EQ(run("y", drives), 0);
  const std::vector<std::uint8_t> map = FileBytes(Game() / ".zorvane-drives");
  EXPECT_EQ(std::string(map.begin(), map.end()), drives + "\n");

  fs::remove(Game() / ".zorvane-drives");
  ASSERT_EQ(run("y", std::nullopt), 0);
  EXPECT_FALSE(fs::exists(Game() / ".zorvane-drives"));
}

// At a drive's root the home text ends with its backslash and the stored
// paths hold two in a row; the files still land in the root's folders.
TEST_F(SetupTest, AtTheRootOfADrive) {
  ASSERT_EQ(Run("y", {}, "C=" + Game().string(), Game()), 0);
  const gamedata::GameConfig config = StoredConfig(Game() / "ZORVANE.CFG");
  EXPECT_EQ(Text(config, gamedata::GameConfig::kDataPath), "C:\\\\DATA\\");
  EXPECT_EQ(Text(config, gamedata::GameConfig::kGamePath), "C:\\\\");
  EXPECT_EQ(Transcript()[9], "Current Directory is C:\\.");
  ExpectInstalled(Game());
}

// The drive argument by the whole-number rule, low 8 bits. The program runs
// on drive D: (its current drive); drive 3 is C:, whose current directory is
// its root and which already holds the data and message folders.
TEST_F(SetupTest, DriveArgument) {
  const fs::path c_root = Root() / "c";
  const fs::path d_game = Root() / "d" / "game";
  fs::create_directories(c_root / "DATA");
  fs::create_directories(c_root / "MESSAGES");
  fs::create_directories(d_game);
  const std::string drives = "C=" + c_root.string() + ";D=" + (Root() / "d").string();

  const struct {
    std::vector<std::string> arguments;
    std::string home_text;
  } cases[] = {
      {{}, "D:\\game"},        {{"0"}, "D:\\game"},   {{"x"}, "D:\\game"},   {{"3a"}, "D:\\game"},
      {{"3 "}, "D:\\game"},    {{"4"}, "D:\\game"},   {{"3"}, "C:\\"},       {{"259"}, "C:\\"},
      {{"$103"}, "C:\\"},      {{"-253"}, "C:\\"},    {{" +3", "4"}, "C:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    ASSERT_EQ(Run("y", c.arguments, drives, d_game), 0) << console_->Transcript();
    EXPECT_EQ(Transcript()[9], "Current Directory is " + c.home_text + ".");
    const gamedata::GameConfig config = StoredConfig(d_game / "ZORVANE.CFG");
    EXPECT_EQ(Text(config, gamedata::GameConfig::kDataPath), c.home_text + "\\DATA\\");
  }
  // The directories are made in the current directory of the current drive.
  EXPECT_TRUE(fs::is_directory(d_game / "Data"));
  EXPECT_FALSE(fs::exists(c_root / "Text"));
}

// When the chosen drive's paths lead to folders that do not exist, the first
// data file ends the program with the I/O error report.
TEST_F(SetupTest, OtherDriveWithoutTheFoldersIsError3) {
  fs::create_directories(Root() / "c");
  const std::string drives = "C=" + (Root() / "c").string() + ";D=" + Game().string();
  EXPECT_EQ(Run("y", {"3"}, drives, Game()), 3);
  EXPECT_EQ(fs::file_size(Game() / "ZORVANE.CFG"), 8424u);
  const std::vector<std::string> lines = Transcript();
  const std::size_t report = program_test::ReportLineIndex(lines, 3);
  ASSERT_LT(report, lines.size()) << console_->Transcript();
  EXPECT_EQ(lines[report - 1], "Creating Corps.Dat.....");
}

// A home text that cannot be the base of the stored paths stops the program
// with a message before anything is written.
TEST_F(SetupTest, UnusableHomeTextIsRefusedBeforeAnythingIsWritten) {
  fs::path too_long = Game();
  for (int i = 0; i < 5; ++i) too_long /= std::string(49, static_cast<char>('a' + i));  // 3 + 5 × 50 > 245
  fs::path untranslatable = Game() / "\xE6\x97\xA5\xE6\x9C\xAC";  // a Japanese name
  for (const fs::path& cwd : {too_long, untranslatable}) {
    SCOPED_TRACE(cwd.string());
    fs::create_directories(cwd);
    const auto before = TreeSnapshot(Root());
    EXPECT_EQ(Run("y", {}, {}, cwd), kHomeTextRefusedStatus);
    EXPECT_EQ(TreeSnapshot(Root()), before);
    // Nothing but the message is shown.
    const std::string shown = console_->Transcript();
    EXPECT_EQ(shown.rfind("The current directory ", 0), 0u) << shown;
  }
  // The name the screen cannot show reaches the SysOp as typed.
  ASSERT_EQ(console_->HostNotes().size(), 1u);
  EXPECT_NE(console_->HostNotes()[0].find("\"\xE6\x97\xA5\xE6\x9C\xAC\""), std::string::npos)
      << console_->HostNotes()[0];
}

// The home text of 245 characters is the longest that fits; it is stored
// whole.
TEST_F(SetupTest, LongestHomeTextIsStoredWhole) {
  fs::path cwd = Game();  // "C:\game" is 7 characters
  for (int i = 0; i < 4; ++i) cwd /= std::string(49, static_cast<char>('a' + i));  // 207
  cwd /= std::string(37, 'z');                                                      // 245
  fs::create_directories(cwd);
  ASSERT_EQ(Run("y", {}, {}, cwd), 0) << console_->Transcript();
  const std::string message_path =
      Text(StoredConfig(cwd / "ZORVANE.CFG"), gamedata::GameConfig::kMessagePath);
  EXPECT_EQ(message_path.size(), 255u);
  EXPECT_EQ(message_path.substr(message_path.size() - 10), "\\MESSAGES\\");
}

// A ZORVANE.CFG that may not be written stops the program before any
// directory is made.
TEST_F(SetupTest, ReadOnlyConfigurationIsError5BeforeAnyDirectory) {
  program_test::WriteFileBytes(Game() / "ZORVANE.CFG", {1, 2, 3});
  fs::permissions(Game() / "ZORVANE.CFG", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Run("y"), 5);
  EXPECT_EQ(FileBytes(Game() / "ZORVANE.CFG"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(fs::exists(Game() / "Text"));
  EXPECT_LT(program_test::ReportLineIndex(Transcript(), 5), Transcript().size()) << console_->Transcript();
}

// Only regular files are game files: a device in a file's place (here one
// that would take no write, as a full disk) is refused, and the files made
// before it stay whole. A full disk itself is the fault tests' part.
TEST_F(SetupTest, ADeviceInAFilesPlaceIsError5AndKeepsTheFilesBefore) {
  fs::create_directory(Game() / "Data");
  fs::create_symlink("/dev/full", Game() / "Data/ITEMS.DAT");
  EXPECT_EQ(Run("y"), 5);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fs::file_size(Game() / kInstalledFiles[i].first), kInstalledFiles[i].second)
        << kInstalledFiles[i].first;
  }
  EXPECT_FALSE(fs::exists(Game() / "Data/MSGBASES.DAT"));
  // The failing file's line stops after its dots; the report follows.
  const std::vector<std::string> lines = Transcript();
  const std::size_t report = program_test::ReportLineIndex(lines, 5);
  ASSERT_LT(report, lines.size()) << console_->Transcript();
  ASSERT_GE(report, 2u);
  EXPECT_EQ(lines[report - 2], "Creating Forts.Dat.....Done.");
  EXPECT_EQ(lines[report - 1], "Creating Items.Dat.....");
  EXPECT_NE(console_->Transcript().find("character device, not a regular file"), std::string::npos);
}

// A message folder the SysOp may not write, for a user without root's
// override: the data files before it are complete, EMail.Mes is error 5.
TEST_F(SetupTest, UnwritableMessageFolderIsError5AsAnUnprivilegedUser) {
  fs::permissions(Root(), fs::perms::all);
  fs::permissions(Game(), fs::perms::all);
  fs::create_directory(Game() / "Messages");
  fs::permissions(Game() / "Messages", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::optional<int> status = program_test::RunAsNobody([&] { return Run("y"); });
  if (!status) GTEST_SKIP() << "cannot drop privileges to uid 65534 here";
  EXPECT_EQ(*status, 5);
  for (std::size_t i = 0; i + 1 < kInstalledFiles.size(); ++i) {
    EXPECT_EQ(fs::file_size(Game() / kInstalledFiles[i].first), kInstalledFiles[i].second)
        << kInstalledFiles[i].first;
  }
  EXPECT_FALSE(fs::exists(Game() / "Messages/EMAIL.MES"));
}

}  // namespace

// Setup over a game keeps the game it replaces in a safety backup, the
// SysOp's screens included, and says where on standard error only; a first
// setup has nothing to keep.
TEST_F(SetupTest, SetupOverAGameKeepsItInASafetyBackupFirst) {
  safety_ = true;
  ASSERT_EQ(Run("y"), 0);
  EXPECT_FALSE(fs::exists(Game() / "Backups"));
  EXPECT_TRUE(console_->HostNotes().empty());
  auto users = FileBytes(Game() / "Data" / "USERS.DAT");
  users.at(601 + 115) = 3;
  program_test::WriteFileBytes(Game() / "Data" / "USERS.DAT", users);
  program_test::WriteFileBytes(Game() / "Text" / "LOGO.ANS", {'h', 'i'});
  const auto game = TreeSnapshot(Game());

  ASSERT_EQ(Run("y"), 0);
  const std::string transcript = console_->Transcript();
  const auto list = backups::ListBackups(Game() / "Backups");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].verifies) << list[0].problem;
  EXPECT_EQ(list[0].reason, "before setup");
  EXPECT_EQ(console_->HostNotes(),
            std::vector<std::string>{"safety backup before setup made in " + list[0].folder.string()});
  std::size_t files = 0;
  for (const auto& [name, bytes] : game) {
    if (bytes == std::vector<std::uint8_t>{'<', 'd', 'i', 'r', '>'}) continue;
    ++files;
    EXPECT_EQ(FileBytes(list[0].folder / name), bytes) << name;
  }
  EXPECT_EQ(list[0].files, files);
  EXPECT_NE(FileBytes(Game() / "Data" / "USERS.DAT"), users);  // and setup went on

  safety_ = false;  // the screen is the same without it
  ASSERT_EQ(Run("y"), 0);
  EXPECT_EQ(console_->Transcript(), transcript);
  EXPECT_EQ(backups::ListBackups(Game() / "Backups").size(), 1u);
}

TEST_F(SetupTest, ASafetyBackupThatCannotBeMadeStopsSetupWithNothingChanged) {
  ASSERT_EQ(Run("y"), 0);
  program_test::WriteFileBytes(Game() / "Backups", {'x'});
  const auto before = TreeSnapshot(Root());
  safety_ = true;
  EXPECT_EQ(Run("y"), 1);
  EXPECT_EQ(TreeSnapshot(Root()), before);
  const std::string transcript = console_->Transcript();
  EXPECT_NE(transcript.find("the safety backup before setup could not be made"), std::string::npos) << transcript;
}

}  // namespace setup
