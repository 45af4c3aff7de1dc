// zrvdata player set and player delete: one slot of Users.Dat written in
// place, only the named field's bytes (or only that slot) changed; a refused
// value or slot changes nothing at all.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backups/backup_set.h"
#include "gamedata/player_record.h"
#include "support/file_holder.h"
#include "zrvdata/fields.h"
#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

using gamedata::PlayerRecord;

constexpr std::size_t kSlot = 3;

struct SetCase {
  const char* field;
  std::string value;     // as typed
  nlohmann::json shown;  // what player --json shows afterwards
};

// Every kind of field of the player record, and an array element.
const SetCase kSetCases[] = {
    {"PlayerName", "Dr. \u00c4rr\u00e9", "Dr. \u00c4rr\u00e9"},  // CP437 letters
    {"PhoneArea", "", ""},
    {"Byte4", "255", 255},
    {"EternalLimboFlag", "0", 0},
    {"Level", "-32768", -32768},
    {"LastCallMonth", "$FFFF", 65535},
    {"Cash", "-70000", -70000},
    {"SysOpAccess", "true", true},
    {"MiscItems[20]", "  7", 7},  // the whole-number rule
};

class PlayerSetTest : public GameTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(PlayerSetTest, ChangesOnlyTheFieldsBytes) {
  const SetCase& c = GetParam();
  const auto before = Bytes(Data("USERS.DAT"));
  const ZrvRun set = Zrv({"player", "set", std::to_string(kSlot), c.field, c.value});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out.rfind("Slot 3: " + std::string(c.field) + " = ", 0), 0u) << set.out;
  EXPECT_EQ(nlohmann::json::parse(Zrv({"player", "3", "--json"}).out)[c.field], c.shown);

  const auto after = Bytes(Data("USERS.DAT"));
  ASSERT_EQ(after.size(), before.size());
  const zrvdata::NamedField& field = *zrvdata::PlayerRecordTable().Find(c.field);
  const std::size_t begin = kSlot * PlayerRecord::kSize + field.offset;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i < begin || i >= begin + field.size) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(Zrv({"check"}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlayerSetTest, ::testing::ValuesIn(kSetCases), [](const auto& test_case) {
  std::string name = test_case.param.field;
  std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
  return name;
});

TEST_F(GameTest, PlayerSetAndDeleteRefuseBadValuesAndSlotsAndChangeNothing) {
  const std::vector<std::vector<std::string>> refused{
      {"set", "3", "Level", "32768"},
      {"set", "3", "Byte4", "256"},
      {"set", "3", "LastCallMonth", "-1"},
      {"set", "3", "Cash", "x"},
      {"set", "3", "Cash", "3 "},  // trailing blank: no number by the rule
      {"set", "3", "PlayerName", std::string(41, 'a')},
      {"set", "3", "PlayerName", "\u20ac"},  // no code page 437 form
      {"set", "3", "SysOpAccess", "maybe"},
      {"set", "3", "MiscItems[21]", "1"},
      {"set", "3", "NoSuchField", "1"},
      {"set", "0", "Level", "1"},
      {"set", "101", "Level", "1"},  // a new game's Users.Dat ends at slot 100
      {"set", "x", "Level", "1"},
      {"delete", "0"},
      {"delete", "101"},
      {"delete", "-1"},
  };
  const auto before = State();
  for (const auto& operands : refused) {
    std::vector<std::string> arguments{"player"};
    arguments.insert(arguments.end(), operands.begin(), operands.end());
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ZrvRun run = Zrv(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
  EXPECT_EQ(State(), before);
  EXPECT_NE(Zrv({"player", "set", "0", "Level", "1"}).err.find("slot 0 is outside Users.Dat (slots 1 to 100)"),
            std::string::npos);
}

TEST_F(GameTest, PlayerDeleteGivesTheSlotARerolledRecordAndTouchesNoOtherSlot) {
  std::vector<std::uint8_t> users = Bytes(Data("USERS.DAT"));
  for (std::size_t slot : {4, 5, 6}) {
    PlayerRecord record;
    std::copy_n(users.begin() + static_cast<std::ptrdiff_t>(slot * PlayerRecord::kSize), PlayerRecord::kSize,
                record.bytes.begin());
    record.Set(PlayerRecord::kPlayerName, "Player " + std::to_string(slot));
    record.Set(PlayerRecord::kLevel, std::int16_t{9});
    record.Set(PlayerRecord::kWord50, std::uint16_t{7});
    std::ranges::copy(record.bytes, users.begin() + static_cast<std::ptrdiff_t>(slot * PlayerRecord::kSize));
  }
  Write(Data("USERS.DAT"), users);

  const ZrvRun run = Zrv({"player", "delete", "5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Slot 5 (PlayerName \"Player 5\")"), std::string::npos) << run.out;
  // The reroll's record for Users.Dat: every byte zero (PlayerName empty,
  // Word50 0); the slots around it as they were.
  std::vector<std::uint8_t> expected = users;
  std::fill_n(expected.begin() + 5 * PlayerRecord::kSize, PlayerRecord::kSize, 0);
  EXPECT_EQ(Bytes(Data("USERS.DAT")), expected);
  EXPECT_EQ(Zrv({"players", "--csv"}).out.find("Player 5"), std::string::npos);
  EXPECT_EQ(Zrv({"check"}).status, 0);
}

// Users.Dat open in another process (the game in its emulator) is not
// written: a refusal naming the process, and nothing changed.
TEST_F(GameTest, PlayerSetAndDeleteRefuseWhileTheGameHoldsUsersDat) {
  safety_backups_ = true;  // and a refused change leaves no safety backup
  const auto before = State();
  testsupport::FileHolder game(Data("USERS.DAT"));
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"player", "set", "3", "Level", "2"},
                                                    std::vector<std::string>{"player", "delete", "3"}}) {
    const ZrvRun run = Zrv(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is open in process " + std::to_string(game.Pid())), std::string::npos) << run.err;
  }
  EXPECT_EQ(State(), before);
}

// Each change first keeps the game as it was in a safety backup, which
// gives the slot back; turned off, there is none.
TEST_F(GameTest, PlayerSetAndDeleteFirstKeepTheGameInASafetyBackup) {
  safety_backups_ = true;
  const auto before = Bytes(Data("USERS.DAT"));
  const struct {
    std::vector<std::string> arguments;
    const char* reason;
    const char* folder;
  } changes[] = {{{"player", "set", "3", "Level", "12"}, "before player set", "20260307-143000"},
                 {{"player", "delete", "3"}, "before player delete", "20260307-143000-2"}};
  std::vector<std::uint8_t> previous = before;
  for (const auto& change : changes) {
    const ZrvRun run = Zrv(change.arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path safety = Root() / "Backups" / change.folder;
    EXPECT_EQ(run.err, "zrvdata: safety backup " + std::string(change.reason) + " made in " + safety.string() + "\n");
    const backups::BackupSummary summary = backups::Inspect(safety);
    EXPECT_TRUE(summary.verifies) << summary.problem;
    EXPECT_EQ(summary.reason, change.reason);
    EXPECT_EQ(Bytes(safety / "Data" / "USERS.DAT"), previous);
    previous = Bytes(Data("USERS.DAT"));
  }
  safety_backups_ = false;
  ASSERT_EQ(Zrv({"restore", "Backups/20260307-143000"}).status, 0);
  EXPECT_EQ(Bytes(Data("USERS.DAT")), before);
  EXPECT_FALSE(fs::exists(Root() / "Backups" / "20260307-143000-3"));  // turned off: none made
}

}  // namespace
}  // namespace zrvdata_test
