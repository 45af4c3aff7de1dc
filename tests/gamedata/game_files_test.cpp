/*
 * Checks the data files that CreateGameFile lays out, by creating them through a DOS path on a
 * temporary drive C: and comparing the host bytes with hand-written records. A file consists of a
 * zeroed slot 0 followed by the numbered slots, filled according to the kind of file and to the
 * Install or Rescan profile. Kinds with identical records in all numbered slots are checked from
 * one table, while Env, whose values depend on the slot, has a test of its own. The last tests
 * cover choosing the kind from a requested file name, which is separate from the path written to.
 */
#include "gamedata/game_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_dir_fixture.h"
#include "gamedata/player_record.h"

namespace gamedata {
namespace {

using gamedata_test::GameDirTest;
using gamedata_test::Text;

class CreateGameFileTest : public GameDirTest {
 protected:
  // Drive C: is the fixture's root folder, so the DOS path and the host name reach the same file.
  // Calls that keep the default name replace the previous file, which lets one test go through all
  // kinds in turn.
  std::vector<std::uint8_t> Create(GameFileKind kind, CreateProfile profile,
                                   const std::string& name = "FILE.DAT") {
    CreateGameFile(dos_, kind, "C:\\" + name, profile);
    return HostBytes(name);
  }
};

// A record of the given size with these bytes set and every other byte zero.
std::vector<std::uint8_t> RecordWith(
    std::size_t size, const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>& set) {
  std::vector<std::uint8_t> record(size, 0);
  for (const auto& [offset, bytes] : set) {
    std::ranges::copy(bytes, record.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return record;
}


// The slots member is the highest slot number, not the number of records: Corps has slots 0 to 30,
// so its file is 31 * 1151 = 35681 bytes long.
struct KindCase {
  GameFileKind kind;
  std::size_t record_size;
  std::size_t slots;
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> install_record;  // not Env
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> rescan_record;
};

// The offsets count from the start of a record, and an empty list means a record of zeros. Only
// Users differs between the profiles: Install also sets the four bytes at 373, which Rescan leaves
// zero. The empty lists for Env are placeholders that the loop over this table never compares.
const std::vector<KindCase>& KindCases() {
  static const std::vector<KindCase> cases = {
      {GameFileKind::Corps, 1151, 30, {}, {}},
      {GameFileKind::Env, 6, 21, {}, {}},
      {GameFileKind::Forts, 1779, 100,
       {{844, Text("NOBODY")}, {887, Text("NOONE")}},
       {{844, Text("NOBODY")}, {887, Text("NOONE")}}},
      {GameFileKind::Items, 75, 200, {{73, {0x38, 0x49}}}, {{73, {0x38, 0x49}}}},
      {GameFileKind::MsgBases, 164, 20, {}, {}},
      {GameFileKind::Trading, 502, 50, {}, {}},
      {GameFileKind::Users, 601, 100,
       {{115, Text("NOBODY")}, {175, Text("None")}, {220, Text("Fists")}, {355, {1, 1}},
        {373, {20, 0, 0, 0}}},
       {{115, Text("NOBODY")}, {175, Text("None")}, {220, Text("Fists")}, {355, {1, 1}}}},
      {GameFileKind::TimeLog, 83, 400, {}, {}},
      {GameFileKind::Message, 2380, 50, {}, {}},
  };
  return cases;
}

TEST_F(CreateGameFileTest, EveryKindWithBothProfiles) {
  for (const KindCase& c : KindCases()) {
    for (CreateProfile profile : {CreateProfile::Install, CreateProfile::Rescan}) {
      const GameFileInfo& info = GameFileInfoOf(c.kind);
      SCOPED_TRACE(std::string(info.progress_name) +
                   (profile == CreateProfile::Install ? " Install" : " Rescan"));
      EXPECT_EQ(info.record_size, c.record_size);
      EXPECT_EQ(info.last_slot, c.slots);

      const std::vector<std::uint8_t> bytes = Create(c.kind, profile);
      // Has to stop the test on a wrong size, because Slot cuts out its range without checking
      // that the file reaches that far.
      ASSERT_EQ(bytes.size(), (c.slots + 1) * c.record_size);
      EXPECT_EQ(Slot(bytes, c.record_size, 0), std::vector<std::uint8_t>(c.record_size, 0));
      if (c.kind == GameFileKind::Env) continue;  // per-slot values, below
      const auto expected = RecordWith(
          c.record_size, profile == CreateProfile::Install ? c.install_record : c.rescan_record);
      for (std::size_t slot = 1; slot <= c.slots; ++slot) {
        ASSERT_EQ(Slot(bytes, c.record_size, slot), expected) << "slot " << slot;
      }
    }
  }
}

// The rows sample the slots where the pattern changes. The first number is 1 in slot 1 and the
// slot number plus 9 in the other rows, so slot 2 gives 11 and slot 21 gives 30. The third number
// depends on the profile, except in slots 1 and 16, where it is 0 in both.
TEST_F(CreateGameFileTest, EnvValuesPerSlot) {
  struct EnvRow {
    std::size_t slot;
    int first, second, install_third, rescan_third;
  };
  const EnvRow rows[] = {
      {1, 1, 0, 0, 0},           {2, 11, 0, 1000, 30000},  {15, 24, 0, 1000, 30000},
      {16, 25, 0, 0, 0},         {17, 26, 0, 1000, 30000}, {21, 30, 0, 1000, 30000},
  };
  const std::vector<std::uint8_t> install = Create(GameFileKind::Env, CreateProfile::Install, "I.DAT");
  const std::vector<std::uint8_t> rescan = Create(GameFileKind::Env, CreateProfile::Rescan, "R.DAT");
  // Low byte first: 30000 is 0x7530 and becomes 0x30, 0x75.
  const auto le = [](int v) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v & 0xFF),
                                     static_cast<std::uint8_t>((v >> 8) & 0xFF)};
  };
  for (const EnvRow& row : rows) {
    SCOPED_TRACE("slot " + std::to_string(row.slot));
    EXPECT_EQ(Slot(install, 6, row.slot), RecordWith(6, {{0, le(row.first)}, {2, le(row.second)},
                                                         {4, le(row.install_third)}}));
    EXPECT_EQ(Slot(rescan, 6, row.slot), RecordWith(6, {{0, le(row.first)}, {2, le(row.second)},
                                                        {4, le(row.rescan_third)}}));
  }
}

// Env needs 22 records of 6 bytes, 132 in all, so anything left of the old 100000 bytes would show
// in the size.
TEST_F(CreateGameFileTest, ReplacesAnExistingFileAndCutsItToLength) {
  WriteHostBytes("ENV.DAT", std::vector<std::uint8_t>(100000, 0x77));
  EXPECT_EQ(Create(GameFileKind::Env, CreateProfile::Rescan, "ENV.DAT").size(), 22u * 6u);
}

// The temporary drive has no DATA folder. Creating a file doesn't create its folder; it throws
// with DOS code 3, path not found.
TEST_F(CreateGameFileTest, MissingDirectoryIsTheIoErrorReport) {
  try {
    CreateGameFile(dos_, GameFileKind::Corps, "C:\\DATA\\CORPS.DAT", CreateProfile::Install);
    FAIL() << "created in a missing directory";
  } catch (const pc::IoError& error) {
    EXPECT_EQ(error.Code(), 3);
  }
}

// Two names, FORTS.DAT and BASES.DAT, select the same kind. Mixed case, a trailing space, an empty
// name and a message file other than EMAIL.MES select nothing.
TEST(GameFileRequest, SelectsByTheExactName) {
  const std::pair<std::string_view, std::optional<GameFileKind>> cases[] = {
      {"CORPS.DAT", GameFileKind::Corps},       {"ENV.DAT", GameFileKind::Env},
      {"FORTS.DAT", GameFileKind::Forts},       {"BASES.DAT", GameFileKind::Forts},
      {"ITEMS.DAT", GameFileKind::Items},       {"MSGBASES.DAT", GameFileKind::MsgBases},
      {"TRADING.DAT", GameFileKind::Trading},   {"USERS.DAT", GameFileKind::Users},
      {"TIME.LOG", GameFileKind::TimeLog},      {"EMAIL.MES", GameFileKind::Message},
      {"Trading.Dat", std::nullopt},            {"AREA3.MES", std::nullopt},
      {"TRADING.DAT ", std::nullopt},           {"", std::nullopt},
  };
  for (const auto& [name, kind] : cases) {
    EXPECT_EQ(GameFileKindForRequest(name), kind) << "\"" << name << "\"";
  }
}

// The requested name decides the layout and the path decides only where it goes, so EMAIL.MES can
// fill Area3.Mes. An unknown name returns false and must leave no file behind.
TEST_F(CreateGameFileTest, RequestCreatesOnlyTheSelectedFileAtTheGivenPath) {
  EXPECT_TRUE(CreateGameFileByRequest(dos_, "BASES.DAT", "C:\\Bases.Dat", CreateProfile::Rescan));
  EXPECT_TRUE(CreateGameFileByRequest(dos_, "EMAIL.MES", "C:\\Area3.Mes", CreateProfile::Rescan));
  EXPECT_FALSE(CreateGameFileByRequest(dos_, "AREA3.MES", "C:\\Other.Mes", CreateProfile::Rescan));

  EXPECT_EQ(HostBytes("Bases.Dat").size(), 101u * 1779u);
  EXPECT_EQ(HostBytes("Area3.Mes").size(), 51u * 2380u);
  std::vector<std::string> names;
  // Lists the whole folder, which catches a stray Other.Mes and also shows that new files keep the
  // letter case of the given path. Sorting is needed because directory order is unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(root_)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Area3.Mes", "Bases.Dat"}));
}

}  // namespace
}  // namespace gamedata
