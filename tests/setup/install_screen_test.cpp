/*
 * Runs the game file installer on a test console and a manual clock, then checks what it left on
 * disk and on screen. The fixture makes the target folders first, and each test calls
 * InstallAllGameFiles once with the default configuration. Files are read back through the host
 * folder; finished lines come from the console transcript, while colours and a line still in
 * progress come from the screen model. One test makes a file in the middle of the pass fail, to
 * show where the installer stops.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_dir_fixture.h"
#include "setup/install_screen.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"

namespace setup {
namespace {

using gamedata::DefaultGameConfig;
using gamedata::GameConfig;

using gamedata_test::GameDirTest;

class InstallTest : public GameDirTest {
 protected:
  InstallTest() {
    // The two folders that hold all the expected files, made before any test body runs.
    for (const char* dir : {"DATA", "MESSAGES"}) std::filesystem::create_directory(Host(dir));
  }

  std::vector<std::string> ScreenLines() const {
    std::vector<std::string> lines;
    std::istringstream in(console_->Transcript());
    // Blank lines between others are kept, so the empty second entry in the expected list stands
    // for a real blank line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  // A row of the screen model, trailing blanks dropped (the transcript holds
  // only rows the cursor has left).
  std::string ScreenRow(int row) const {
    std::string text;
    for (int col = 0; col < pc::ScreenModel::kColumns; ++col) {
      text += static_cast<char>(console_->Screen().CharAt(col, row));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // The low four bits of the attribute hold the foreground, intensity included. Column and row are
  // zero-based here, as in ScreenRow.
  int Foreground(int col, int row) const { return console_->Screen().AttrAt(col, row) & 0x0F; }

  // Must stay above console_, whose initialiser uses it.
  pc::ManualClock clock_;
  std::unique_ptr<pc::Console> console_ = pc::Console::ForTest("", clock_);
  GameConfig config_ = DefaultGameConfig("C:\\");  // C:\\DATA\ and so on
};

TEST_F(InstallTest, CreatesTheNineFilesWithAProgressLineEach) {
  InstallAllGameFiles(dos_, config_, *console_);

  // Each size is a record count times a record length, so Env.Dat must be 22 * 6 = 132 bytes.
  const std::pair<const char*, std::size_t> files[] = {
      {"DATA/CORPS.DAT", 31 * 1151},    {"DATA/ENV.DAT", 22 * 6},
      {"DATA/FORTS.DAT", 101 * 1779},   {"DATA/ITEMS.DAT", 201 * 75},
      {"DATA/MSGBASES.DAT", 21 * 164},  {"DATA/TRADING.DAT", 51 * 502},
      {"DATA/USERS.DAT", 101 * 601},    {"DATA/TIME.LOG", 401 * 83},
      {"MESSAGES/EMAIL.MES", 51 * 2380},
  };
  for (const auto& [name, size] : files) {
    EXPECT_EQ(HostBytes(name).size(), size) << name;
  }
  // With 601-byte records this is offset 373 of the second record, byte 974 of the file.
  EXPECT_EQ(HostBytes("DATA/USERS.DAT")[601 + 373], 20);  // Deaths of the Install profile

  EXPECT_EQ(ScreenLines(), (std::vector<std::string>{
                               "Installing ALL message and data files.",
                               "",
                               "Creating Corps.Dat.....Done.",
                               "Creating Env.Dat.....Done.",
                               "Creating Forts.Dat.....Done.",
                               "Creating Items.Dat.....Done.",
                               "Creating MsgBases.Dat.....Done.",
                               "Creating Trading.Dat.....Done.",
                               "Creating Users.Dat.....Done.",
                               "Creating Time.Log.....Done.",
                               "Creating EMail.Mes.....Done.",
                           }));
  // The total slept over the whole pass, not per file.
  EXPECT_EQ(clock_.SleptMs(), 10);
}

TEST_F(InstallTest, ProgressLineColours) {
  InstallAllGameFiles(dos_, config_, *console_);
  EXPECT_EQ(Foreground(0, 0), 3);  // title, cyan
  // Row 2: "Creating " green, "Corps.Dat" light green, "....." green, "Done." light blue.
  const std::pair<int, int> cells[] = {{0, 2}, {8, 2}, {9, 10}, {17, 10}, {18, 2}, {22, 2},
                                       {23, 9}, {27, 9}};
  // The cells are the first and last of each coloured part, so a colour that starts or ends one
  // column off is caught.
  for (const auto& [col, colour] : cells) {
    EXPECT_EQ(Foreground(col, 2), colour) << "column " << col;
  }
}

TEST_F(InstallTest, FailureStopsThePassAndKeepsTheFilesBefore) {
  // A device in Items.Dat's place is no game file: refused.
  std::filesystem::create_symlink("/dev/full", Host("DATA/ITEMS.DAT"));
  try {
    InstallAllGameFiles(dos_, config_, *console_);
    // Reached only when nothing was thrown. FAIL also returns from the test, so the checks below
    // run only after an IoError.
    FAIL() << "install went on after a failed file";
  } catch (const pc::IoError& error) {
    EXPECT_EQ(error.Code(), 5);
  }
  EXPECT_EQ(HostBytes("DATA/CORPS.DAT").size(), 31u * 1151u);
  EXPECT_EQ(HostBytes("DATA/ENV.DAT").size(), 22u * 6u);
  EXPECT_EQ(HostBytes("DATA/FORTS.DAT").size(), 101u * 1779u);
  // Both come after Items.Dat in the install order, so neither may have been started.
  EXPECT_FALSE(std::filesystem::exists(Host("DATA/MSGBASES.DAT")));
  EXPECT_FALSE(std::filesystem::exists(Host("MESSAGES/EMAIL.MES")));

  EXPECT_EQ(ScreenRow(4), "Creating Forts.Dat.....Done.");
  // The name is printed before the file is finished, so the failed file's line stays without its
  // "Done." The cursor is still on this row, so the screen model is read, not the transcript.
  EXPECT_EQ(ScreenRow(5), "Creating Items.Dat.....");
  EXPECT_EQ(ScreenRow(6), "");
}

}  // namespace
}  // namespace setup
