/*
 * Checks PlayerOnLine, which keeps one player's record, the slot it belongs to, the current name
 * and a time limit. The save test runs against a users file on disk: it creates and opens the
 * file, picks a slot, fills the record, saves and closes. It then compares the raw bytes with a
 * copy read before the save.
 */
#include <gtest/gtest.h>

#include "game_dir_fixture.h"
#include "gamedata/game_files.h"
#include "gamedata/player_record.h"

namespace gamedata {
namespace {

using gamedata_test::GameDirTest;

class PlayerOnLineTest : public GameDirTest {};

TEST_F(PlayerOnLineTest, StartsWithNoPlayerAndNoFile) {
  PlayerOnLine player(dos_);
  EXPECT_EQ(player.Record(), PlayerRecord{});
  EXPECT_EQ(player.PlayerSlot(), 0);
  EXPECT_EQ(player.CurrentPlayerName(), "");
  EXPECT_EQ(player.TimeLimitHour(), 0);
  EXPECT_EQ(player.TimeLimitMinute(), 0);
  try {
    // No users file has been opened, so the save must throw; FAIL covers a save that returns
    // silently.
    player.SavePlayerRecord();
    FAIL() << "saved without Users.Dat";
  } catch (const pc::IoError& error) {
    EXPECT_EQ(error.Code(), 103);
  }
}

TEST_F(PlayerOnLineTest, SaveWritesItsSlotAndKeepsReservedBytes) {
  CreateGameFile(dos_, GameFileKind::Users, "USERS.DAT", CreateProfile::Install);
  const std::vector<std::uint8_t> before = HostBytes("USERS.DAT");

  PlayerOnLine player(dos_);
  ASSERT_EQ(player.UsersFile().OpenExisting("Users.Dat"), pc::DosError::kNone);
  player.SetPlayerSlot(5);
  PlayerRecord& record = player.Record();
  for (std::size_t i = 0; i < record.bytes.size(); ++i) {
    // Bit 7 is set in every pattern byte, so byte 94, in a reserved run, becomes 0xDE and none is
    // zero.
    record.bytes[i] = static_cast<std::uint8_t>(0x80 | i);  // reserved runs included
  }
  record.Set(PlayerRecord::kLocation, std::int16_t{200});
  player.SavePlayerRecord();
  player.UsersFile().Close();

  const std::vector<std::uint8_t> after = HostBytes("USERS.DAT");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(Slot(after, 601, 5), std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end()));
  // The slots on both sides would show a wrong record size or a slot number off by one.
  for (std::size_t slot : {4u, 6u}) {
    EXPECT_EQ(Slot(after, 601, slot), Slot(before, 601, slot)) << "slot " << slot;
  }
}

TEST_F(PlayerOnLineTest, CurrentPlayerNameIsAtMostEightyCharacters) {
  PlayerOnLine player(dos_);
  player.SetCurrentPlayerName(std::string(100, 'Z'));
  EXPECT_EQ(player.CurrentPlayerName(), std::string(80, 'Z'));
  player.SetTimeLimit(23, 59);
  EXPECT_EQ(player.TimeLimitHour(), 23);
  EXPECT_EQ(player.TimeLimitMinute(), 59);
}

}  // namespace
}  // namespace gamedata
