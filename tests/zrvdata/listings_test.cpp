// zrvdata players, log and config: what each view shows of a small game, in
// text, CSV and JSON; damaged records show what is there.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "gamedata/player_record.h"
#include "gamedata/records.h"
#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

using gamedata::PlayerRecord;
using gamedata::TimeLogRecord;

class ListingTest : public GameTest {
 protected:
  // Writes a record into a slot of a host file.
  template <class Record>
  void PutRecord(const fs::path& path, std::size_t slot, const Record& record) {
    Patch(path, slot * Record::kSize, std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end()));
  }
  PlayerRecord Player(std::string_view name, std::string_view real_name) {
    PlayerRecord record;
    record.Set(PlayerRecord::kPlayerName, name);
    record.Set(PlayerRecord::kRealName, real_name);
    record.Set(PlayerRecord::kLevel, std::int16_t{3});
    record.Set(PlayerRecord::kExperience, std::int32_t{123456});
    record.Set(PlayerRecord::kHitPoints, std::int16_t{-4});
    record.Set(PlayerRecord::kCash, std::int32_t{99});
    record.Set(PlayerRecord::kSavings, std::int32_t{100000});
    record.Set(PlayerRecord::kLastCallMonth, std::uint16_t{3});
    record.Set(PlayerRecord::kLastCallDay, std::uint16_t{7});
    record.Set(PlayerRecord::kCallsLeft, std::int16_t{2});
    return record;
  }
};

TEST_F(ListingTest, PlayersListsTakenSlotsInEveryFormat) {
  PutRecord(Data("USERS.DAT"), 2, Player("Zed", "Zed \x84lund, Jr."));  // CP437 ä, a comma
  PlayerRecord damaged = Player("Quux", "Q");
  damaged.bytes[115] = 200;  // length byte past the field: shown cut to 40
  std::fill(damaged.bytes.begin() + 116, damaged.bytes.begin() + 156, 'W');
  damaged.Set(PlayerRecord::kLastCallMonth, std::uint16_t{13});
  PutRecord(Data("USERS.DAT"), 5, damaged);
  PlayerRecord blank = Player("", "Nobody Here");
  PutRecord(Data("USERS.DAT"), 9, blank);  // slots 7 ("NOBODY") and 9 (empty) hold no player

  const ZrvRun json = Zrv({"players", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto list = nlohmann::json::parse(json.out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["Slot"], 2);
  EXPECT_EQ(list[0]["PlayerName"], "Zed");
  EXPECT_EQ(list[0]["RealName"], "Zed \u00e4lund, Jr.");
  EXPECT_EQ(list[0]["Experience"], 123456);
  EXPECT_EQ(list[0]["HitPoints"], -4);
  EXPECT_EQ(list[0]["LastCallMonth"], 3);
  EXPECT_EQ(list[1]["Slot"], 5);
  EXPECT_EQ(list[1]["PlayerName"], std::string(40, 'W'));

  const ZrvRun csv = Zrv({"players", "--csv"});
  EXPECT_EQ(csv.out,
            "Slot,Name,Real name,Level,Experience,Hit points,Cash,Savings,Last call,Calls left\r\n"
            "2,Zed,\"Zed \u00e4lund, Jr.\",3,123456,-4,99,100000,3/7,2\r\n"
            "5," + std::string(40, 'W') + ",Q,3,123456,-4,99,100000,,2\r\n");

  const ZrvRun text = Zrv({"players"});
  const auto lines = program_test::Lines(text.out);
  ASSERT_EQ(lines.size(), 3u);
  // Aligned: every column starts where its header does.
  const std::size_t cash = lines[0].find("Cash");
  EXPECT_EQ(lines[1].substr(0, 4), "   2");
  EXPECT_EQ(lines[2].find("Q  "), lines[0].find("Real name"));
  EXPECT_EQ(lines[2].find(" 99 ") + 3, cash + 4);  // numbers end under the end of the header
}

TEST_F(ListingTest, LogShowsEntriesInUseInSlotOrder) {
  TimeLogRecord entry;
  entry.Set(TimeLogRecord::kInUse, gamedata::InUseMarker);
  entry.Set(TimeLogRecord::kText, "Zed timed out at 11:01");
  PutRecord(Data("TIME.LOG"), 3, entry);
  entry.Set(TimeLogRecord::kText, "Ann dropped carrier");
  PutRecord(Data("TIME.LOG"), 1, entry);
  entry.Set(TimeLogRecord::kInUse, std::int16_t{0});
  entry.Set(TimeLogRecord::kText, "a free slot keeps old text");
  PutRecord(Data("TIME.LOG"), 2, entry);

  const ZrvRun text = Zrv({"log"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, "1  Ann dropped carrier\n3  Zed timed out at 11:01\n");
  const auto list = nlohmann::json::parse(Zrv({"log", "--json"}).out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["Slot"], 3);
  EXPECT_EQ(list[1]["Text"], "Zed timed out at 11:01");

  // A file the listing cannot do without: not open (2 is a usage error).
  fs::remove(Data("TIME.LOG"));
  const ZrvRun missing = Zrv({"log"});
  EXPECT_EQ(missing.status, 103);
  EXPECT_TRUE(missing.err.starts_with("Runtime error 103 ")) << missing.err;
  EXPECT_NE(missing.err.find("cannot be opened (DOS error 2: "), std::string::npos) << missing.err;
}

TEST_F(ListingTest, ConfigShowsEveryFieldByName) {
  const auto document = nlohmann::json::parse(Zrv({"config", "--json"}).out);
  EXPECT_EQ(document["SysOpPassword"], "MAGUS");
  EXPECT_EQ(document["ComPort"], 1);
  EXPECT_EQ(document["TimeLogOn"], true);
  EXPECT_EQ(document["GraphicsMode"], "Y");
  EXPECT_EQ(document["PositionTable[14]"], 13);
  EXPECT_EQ(document["Opt243[6]"], "");
  // One entry per field, arrays element by element.
  EXPECT_EQ(document.size(), gamedata::GameConfig::kFields.Count() - 3 + 7 + 5 + 14);
  const ZrvRun text = Zrv({"config"});
  EXPECT_NE(text.out.find("\nSysOpPassword      \"MAGUS\"\n"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace zrvdata_test
