// zrvdata scores: the ranking, its refusals, and each format of the bulletin
// (the ANSI screen as ansiview draws it).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ansiview/ansiview.h"
#include "gamedata/player_record.h"
#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

using gamedata::PlayerRecord;

// A name with control bytes (01h ☺ is drawn, ESC would act) and CP437
// letters and line drawing (84h ä, C9h ╔).
const std::string kOddName = "A\x01\x1b\x84\xC9Z";

// Fills slots of Users.Dat with chosen players and reads back the ranking that scores makes of
// them. PutPlayer replaces a whole slot, PutPlayers lays out five players with deliberate ties,
// and SlotOrder reduces a JSON run to its slot numbers. The game must have its players before the
// run, since each run reads the file as it then stands.
class ScoresTest : public GameTest {
 protected:
  void PutPlayer(std::size_t slot, std::string_view name, std::int16_t level, std::int32_t experience,
                 std::int32_t cash) {
    PlayerRecord record;
    record.Set(PlayerRecord::kPlayerName, name);
    record.Set(PlayerRecord::kLevel, level);
    record.Set(PlayerRecord::kExperience, experience);
    record.Set(PlayerRecord::kCash, cash);
    Patch(Data("USERS.DAT"), slot * PlayerRecord::kSize,
          std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end()));
  }
  // Slots 2 and 3 tie on Experience and Level (the lower slot first); 4 ties
  // with them on Experience with a higher Level.
  void PutPlayers() {
    PutPlayer(2, "Bea", 3, 500, 10);
    PutPlayer(3, "Cy", 3, 500, 70);
    PutPlayer(4, kOddName, 5, 500, 5);
    PutPlayer(5, "Dot", 1, 900, 70);
    PutPlayer(6, "Eve", 9, 100, 20);
  }
  // Takes the rows in the order printed, so it needs a run made with --json; other output makes
  // the parse throw.
  std::vector<std::uint32_t> SlotOrder(const ZrvRun& run) {
    std::vector<std::uint32_t> slots;
    for (const auto& row : nlohmann::json::parse(run.out)) slots.push_back(row["slot"]);
    return slots;
  }
};

TEST_F(ScoresTest, RanksByTheFieldThenLevelThenSlot) {
  PutPlayers();
  struct Case {
    std::vector<std::string> options;
    std::vector<std::uint32_t> slots;
  };
  // With no option the ranking is by Experience: slot 5 has 900, slots 4, 2 and 3 have 500, and
  // slot 6 has 100. Among the three, slot 4 leads with Level 5, and slot 2 precedes 3 as the lower
  // slot. Slots without a player do not appear.
  const Case cases[] = {
      {{}, {5, 4, 2, 3, 6}},
      {{"--by", "Cash"}, {3, 5, 6, 2, 4}},  // 3 and 5 tie on Cash: Level 3 > 1
      {{"--by", "Level"}, {6, 4, 2, 3, 5}},
      {{"--top", "2"}, {5, 4}},
      {{"--top", "$10"}, {5, 4, 2, 3, 6}},  // more than there are: all
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"scores", "--json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ZrvRun run = Zrv(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SlotOrder(run), c.slots) << testing::PrintToString(c.options);
  }
}

TEST_F(ScoresTest, JsonRowsCarryRankNameAndTheRankedFields) {
  PutPlayers();
  const ZrvRun run = Zrv({"scores", "--json", "--by", "Cash", "--top", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = nlohmann::json::parse(run.out);
  ASSERT_EQ(rows.size(), 3u);
  // Compares the whole object, so a missing or an additional key fails too.
  EXPECT_EQ(rows[0], nlohmann::json::parse(
                         R"({"rank": 1, "slot": 3, "PlayerName": "Cy", "Level": 3, "Experience": 500, "Cash": 70})"));
  EXPECT_EQ(rows[2]["rank"], 3);

  const ZrvRun all = Zrv({"scores", "--json"});
  // Row 1 is the second rank: slot 4, first of the three players with 500 Experience.
  const auto odd = nlohmann::json::parse(all.out)[1];
  EXPECT_EQ(odd["slot"], 4);
  EXPECT_EQ(odd["PlayerName"], "A\u263A\u2190\u00E4\u2554Z");  // glyphs, never raw bytes
}

TEST_F(ScoresTest, RefusesBadFieldsAndCountsWithUsageStatus) {
  PutPlayers();
  // Each message is only a fragment of the error text. The limit of 17 is tested with the two
  // screen formats; a count above the number of players is accepted for JSON.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--by", "PlayerName"}, "not a numeric field"},
      {{"--by", "SysOpAccess"}, "not a numeric field"},  // a Boolean
      {{"--by", "Nope"}, "no such field"},
      {{"--top", "0"}, "1 or more"},
      {{"--top", "-3"}, "1 or more"},
      {{"--top", "many"}, "1 or more"},
      {{"--ansi", "--top", "18"}, "at most 17"},
      {{"--html", "--top", "18"}, "at most 17"},
      {{"--ansi", "--ascii"}, "excludes"},
      {{"--json", "--html"}, "excludes"},
  };
  for (const auto& [options, message] : cases) {
    std::vector<std::string> arguments{"scores"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ZrvRun run = Zrv(arguments);
    EXPECT_EQ(run.status, zrvdata::kUsageStatus) << testing::PrintToString(options);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(ScoresTest, AnsiBulletinShowsTheTableAsAnsiviewDrawsIt) {
  // Seventeen players: the longest bulletin, one name of the field's full 40.
  for (std::size_t slot = 1; slot <= 17; ++slot) {
    // All have Level 1 and Cash 0, so a ranking by Cash falls through to the slot number and rank
    // equals slot. That puts the odd name at rank 4 and the 40-letter name at rank 9.
    PutPlayer(slot, slot == 4 ? kOddName : slot == 9 ? std::string(40, 'W') : "P" + std::to_string(slot), 1,
              static_cast<std::int32_t>(1000 - slot), 0);
  }
  const ZrvRun run = Zrv({"scores", "--ansi", "--top", "17", "--by", "Cash"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto dump = program_test::Lines(ansiview::RenderDump(ansiview::ArtBody(run.out, true)));
  // 25 rows of text, 25 rows of attributes and one line for the cursor.
  ASSERT_EQ(dump.size(), 51u);
  // Screen rows count from 1: row(1) is dump[0] and attrs(1) is dump[25].
  const auto row = [&](int number) { return dump[static_cast<std::size_t>(number - 1)]; };
  const auto attrs = [&](int number) { return dump[static_cast<std::size_t>(25 + number - 1)]; };

  EXPECT_NE(row(1).find("Zorvane  Top players by Cash"), std::string::npos) << row(1);
  EXPECT_NE(row(1).find("2026-03-07"), std::string::npos) << row(1);
  std::string title_bar;
  // Each column takes two hex digits in an attribute row, so the bar is 158 characters long.
  for (int column = 1; column <= 79; ++column) title_bar += "1F";  // bright white on blue
  EXPECT_EQ(attrs(1).substr(0, title_bar.size()), title_bar);
  EXPECT_NE(row(3).find("Rank  Name"), std::string::npos) << row(3);
  // Rank 4 is slot 4: the name's glyphs, ESC as its nearest ASCII '<'.
  EXPECT_TRUE(row(8).starts_with("   4  A\u263A<\u00E4\u2554Z  ")) << row(8);
  // The name starts in column 7, after the rank and its blanks, so its first attribute is at (7 -
  // 1) * 2 = 12.
  EXPECT_EQ(attrs(8).substr(12, 2), "0A");  // the name in bright green
  // Rank n stands on row n + 4: rank 9 here on row 13, rank 17 below on row 21.
  EXPECT_NE(row(13).find(std::string(40, 'W')), std::string::npos);
  EXPECT_NE(row(21).find("  17  P17"), std::string::npos) << row(21);
  EXPECT_NE(row(23).find("Ties go to the higher Level"), std::string::npos) << row(23);
  // Within 79 columns and 23 rows; the cursor below the table, attributes reset.
  for (int r = 1; r <= 25; ++r) {
    const std::string& text = row(r);
    EXPECT_TRUE(text.ends_with(" ")) << "row " << r << " reaches column 80: " << text;
  }
  EXPECT_EQ(row(24).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(dump[50], "cursor 1 24 attr 07");
}

TEST_F(ScoresTest, AsciiTwinIsSevenBitWithNamesAsNearestAscii) {
  PutPlayers();
  const ZrvRun run = Zrv({"scores", "--ascii"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (std::size_t i = 0; i < run.out.size(); ++i) {
    // The cast matters where char is signed: a byte such as 84h would be negative and pass as less
    // than 80h.
    ASSERT_LT(static_cast<unsigned char>(run.out[i]), 0x80u);
    ASSERT_NE(run.out[i], '\x1b');
    if (run.out[i] == '\n') {
      // Testing i first keeps a leading line feed from indexing before the start of the text.
      ASSERT_TRUE(i > 0 && run.out[i - 1] == '\r') << "a line without CR LF";
    }
  }
  const auto lines = program_test::Lines(run.out);
  ASSERT_GE(lines.size(), 7u);
  // Rank 2 is slot 4 again. Each of the name's six bytes gives one character, so the columns stay
  // aligned: the face becomes o, ESC <, the umlaut a plain a, and the box corner +.
  EXPECT_EQ(lines[5], "   2  Ao<a+Z       5         500");
  EXPECT_EQ(Zrv({"scores"}).out, run.out);  // the default format
}

// A new game has no ranked player. That is no error: the status is 0, and JSON readers still get a
// valid, empty array.
TEST_F(ScoresTest, NoPlayersYetIsSaidInTheBulletin) {
  const ZrvRun run = Zrv({"scores"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("No one has played yet."), std::string::npos) << run.out;
  EXPECT_EQ(Zrv({"scores", "--json"}).out, "[]\n");
}

}  // namespace
}  // namespace zrvdata_test
