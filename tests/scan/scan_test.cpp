// ZrvScan end to end in a game made as setup makes it: one line per check,
// found files left exactly as they were, missing files created with the
// Rescan values under the names the scan looked for.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "gamedata/player_record.h"
#include "gamedata/record_file.h"
#include "gamedata/records.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"
#include "pc/machine/io_bus.h"
#include "pc/base/io_error.h"
#include "pc/machine/serial_machine.h"
#include "scan/scan_program.h"
#include "setup/install_screen.h"

namespace {

namespace fs = std::filesystem;
using gamedata::GameConfig;

// mkdtemp overwrites the six X characters in place, so the pattern must be a writable string of
// its own. The canonical path has symbolic links resolved, so later comparisons with host paths
// use one spelling.
fs::path MakeTempFolder() {
  std::string pattern = (fs::temp_directory_path() / "zrvscan-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return fs::canonical(pattern);
}

// Reads the bytes untranslated. A file that cannot be opened gives an empty vector, not an error,
// so a caller that must tell a missing file from an empty one has to check that itself.
std::vector<std::uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What a file is, for "it did not change": content, length and time stamp.
struct FileState {
  std::vector<std::uint8_t> bytes;
  std::uintmax_t size = 0;
  fs::file_time_type written{};
  // Memberwise equality lets two whole snapshots be compared with one EXPECT_EQ.
  friend bool operator==(const FileState&, const FileState&) = default;
};

// Gives a test a scratch folder that serves as drive C. A test normally calls InstallGame, removes
// files or changes config_, calls Run and then compares Rows with Expected. The scan is not handed
// config_: a change reaches it only through the saved file, so SaveConfig or InstallGame must come
// after the change and before Run.
class ZrvScanTest : public ::testing::Test {
 protected:
  // dos_ is built from root_, so root_ must stay declared before it. The configuration is made in
  // memory only; nothing is saved here, which the tests without ZORVANE.CFG depend on.
  ZrvScanTest() : root_(MakeTempFolder()), dos_(pc::DriveTable::Parse("C=" + root_.string()), root_) {
    config_ = gamedata::DefaultGameConfig(dos_.HomeText(0));
  }
  ~ZrvScanTest() override {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The game as setup leaves it, with message bases 2 and 5 in use and their
  // message files present.
  void InstallGame() {
    fs::create_directories(root_ / "Data");
    fs::create_directories(root_ / "Messages");
    gamedata::SaveGameConfig(dos_, config_);
    // Setup gets a clock of its own, so no wait of the installation counts in clock_, whose total
    // the tests compare to the millisecond.
    pc::ManualClock clock;
    auto console = pc::Console::ForTest("", clock);
    setup::InstallAllGameFiles(dos_, config_, *console);
    // This opens MSGBASES.DAT as an existing file, so it has to follow the installation that
    // creates it.
    SetMessageBasesInUse({2, 5});
    for (const int n : {2, 5}) {
      // Without these two files the scan would find bases 2 and 5 in use but their files missing,
      // and would print creating lines where kAllFound has found lines.
      gamedata::CreateGameFile(dos_, gamedata::GameFileKind::Message,
                               "C:\\MESSAGES\\Area" + std::to_string(n) + ".Mes",
                               gamedata::CreateProfile::Install);
    }
  }

  // Marks the given bases as in use and leaves the other slots alone, so calls add up: {20} after
  // InstallGame gives 2, 5 and 20. It returns void because ASSERT_EQ needs that; a failed
  // assertion leaves this helper, not the calling test.
  void SetMessageBasesInUse(std::initializer_list<int> slots) {
    gamedata::RecordFile file(dos_, gamedata::MsgBaseRecord::kSize);
    ASSERT_EQ(file.OpenExisting("C:\\DATA\\MSGBASES.DAT"), pc::DosError::kNone);
    for (const int n : slots) {
      // A fresh record is written over the whole slot, so whatever else the slot held is replaced
      // too.
      gamedata::MsgBaseRecord record;
      record.Set(gamedata::MsgBaseRecord::kInUse, gamedata::InUseMarker);
      file.SeekSlot(static_cast<std::uint32_t>(n));
      file.Write(record);
    }
    file.Close();
  }

  void SaveConfig() { gamedata::SaveGameConfig(dos_, config_); }

  // Every file of the game, each stamped with an old time so that any write
  // would show.
  std::map<fs::path, FileState> Snapshot(bool stamp) {
    // Keyed by full path, so comparing two snapshots also shows a file that was added, removed or
    // renamed.
    std::map<fs::path, FileState> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (!entry.is_regular_file()) continue;
      if (stamp) {
        // 400 days back is far from the present, so a write during the run cannot leave the same
        // time by chance. The time is read back below rather than remembered, so rounding by the
        // file system makes no difference.
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
      }
      files[entry.path()] = {FileBytes(entry.path()), fs::file_size(entry.path()),
                             fs::last_write_time(entry.path())};
    }
    return files;
  }

  // Runs the scan; returns its status as main would see it.
  int Run(pc::Viewer viewer = pc::Viewer::kPerson) {
    // The console and the serial machine are new for each run, so Rows and the port checks show
    // the latest run alone. clock_ is kept, and its slept time adds up over runs.
    console_ = pc::Console::ForTest("", clock_, viewer);
    serial_ = std::make_unique<pc::SerialMachine>();
    // Attached before the scan starts, so that the log holds its very first port access.
    log_.Attach(serial_->Bus());
    try {
      return scan::RunZrvScan({*console_, clock_, dos_, *serial_});
    } catch (const pc::IoError& error) {
      // The report is kept for the test and the error's code becomes the status. Another kind of
      // exception is not caught and fails the test.
      error_line_ = error.ReportLine();
      return error.Code();
    }
  }

  // Screen row (0-based) without its trailing blanks.
  std::string Row(int row) const {
    std::string text;
    for (int col = 0; col < 80; ++col) text += static_cast<char>(console_->Screen().CharAt(col, row));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty.
    // For "Done" and 76 blanks it gives 3, so 4 characters stay.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // Blank rows at the bottom are dropped but those between lines stay, so Expected has to list
  // them. The longest list here, 4 header rows, 12 scan lines and 2 closing rows, makes 18 and
  // fits the 25 rows without scrolling.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) rows.push_back(Row(row));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  static std::vector<std::string> Expected(const std::vector<std::string>& scan_lines) {
    // Screen cells hold PC character codes, so the dot is the byte F9 here, while the transcript
    // has it as U+2219. The space after each \xF9 also ends the escape, which would otherwise
    // swallow any hex digits that follow. With four rows here, the first scan line is on row 4.
    std::vector<std::string> rows = {
        "ZrvScan 4_7 \xF9 Scans/Recreates Missing Data/Message Files",
        "",
        "Performing Diagnostic Check for Missing Files \xF9 Please Wait...",
        "",
    };
    rows.insert(rows.end(), scan_lines.begin(), scan_lines.end());
    rows.push_back("");
    rows.push_back("Diagnostic Scan Complete.");
    return rows;
  }
  static std::string Found(const std::string& label) { return "Scanning for " + label + "... Found."; }
  // On the screen this line takes the place of the scanning line, so a test swaps one entry for
  // it; the list does not grow.
  static std::string Creating(const std::string& label) {
    return "Creating " + label + " \xF9 Please Wait...";
  }

  fs::path root_;
  pc::Dos dos_;
  GameConfig config_;
  pc::ManualClock clock_;
  std::unique_ptr<pc::Console> console_;
  // Declared before serial_, so it is destroyed after it and outlives the bus it is attached to.
  pc::IoAccessLog log_;
  std::unique_ptr<pc::SerialMachine> serial_;
  std::string error_line_;
};

// The lines in the order of the scan, for the game InstallGame makes. Tests address them by index:
// 6 is the list of bases, 7 and 8 are areas 2 and 5, 9 is the time log. A new or moved line means
// changing those indexes.
const std::vector<std::string> kAllFound = {
    "Scanning for Users File... Found.",
    "Scanning for Forts File... Found.",
    "Scanning for Environment File... Found.",
    "Scanning for Market/Trading File... Found.",
    "Scanning for Items File... Found.",
    "Scanning for Corporations File... Found.",
    "Scanning for Message Base Files... Found.",
    "Scanning for Message Base/Area 2 File... Found.",
    "Scanning for Message Base/Area 5 File... Found.",
    "Scanning for Time Log File... Found.",
    "Scanning for EMail File... Found.",
};

TEST_F(ZrvScanTest, AllPresentOneLineEachAndNothingChanges) {
  InstallGame();
  const auto before = Snapshot(true);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Rows(), Expected(kAllFound));
  const auto after = Snapshot(false);
  // Equal counts, together with finding each earlier path below, prove that no file was added.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [path, state] : before) {
    SCOPED_TRACE(path.string());
    ASSERT_TRUE(after.count(path));
    EXPECT_EQ(after.at(path).bytes, state.bytes);
    EXPECT_EQ(after.at(path).size, state.size);
    EXPECT_EQ(after.at(path).written, state.written);
  }
  // Colour by colour: "Scanning for " green, the label light green, "..."
  // green, " Found." yellow; white at the end.
  const pc::ScreenModel& screen = console_->Screen();
  // The columns follow from the first line: "Scanning for " fills 0 to 12, "Users File" 13 to 22,
  // the dots 23 to 25, a blank 26, and "Found." starts at 27.
  EXPECT_EQ(screen.AttrAt(0, 4), 0x02);
  EXPECT_EQ(screen.AttrAt(13, 4), 0x0A);
  EXPECT_EQ(screen.AttrAt(23, 4), 0x02);
  EXPECT_EQ(screen.AttrAt(27, 4), 0x0E);
  // The mask keeps the foreground colour and ignores the background bits.
  EXPECT_EQ(screen.TextAttr() & 0x0F, 15);
  // The waits: 300 ms after the header, 50 ms per scanning line.
  EXPECT_EQ(clock_.SleptMs(), 300 + 50 * static_cast<std::int64_t>(kAllFound.size()));
}

// The waits are there for a person watching the lines go by: a run whose
// lines go to a log (a file or a pipe) does the same work and writes the
// same transcript at once.
TEST_F(ZrvScanTest, ALogGetsTheSameLinesWithoutTheWaits) {
  InstallGame();
  const fs::path lost = root_ / "Data/ITEMS.DAT";
  const std::vector<std::uint8_t> items = FileBytes(lost);
  std::string transcripts[2];
  std::vector<std::string> rows[2];
  std::int64_t slept_ms[2] = {};
  const pc::Viewer viewers[2] = {pc::Viewer::kPerson, pc::Viewer::kLog};
  for (int i = 0; i < 2; ++i) {
    // Runs for both viewers start with the same loss. The second removal succeeds only if the
    // first run really created the file again.
    ASSERT_TRUE(fs::remove(lost));
    // The clock sums over both runs, so the difference is what counts.
    const std::int64_t before = clock_.SleptMs();
    EXPECT_EQ(Run(viewers[i]), 0);
    console_->Close();
    transcripts[i] = console_->Transcript();
    rows[i] = Rows();
    slept_ms[i] = clock_.SleptMs() - before;
    EXPECT_EQ(FileBytes(lost).size(), items.size());
  }
  // 300 for the header, 50 for each of 11 scanning lines and 600 for the one file created make
  // 1450 ms.
  EXPECT_EQ(slept_ms[0], 300 + 50 * 11 + 600);
  EXPECT_EQ(slept_ms[1], 0);
  EXPECT_EQ(transcripts[1], transcripts[0]);
  // Unlike the screen, the transcript keeps the scanning line and has the creating line after it.
  EXPECT_NE(transcripts[1].find("Scanning for Items File...\nCreating Items File \u2219 Please Wait...\n"),
            std::string::npos)
      << transcripts[1];
  EXPECT_EQ(rows[1], rows[0]);
}

TEST_F(ZrvScanTest, ComPortIsTakenOverAndGivenBackWithNothingSent) {
  InstallGame();
  config_.Set(GameConfig::kComPort, std::int16_t{2});
  SaveConfig();
  EXPECT_EQ(Run(), 0);
  const auto entries = log_.Entries();
  ASSERT_FALSE(entries.empty());
  // COM2 has its registers from 0x2F8, and 0x2F9 is its interrupt enable register. The first
  // access must be a read of it, giving 0, before anything is changed.
  EXPECT_EQ(entries.front(), (pc::IoAccess{pc::IoDirection::kIn, 0x2F9, 0x00}));
  for (const pc::IoAccess& access : entries) {
    // A byte to send is written to the base port, so no write at all may go there.
    EXPECT_FALSE(access.direction == pc::IoDirection::kOut && access.port == 0x2F8) << "sent a byte";
  }
  // Given back means that the interrupt controller has its BIOS mask again and the port's own
  // interrupts are off.
  EXPECT_EQ(serial_->Pic().Mask(), pc::Pic8259::kBiosMask);
  EXPECT_EQ(serial_->In(0x2F9), 0x00);
}

TEST_F(ZrvScanTest, MissingFilesAreCreatedWithTheRescanValues) {
  InstallGame();
  for (const char* name : {"Data/USERS.DAT", "Data/FORTS.DAT", "Data/ENV.DAT", "Messages/Area5.Mes"}) {
    ASSERT_TRUE(fs::remove(root_ / name)) << name;
  }
  EXPECT_EQ(Run(), 0);
  std::vector<std::string> lines = kAllFound;
  lines[0] = Creating("Users File");
  lines[1] = Creating("Forts File");
  // The scan says "Environment File" when it looks and "Environments File" when it creates, so the
  // label cannot be taken from kAllFound.
  lines[2] = Creating("Environments File");
  lines[8] = Creating("Message Base/Area 5 File");
  EXPECT_EQ(Rows(), Expected(lines));
  // 300 + 550 + 2400 = 3250 ms: the 600 ms wait comes once for each of the four created files.
  EXPECT_EQ(clock_.SleptMs(), 300 + 50 * 11 + 600 * 4);

  // Forts.Dat and Bases.Dat both missing: Bases.Dat is made.
  EXPECT_FALSE(fs::exists(root_ / "Data/FORTS.DAT"));
  EXPECT_FALSE(fs::exists(root_ / "Data/Forts.Dat"));
  // The full length shows that the file was filled to its last record, not merely opened.
  EXPECT_EQ(fs::file_size(root_ / "Data/Bases.Dat"), 101u * gamedata::FortRecord::kSize);
  EXPECT_EQ(fs::file_size(root_ / "Messages/Area5.Mes"), 51u * gamedata::MessageRecord::kSize);

  gamedata::RecordFile env(dos_, gamedata::EnvRecord::kSize);
  // The case differs from the name removed above on purpose of no check: DOS names find the host
  // file in either case.
  ASSERT_EQ(env.OpenExisting("C:\\DATA\\Env.Dat"), pc::DosError::kNone);
  gamedata::EnvRecord record;
  env.SeekSlot(2);
  env.Read(record);
  EXPECT_EQ(record.Get(gamedata::EnvRecord::kInt16At0), 11);
  EXPECT_EQ(record.Get(gamedata::EnvRecord::kInt16At4), 30000);
  env.Close();

  gamedata::RecordFile users(dos_, gamedata::PlayerRecord::kSize);
  ASSERT_EQ(users.OpenExisting("C:\\DATA\\Users.Dat"), pc::DosError::kNone);
  gamedata::PlayerRecord player;
  // A slot far into the file, so a filling that stopped early would show.
  users.SeekSlot(100);
  users.Read(player);
  EXPECT_EQ(player.Get(gamedata::PlayerRecord::kPlayerName), "NOBODY");
  EXPECT_EQ(player.Get(gamedata::PlayerRecord::kDeaths), 0);
  users.Close();

  // A second run finds everything.
  EXPECT_EQ(Run(), 0);
  std::vector<std::string> second = kAllFound;
  // The label stays "Forts File" although the file now found is Bases.Dat.
  second[1] = Found("Forts File");
  EXPECT_EQ(Rows(), Expected(second));
}

TEST_F(ZrvScanTest, BasesDatCountsAsTheFortFile) {
  InstallGame();
  fs::rename(root_ / "Data/FORTS.DAT", root_ / "Data/Bases.Dat");
  const auto before = Snapshot(true);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Rows(), Expected(kAllFound));
  // The paths are compared as well, so this also proves that no fort file was created beside
  // Bases.Dat.
  EXPECT_EQ(Snapshot(false), before);
}

TEST_F(ZrvScanTest, NewMsgBasesMeansNoMessageBaseLines) {
  InstallGame();
  // The new list of bases has none in use, so bases 2 and 5 are forgotten: their two lines vanish
  // and the removed Area5.Mes is not made again.
  fs::remove(root_ / "Data/MSGBASES.DAT");
  fs::remove(root_ / "Messages/Area5.Mes");
  EXPECT_EQ(Run(), 0);
  const std::vector<std::string> lines = {
      kAllFound[0], kAllFound[1], kAllFound[2], kAllFound[3], kAllFound[4], kAllFound[5],
      Creating("Message Base File"), kAllFound[9], kAllFound[10],
  };
  EXPECT_EQ(Rows(), Expected(lines));
  EXPECT_EQ(fs::file_size(root_ / "Data/MSGBASES.DAT"), 21u * gamedata::MsgBaseRecord::kSize);
  EXPECT_FALSE(fs::exists(root_ / "Messages/Area5.Mes"));
}

TEST_F(ZrvScanTest, TimeLogOffLeavesAMissingTimeLogMissing) {
  InstallGame();
  config_.Set(GameConfig::kTimeLogOn, false);
  SaveConfig();
  fs::remove(root_ / "Data/TIME.LOG");
  EXPECT_EQ(Run(), 0);
  std::vector<std::string> lines = kAllFound;
  // With the log off there is no line for it at all, neither scanning nor creating.
  lines.erase(lines.begin() + 9);
  EXPECT_EQ(Rows(), Expected(lines));
  EXPECT_FALSE(fs::exists(root_ / "Data/TIME.LOG"));
}

TEST_F(ZrvScanTest, GraphicsModeNGivesTheSameLinesWithoutColour) {
  InstallGame();
  fs::remove(root_ / "Data/ITEMS.DAT");
  config_.Set(GameConfig::kGraphicsMode, 'N');
  SaveConfig();
  EXPECT_EQ(Run(), 0);
  std::vector<std::string> lines = kAllFound;
  lines[4] = Creating("Items File");
  EXPECT_EQ(Rows(), Expected(lines));
  // No colour sequence reached the screen: every character is light blue.
  const pc::ScreenModel& screen = console_->Screen();
  const auto rows = Rows();
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    // Rows are cut after their last character, so the blank cells to the right of the text are not
    // checked.
    for (int col = 0; col < static_cast<int>(rows[static_cast<std::size_t>(row)].size()); ++col) {
      ASSERT_EQ(screen.AttrAt(col, row), 0x09) << "row " << row << " column " << col;
    }
  }
  // The closing white is set in mode N as well.
  EXPECT_EQ(screen.TextAttr() & 0x0F, 15);
}

// A port the internal routines do not know is not taken over: no register is
// touched, and the scan runs as usual.
TEST_F(ZrvScanTest, ComPortOutsideOneToFourTakesNothingOverAndScans) {
  for (const std::int16_t port : {std::int16_t{0}, std::int16_t{5}, std::int16_t{-1}}) {
    SCOPED_TRACE(port);
    // Installs over the game of the pass before and saves config_ with that pass's port; the lines
    // below then save the new one.
    InstallGame();
    config_.Set(GameConfig::kComPort, port);
    SaveConfig();
    // A missing file makes the run prove that repairs still work, not just that the checks pass.
    fs::remove(root_ / "Data/ITEMS.DAT");
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> lines = kAllFound;
    lines[4] = Creating("Items File");
    EXPECT_EQ(Rows(), Expected(lines));
    EXPECT_TRUE(fs::exists(root_ / "Data/ITEMS.DAT"));
    EXPECT_TRUE(log_.Entries().empty());
    EXPECT_EQ(serial_->Pic().Mask(), pc::Pic8259::kBiosMask);
  }
}

// The last message base counts too.
TEST_F(ZrvScanTest, MessageBaseTwentyIsChecked) {
  InstallGame();
  // Marks the base without making Area20.Mes, so the scan has to create it.
  SetMessageBasesInUse({20});
  EXPECT_EQ(Run(), 0);
  std::vector<std::string> lines = kAllFound;
  // Index 9 is just after area 5 and before the time log, since the bases are scanned in slot
  // order.
  lines.insert(lines.begin() + 9, Creating("Message Base/Area 20 File"));
  EXPECT_EQ(Rows(), Expected(lines));
  EXPECT_EQ(fs::file_size(root_ / "Messages/Area20.Mes"), 51u * gamedata::MessageRecord::kSize);
}

// Time.Log lives in the log folder; a copy in the data folder is not it.
TEST_F(ZrvScanTest, TimeLogIsLookedForInTheLogFolder) {
  // Set before InstallGame, which saves config_ and places the files by it. The folder is made
  // here too, because InstallGame creates only Data and Messages.
  config_.Set(GameConfig::kLogPath, "C:\\LOGS\\");
  fs::create_directories(root_ / "Logs");
  InstallGame();
  ASSERT_TRUE(fs::exists(root_ / "Logs/TIME.LOG"));
  ASSERT_FALSE(fs::exists(root_ / "Data/TIME.LOG"));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Rows(), Expected(kAllFound));
  EXPECT_FALSE(fs::exists(root_ / "Data/TIME.LOG"));

  // Moves the only copy, so a scan that also looked in the data folder would report it as found.
  fs::rename(root_ / "Logs/TIME.LOG", root_ / "Data/TIME.LOG");
  EXPECT_EQ(Run(), 0);
  std::vector<std::string> lines = kAllFound;
  lines[9] = Creating("Time Log File");
  EXPECT_EQ(Rows(), Expected(lines));
  EXPECT_TRUE(fs::exists(root_ / "Logs/TIME.LOG"));
}

// InstallGame is left out, so the folder is empty and the scan stops at the missing ZORVANE.CFG.
TEST_F(ZrvScanTest, NoConfigMeansTheMessageAndError103) {
  EXPECT_EQ(Run(), 103);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"", "Please load Config.Exe and configure this system."}));
  // rfind with position 0 tests the start of the text alone.
  EXPECT_EQ(error_line_.rfind("Runtime error 103", 0), 0u) << error_line_;
  // The report names the host path and the host's reason too.
  EXPECT_NE(error_line_.find("ZORVANE.CFG (" + (root_ / "ZORVANE.CFG").string() + "): "), std::string::npos)
      << error_line_;
  EXPECT_NE(error_line_.find("No such file or directory"), std::string::npos) << error_line_;
  EXPECT_TRUE(log_.Entries().empty());  // the COM port is not touched
}

// The built program, run with its working directory in an empty folder.
TEST_F(ZrvScanTest, ProgramWithoutConfigExitsWith103) {
  const std::string program = std::string(ZORVANE_BINARY_DIR) + "/scan/ZrvScan";
  ASSERT_TRUE(fs::exists(program)) << program;
  // Standard error is joined to standard output because popen reads just the latter, and the test
  // looks for both the message and the error report.
  const std::string command = "cd '" + root_.string() + "' && '" + program + "' </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::array<char, 256> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  // pclose gives a wait status, not the exit code, so it must be taken apart with the macros. The
  // output is read to its end first, so the program cannot block on a full pipe.
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 103);
  EXPECT_NE(output.find("Please load Config.Exe and configure this system."), std::string::npos) << output;
  EXPECT_NE(output.find("Runtime error 103"), std::string::npos) << output;
  // The failed run must not leave anything behind, not even an empty file.
  EXPECT_TRUE(fs::is_empty(root_));
}

// Run from cron with its transcript thrown away, the scan still tells of each
// file it created, one line each on standard error; nothing when every file is
// found, and no second copy when standard error is the transcript's own file.
TEST_F(ZrvScanTest, ProgramToALogSaysEachRepairOnStandardError) {
  const std::string program = std::string(ZORVANE_BINARY_DIR) + "/scan/ZrvScan";
  ASSERT_TRUE(fs::exists(program)) << program;
  InstallGame();
  // Both files lie beside the game folder, where the destructor does not reach, so the test
  // removes them itself at the end.
  const fs::path out = root_.parent_path() / (root_.filename().string() + ".out");
  const fs::path err = root_.parent_path() / (root_.filename().string() + ".err");
  const std::string items = "Created the missing Items File with its initial records: " +
                            (root_ / "Data/ITEMS.DAT").string() + "\n";
  const std::string area = "Created the missing Message Base/Area 5 File with its initial records: " +
                           (root_ / "Messages/Area5.Mes").string() + "\n";
  struct Case {
    std::vector<const char*> lost;
    std::string redirections;
    std::optional<std::string> expected_err;  // when standard error has a file of its own
  };
  // The cases share one game and depend on their order: the third can remove ITEMS.DAT only
  // because the second had it created again.
  const Case cases[] = {
      {{}, ">/dev/null 2>'" + err.string() + "'", ""},
      {{"Data/ITEMS.DAT", "Messages/Area5.Mes"}, ">/dev/null 2>'" + err.string() + "'", items + area},
      {{"Data/ITEMS.DAT"}, ">'" + out.string() + "' 2>&1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirections);
    for (const char* name : c.lost) ASSERT_TRUE(fs::remove(root_ / name)) << name;
    // Clears what the case before wrote, so the text compared below comes from this run.
    fs::remove(err);
    // ZORVANE_DRIVES makes the scratch folder drive C for the separate process, which knows
    // nothing of dos_.
    const std::string command = "cd '" + root_.string() + "' && ZORVANE_DRIVES='C=" + root_.string() + "' '" +
                                program + "' </dev/null " + c.redirections;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* name : c.lost) EXPECT_TRUE(fs::exists(root_ / name)) << name;
    if (c.expected_err) {
      const std::vector<std::uint8_t> bytes = FileBytes(err);
      // The whole text is compared, so an extra line fails, and so does a wrong order: Items comes
      // before area 5, as in the scan.
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *c.expected_err);
    }
  }
  // Both on one file: the transcript's creating line, once.
  const std::vector<std::uint8_t> bytes = FileBytes(out);
  const std::string transcript(bytes.begin(), bytes.end());
  EXPECT_NE(transcript.find("Creating Items File"), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("Created the missing"), std::string::npos) << transcript;
  fs::remove(out);
  fs::remove(err);
}

}  // namespace
