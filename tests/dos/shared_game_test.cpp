// The game's files as DOS programs in DOSBox see them, when the kit made or
// changed them on the host: through the folders setup stores in ZORVANE.CFG,
// and while DOSBox keeps running beside the kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "dos/dos_game_fixture.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"

namespace dostest {
namespace {

using gamedata::GameConfig;
using gamedata::PlayerRecord;

constexpr std::size_t kConfigRecordStart = gamedata::kGameConfigSlot * GameConfig::kSize;

// The Pascal text (a length byte, then the characters) of a field of the
// record in ZORVANE.CFG.
std::string ConfigText(const std::vector<std::uint8_t>& config_file, std::size_t field_offset) {
  const std::size_t at = kConfigRecordStart + field_offset;
  const std::size_t length = config_file.at(at);
  return std::string(config_file.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     config_file.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t start, std::size_t size) {
  if (start + size > bytes.size()) return {};
  return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Every folder setup stores a path for and puts files in: each file there
// opens in DOS through the stored path and shows the host's bytes.
TEST_F(DosGameTest, StoredFoldersOpenInTheEmulator) {
  struct StoredFolder {
    const char* field;
    std::size_t offset;
    const char* host_folder;  // below the game folder
    const char* dos_path;     // what setup stores for a game in C:\GAME
  };
  const StoredFolder folders[] = {
      {"GamePath", GameConfig::kGamePath.offset, ".", "C:\\GAME\\"},
      {"DataPath", GameConfig::kDataPath.offset, "Data", "C:\\GAME\\DATA\\"},
      {"MessagePath", GameConfig::kMessagePath.offset, "Messages", "C:\\GAME\\MESSAGES\\"},
  };
  const std::regex dos_name("[A-Z0-9_]{1,8}(\\.[A-Z0-9_]{1,3})?");
  const std::vector<std::uint8_t> config_file = Bytes(Game() / "ZORVANE.CFG");

  struct Copy {
    fs::path host;
    std::string output;
  };
  std::vector<Copy> copies;
  std::vector<std::string> batch;
  for (const StoredFolder& folder : folders) {
    const std::string stored = ConfigText(config_file, folder.offset);
    EXPECT_EQ(stored, folder.dos_path) << folder.field;
    for (const auto& entry : fs::directory_iterator(Game() / folder.host_folder)) {
      const std::string name = Upper(entry.path().filename().string());
      if (!entry.is_regular_file() || !std::regex_match(name, dos_name)) continue;
      const std::string output = "F" + std::to_string(copies.size()) + ".OUT";
      copies.push_back({entry.path(), output});
      batch.push_back(DosBoxRig::Program("COPYFILE", {stored + name, "E:\\" + output}));
    }
  }
  const auto has = [&](const char* name) {
    return std::any_of(copies.begin(), copies.end(), [&](const Copy& c) { return c.host.filename() == name; });
  };
  ASSERT_TRUE(has("ZORVANE.CFG") && has("USERS.DAT") && has("EMAIL.MES")) << "setup made fewer files";

  DosBoxRig rig(DriveC());
  ASSERT_TRUE(rig.Run(batch)) << rig.Report();
  for (const Copy& copy : copies) {
    const std::vector<std::uint8_t> seen = Bytes(rig.RigFile(copy.output));
    EXPECT_FALSE(seen.empty()) << copy.host;
    EXPECT_TRUE(seen == Bytes(copy.host)) << copy.host << ": DOS read " << seen.size() << " bytes\n" << rig.Report();
  }
}

// The SysOp changes the game on the host while DOSBox runs: a record read in
// DOS before holds the old bytes, one read after holds exactly what the host
// wrote, whether the kit wrote the record in place (zrvdata edit) or the
// whole file under a temporary name renamed over it (zrvdata config set).
TEST_F(DosGameTest, RecordsWrittenOnTheHostReadBackInDos) {
  constexpr std::size_t kSlot = 4;
  const std::string config = "C:\\GAME\\ZORVANE.CFG";
  const std::string users = "C:\\GAME\\DATA\\USERS.DAT";
  const auto read = [](const std::string& file, std::size_t offset, std::size_t size, const std::string& output) {
    return DosBoxRig::Program("READREC", {file, std::to_string(offset), std::to_string(size), "E:\\" + output});
  };
  const std::size_t player_start = kSlot * PlayerRecord::kSize;
  const std::vector<std::uint8_t> config_before = Bytes(Game() / "ZORVANE.CFG");
  const std::vector<std::uint8_t> users_before = Bytes(Game() / "Data" / "USERS.DAT");

  DosBoxRig rig(DriveC());
  rig.Start({read(config, kConfigRecordStart, GameConfig::kSize, "CFG0.BIN"),
             read(users, player_start, PlayerRecord::kSize, "USR0.BIN"),
             DosBoxRig::Program("WAITGO", {"E:\\GO.FLG"}),
             read(config, kConfigRecordStart, GameConfig::kSize, "CFG1.BIN"),
             read(users, player_start, PlayerRecord::kSize, "USR1.BIN")});
  // The first reads are done and DOS holds no game file: it waits for the go.
  ASSERT_TRUE(rig.WaitUntil([&] {
    std::error_code missing;
    return fs::file_size(rig.RigFile("USR0.BIN"), missing) == PlayerRecord::kSize &&
           ProcessesHolding(Game() / "Data" / "USERS.DAT").empty() &&
           ProcessesHolding(Game() / "ZORVANE.CFG").empty();
  })) << rig.Report();

  // The password is still MAGUS when edit asks for it.
  const KitRun edit = Kit("zrvdata/zrvdata", {"edit", std::to_string(kSlot)}, "magus\rA  7\r\r");
  ASSERT_EQ(edit.status, 0) << edit.out << edit.err;
  const KitRun set = Kit("zrvdata/zrvdata", {"config", "set", "SysOpPassword", "WIZARD"});
  ASSERT_EQ(set.status, 0) << set.out << set.err;
  rig.Go();
  ASSERT_TRUE(rig.Finish()) << rig.Report();

  const std::vector<std::uint8_t> config_after = Bytes(Game() / "ZORVANE.CFG");
  const std::vector<std::uint8_t> users_after = Bytes(Game() / "Data" / "USERS.DAT");
  EXPECT_TRUE(Bytes(rig.RigFile("CFG0.BIN")) == Slice(config_before, kConfigRecordStart, GameConfig::kSize));
  EXPECT_TRUE(Bytes(rig.RigFile("USR0.BIN")) == Slice(users_before, player_start, PlayerRecord::kSize));

  const std::vector<std::uint8_t> config_seen = Bytes(rig.RigFile("CFG1.BIN"));
  const std::vector<std::uint8_t> player_seen = Bytes(rig.RigFile("USR1.BIN"));
  EXPECT_TRUE(config_seen == Slice(config_after, kConfigRecordStart, GameConfig::kSize)) << rig.Report();
  EXPECT_TRUE(player_seen == Slice(users_after, player_start, PlayerRecord::kSize)) << rig.Report();
  // And those are the changes asked for, not the old records.
  GameConfig config_record;
  ASSERT_EQ(config_seen.size(), GameConfig::kSize);
  std::copy(config_seen.begin(), config_seen.end(), config_record.bytes.begin());
  EXPECT_EQ(config_record.Get(GameConfig::kSysOpPassword), "WIZARD");
  PlayerRecord player;
  ASSERT_EQ(player_seen.size(), PlayerRecord::kSize);
  std::copy(player_seen.begin(), player_seen.end(), player.bytes.begin());
  EXPECT_EQ(player.Get(PlayerRecord::kCallsLeft), 7);
}


// The drive cache meets ZrvScan: the game in DOSBox has read the data folder,
// then the SysOp recreates missing files on the host. DOSBox finds a new file
// at once only when its host name is the upper-case DOS name (ITEMS.DAT);
// one the kit names in mixed case (Bases.Dat, when the fort file is missing)
// stays "file not found" until RESCAN. After RESCAN every file opens with
// the host's bytes.
TEST_F(DosGameTest, FilesZrvScanCreatesWhileDosBoxRunsOpenAfterRescan) {
  const fs::path data = Game() / "Data";
  fs::remove(data / "FORTS.DAT");
  fs::remove(data / "ITEMS.DAT");
  const std::vector<std::string> dos_names{"BASES.DAT", "ITEMS.DAT"};
  const auto copy = [](const std::string& name, const std::string& output) {
    return DosBoxRig::Program("COPYFILE", {"C:\\GAME\\DATA\\" + name, "E:\\" + output});
  };
  std::vector<std::string> batch{copy("USERS.DAT", "USERS.OUT"), DosBoxRig::Program("WAITGO", {"E:\\GO.FLG"})};
  for (std::size_t i = 0; i < dos_names.size(); ++i) batch.push_back(copy(dos_names[i], "NEW" + std::to_string(i)));
  batch.push_back("rescan");
  for (std::size_t i = 0; i < dos_names.size(); ++i) batch.push_back(copy(dos_names[i], "RESCAN" + std::to_string(i)));

  DosBoxRig rig(DriveC());
  rig.Start(batch);
  ASSERT_TRUE(rig.WaitUntil([&] {
    std::error_code missing;
    return fs::file_size(rig.RigFile("USERS.OUT"), missing) == fs::file_size(data / "USERS.DAT") &&
           ProcessesHolding(data / "USERS.DAT").empty();
  })) << rig.Report();
  const KitRun scan = Kit("scan/ZrvScan", {});
  ASSERT_EQ(scan.status, 0) << scan.out << scan.err;
  rig.Go();
  ASSERT_TRUE(rig.Finish()) << rig.Report();

  for (std::size_t i = 0; i < dos_names.size(); ++i) {
    std::string host_name;
    for (const auto& entry : fs::directory_iterator(data)) {
      if (Upper(entry.path().filename().string()) == dos_names[i]) host_name = entry.path().filename().string();
    }
    ASSERT_FALSE(host_name.empty()) << "ZrvScan did not create " << dos_names[i];
    const std::vector<std::uint8_t> host = Bytes(data / host_name);
    EXPECT_TRUE(Bytes(rig.RigFile("RESCAN" + std::to_string(i))) == host) << host_name << "\n" << rig.Report();
    const bool seen_before_rescan = fs::exists(rig.RigFile("NEW" + std::to_string(i)));
    EXPECT_EQ(seen_before_rescan, host_name == dos_names[i]) << host_name << "\n" << rig.Report();
    if (seen_before_rescan) {
      EXPECT_TRUE(Bytes(rig.RigFile("NEW" + std::to_string(i))) == host) << host_name;
    }
  }
}

}  // namespace
}  // namespace dostest
