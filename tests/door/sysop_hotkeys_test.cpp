// The SysOp's hot keys as they reach the door from a key wait (GetKey with a
// caller on line), their guards, and the help screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_session_fixture.h"
#include "door/key_input.h"
#include "door/hot_keys.h"

namespace {

using door_test::AltKey;
using door_test::Ansi;
using door_test::DoorSession;
using gamedata::GameConfig;
using gamedata::PlayerRecord;
using enum pc::ScanCode;


// Runs one key wait with the SysOp's keys followed by "x", which ends it.
std::optional<int> KeyWait(DoorSession& session, const std::string& keys) {
  // The closing "x" comes from the SysOp's keyboard, so these tests need no input from the caller.
  // A hot key that was passed on as an ordinary key would end the wait early and fail the
  // comparison with "x".
  session.PressKeys(keys + "x");
  std::uint8_t key = 0;
  const auto status = session.Run([&] { key = session.Door().Input().GetKey(); });
  // A status means the call ended before GetKey returned, as with Alt-D. The "x" was then not
  // delivered and key is still 0.
  if (!status) {
    EXPECT_EQ(key, 'x');
  }
  return status;
}

std::vector<std::string> HelpScreen(bool with_time_keys) {
  // Some literals are split after \xFA because a hex escape takes in all hex digits that follow
  // it. D, E and C would become part of the number, while H, P or V end the escape and need no
  // split.
  std::vector<std::string> rows = {
      "",
      "Zorvane/Version 4_7",
      "",
      "Online SysOp Commands",
      "",
      " Alt\xFAH \xF9 Display This Help Menu         Alt\xFA" "D \xF9 Hangup on Player",
      " Alt\xFAP \xF9 View Player's Stats            Alt\xFAM \xF9 View Player's Misc. Items",
      " Alt\xFAV \xF9 View Player's Personal Stats   Alt\xFAR \xF9 System Report",
      " Alt\xFA" "E \xF9 Online SysOp Functions         Alt\xFA" "C \xF9 Enter/Exit Chat Mode",
      " Alt\xFAS \xF9 Toggle SysOp Access (On/Off)   Alt\xFAL \xF9 Toggle Pager (On/Off)",
  };
  if (with_time_keys) {
    rows.push_back(" Alt\xFA+ \xF9 Add 5 Minutes/Time Limit       Alt\xFA- \xF9 Subtract 5 Minutes/Time Limit");
  }
  return rows;
}

TEST(SysOpHotKeys, TheTableHoldsEachScanCodeOnce) {
  // The loop must bind by reference, since the comparison is between addresses. If two entries
  // shared a scan code, one lookup could return only one of them, and the check would fail for the
  // other.
  for (const door::HotKey& key : door::HotKeyTable()) {
    EXPECT_EQ(door::FindHotKey(key.scan_code), &key);
  }
  EXPECT_EQ(door::FindHotKey(kF1), nullptr);
}

TEST(SysOpHotKeys, HelpScreenHasTheTimeKeyLineOnlyForExactlyYes) {
  // Only the exact spelling "Yes" adds the last row. The other spellings, and an empty setting,
  // must leave the screen one row shorter.
  for (const std::string time_keys : {"Yes", "yes", "YES", "No", ""}) {
    SCOPED_TRACE(time_keys);
    DoorSession session;
    session.Config().Set(GameConfig::kTimeKeysOn, std::string_view(time_keys));
    ASSERT_EQ(KeyWait(session, AltKey(kAltH)), std::nullopt);
    EXPECT_EQ(session.ScreenText(), HelpScreen(time_keys == "Yes"));
    EXPECT_EQ(session.CallerReceived(), "");
  }
}

TEST(SysOpHotKeys, HelpScreenColours) {
  DoorSession session;
  ASSERT_EQ(KeyWait(session, AltKey(kAltH)), std::nullopt);
  // The low four bits of a text attribute are the foreground colour. The mask drops the background
  // and blink bits, which these tests do not judge.
  EXPECT_EQ(session.AttrAt(0, 1) & 0x0F, 10);   // "Zorvane"
  EXPECT_EQ(session.AttrAt(7, 1) & 0x0F, 2);    // "/"
  EXPECT_EQ(session.AttrAt(8, 1) & 0x0F, 10);   // "Version"
  EXPECT_EQ(session.AttrAt(0, 3) & 0x0F, 1);    // "Online SysOp Commands"
  EXPECT_EQ(session.AttrAt(1, 5) & 0x0F, 11);   // key label
  EXPECT_EQ(session.AttrAt(7, 5) & 0x0F, 15);   // bullet
  EXPECT_EQ(session.AttrAt(9, 5) & 0x0F, 9);    // description
  // The right-hand label starts at column 40: the left description begins at 9 and is 22
  // characters long, and nine blanks follow it.
  EXPECT_EQ(session.AttrAt(40, 5) & 0x0F, 11);  // right key label
}

// The time limit before the key, the key itself, and the limit expected after it.
struct TimeKeyCase {
  int hour;
  int minute;
  pc::ScanCode key;
  int want_hour;
  int want_minute;
};

TEST(SysOpHotKeys, TimeKeysMoveTheLimitByFiveMinutesWithWrap) {
  // The limit is a time of day without a date, so 23:58 plus five is 0:03 and 0:03 minus five is
  // 23:58. The exact edges matter too: 10:55 must carry to 11:00 and not stay at minute 60, while
  // 10:05 must reach 10:00 without borrowing an hour.
  const TimeKeyCase cases[] = {
      {10, 57, kAltEquals, 11, 2}, {23, 58, kAltEquals, 0, 3}, {10, 3, kAltMinus, 9, 58},
      {0, 3, kAltMinus, 23, 58},   {10, 30, kAltMinus, 10, 25}, {10, 55, kAltEquals, 11, 0},
      {23, 55, kAltEquals, 0, 0},  {10, 5, kAltMinus, 10, 0},
  };
  for (const TimeKeyCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    DoorSession session;
    session.Player().SetTimeLimit(static_cast<std::uint16_t>(c.hour), static_cast<std::uint16_t>(c.minute));
    // TimeKeysOn is not set here, so these cases rely on the fixture's configuration letting the
    // keys through.
    ASSERT_EQ(KeyWait(session, AltKey(c.key)), std::nullopt);
    EXPECT_EQ(session.Player().TimeLimitHour(), c.want_hour);
    EXPECT_EQ(session.Player().TimeLimitMinute(), c.want_minute);
    const bool adding = c.key == kAltEquals;
    EXPECT_EQ(session.ScreenRow(0), adding ? "Adding 5 Minutes" : "Subtracing 5 Minutes");
    EXPECT_EQ(session.AttrAt(0, 0) & 0x0F, adding ? 10 : 12);
  }
}

TEST(SysOpHotKeys, TimeKeysNeedTimeKeysOnExactlyYesOutsideChat) {
  DoorSession session;
  session.Config().Set(GameConfig::kTimeKeysOn, std::string_view("yes"));
  // Two presses add and one subtracts, so keys that got past the guard would leave 11:05. A single
  // pair would cancel out and hide the change.
  ASSERT_EQ(KeyWait(session, AltKey(kAltEquals) + AltKey(kAltMinus) + AltKey(kAltEquals)), std::nullopt);
  EXPECT_EQ(session.Player().TimeLimitHour(), 11);
  EXPECT_EQ(session.Player().TimeLimitMinute(), 0);
  // A refused time key is silent as well: no message appears.
  EXPECT_EQ(session.ScreenText(), std::vector<std::string>{});
}

TEST(SysOpHotKeys, AltLTwiceTurnsThePagerOnThenOff) {
  DoorSession session;
  ASSERT_EQ(KeyWait(session, AltKey(kAltL) + AltKey(kAltL)), std::nullopt);
  EXPECT_FALSE(session.Door().State().PagerOn());
  // The first message says on, so the session starts with the pager off. Two presses bring it back
  // to that state.
  EXPECT_EQ(session.ScreenText(), (std::vector<std::string>{"Pager is now on.", "Pager is now off."}));
  EXPECT_EQ(session.AttrAt(0, 0) & 0x0F, 10);
  EXPECT_EQ(session.AttrAt(0, 1) & 0x0F, 12);
  EXPECT_EQ(session.CallerReceived(), "");
}

TEST(SysOpHotKeys, AltSTogglesSysOpAccessInMemoryOnly) {
  DoorSession session;
  // The record starts with access granted. An odd number of presses leaves it changed in memory,
  // so the last check can tell memory from storage.
  ASSERT_EQ(KeyWait(session, AltKey(kAltS) + AltKey(kAltS) + AltKey(kAltS)), std::nullopt);
  EXPECT_FALSE(session.Record().Get(PlayerRecord::kSysOpAccess));
  EXPECT_EQ(session.ScreenText(), (std::vector<std::string>{"Player/User now does not have SysOp Access.",
                                                            "Player/User now has full SysOp Access.",
                                                            "Player/User now does not have SysOp Access."}));
  EXPECT_EQ(session.AttrAt(0, 0) & 0x0F, 12);
  EXPECT_EQ(session.AttrAt(0, 1) & 0x0F, 10);
  EXPECT_TRUE(session.StoredRecord(DoorSession::kPlayerSlot).Get(PlayerRecord::kSysOpAccess));
}

// The kit's own programs: no record loaded, both names empty.
TEST(SysOpHotKeys, WithNoPlayerLoadedOnlyTheNameCheckedKeysStillAct) {
  DoorSession session;
  // The blank record's name equals the empty name of the player on line, so a comparison of names
  // alone succeeds. Alt-S therefore acts, while the screens, the time keys and Alt-E must be held
  // back by something more than that comparison.
  session.Player().SetPlayerSlot(0);
  session.Player().SetCurrentPlayerName("");
  session.Record() = PlayerRecord{};
  const std::string keys = AltKey(kAltP) + AltKey(kAltM) + AltKey(kAltV) + AltKey(kAltEquals) +
                           AltKey(kAltMinus) + AltKey(kAltE) + AltKey(kF1) + AltKey(kAltA) + AltKey(kAltS);
  ASSERT_EQ(KeyWait(session, keys), std::nullopt);
  // A single row proves that the eight keys before Alt-S drew nothing. It reports access as
  // granted because the blank record starts without it.
  EXPECT_EQ(session.ScreenText(), std::vector<std::string>{"Player/User now has full SysOp Access."});
  EXPECT_EQ(session.Player().TimeLimitHour(), 11);
  EXPECT_EQ(session.Player().TimeLimitMinute(), 0);
  EXPECT_TRUE(session.Door().State().Flags().AnsiOn);  // Alt-A is a chat key only
  EXPECT_EQ(session.CallerReceived(), "");
}

TEST(SysOpHotKeys, PlayerKeysNeedTheRecordsNameToBeThePlayerOnLine) {
  DoorSession session;
  // Only the name of the player on line changes. The loaded record keeps its own, so the two no
  // longer match.
  session.Player().SetCurrentPlayerName("Someone Else");
  ASSERT_EQ(KeyWait(session, AltKey(kAltP) + AltKey(kAltS) + AltKey(kAltE) + AltKey(kAltEquals)), std::nullopt);
  // An empty screen covers all four keys: no statistics, no access message, no password prompt and
  // no time message.
  EXPECT_EQ(session.ScreenText(), std::vector<std::string>{});
  EXPECT_TRUE(session.Record().Get(PlayerRecord::kSysOpAccess));
  EXPECT_EQ(session.CallerReceived(), "");
}

TEST(SysOpHotKeys, AltCWithoutACallerDoesNothing) {
  DoorSession session;
  // With no caller there is nobody to chat with, so the key must neither draw the chat banner nor
  // keep the key wait from going on to "x".
  session.Door().State().SetCallerOnLine(false);
  ASSERT_EQ(KeyWait(session, AltKey(kAltC)), std::nullopt);
  EXPECT_EQ(session.ScreenText(), std::vector<std::string>{});
  EXPECT_EQ(session.CallerReceived(), "");
}

TEST(SysOpHotKeys, AltDEndsTheCallAtOnce) {
  DoorSession session;
  // Status 0 shows that the session ended inside the key wait, before "x" could be returned.
  EXPECT_EQ(KeyWait(session, AltKey(kAltD)), 0);
  EXPECT_EQ(session.CallerReceived(), "\x1b[2J" + Ansi(42) + "Returning to BBS Program " + Ansi(47) + "\xF9 " +
                                          Ansi(41) + "Please Wait...\r\n");
  EXPECT_TRUE(session.PortGivenBack());
  // The local text colour is left at white when the visit ends.
  EXPECT_EQ(session.Console().Screen().TextAttr() & 0x0F, 15);
}

TEST(SysOpHotKeys, AltDWithoutACallerWritesNothingToTheLine) {
  DoorSession session;
  session.Door().State().SetCallerOnLine(false);
  EXPECT_EQ(KeyWait(session, AltKey(kAltD)), 0);
  // Only the goodbye depends on a caller. The call still ends with 0 and the port is still given
  // back.
  EXPECT_EQ(session.CallerReceived(), "");
  EXPECT_TRUE(session.PortGivenBack());
}

TEST(SysOpHotKeys, ScreensAndTheReportShowOnTheLocalConsoleOnly) {
  // The first row is enough to tell which screen a key opened. The empty brackets show that the
  // fixture's player has no name tag.
  const std::pair<pc::ScanCode, std::string> cases[] = {
      {kAltP, "Player - Raven Kade []"},
      {kAltM, "Miscellaneous Equipment"},
      {kAltV, "User Configuration Status - Raven Kade"},
      {kAltR, "System Report (Since Last Local Logon)"},
  };
  for (const auto& [scan, first_row] : cases) {
    SCOPED_TRACE(first_row);
    DoorSession session;
    ASSERT_EQ(KeyWait(session, AltKey(scan)), std::nullopt);
    EXPECT_EQ(session.ScreenRow(0), first_row);
    // Alt-R and the three player screens send nothing to the caller, not even a colour sequence.
    EXPECT_EQ(session.CallerReceived(), "");
  }
}

}  // namespace
