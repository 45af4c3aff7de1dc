/*
 * Pins down, byte for byte, the settings record that DefaultGameConfig builds from a home folder,
 * and how that record travels to and from ZORVANE.CFG. The first tests work on the record in
 * memory alone. The file tests save it through a DOS drive C: mapped to a temporary host folder,
 * then check or damage the host bytes directly before loading them again. The file holds two slots
 * of 4212 bytes, and the record lives in slot one. A load has three outcomes: true with the
 * record, false with a stored open failure, or a thrown read error.
 */
#include "gamedata/game_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_dir_fixture.h"

namespace gamedata {
namespace {

using gamedata_test::GameDirTest;
using gamedata_test::Text;


// Low byte first, as the record stores its 16-bit numbers: 100 becomes 0x64, 0x00.
std::vector<std::uint8_t> Int16(int value) {
  return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
}

// The default record byte for byte: the listed bytes, zero everywhere else.
TEST(DefaultGameConfig, EveryByteOfTheRecord) {
  const std::string home = "D:\\DOORS\\GAME";
  // Each pair is a byte offset and what starts there. Texts carry their length byte, so "Yes" at 0
  // fills bytes 0 to 3, and the unused rest of its field must be zero.
  const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> stored = {
      {0, Text("Yes")},
      {81, Text("VOLT")},
      {812, {1}},
      {813, Text("The SysOp")},
      {894, Text(home + "\\TEXT\\")},
      {1150, Text(home + "\\DATA\\")},
      {1406, Text(home + "\\MESSAGES\\")},
      {1662, Text(home + "\\MAPS\\")},
      {1918, Text(home + "\\")},
      {2174, Text(home + "\\DATA\\")},
      {2430, Text(home + "\\MENUS\\")},
      {2690, Int16(100)},
      {2693, Text("Yes")},
      {2774, Text("MAGUS")},
      {2855, Text("Yes")},
      {3017, Text("Yes")},
      {3098, Text("Yes")},
      {3179, Text("The Last Port")},
      {3260, Text("OutSide")},
      {3341, Text("Regular Player")},
      {3422, Int16(3)},
      {3424, Int16(3)},
      {3426, Int16(3)},
      {3432, Int16(1)},
      {3434, Int16(1)},
      {3448, {1}},
      {3449, Text("F")},
      {3530, Text("M")},
      {3611, Text("*")},
      {3692, Text("C")},
      {3773, Text("L")},
      {4178, {3, 0, 6, 0, 8, 0, 4, 0, 13, 0, 9, 0, 11, 0, 13, 0, 6, 0, 18, 0, 21, 0, 3, 0, 24, 0, 13, 0}},
      {4206, {' ', ' ', 'Y', ' '}},
      {4210, Int16(30)},
  };
  std::array<std::uint8_t, GameConfig::kSize> expected{};
  for (const auto& [offset, bytes] : stored) {
    std::ranges::copy(bytes, expected.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  const GameConfig config = DefaultGameConfig(home);
  // Stops at the first wrong byte, so a shifted field reports the offset where the shift begins
  // rather than thousands of differences.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(config.bytes[i], expected[i]) << "byte " << i;
  }
  EXPECT_EQ(config.Get(GameConfig::kDataPath), "D:\\DOORS\\GAME\\DATA\\");
  EXPECT_EQ(config.Get(GameConfig::kGamePath), "D:\\DOORS\\GAME\\");
}

// The suffixes start with their own backslash and are appended to the home text as it stands, so a
// drive root that already ends in one gets two.
TEST(DefaultGameConfig, DriveRootGivesTwoBackslashes) {
  const GameConfig config = DefaultGameConfig("D:\\");
  EXPECT_EQ(config.Get(GameConfig::kDataPath), "D:\\\\DATA\\");
  EXPECT_EQ(config.Get(GameConfig::kGamePath), "D:\\\\");
  EXPECT_EQ(config.Get(GameConfig::kLogPath), config.Get(GameConfig::kDataPath));
}

// The longest suffix, \MESSAGES\, has 10 characters, and one length byte can count up to 255,
// which leaves 245 for the home text.
TEST(DefaultGameConfig, HomeTextMustLeaveRoomForTheLongestSuffix) {
  const std::string longest = "C:\\" + std::string(kMaxHomeTextLength - 3, 'A');
  EXPECT_EQ(kMaxHomeTextLength, 245u);
  EXPECT_FALSE(HomeTextProblem(longest).has_value());
  const GameConfig config = DefaultGameConfig(longest);
  EXPECT_EQ(config.Get(GameConfig::kMessagePath), longest + "\\MESSAGES\\");  // 255, not cut

  // One character over: the message has to name both the actual length and the limit, and building
  // the record throws instead of cutting a path.
  const std::string too_long = longest + "B";
  const std::optional<std::string> problem = HomeTextProblem(too_long);
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("246"), std::string::npos) << *problem;
  EXPECT_NE(problem->find("245"), std::string::npos) << *problem;
  EXPECT_THROW(DefaultGameConfig(too_long), std::invalid_argument);
}

class GameConfigFileTest : public GameDirTest {};

// The stale file is longer than the result and full of 0xEE, so leftover bytes would show up in
// the length or in slot zero, which must be zeros.
TEST_F(GameConfigFileTest, SaveWritesTheRecordIntoSlotOne) {
  WriteHostBytes("zorvane.cfg", std::vector<std::uint8_t>(20000, 0xEE));  // replaced, cut
  const GameConfig config = DefaultGameConfig("C:\\");
  SaveGameConfig(dos_, config);

  const std::vector<std::uint8_t> bytes = HostBytes("zorvane.cfg");
  ASSERT_EQ(bytes.size(), 8424u);
  EXPECT_EQ(Slot(bytes, 4212, 0), std::vector<std::uint8_t>(4212, 0));
  EXPECT_EQ(Slot(bytes, 4212, 1), std::vector<std::uint8_t>(config.bytes.begin(), config.bytes.end()));
}

// A changed password makes the record differ from the defaults, and overwriting slot zero with
// 0x5A shows that its contents have no effect on the load.
TEST_F(GameConfigFileTest, LoadReadsSlotOneAndIgnoresSlotZero) {
  GameConfig config = DefaultGameConfig("C:\\GAME");
  config.Set(GameConfig::kSysOpPassword, "secret");
  SaveGameConfig(dos_, config);
  std::vector<std::uint8_t> bytes = HostBytes("ZORVANE.CFG");
  std::fill(bytes.begin(), bytes.begin() + 4212, 0x5A);
  WriteHostBytes("ZORVANE.CFG", bytes);

  GameConfigFile file(dos_);
  ASSERT_TRUE(file.LoadGameConfig());
  EXPECT_EQ(file.Config(), config);
}

TEST_F(GameConfigFileTest, LoadKeepsTheFileOpenForTheRun) {
  SaveGameConfig(dos_, DefaultGameConfig("C:\\"));
  // Counts this process's descriptors whose link leads to the file. The comparison relies on the
  // fixture's canonical folder path; a link that can't be read yields an empty path and isn't
  // counted.
  const auto open_on_config = [&] {
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(fd.path(), ec) == Host("ZORVANE.CFG")) ++count;
    }
    return count;
  };
  {
    GameConfigFile file(dos_);
    ASSERT_TRUE(file.LoadGameConfig());
    EXPECT_EQ(open_on_config(), 1);
  }
  EXPECT_EQ(open_on_config(), 0);
}

// Failing to open is reported by the return value, with the DOS code kept for the caller: 2 for a
// missing file, 5 when a folder has the file's name.
TEST_F(GameConfigFileTest, UnopenableFileLoadsNothingAndTellsWhy) {
  {
    GameConfigFile file(dos_);
    EXPECT_FALSE(file.LoadGameConfig());
    EXPECT_EQ(file.OpenFailure().Code(), 2);
    EXPECT_EQ(file.Config(), GameConfig{});
    EXPECT_FALSE(std::filesystem::exists(Host("ZORVANE.CFG")));  // never created
  }
  std::filesystem::create_directory(Host("ZORVANE.CFG"));
  GameConfigFile file(dos_);
  EXPECT_FALSE(file.LoadGameConfig());
  EXPECT_EQ(file.OpenFailure().Code(), 5);
  EXPECT_EQ(file.OpenFailure().ReportLine().rfind("Runtime error 5", 0), 0u);
}

// Opening succeeds here, so the failure comes as an exception instead of false. The lengths are an
// empty file, slot zero alone, and one byte less than the 8424 needed.
TEST_F(GameConfigFileTest, FileTooShortForSlotOneIsReadPastTheEnd) {
  for (std::size_t length : {std::size_t{0}, std::size_t{4212}, std::size_t{8423}}) {
    SCOPED_TRACE(length);
    WriteHostBytes("ZORVANE.CFG", std::vector<std::uint8_t>(length, 0x41));
    GameConfigFile file(dos_);
    try {
      file.LoadGameConfig();
      FAIL() << "a short file loaded";
    } catch (const pc::IoError& error) {
      EXPECT_EQ(error.Code(), 100);
    }
    EXPECT_EQ(file.Config(), GameConfig{});  // nothing half-read is kept
  }
}

}  // namespace
}  // namespace gamedata
