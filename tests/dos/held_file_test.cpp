// A file the game holds open in DOSBox, as it holds a record file while a
// player is on line: every kit program that would change it refuses, naming
// the file and the process, and changes nothing in the game; the game's own
// write after that lands in the file the host sees. (A file replaced by
// rename under an open handle would take that write into an unlinked file:
// lost.)
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos_game_fixture.h"
#include "gamedata/player_record.h"

namespace dostest {
namespace {

using gamedata::PlayerRecord;

constexpr std::size_t kHeldWriteOffset = 0x200;  // where HOLD writes its 4 bytes
const std::vector<std::uint8_t> kHeldBytes{'H', 'E', 'L', 'D'};

struct Writer {
  const char* name;
  const char* held;      // the file the DOS program holds, below the game folder
  const char* dos_path;  // the same file for DOS
  const char* program;   // in the build tree
  std::vector<std::string> arguments;
  std::string keys;
};

const Writer kWriters[] = {
    {"Reroll", "Data/USERS.DAT", "C:\\GAME\\DATA\\USERS.DAT", "reroll/reroll", {}, "ymagus\n"},
    // A backup the fixture makes on drive C:, beside the game.
    {"Restore", "Data/USERS.DAT", "C:\\GAME\\DATA\\USERS.DAT", "zrvdata/zrvdata", {"restore", "../BACKUP"}, ""},
    {"Setup", "Data/USERS.DAT", "C:\\GAME\\DATA\\USERS.DAT", "setup/setup", {}, "y"},
    {"ConfigSet", "ZORVANE.CFG", "C:\\GAME\\ZORVANE.CFG", "zrvdata/zrvdata",
     {"config", "set", "SysOpPassword", "WIZARD"}, ""},
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

// The files and folders in which two snapshots of the game differ, by name.
std::string Differences(const Snapshot& expected, const Snapshot& actual) {
  std::string differences;
  for (const auto& [name, bytes] : expected) {
    const auto it = actual.find(name);
    if (it == actual.end()) differences += name + " is gone; ";
    else if (it->second != bytes) differences += name + " differs; ";
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.contains(name)) differences += name + " is new; ";
  }
  return differences;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class HeldFileTest : public DosGameTest, public ::testing::WithParamInterface<Writer> {
 protected:
  void SetUp() override {
    DosGameTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const KitRun backup = Kit("zrvdata/zrvdata", {"backup", "../BACKUP"});
    ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
    // A player on line since the backup, so that every writer here would
    // change Users.Dat (reroll and setup clear the slot, restore brings back
    // the backup's).
    PlayerRecord player;
    player.Set(PlayerRecord::kPlayerName, "Zed");
    player.Set(PlayerRecord::kCallsLeft, std::int16_t{3});
    std::fstream users(Game() / "Data" / "USERS.DAT", std::ios::binary | std::ios::in | std::ios::out);
    users.seekp(4 * PlayerRecord::kSize);
    users.write(reinterpret_cast<const char*>(player.bytes.data()), PlayerRecord::kSize);
    ASSERT_TRUE(users.good());
  }
};

TEST_P(HeldFileTest, WriterRefusesAndTheGamesOwnWriteLands) {
  const Writer& writer = GetParam();
  const fs::path held = Game() / writer.held;
  const auto before = program_test::TreeSnapshot(Game());

  DosBoxRig rig(DriveC());
  rig.Start({DosBoxRig::Program("HOLD", {writer.dos_path, "E:\\GO.FLG"})});
  ASSERT_TRUE(rig.WaitUntil([&] {
    const std::vector<pid_t> holders = ProcessesHolding(held);
    return std::find(holders.begin(), holders.end(), rig.Pid()) != holders.end();
  })) << "DOSBox never held " << held << "\n" << rig.Report();
  const pid_t dosbox = rig.Pid();

  const KitRun run = Kit(writer.program, writer.arguments, writer.keys);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  // One line for the one holder: "<host path> is open in process <pid> (<command>)".
  const std::string holder_line = held.string() + " is open in process " + std::to_string(dosbox) + " (";
  std::vector<std::string> holder_lines;
  for (const std::string& line : LinesOf(run.err)) {
    if (line.find(" is open in process ") != std::string::npos) holder_lines.push_back(line);
  }
  EXPECT_EQ(holder_lines.size(), 1u) << run.err;
  for (const std::string& line : holder_lines) {
    EXPECT_EQ(line.rfind(holder_line, 0), 0u) << line;
    EXPECT_NE(line.find("dosbox)"), std::string::npos) << line;
  }
  EXPECT_EQ(Differences(before, program_test::TreeSnapshot(Game())), "") << "while " << writer.held << " was held";

  rig.Go();
  ASSERT_TRUE(rig.Finish()) << rig.Report();
  const std::vector<std::uint8_t> now = Bytes(held);
  ASSERT_GE(now.size(), kHeldWriteOffset + kHeldBytes.size());
  EXPECT_TRUE(std::equal(kHeldBytes.begin(), kHeldBytes.end(), now.begin() + kHeldWriteOffset))
      << "the game's own write to " << writer.held << " is lost\n" << rig.Report();
  auto expected = before;
  std::vector<std::uint8_t>& held_bytes = expected.at(fs::relative(held, Game()).string());
  ASSERT_GE(held_bytes.size(), kHeldWriteOffset + kHeldBytes.size());
  std::copy(kHeldBytes.begin(), kHeldBytes.end(), held_bytes.begin() + kHeldWriteOffset);
  EXPECT_EQ(Differences(expected, program_test::TreeSnapshot(Game())), "")
      << "after the game's own write to " << writer.held;
}

INSTANTIATE_TEST_SUITE_P(Writers, HeldFileTest, ::testing::ValuesIn(kWriters),
                         [](const auto& writer) { return std::string(writer.param.name); });

}  // namespace
}  // namespace dostest
