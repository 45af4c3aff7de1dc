// ZrvScan in a terminal of 80×24, the usual default, with every message base
// in use: its output scrolls to the PC's row 25, and the last line must still
// show with the shell's line below it. The file it creates is told on the
// screen alone: standard error stays empty on a terminal.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "gamedata/layout.h"
#include "gamedata/record_file.h"
#include "gamedata/records.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"
#include "setup/install_screen.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

std::string ZrvScanProgram() { return std::string(ZORVANE_BINARY_DIR) + "/scan/ZrvScan"; }

TEST(ZrvScanInATerminal, EveryMessageBaseInAnEightyByTwentyFourPane) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(fs::exists(ZrvScanProgram())) << "build the ZrvScan target first";
  std::string pattern = (fs::temp_directory_path() / "zrvscan-term-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = fs::canonical(pattern);
  {
    pc::Dos dos(pc::DriveTable::Parse("C=" + root.string()), root);
    const gamedata::GameConfig config = gamedata::DefaultGameConfig(dos.HomeText(0));
    fs::create_directories(root / "Data");
    fs::create_directories(root / "Messages");
    gamedata::SaveGameConfig(dos, config);
    pc::ManualClock clock;
    auto console = pc::Console::ForTest("", clock);
    setup::InstallAllGameFiles(dos, config, *console);
    gamedata::RecordFile bases(dos, gamedata::MsgBaseRecord::kSize);
    ASSERT_EQ(bases.OpenExisting("C:\\DATA\\MSGBASES.DAT"), pc::DosError::kNone);
    for (std::uint32_t slot = 1; slot <= 20; ++slot) {
      gamedata::MsgBaseRecord record;
      record.Set(gamedata::MsgBaseRecord::kInUse, gamedata::InUseMarker);
      bases.SeekSlot(slot);
      bases.Write(record);
      // Present but the last, so the scan finds them at once and creates one.
      if (slot == 20) continue;
      gamedata::CreateGameFile(dos, gamedata::GameFileKind::Message,
                               "C:\\MESSAGES\\Area" + std::to_string(slot) + ".Mes",
                               gamedata::CreateProfile::Install);
    }
    bases.Close();
  }

  const fs::path errors = root.string() + ".err";
  testsupport::TmuxSession session({"sh", "-c", "cd \"$1\" && exec \"$2\" 2>\"$3\"", "sh", root.string(),
                                    ZrvScanProgram(), errors.string()},
                                   {"ZORVANE_DRIVES=C=" + root.string()}, {80, 24, true});
  const bool ended = session.WaitForText("EXIT=", std::chrono::seconds(30));
  std::vector<std::string> rows;
  std::istringstream capture(session.Capture());
  for (std::string line; std::getline(capture, line);) rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  const bool created = fs::exists(root / "Messages/Area20.Mes");
  const std::uintmax_t error_bytes = fs::exists(errors) ? fs::file_size(errors) : 1;
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::remove(errors, ignored);
  ASSERT_TRUE(ended) << session.Capture();
  EXPECT_TRUE(created);
  EXPECT_EQ(error_bytes, 0u);
  ASSERT_EQ(rows.size(), 24u) << session.Capture();
  EXPECT_EQ(rows[18].rfind("Creating Message Base/Area 20 File", 0), 0u) << session.Capture();
  EXPECT_EQ(rows[20], "Scanning for EMail File... Found.") << session.Capture();
  EXPECT_EQ(rows[21], "");
  EXPECT_EQ(rows[22], "Diagnostic Scan Complete.");
  EXPECT_EQ(rows[23], "EXIT=0");
}

}  // namespace
