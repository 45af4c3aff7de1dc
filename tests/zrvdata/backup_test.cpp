// zrvdata backup and restore in-process: the manifest, what a damaged backup
// gets (refusal, nothing changed), an existing or unwritable folder.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "zrvdata/backup.h"
#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

// Everything under the game but the backups.
std::map<std::string, FileState> GameOnly(std::map<std::string, FileState> state) {
  std::erase_if(state, [](const auto& entry) { return entry.first.starts_with("bk"); });
  return state;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(zrvdata::Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string abc = "abc";
  EXPECT_EQ(zrvdata::Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), 3)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(GameTest, BackupHoldsEveryFileWithItsDigestAndRestorePutsThemBack) {
  Patch(Data("MSGBASES.DAT"), 3 * 164 + 162, {0x38, 0x49});
  fs::copy_file(Messages("EMAIL.MES"), Messages("AREA3.MES"));
  Patch(Messages("AREA3.MES"), 2380 + 10, {'h', 'i'});
  const auto before = State();

  const ZrvRun backup = Zrv({"backup", "bk"});
  ASSERT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(GameOnly(State()), before);  // the game's files were only read
  const auto manifest = nlohmann::json::parse(Bytes(Root() / "bk" / "manifest.json"));
  std::map<std::string, std::string> digests;
  for (const auto& file : manifest["files"]) digests[file["name"]] = file["sha256"];
  EXPECT_EQ(digests.size(), 11u);  // ZORVANE.CFG, 7 data files, EMail, Area3, Time.Log
  EXPECT_EQ(digests.at("Messages/AREA3.MES"), zrvdata::Sha256Hex(Bytes(Messages("AREA3.MES"))));
  EXPECT_EQ(Bytes(Root() / "bk" / "Data" / "USERS.DAT"), Bytes(Data("USERS.DAT")));

  // Damage the game, add an Area file the backup does not know, restore.
  Patch(Data("USERS.DAT"), 601 + 115, {4, 'Z', 'e', 'd', '!'});
  fs::remove(Messages("AREA3.MES"));
  fs::copy_file(Messages("EMAIL.MES"), Messages("Area9.Mes"));
  const ZrvRun restore = Zrv({"restore", "bk"});
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_NE(restore.out.find("Deleted Area9.Mes (not in the backup)"), std::string::npos) << restore.out;
  const auto after = GameOnly(State());
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, state] : before) {
    ASSERT_TRUE(after.contains(name)) << name;
    EXPECT_EQ(after.at(name).bytes, state.bytes) << name;
  }
}

TEST_F(GameTest, RestoreThatFailsHalfWayChangesNothing) {
  ASSERT_EQ(Zrv({"backup", "bk"}).status, 0);
  Patch(Data("USERS.DAT"), 601 + 115, {1, 'X'});
  fs::remove(Data("CORPS.DAT"));
  const auto before = State();
  // The fourth file's write fails as on a full disk.
  const ZrvRun run = Zrv({"restore", "bk"}, {}, [](pc::Dos& dos) { dos.Faults().FailWriteNumber(4); });
  EXPECT_EQ(run.status, 101) << run.err;
  EXPECT_TRUE(run.err.starts_with("Runtime error 101 ")) << run.err;
  EXPECT_EQ(State(), before);  // no file replaced, no temporary left
}

struct BackupDamage {
  const char* name;
  std::function<void(const fs::path& backup)> damage;
  std::string reason_part;
};

class RestoreRefusalTest : public GameTest, public ::testing::WithParamInterface<BackupDamage> {};

void FlipByte(const fs::path& path, std::size_t offset) {
  auto bytes = program_test::FileBytes(path);
  bytes.at(offset) ^= 0x01;
  program_test::WriteFileBytes(path, bytes);
}

void EditManifest(const fs::path& backup, const std::function<void(nlohmann::json&)>& edit) {
  auto manifest = nlohmann::json::parse(program_test::FileBytes(backup / "manifest.json"));
  edit(manifest);
  const std::string text = manifest.dump();
  program_test::WriteFileBytes(backup / "manifest.json", std::vector<std::uint8_t>(text.begin(), text.end()));
}

const BackupDamage kBackupDamage[] = {
    {"OneByteChanged", [](const fs::path& b) { FlipByte(b / "Data" / "ITEMS.DAT", 4000); },
     "Data/ITEMS.DAT does not match its SHA-256 digest"},
    {"FileMissing", [](const fs::path& b) { fs::remove(b / "Messages" / "EMAIL.MES"); },
     "Messages/EMAIL.MES is missing from the backup"},
    {"FileLonger", [](const fs::path& b) {
       auto bytes = program_test::FileBytes(b / "Data" / "ENV.DAT");
       bytes.push_back(0);
       program_test::WriteFileBytes(b / "Data" / "ENV.DAT", bytes); },
     "Data/ENV.DAT has 133 bytes, the manifest says 132"},
    {"NoManifest", [](const fs::path& b) { fs::remove(b / "manifest.json"); }, "no manifest.json"},
    {"ManifestNotJson", [](const fs::path& b) { program_test::WriteFileBytes(b / "manifest.json", {'{', 'x'}); },
     "is not a zrvdata backup manifest"},
    {"NameOutsideTheGame", [](const fs::path& b) {
       EditManifest(b, [](nlohmann::json& m) { m["files"][1]["name"] = "../outside"; }); },
     "../outside, which is no file of a game"},
    {"NoConfig", [](const fs::path& b) {
       EditManifest(b, [](nlohmann::json& m) { m["files"].erase(0); }); },
     "no whole ZORVANE.CFG"},
};

TEST_P(RestoreRefusalTest, DamagedBackupIsRefusedWithNothingChanged) {
  ASSERT_EQ(Zrv({"backup", "bk"}).status, 0);
  fs::remove(Data("CORPS.DAT"));  // the game differs from the backup
  Patch(Data("USERS.DAT"), 601 + 115, {1, 'X'});
  GetParam().damage(Root() / "bk");
  const auto before = State();
  const ZrvRun run = Zrv({"restore", "bk"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(GetParam().reason_part), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(State(), before);
}

INSTANTIATE_TEST_SUITE_P(Damage, RestoreRefusalTest, ::testing::ValuesIn(kBackupDamage),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(GameTest, BackupRefusesAnExistingFolderAndLeavesNothingWhenItCannotWrite) {
  fs::create_directory(Root() / "bk");
  const auto before = State();
  const ZrvRun existing = Zrv({"backup", "bk"});
  EXPECT_EQ(existing.status, 2);
  EXPECT_NE(existing.err.find("exists already"), std::string::npos);

  // A folder whose parent is a file cannot be made.
  const ZrvRun unwritable = Zrv({"backup", "ZORVANE.CFG/bk"});
  EXPECT_NE(unwritable.status, 0);
  EXPECT_TRUE(unwritable.err.starts_with("Runtime error ")) << unwritable.err;
  EXPECT_FALSE(fs::exists(Root() / "bk" / "manifest.json"));

  EXPECT_EQ(State(), before);
}

}  // namespace
}  // namespace zrvdata_test
