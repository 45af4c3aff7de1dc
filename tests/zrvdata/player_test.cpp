// zrvdata player and edit: the door runtime's SysOp screens and online
// SysOp functions for one slot of Users.Dat; only that slot is ever written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "gamedata/player_record.h"
#include "pc/console/keyboard.h"
#include "support/tmux_session.h"
#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

using gamedata::PlayerRecord;

// Runs player and edit on slot 4 of a fresh game, in process and once as the built program inside
// tmux. The PlayerTest constructor seeds the slot with known values; the tests then run a command
// and check its output, its console transcript or the state of the game's files. EditTest adds a
// table of typed keys, each with the change it must make to the record, so a case that changes
// nothing must also leave the file's time alone.
constexpr std::size_t kSlot = 4;

class PlayerTest : public GameTest {
 protected:
  // The base class has already made the game, so its file can be patched here. Later tests look
  // for these values: CallsLeft 2 in the edit prompts, MiscItems[1] 3 on the equipment screen, and
  // Location 12 so that a move to 200 is a real change.
  PlayerTest() {
    PlayerRecord record;
    // Bytes returns a temporary that lives until copy_n is done; its iterator must not be kept for
    // a later statement.
    std::copy_n(Bytes(Data("USERS.DAT")).begin() + kSlot * PlayerRecord::kSize, PlayerRecord::kSize,
                record.bytes.begin());
    record.Set(PlayerRecord::kPlayerName, "Zed");
    record.Set(PlayerRecord::kRealName, "Zed Quux");
    record.Set(PlayerRecord::kCallsLeft, std::int16_t{2});
    record.Set(PlayerRecord::kLocation, std::int16_t{12});
    record.Set(PlayerRecord::kMiscItems.At(1), std::int16_t{3});
    record.bytes[53] = 99;  // RealName's length byte past its field
    Patch(Data("USERS.DAT"), kSlot * PlayerRecord::kSize,
          std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end()));
  }
  // Reads the file afresh on each call, so it gives the old record before a run and the written
  // one after it. There is no range check: slot must lie within the file.
  PlayerRecord Slot(std::size_t slot) {
    PlayerRecord record;
    std::copy_n(Bytes(Data("USERS.DAT")).begin() + static_cast<std::ptrdiff_t>(slot * PlayerRecord::kSize),
                PlayerRecord::kSize, record.bytes.begin());
    return record;
  }
};

TEST_F(PlayerTest, JsonHasEveryNamedFieldAndDamagedTextsCut) {
  const ZrvRun run = Zrv({"player", "4", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document["Slot"], 4);
  EXPECT_EQ(document["PlayerName"], "Zed");
  // The length byte claims 99 characters; taking that many would run on into the fields after
  // RealName.
  EXPECT_EQ(std::string(document["RealName"]).size(), 40u);  // cut to the field
  EXPECT_EQ(document["Deaths"], 20);
  EXPECT_EQ(document["MiscItems[1]"], 3);
  EXPECT_EQ(document["SysOpAccess"], false);
  EXPECT_TRUE(document.contains("PhoneNumber"));
}

// Each number as its width and sign give it; any non-zero Boolean byte is true.
TEST_F(PlayerTest, JsonReadsEveryEncoding) {
  PlayerRecord record = Slot(kSlot);
  record.Set(PlayerRecord::kByte4, std::uint8_t{255});
  // Read as signed, these 16 bits would show as -1 instead of 65535.
  record.Set(PlayerRecord::kWord50, std::uint16_t{0xFFFF});
  record.Set(PlayerRecord::kDexterity, std::int16_t{-2});
  // Needs all four bytes: the low 16 bits alone would read as -4464.
  record.Set(PlayerRecord::kSavings, std::int32_t{-70000});
  // Written as a raw byte so that the value is neither 0 nor 1; a reader that compared with 1 or
  // looked at the lowest bit would call it false.
  record.bytes[386] = 0x80;  // SysOpAccess
  Patch(Data("USERS.DAT"), kSlot * PlayerRecord::kSize,
        std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end()));

  const ZrvRun run = Zrv({"player", "4", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document["Byte4"], 255);
  EXPECT_EQ(document["Word50"], 65535);
  EXPECT_EQ(document["Dexterity"], -2);
  EXPECT_EQ(document["Savings"], -70000);
  EXPECT_EQ(document["SysOpAccess"], true);
}

TEST_F(PlayerTest, ScreensFollowTheSysOpKeysAndWriteNothing) {
  const auto before = State();
  // Alt-V, then Alt-M, then Q.
  const ZrvRun run = Zrv({"player", "4"}, pc::KeyBytes(pc::Key::Extended(pc::ScanCode::kAltV)) +
                                               pc::KeyBytes(pc::Key::Extended(pc::ScanCode::kAltM)) + "q");
  EXPECT_EQ(run.status, 0) << run.console;
  const std::size_t stats = run.console.find("Player - Zed [");
  const std::size_t personal = run.console.find("User Configuration Status - Zed");
  const std::size_t misc = run.console.find("Miscellaneous Equipment");
  // These must stop the test: npos is the largest size_t, so a missing last screen would still
  // pass the order checks below.
  ASSERT_NE(stats, std::string::npos) << run.console;
  ASSERT_NE(personal, std::string::npos) << run.console;
  ASSERT_NE(misc, std::string::npos) << run.console;
  EXPECT_LT(stats, personal);
  EXPECT_LT(personal, misc);
  EXPECT_NE(run.console.find(" [3] "), std::string::npos);  // three of item 1
  // State also holds modification times, so even a rewrite with identical bytes would fail here.
  EXPECT_EQ(State(), before);
}

TEST_F(PlayerTest, SlotsOutsideTheFileAndBadNumbers) {
  // Slot 4 exists, but "4x" must still be refused: the whole operand has to be a number, not just
  // its start.
  for (const char* slot : {"0", "101", "-1", "x", "4x", ""}) {
    for (const char* subcommand : {"player", "edit"}) {
      const ZrvRun run = Zrv({subcommand, slot});
      EXPECT_EQ(run.status, 2) << subcommand << " " << slot;
      EXPECT_FALSE(run.err.empty());
      EXPECT_EQ(run.console, "");  // refused before the console
    }
  }
  EXPECT_NE(Zrv({"player", "101"}).err.find("slot 101 is outside Users.Dat (slots 1 to 100)"),
            std::string::npos);
}

struct EditCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  // The whole input of the run: the password and Enter, then a function's letter and whatever that
  // function asks for.
  std::string keys;
  std::function<void(PlayerRecord&)> expected_change;  // on the record of slot 4
  std::string shown;                                   // on the console
};

class EditTest : public PlayerTest, public ::testing::WithParamInterface<EditCase> {};

// The password is taken in either letter case, and blanks before a typed number are skipped ("  7"
// stores 7). Cases with an empty lambda expect the record to stay as it is.
const EditCase kEditCases[] = {
    {"CallsLeft", "magus\rA  7\r\r", [](PlayerRecord& r) { r.Set(PlayerRecord::kCallsLeft, std::int16_t{7}); },
     "Current Calls Left Today - 2"},
    {"EternalLimbo", "MAGUS\rb",
     [](PlayerRecord& r) {
       r.Set(PlayerRecord::kLocation, std::int16_t{200});
       r.Set(PlayerRecord::kPosX, std::int16_t{5});
       r.Set(PlayerRecord::kPosY, std::int16_t{5});
       r.Set(PlayerRecord::kEternalLimboFlag, std::uint8_t{1});
       r.Set(PlayerRecord::kByte4, std::uint8_t{0});
     },
     "LogOff/EndSession"},
    {"ZapToComplex", "magus\rC", [](PlayerRecord& r) { r.Set(PlayerRecord::kWord379, std::uint16_t{20001}); },
     "ZAPtoComplex"},
    {"ExitUnchanged", "magus\r*", [](PlayerRecord&) {}, "ExitSysOpFunc"},
    {"CallsLeftSameValue", "magus\rA2\r\r", [](PlayerRecord&) {}, "New Calls Left Today - 2"},
    {"WrongPassword", "wizard\r", [](PlayerRecord&) {}, "Incorrect Password."},
};

TEST_P(EditTest, WritesOnlyItsSlotAndOnlyForAChange) {
  const EditCase& c = GetParam();
  const auto before = State();
  PlayerRecord expected = Slot(kSlot);
  c.expected_change(expected);
  // Worked out from the records, not stated in the table: typing 2 over a CallsLeft of 2 gives
  // equal records, so that case counts as no change.
  const bool changes = !(expected == Slot(kSlot));

  const ZrvRun run = Zrv({"edit", "4"}, c.keys);
  EXPECT_EQ(run.status, 0) << run.console << run.err;
  EXPECT_NE(run.console.find(c.shown), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("Please Wait a sec Zed..."), std::string::npos);

  auto after = State();
  const std::string users = "Data/USERS.DAT";
  EXPECT_EQ(Slot(kSlot), expected);
  // The expected record is spliced into the old file image, so one comparison covers both slot 4
  // and all the slots around it.
  auto users_before = before.at(users);
  auto users_after = after.at(users);
  // Every byte outside slot 4 as it was; the time only moves for a change.
  std::copy(expected.bytes.begin(), expected.bytes.end(),
            users_before.bytes.begin() + kSlot * PlayerRecord::kSize);
  EXPECT_EQ(users_after.bytes, users_before.bytes);
  EXPECT_EQ(users_after.mtime_ns != users_before.mtime_ns, changes);
  // With Users.Dat taken out of both maps, the rest must match exactly, which also catches a
  // temporary file left behind.
  after.erase(users);
  auto others = before;
  others.erase(users);
  EXPECT_EQ(after, others);
}

INSTANTIATE_TEST_SUITE_P(Functions, EditTest, ::testing::ValuesIn(kEditCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The built program in a real terminal: real Alt keys move between the screens.
TEST_F(PlayerTest, ScreensInARealTerminal) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string program = std::string(ZORVANE_BINARY_DIR) + "/zrvdata/zrvdata";
  // The second "sh" is $0, so the folder is $1 and the program $2; passed this way, paths with
  // blanks stay whole. exec puts the program in the shell's place, so the exit status read below
  // is its own.
  testsupport::TmuxSession session(
      {"sh", "-c", "cd \"$1\" && exec \"$2\" player 4", "sh", Root().string(), program},
      {"ZORVANE_DRIVES=C=" + Root().string()});
  ASSERT_TRUE(session.WaitForText("Player - Zed [")) << session.Capture();
  // Keys go out only after the previous screen has appeared, so each one reaches the screen it is
  // meant for.
  session.SendKeys({"M-v"});
  ASSERT_TRUE(session.WaitForText("User Configuration Status - Zed")) << session.Capture();
  EXPECT_EQ(session.Capture().find("Player - Zed ["), std::string::npos);  // the screen was cleared
  session.SendKeys({"M-m"});
  ASSERT_TRUE(session.WaitForText("Miscellaneous Equipment")) << session.Capture();
  session.SendKeys({"Escape"});
  const auto status = session.WaitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << session.Capture();
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(session.ModesRestored());
}

}  // namespace
}  // namespace zrvdata_test
