// zrvdata check: a fresh game is in order; each kind of damage gives its
// finding (file, slot, offset, field); the check never changes a byte.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "gamedata/player_record.h"
#include "gamedata/records.h"
#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

using gamedata::GameConfig;

// Runs the check subcommand on fresh, damaged and copied games and compares its exit status, JSON
// and text. A table holds single faults: a row's function spoils a fresh game, then one
// parameterized test runs the check twice and holds the finding against the row. Plain tests cover
// what does not fit a row, such as several findings at once or a missing configuration. The exit
// status sorts the outcomes: 0 for no findings, 1 for findings, 2 for a usage error, 103 when
// ZORVANE.CFG cannot be opened.
TEST_F(GameTest, FreshGameHasNoFindingsAndCheckTouchesNothing) {
  const auto before = State();
  const ZrvRun run = Zrv({"check"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "No findings: every file of the game is in order.\n");
  EXPECT_EQ(State(), before);

  const ZrvRun json = Zrv({"check", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(nlohmann::json::parse(json.out)["count"], 0);
}

// Declared ahead because the two types need each other: DamageCase takes the fixture by reference,
// which an incomplete type allows, and the fixture takes DamageCase as its parameter.
class CheckDamageTest;

// One row of the table. The expectations are exact for slot, offset and field: an empty optional
// demands null in the JSON, it does not mean "any value".
struct DamageCase {
  const char* name;
  // Runs inside the test body, on a game the fixture has already set up, and before the State()
  // snapshot.
  std::function<void(CheckDamageTest&)> damage;
  std::string file_suffix;  // the finding's file ends with this
  std::optional<std::uint32_t> slot;
  std::optional<std::uint64_t> offset;
  // Empty when the finding's field must be null; the test turns null into an empty string before
  // it compares.
  std::string field;
  // Looked for as a part of the JSON problem and again in the text report, so it must be worded as
  // both show it.
  std::string problem_part;
};

// WithParamInterface is added beside GameTest, not TestWithParam, since that would bring in a
// second ::testing::Test base.
class CheckDamageTest : public GameTest, public ::testing::WithParamInterface<DamageCase> {
 public:
  // Helpers for the cases, which see only the public side.
  void PatchData(const std::string& name, std::size_t offset, std::vector<std::uint8_t> bytes) {
    // The offset counts from the start of the file, slot 0 included, so slot n begins at n times
    // the record size.
    Patch(Data(name), offset, bytes);
  }
  void PatchFile(const fs::path& path, std::size_t offset, std::vector<std::uint8_t> bytes) {
    Patch(path, offset, bytes);
  }
  // resize_file also lengthens: a size above the present one adds zero bytes instead of cutting.
  void Truncate(const fs::path& path, std::size_t size) { fs::resize_file(path, size); }
  fs::path DataPath(const std::string& name) const { return Data(name); }
  fs::path MessagePath(const std::string& name) const { return Messages(name); }
  fs::path RootPath() const { return Root(); }
  // Value is deduced from the argument, so the cases spell out std::int16_t{9}; a bare 9 would
  // arrive as an int.
  template <class Field, class Value>
  void Config(const Field& field, const Value& value) { SetConfig(field, value); }
  void WriteFile(const fs::path& path, std::vector<std::uint8_t> bytes) { Write(path, bytes); }
};

// Record sizes turn a slot and a field offset into a file offset. With 601-byte user records,
// PlayerName of slot 3 lies at 3 * 601 + 115 = 1918, which is both the byte patched and the offset
// expected.
constexpr std::size_t kUser = gamedata::PlayerRecord::kSize;
constexpr std::size_t kFort = gamedata::FortRecord::kSize;
constexpr std::size_t kMsgBase = gamedata::MsgBaseRecord::kSize;

// Each fixture is a fresh game with one fault; the check reports that fault
// alone.
const DamageCase kDamageCases[] = {
    {"MissingFile", [](CheckDamageTest& t) { fs::remove(t.DataPath("ENV.DAT")); },
     "Env.Dat", std::nullopt, std::nullopt, "", "missing"},
    {"PartRecord", [](CheckDamageTest& t) { t.Truncate(t.DataPath("USERS.DAT"), 101 * kUser + 10); },
     "Users.Dat", std::nullopt, 101 * kUser + 10, "", "not a whole number of 601-byte records"},
    {"FewerSlots", [](CheckDamageTest& t) { t.Truncate(t.DataPath("ITEMS.DAT"), 51 * 75); },
     "Items.Dat", std::nullopt, std::nullopt, "", "50 slots"},
    {"SlotZeroNotZero", [](CheckDamageTest& t) { t.PatchData("CORPS.DAT", 17, {1}); },
     "Corps.Dat", 0, 17, "", "slot 0 is not zero"},
    {"TextTooLong", [](CheckDamageTest& t) { t.PatchData("USERS.DAT", 3 * kUser + 115, {41}); },
     "Users.Dat", 3, 3 * kUser + 115, "PlayerName", "length byte 41 exceeds the field"},
    {"InUseNeitherFreeNorUsed", [](CheckDamageTest& t) { t.PatchData("FORTS.DAT", 2 * kFort + 885, {7, 0}); },
     "Forts.Dat", 2, 2 * kFort + 885, "InUse", "InUse 7"},
    {"BooleanNotZeroOrOne", [](CheckDamageTest& t) { t.PatchData("USERS.DAT", 5 * kUser + 386, {2}); },
     "Users.Dat", 5, 5 * kUser + 386, "SysOpAccess", "Boolean byte 2"},
    {"BaseInUseWithoutArea", [](CheckDamageTest& t) { t.PatchData("MSGBASES.DAT", 4 * kMsgBase + 162, {0x38, 0x49}); },
     "Area4.Mes", std::nullopt, std::nullopt, "", "missing"},
    {"AreaOfFreeBase", [](CheckDamageTest& t) { fs::copy_file(t.MessagePath("EMAIL.MES"), t.MessagePath("AREA7.MES")); },
     "Area7.Mes", std::nullopt, std::nullopt, "", "message base 7 is not in use"},
    {"ComPort", [](CheckDamageTest& t) { t.Config(GameConfig::kComPort, std::int16_t{9}); },
     "ZORVANE.CFG", 1, 4212 + 3434, "ComPort", "COM port 9"},
    {"ComPortZero", [](CheckDamageTest& t) { t.Config(GameConfig::kComPort, std::int16_t{0}); },
     "ZORVANE.CFG", 1, 4212 + 3434, "ComPort", "COM port 0"},
    // The edges of the loops: a file one slot short, slot 1, the last base.
    {"OneSlotShort", [](CheckDamageTest& t) { t.Truncate(t.DataPath("ITEMS.DAT"), 200 * 75); },
     "Items.Dat", std::nullopt, std::nullopt, "", "199 slots"},
    {"DamageInSlotOne", [](CheckDamageTest& t) { t.PatchData("USERS.DAT", 1 * kUser + 115, {41}); },
     "Users.Dat", 1, 1 * kUser + 115, "PlayerName", "length byte 41 exceeds the field"},
    {"LastBaseInUseWithoutArea", [](CheckDamageTest& t) { t.PatchData("MSGBASES.DAT", 20 * kMsgBase + 162, {0x38, 0x49}); },
     "Area20.Mes", std::nullopt, std::nullopt, "", "missing"},
    {"TermConfigFossilByte", [](CheckDamageTest& t) { t.WriteFile(t.RootPath() / "ZRVTERM.CFG", {0, 0, 0, 0, 0, 0, 1, 0x80, 0x25, 0, 0, 2}); },
     "ZRVTERM.CFG", 1, 11, "UseFossilRoutines", "Boolean byte 2"},
    {"MissingLogFolder", [](CheckDamageTest& t) { t.Config(GameConfig::kTimeLogOn, false);
       // Two settings change, yet only LogPath may be reported. The path ends with a backslash, so
       // its missing folder is the one thing wrong with it; the finding lies at 4212 + 2174 =
       // 6386.
       t.Config(GameConfig::kLogPath, std::string("C:\\NoSuchFolder\\")); },
     "ZORVANE.CFG", 1, 4212 + 2174, "LogPath", "does not exist"},
    {"FolderWithoutBackslash", [](CheckDamageTest& t) { t.Config(GameConfig::kTimeLogOn, false);
       // Here the folder does exist and only the closing backslash is absent, which keeps this
       // case apart from the one before.
       t.Config(GameConfig::kLogPath, std::string("C:\\Data")); },
     "ZORVANE.CFG", 1, 4212 + 2174, "LogPath", "does not end with \\"},
    {"ConfigLength", [](CheckDamageTest& t) {
       // The file is read whole, made one byte longer and written back. The expected length 8425
       // is thus 8424 + 1, and 8424 is 2 * 4212: slot 0 and slot 1, which is why settings in slot
       // 1 are found at 4212 plus their offset.
       auto bytes = program_test::FileBytes(t.RootPath() / "ZORVANE.CFG");
       bytes.push_back(0);
       t.WriteFile(t.RootPath() / "ZORVANE.CFG", bytes); },
     "ZORVANE.CFG", std::nullopt, std::nullopt, "", "length 8425"},
    {"GraphicsMode", [](CheckDamageTest& t) { t.Config(GameConfig::kGraphicsMode, 'y'); },
     "ZORVANE.CFG", 1, 4212 + 4208, "GraphicsMode", "unknown graphics mode 121"},
    {"TimeLogMax", [](CheckDamageTest& t) { t.Config(GameConfig::kTimeLogMax, std::int16_t{401}); },
     "ZORVANE.CFG", 1, 4212 + 2690, "TimeLogMax", "time-log maximum 401"},
    {"ConfigBoolean", [](CheckDamageTest& t) { t.PatchFile(t.RootPath() / "ZORVANE.CFG", 4212 + 2692, {9}); },
     "ZORVANE.CFG", 1, 4212 + 2692, "HangUpOnExit", "Boolean byte 9"},
    {"TermConfigLength", [](CheckDamageTest& t) { t.WriteFile(t.RootPath() / "ZRVTERM.CFG", {0, 0, 0, 0, 0, 0, 1, 0x80, 0x25, 0, 0}); },
     "ZRVTERM.CFG", std::nullopt, std::nullopt, "", "length 11"},
    {"TermConfigPort", [](CheckDamageTest& t) { t.WriteFile(t.RootPath() / "ZRVTERM.CFG", {0, 0, 0, 0, 0, 0, 7, 0x80, 0x25, 0, 0, 0}); },
     "ZRVTERM.CFG", 1, 6, "Port", "COM port 7"},
    {"NamesDifferOnlyInCase", [](CheckDamageTest& t) { fs::copy_file(t.DataPath("TRADING.DAT"), t.DataPath("Trading.Dat")); },
     "DATA\\", std::nullopt, std::nullopt, "", "TRADING.DAT, Trading.Dat"},
};

TEST_P(CheckDamageTest, ReportsTheFaultAloneAndChangesNothing) {
  const DamageCase& c = GetParam();
  c.damage(*this);
  // Taken after the damage, so that only changes made by the check itself can show up at the end.
  const auto before = State();
  const ZrvRun run = Zrv({"check", "--json"});
  EXPECT_EQ(run.status, 1) << run.err;
  const auto document = nlohmann::json::parse(run.out);
  // Must stop the test on failure: with no findings, the index 0 below would reach past the end of
  // a const array.
  ASSERT_EQ(document["count"], 1) << run.out;
  const auto& finding = document["findings"][0];
  const std::string file = finding["file"];
  EXPECT_TRUE(file.ends_with(c.file_suffix)) << file;
  // Null becomes an empty optional rather than 0, so "no slot" and slot 0 stay different;
  // SlotZeroNotZero expects a real 0.
  EXPECT_EQ(finding["slot"].is_null() ? std::nullopt : std::optional<std::uint32_t>(finding["slot"]), c.slot);
  EXPECT_EQ(finding["offset"].is_null() ? std::nullopt : std::optional<std::uint64_t>(finding["offset"]), c.offset);
  EXPECT_EQ(finding["field"].is_null() ? std::string() : std::string(finding["field"]), c.field);
  EXPECT_NE(std::string(finding["problem"]).find(c.problem_part), std::string::npos) << finding["problem"];
  // The wording of "expected" is left open; it only has to be there.
  EXPECT_FALSE(std::string(finding["expected"]).empty());

  // The text report says the same on one line, then the summary.
  const ZrvRun text = Zrv({"check"});
  EXPECT_EQ(text.status, 1);
  const auto lines = program_test::Lines(text.out);
  // Guards lines[0] and lines[1], and also shows that the text form reports no second fault.
  ASSERT_EQ(lines.size(), 2u) << text.out;
  EXPECT_NE(lines[0].find(c.problem_part), std::string::npos);
  EXPECT_EQ(lines[1], "1 finding.");
  // One comparison covers both runs, the JSON one and the text one.
  EXPECT_EQ(State(), before);
}

// The row's name becomes the end of the test's name, so names must be unique and made of letters,
// digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Kinds, CheckDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(GameTest, CheckReportsUnreadableFileAndMissingConfig) {
  fs::remove(Data("USERS.DAT"));
  // The name still exists, so this is a different finding from "missing": the entry is there but
  // cannot be read as a file.
  fs::create_directory(Data("USERS.DAT"));  // a folder where the file should be
  // A finding, and the check goes on with the other files.
  const ZrvRun unreadable = Zrv({"check"});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_NE(unreadable.out.find("Users.Dat: cannot be read: it is a directory, not a regular file"), std::string::npos)
      << unreadable.out;

  // No ZORVANE.CFG: file not open, as ZrvScan says it; 2 is a usage error.
  fs::remove(Root() / "ZORVANE.CFG");
  // The folder in place of USERS.DAT is still there, but without a configuration the run ends in
  // an error and standard output stays empty, with no findings.
  const ZrvRun missing = Zrv({"check"});
  EXPECT_EQ(missing.status, 103);
  EXPECT_NE(missing.err.find("Please load Config.Exe and configure this system."), std::string::npos);
  EXPECT_NE(missing.err.find("Runtime error 103 "), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("cannot be opened (DOS error 2: "), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");
}

// The game copied into a folder of its own, ZORVANE.CFG and all: its folders
// still name the original's, so every program would work on those. The copy's
// own Users.Dat is empty; the check names each folder outside the copy.
TEST_F(GameTest, CheckInACopiedGameNamesEachFolderOutsideIt) {
  const fs::path copy = Root() / "copy";
  fs::create_directory(copy);
  // The parts are copied by name because the copy lies inside Root(); copying the whole root
  // recursively would take in the copy itself.
  for (const char* name : {"ZORVANE.CFG", "Data", "Messages"}) {
    fs::copy(Root() / name, copy / name, fs::copy_options::recursive);
  }
  // Tells the two Data folders apart: exactly three findings below means that nothing was reported
  // about this emptied file.
  fs::resize_file(copy / "Data" / "USERS.DAT", 0);
  const ZrvRun run = ZrvOn(DosIn(copy), {"check", "--json"});
  EXPECT_EQ(run.status, 1) << run.err;
  const auto findings = nlohmann::json::parse(run.out)["findings"];
  ASSERT_EQ(findings.size(), 3u) << run.out;
  // In the order of the findings, which is that of the offsets: 5362, 5618, 6386.
  const std::pair<const char*, std::uint64_t> expected[] = {
      {"DataPath", 4212 + 1150}, {"MessagePath", 4212 + 1406}, {"LogPath", 4212 + 2174}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(findings[i]["file"], "ZORVANE.CFG");
    EXPECT_EQ(findings[i]["field"], expected[i].first);
    EXPECT_EQ(findings[i]["offset"], expected[i].second);
    const std::string problem = findings[i]["problem"];
    // Only MessagePath, at index 1, leads to Messages; DataPath and LogPath both lead to the
    // original's Data.
    const std::string folder = (Root() / (i == 1 ? "Messages" : "Data")).string();
    EXPECT_NE(problem.find(" is " + folder + ", outside the game folder " + copy.string()), std::string::npos)
        << problem;
  }

}

// A folder of the game that is a symbolic link to a folder outside it is
// outside: the check compares the folders as the host has them.
TEST_F(GameTest, CheckSeesAFolderLinkedOutsideTheGame) {
  const program_test::TempFolder outside;
  // The rename must come first, since it frees the name the link then takes. It also needs both
  // folders on one file system.
  fs::rename(Messages(""), outside.Path() / "Messages");
  // The configured path stays as it was and still leads to the message files; only the place
  // behind it is now outside the game.
  fs::create_directory_symlink(outside.Path() / "Messages", Root() / "Messages");
  const ZrvRun run = Zrv({"check"});
  EXPECT_EQ(run.status, 1);
  const auto lines = program_test::Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_NE(lines[0].find("MessagePath: folder \"C:\\\\MESSAGES\\\" is " + (outside.Path() / "Messages").string() +
                          ", outside the game folder " + Root().string()),
            std::string::npos) << lines[0];
}

TEST_F(GameTest, UsageErrorsGoToStandardErrorWithStatusTwo) {
  // The first entry names its type so that the list's element type can be deduced; the others can
  // then be bare braces.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"frobnicate"}, {"check", "--csv"}, {"players", "--xml"},
        {"log", "--json", "--json"}, {"restore"}, {"restore", "--into-this-game"},
        {"restore", "bk", "other"}, {"restore", "bk", "--into-other-game"}}) {
    const ZrvRun run = Zrv(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
  }
}

}  // namespace
}  // namespace zrvdata_test
