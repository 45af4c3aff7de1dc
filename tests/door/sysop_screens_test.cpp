// The SysOp's player screens and the system report, drawn from the
// in-memory state on the local console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_session_fixture.h"
#include "door/local_screens.h"

namespace {

using door_test::DoorSession;
using gamedata::PlayerRecord;
using Rows = std::vector<std::string>;

// Moves only the hour and minute. The date and the rest stay at the session's start time, so
// results do not depend on when the tests run.
void SetClock(DoorSession& session, int hour, int minute) {
  pc::DateTime now = DoorSession::StartTime();
  now.hour = hour;
  now.minute = minute;
  session.Clock().Set(now);
}

// Fills one record so that nearly every optional part of the screens appears; each test then
// changes only the fields it is about. GoogleTest builds a new fixture for each test, so such
// changes do not reach the next one, but they do persist between several draws within a test.
class PlayerScreens : public ::testing::Test {
 protected:
  PlayerScreens() {
    PlayerRecord& r = session_.Record();
    r.Set(PlayerRecord::kNameTag, std::string_view("Night Owls"));
    r.Set(PlayerRecord::kSex, std::int16_t{2});
    r.Set(PlayerRecord::kHitPoints, std::int16_t{37});
    r.Set(PlayerRecord::kMaxHitPoints, std::int16_t{50});
    r.Set(PlayerRecord::kDexterity, std::int16_t{12});
    r.Set(PlayerRecord::kStrength, std::int16_t{15});
    r.Set(PlayerRecord::kLevel, std::int16_t{4});
    r.Set(PlayerRecord::kExperience, std::int32_t{123456});
    r.Set(PlayerRecord::kDeaths, std::int32_t{2});
    r.Set(PlayerRecord::kCash, std::int32_t{500});
    r.Set(PlayerRecord::kSavings, std::int32_t{-20});
    // Radiation is held as text, not as a number: "2" is shown as severe sickness, while "None"
    // removes the line.
    r.Set(PlayerRecord::kRadiation, std::string_view("2"));
    r.Set(PlayerRecord::kWeapon1Name, std::string_view("Laser Rifle"));
    // The kind decides whether a weapon has ammunition lines. Kinds 10 and 12 here have them; the
    // male player's test uses 9 and 0, which do not.
    r.Set(PlayerRecord::kWeapon1Kind, std::int16_t{10});
    r.Set(PlayerRecord::kWeapon1Rounds, std::int16_t{30});
    r.Set(PlayerRecord::kWeapon1FiringRate, std::int16_t{5});
    r.Set(PlayerRecord::kWeapon1AmmoPacks, std::int16_t{3});
    r.Set(PlayerRecord::kWeapon1AmmoPerPack, std::int16_t{40});
    r.Set(PlayerRecord::kWeapon2Name, std::string_view("Chain Gun"));
    r.Set(PlayerRecord::kWeapon2Kind, std::int16_t{12});
    r.Set(PlayerRecord::kWeapon2Rounds, std::int16_t{100});
    // 13 lies just above the last named firing rate, 12, so the second weapon's line has nothing
    // before the slash.
    r.Set(PlayerRecord::kWeapon2FiringRate, std::int16_t{13});
    r.Set(PlayerRecord::kWeapon2AmmoPacks, std::int16_t{1});
    r.Set(PlayerRecord::kWeapon2AmmoPerPack, std::int16_t{200});
    r.Set(PlayerRecord::kArmourName, std::string_view("Kevlar Vest"));
    r.Set(PlayerRecord::kArmourPoints, std::int16_t{25});
    r.Set(PlayerRecord::kRealName, std::string_view("Ann Kade"));
    r.Set(PlayerRecord::kPhoneArea, std::string_view("555"));
    r.Set(PlayerRecord::kPhoneExchange, std::string_view("123"));
    r.Set(PlayerRecord::kPhoneLine, std::string_view("4567"));
    // Both phone forms are filled in. The three-part form must win while the area is complete, and
    // this text appears only once the area is emptied.
    r.Set(PlayerRecord::kPhoneNumber, std::string_view("+44 20 7946 0000"));
    r.Set(PlayerRecord::kHomeLocation, std::string_view("Leeds"));
    r.Set(PlayerRecord::kLastCallMonth, std::uint16_t{3});
    r.Set(PlayerRecord::kLastCallDay, std::uint16_t{7});
    r.Set(PlayerRecord::kMiscItems.At(1), std::int16_t{2});
    // A negative count is neither carried nor zero, which matters both for the item list and for
    // the message that nothing is on hand.
    r.Set(PlayerRecord::kMiscItems.At(5), std::int16_t{-1});
    r.Set(PlayerRecord::kMiscItems.At(20), std::int16_t{1});
    SetClock(session_, 23, 50);
    // The limit lies past midnight: ten minutes from 23:50 to 0:00 and thirty more give the 40
    // minutes the personal screen shows.
    session_.Player().SetTimeLimit(0, 30);
  }

  using Screen = void (*)(pc::Console&, const gamedata::PlayerOnLine&, const gamedata::GameConfig&);
  // Runs a screen inside a session, as the door would, and requires it to return without ending
  // the call. The three player screens share one signature and so can be passed as a pointer. A
  // failed ASSERT here leaves only Draw, not the calling test. Tests may draw repeatedly, as each
  // screen starts again at row 0.
  void Draw(Screen screen) {
    ASSERT_EQ(session_.Run([&] { screen(session_.Console(), session_.Player(), session_.Config()); }),
              std::nullopt);
  }

  DoorSession session_;
};

TEST_F(PlayerScreens, StatsWithAmmunitionWeaponsAndRadiation) {
  Draw(&door::ShowPlayerStats);
  // Strength is shown times ten, so 15 becomes 150 lbs. Negative savings keep their sign. Each
  // weapon has its own block of four lines, followed by an empty one.
  EXPECT_EQ(session_.ScreenText(), (Rows{
                                        "Player - Raven Kade [Night Owls]",
                                        "",
                                        "Sex                - Female",
                                        "Hit Points/Max HP  - 37/50",
                                        "Dexterity          - 12",
                                        "Strength           - 150 lbs.",
                                        "Level/Experience   - Level 4/123456 Exp Pts/Deaths - 2",
                                        "Cash/Savings       - 500 Credits/-20 Credits in the bank",
                                        "",
                                        "Currently suffering from Severe Radiation Sickness.",
                                        "",
                                        "Weapon [1]            - Laser Rifle/30 Rnds",
                                        "Firing Rate           - Short Burst/5 Rnds Per Shot/Strike",
                                        "Ammo Packs/Clips      - 3",
                                        "Maximum Ammo Per Pack - 40",
                                        "",
                                        "Weapon [2]            - Chain Gun/100 Rnds",
                                        "Firing Rate           - /13 Rnds Per Shot/Strike",
                                        "Ammo Packs/Clips      - 1",
                                        "Maximum Ammo Per Pack - 200",
                                        "",
                                        "Armour/Protective - Kevlar Vest/25 armour points",
                                    }));
  EXPECT_EQ(session_.AttrAt(0, 0) & 0x0F, 1);    // "Player - "
  EXPECT_EQ(session_.AttrAt(9, 0) & 0x0F, 11);   // the name
  // The name starts at column 9 and is ten characters long. A blank follows at 19, which puts the
  // bracket at 20 and the tag at 21.
  EXPECT_EQ(session_.AttrAt(20, 0) & 0x0F, 1);   // "["
  EXPECT_EQ(session_.AttrAt(21, 0) & 0x0F, 11);  // the tag
  EXPECT_EQ(session_.AttrAt(0, 9) & 0x0F, 9);    // "Currently suffering from "
  EXPECT_EQ(session_.AttrAt(25, 9) & 0x0F, 3);   // the sickness
  // The fixed text fills columns 0 to 24 and the name of the sickness the next 25, so the full
  // stop lands on column 50.
  EXPECT_EQ(session_.AttrAt(50, 9) & 0x0F, 9);   // "."
  // Values on the weapon lines begin at column 24, after a label padded to 22 columns and the
  // dash.
  EXPECT_EQ(session_.AttrAt(24, 12) & 0x0F, 11);
  EXPECT_EQ(session_.CallerReceived(), "");
}

TEST_F(PlayerScreens, StatsOfAMaleWithoutAmmunitionWeaponsAndHealthy) {
  PlayerRecord& r = session_.Record();
  r.Set(PlayerRecord::kSex, std::int16_t{0});
  r.Set(PlayerRecord::kRadiation, std::string_view("None"));
  // 9 is the value directly below the fixture's 10, so it checks the edge. The weapon keeps its
  // name but loses the rounds and the three lines below it.
  r.Set(PlayerRecord::kWeapon1Kind, std::int16_t{9});
  r.Set(PlayerRecord::kWeapon2Kind, std::int16_t{0});
  // This rate would be named Full-Auto, but it must not show, because a weapon of kind 0 has no
  // firing rate line.
  r.Set(PlayerRecord::kWeapon2FiringRate, std::int16_t{12});
  Draw(&door::ShowPlayerStats);
  const Rows rows = session_.ScreenText();
  // Eight rows fewer than the full screen of 22: three for each weapon, plus the sickness line and
  // the empty line after it.
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[2], "Sex                - Male");
  EXPECT_EQ(rows[8], "");
  EXPECT_EQ(rows[9], "Weapon [1]            - Laser Rifle");
  EXPECT_EQ(rows[10], "");
  EXPECT_EQ(rows[11], "Weapon [2]            - Chain Gun");
  EXPECT_EQ(rows[12], "");
}

TEST_F(PlayerScreens, FiringRateClasses) {
  // The edges of each class are tested: 2 and 5 are short bursts, 6 and 11 extended ones, and 12
  // alone is full automatic. A rate outside the classes has an empty name but still shows its
  // number. 258 is 256 plus 2, so a comparison of the low byte alone would wrongly call it a short
  // burst.
  const std::pair<int, std::string> cases[] = {
      {0, "None"},           {1, "Single Shot"},     {2, "Short Burst"}, {5, "Short Burst"},
      {6, "Extended Burst"}, {11, "Extended Burst"}, {12, "Full-Auto"},  {-1, ""},
      {258, ""},
  };
  for (const auto& [rate, name] : cases) {
    SCOPED_TRACE(rate);
    session_.Record().Set(PlayerRecord::kWeapon1FiringRate, static_cast<std::int16_t>(rate));
    Draw(&door::ShowPlayerStats);
    // Row 12 holds the first weapon's rate only while the fixture's sickness line is shown. For a
    // healthy player the weapon block stands two rows higher.
    EXPECT_EQ(session_.ScreenRow(12),
              "Firing Rate           - " + name + "/" + std::to_string(rate) + " Rnds Per Shot/Strike");
  }
}

TEST_F(PlayerScreens, PersonalStatsWithAStructuredPhone) {
  Draw(&door::ShowPersonalStats);
  // With a complete area the free-form number and the home location are both left out. The day of
  // the last call is padded to two digits, so 7 becomes 07.
  EXPECT_EQ(session_.ScreenText(), (Rows{
                                        "User Configuration Status - Raven Kade",
                                        "",
                                        "   Real Name      - Ann Kade",
                                        "   Phone Number   - [555]\\123-4567",
                                        "   SysOp Access   - Yes",
                                        "   Last Call Date - Mar 07",
                                        "   Calls Left     - 4 Left for Today",
                                        "   Time Limit     - 40 Minutes Remaining",
                                    }));
  EXPECT_EQ(session_.AttrAt(3, 2) & 0x0F, 1);
  // The label starts at column 3 and is padded up to the dash at 18, so each value begins at
  // column 20.
  EXPECT_EQ(session_.AttrAt(20, 2) & 0x0F, 11);
}

TEST_F(PlayerScreens, PersonalStatsPhoneFormsDatesAndCalls) {
  PlayerRecord& r = session_.Record();
  // An empty area switches to the free-form number and also brings in the home location line, so
  // the rows below it move down by one.
  r.Set(PlayerRecord::kPhoneArea, std::string_view(""));
  r.Set(PlayerRecord::kSysOpAccess, false);
  // Day 0 leaves the month standing alone, with no "00" after it.
  r.Set(PlayerRecord::kLastCallDay, std::uint16_t{0});
  // A daily allowance of 0 means unlimited calls, and the 4 still in the record is then not shown.
  session_.Config().Set(gamedata::GameConfig::kCallsPerDay, std::int16_t{0});
  Draw(&door::ShowPersonalStats);
  EXPECT_EQ(session_.ScreenText(), (Rows{
                                        "User Configuration Status - Raven Kade",
                                        "",
                                        "   Real Name      - Ann Kade",
                                        "   Phone Number   - +44 20 7946 0000",
                                        "   Home Location  - Leeds",
                                        "   SysOp Access   - No",
                                        "   Last Call Date - Mar",
                                        "   Calls Left     - Unlimited",
                                        "   Time Limit     - 40 Minutes Remaining",
                                    }));

  // An area that is neither empty nor three characters long matches neither form. The phone and
  // home location lines both vanish, and SysOp Access moves up from row 5 to row 3.
  r.Set(PlayerRecord::kPhoneArea, std::string_view("55"));
  // Month 0 marks a player who has not called before, and it overrules the day: the 12 set on the
  // next line must not appear.
  r.Set(PlayerRecord::kLastCallMonth, std::uint16_t{0});
  r.Set(PlayerRecord::kLastCallDay, std::uint16_t{12});
  Draw(&door::ShowPersonalStats);
  EXPECT_EQ(session_.ScreenRow(3), "   SysOp Access   - No");
  EXPECT_EQ(session_.ScreenRow(4), "   Last Call Date - None/New Player");

  // Month 12 is the upper end of the month names, and the day that was hidden a moment ago now
  // shows with it.
  r.Set(PlayerRecord::kLastCallMonth, std::uint16_t{12});
  Draw(&door::ShowPersonalStats);
  EXPECT_EQ(session_.ScreenRow(4), "   Last Call Date - Dec 12");
}

// A clock time and a limit, the remaining time as it should be worded, and whether an empty line
// follows it.
struct MinutesCase {
  int clock_hour, clock_minute, limit_hour, limit_minute;
  std::string shown;
  bool extra_empty_line;
};

TEST_F(PlayerScreens, PersonalStatsTimeRemaining) {
  // The difference is taken across midnight: 23:50 to 1:10 is 80 minutes. A limit just passed,
  // 14:00 against 13:55, would be 1435 minutes ahead when wrapped, and must read as 0. The cut
  // lies at 200: 10:00 to 13:19 gives 199, but 13:20 gives 0. Both 0 and 1 take the singular and
  // are followed by an empty line.
  const MinutesCase cases[] = {
      {23, 50, 0, 30, "40 Minutes Remaining", false},  {23, 50, 1, 10, "80 Minutes Remaining", false},
      {14, 0, 13, 55, "0 Minute Remaining", true},     {10, 0, 13, 20, "0 Minute Remaining", true},
      {10, 0, 13, 19, "199 Minutes Remaining", false}, {10, 0, 10, 1, "1 Minute Remaining", true},
      {10, 0, 10, 2, "2 Minutes Remaining", false},    {10, 0, 10, 0, "0 Minute Remaining", true},
  };
  for (const MinutesCase& c : cases) {
    SCOPED_TRACE(c.shown);
    SetClock(session_, c.clock_hour, c.clock_minute);
    session_.Player().SetTimeLimit(static_cast<std::uint16_t>(c.limit_hour),
                                   static_cast<std::uint16_t>(c.limit_minute));
    Draw(&door::ShowPersonalStats);
    EXPECT_EQ(session_.ScreenRow(7), "   Time Limit     - " + c.shown);
    // The screen has eight rows, 0 to 7, so the cursor rests on row 8, or on 9 after the extra
    // line. The rows of text would not reveal an empty line at the end, hence the look at the
    // cursor.
    EXPECT_EQ(session_.Console().Screen().CursorRow(), c.extra_empty_line ? 9 : 8);
  }
}

TEST_F(PlayerScreens, MiscItemsShowsCountsAboveZeroInTableOrder) {
  Draw(&door::ShowMiscItems);
  // The counts identify the entries: the 2 was stored at position 1 and the 1 at position 20. The
  // -1 at position 5 is skipped without leaving a gap.
  EXPECT_EQ(session_.ScreenText(), (Rows{
                                        "Miscellaneous Equipment",
                                        "",
                                        " [2] Compass",
                                        " [1] Interplanetary Transporters",
                                    }));
  EXPECT_EQ(session_.AttrAt(1, 2) & 0x0F, 1);
  // Only the number is bright. The brackets and the item's name share the darker colour.
  EXPECT_EQ(session_.AttrAt(2, 2) & 0x0F, 11);
  EXPECT_EQ(session_.AttrAt(5, 2) & 0x0F, 1);
}

TEST_F(PlayerScreens, MiscItemsWhenNothingIsCarried) {
  PlayerRecord& r = session_.Record();
  r.Set(PlayerRecord::kMiscItems.At(1), std::int16_t{0});
  r.Set(PlayerRecord::kMiscItems.At(20), std::int16_t{0});
  Draw(&door::ShowMiscItems);  // a -1 is left: neither line
  EXPECT_EQ(session_.ScreenText(), (Rows{"Miscellaneous Equipment"}));

  // With the last -1 gone, all counts are zero and the message appears. It therefore depends on
  // finding nothing but zeros, not merely on having listed no item.
  r.Set(PlayerRecord::kMiscItems.At(5), std::int16_t{0});
  Draw(&door::ShowMiscItems);
  EXPECT_EQ(session_.ScreenText(), (Rows{"Miscellaneous Equipment", "", "No Miscellaneous Items on hand."}));
  EXPECT_EQ(session_.AttrAt(0, 2) & 0x0F, 11);
}

// The date parts stand in a different order here than in pc::DateTime, which takes month and day
// before the day of the week. They are rearranged where the clock is set.
struct ReportCase {
  int day_of_week, day, month, hour, minute;
  std::string shown;
};

TEST(SystemReport, ShowsTheCountsAndTheDateAndTime) {
  // The cases cover all seven weekdays, with 0 for Sunday, and both turns of the 12-hour clock:
  // 0:05 is 12:05 Am, 12:00 is 12:00 Pm and 13:30 is 1:30 Pm. Minutes are padded to two digits,
  // hours are not, so 9:01 stays 9:01.
  const ReportCase cases[] = {
      {0, 2, 1, 0, 5, "Sun Jan 2 2000 at 12:05 Am"},
      {3, 15, 3, 12, 0, "Wed Mar 15 2000 at 12:00 Pm"},
      {6, 30, 12, 13, 30, "Sat Dec 30 2000 at 1:30 Pm"},
      {1, 10, 7, 11, 59, "Mon Jul 10 2000 at 11:59 Am"},
      {2, 11, 7, 9, 1, "Tue Jul 11 2000 at 9:01 Am"},
      {4, 13, 7, 21, 9, "Thu Jul 13 2000 at 9:09 Pm"},
      {5, 14, 7, 22, 10, "Fri Jul 14 2000 at 10:10 Pm"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.shown);
    DoorSession session;
    // The four counts differ so that a swap would show. They are not printed in this order: the
    // second value, 7, is New Calls and comes last, while -1 for New Players is printed as it is.
    session.Door().State().SetActivity(door::ActivityCounts{120, 7, 3, -1});
    session.Clock().Set(pc::DateTime{2000, c.month, c.day, c.day_of_week, c.hour, c.minute, 40, 0});
    // The report takes the activity counts instead of the configuration, so it does not fit the
    // signature that the player screens share.
    ASSERT_EQ(session.Run([&] { door::ShowSystemReport(session.Console(), session.Player(), session.Door().State().Activity()); }), std::nullopt);
    EXPECT_EQ(session.ScreenText(), (Rows{
                                        "System Report (Since Last Local Logon)",
                                        "",
                                        "Current Player    - Raven Kade",
                                        "Total Calls       - 120",
                                        "New Posts         - 3",
                                        "New Players       - -1",
                                        "New Calls         - 7",
                                        "Current Time/Date - " + c.shown,
                                    }));
    EXPECT_EQ(session.AttrAt(0, 7) & 0x0F, 1);
    EXPECT_EQ(session.AttrAt(20, 7) & 0x0F, 11);
  }
}

TEST(SystemReport, WithNothingSetByAHostProgram) {
  DoorSession session;
  // No activity is set either, so the report has to work from the state a new session starts with.
  session.Player().SetCurrentPlayerName("");
  ASSERT_EQ(session.Run([&] { door::ShowSystemReport(session.Console(), session.Player(), session.Door().State().Activity()); }), std::nullopt);
  const Rows rows = session.ScreenText();
  ASSERT_EQ(rows.size(), 8u);
  // With an empty name the row ends at the dash, and the line is kept, so the rows below do not
  // move.
  EXPECT_EQ(rows[2], "Current Player    -");
  EXPECT_EQ(rows[3], "Total Calls       - 0");
  EXPECT_EQ(rows[6], "New Calls         - 0");
}

}  // namespace
