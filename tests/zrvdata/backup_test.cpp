// zrvdata backup and restore in-process: the manifest, what a damaged backup
// gets (refusal, nothing changed), an existing or unwritable folder, a game
// that lacks files, and a restore that stays in the game it runs in.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <sstream>
#include <thread>
#include <functional>
#include <nlohmann/json.hpp>

#include "backups/backup_set.h"
#include "zrvdata/backup.h"
#include "support/unprivileged.h"
#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

// Everything under the game but the backups.
std::map<std::string, FileState> GameOnly(std::map<std::string, FileState> state) {
  std::erase_if(state, [](const auto& entry) { return entry.first.starts_with("bk"); });
  return state;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(backups::Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string abc = "abc";
  EXPECT_EQ(backups::Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), 3)),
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
  EXPECT_EQ(digests.at("Messages/AREA3.MES"), backups::Sha256Hex(Bytes(Messages("AREA3.MES"))));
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

// A kill or a failed rename at every step of the landing (each file, each
// Area file deleted): the next kit program, whichever it is, finishes the
// restore from the journal, and the game is wholly as the backup has it.
TEST_F(GameTest, ARestoreStoppedAtAnyLandingStepIsFinishedByTheNextProgram) {
  // Base 2 in use with its Area file in the backup; base 5 after it, whose
  // Area file the restore deletes.
  const auto use_base = [&](int base) {
    Patch(Data("MSGBASES.DAT"), static_cast<std::size_t>(base) * 164 + 162, {0x38, 0x49});
    Write(Messages("AREA" + std::to_string(base) + ".MES"), std::vector<std::uint8_t>(2380 * 3, 0x21));
  };
  use_base(2);
  ASSERT_EQ(Zrv({"backup", "bk"}).status, 0);
  const auto files_of = [&] {
    auto state = State();
    std::erase_if(state, [](const auto& entry) { return entry.first.rfind("bk", 0) == 0; });
    for (auto& [name, file] : state) file.mtime_ns = 0;
    return state;
  };
  const auto backed_up = files_of();
  const auto play = [&] {
    Patch(Data("USERS.DAT"), 601 + 115, {1, 'X'});
    Patch(Messages("AREA2.MES"), 10, {'Y'});
    use_base(5);
  };
  play();
  const ZrvRun clean = Zrv({"restore", "bk"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(files_of(), backed_up);
  const int steps = static_cast<int>(std::count(clean.out.begin(), clean.out.end(), '\n')) - 1;
  ASSERT_GE(steps, 12);  // every file put back, and Area5.Mes deleted

  for (const bool kill : {true, false}) {
    for (int step = 1; step <= steps; ++step) {
      SCOPED_TRACE((kill ? "kill at landing step " : "failed rename at landing step ") + std::to_string(step));
      play();
      int status = -1;
      try {
        status = Zrv({"restore", "bk"}, {}, [&](pc::Dos& dos) {
                   if (kill) dos.Faults().KillAtLandingStep(step);
                   else dos.Faults().FailLandingStep(step);
                 }).status;
      } catch (const pc::SimulatedKill&) {
        status = -2;
      }
      ASSERT_EQ(status, kill ? -2 : 5);
      const ZrvRun next = Zrv({"log"});
      EXPECT_NE(next.err.find("Finished an interrupted change of the game"), std::string::npos) << next.err;
      ASSERT_EQ(files_of(), backed_up);
    }
  }
}

struct BackupDamage {
  const char* name;
  std::function<void(const fs::path& backup)> damage;
  std::string reason_part;
  std::string reason_end = {};  // how the reason ends, when it matters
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

// A Unix socket bound at path (the name stays after the socket is closed).
void BindSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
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
    // Shorter than its two records, with a manifest that agrees.
    {"ShortConfig", [](const fs::path& b) {
       const std::vector<std::uint8_t> cfg(5000, 1);
       program_test::WriteFileBytes(b / "ZORVANE.CFG", cfg);
       EditManifest(b, [&](nlohmann::json& m) {
         m["files"][0]["size"] = cfg.size();
         m["files"][0]["sha256"] = backups::Sha256Hex(cfg);
       }); },
     "no whole ZORVANE.CFG"},
    {"NameTwice", [](const fs::path& b) {
       EditManifest(b, [](nlohmann::json& m) { m["files"].push_back(m["files"][1]); }); },
     "the manifest names Data/", "twice"},
    {"NameTwiceInAnotherCase", [](const fs::path& b) {
       EditManifest(b, [](nlohmann::json& m) {
         nlohmann::json again = m["files"][1];
         std::string name = again["name"];
         for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         again["name"] = name;
         m["files"].push_back(again);
       }); },
     "the manifest names data/", "twice"},
    // Only regular files inside the backup folder are taken. The links lead to
    // the very bytes the manifest describes, so only their being links can
    // refuse them; a FIFO is refused without waiting for a writer.
    {"FileIsALink", [](const fs::path& b) {
       fs::rename(b / "Data" / "USERS.DAT", b.parent_path() / "users-elsewhere");
       fs::create_symlink(b.parent_path() / "users-elsewhere", b / "Data" / "USERS.DAT"); },
     "Data/USERS.DAT is not taken: it is a symbolic link"},
    {"DataFolderIsALink", [](const fs::path& b) {
       fs::rename(b / "Data", b.parent_path() / "data-elsewhere");
       fs::create_directory_symlink(b.parent_path() / "data-elsewhere", b / "Data"); },
     "Data/CORPS.DAT is not taken: its folder Data is a symbolic link"},
    {"Fifo", [](const fs::path& b) {
       fs::remove(b / "Messages" / "EMAIL.MES");
       ASSERT_EQ(::mkfifo((b / "Messages" / "EMAIL.MES").c_str(), 0644), 0); },
     "Messages/EMAIL.MES is not taken: it is a FIFO"},
    {"Socket", [](const fs::path& b) {
       fs::remove(b / "Data" / "ITEMS.DAT");
       BindSocket(b / "Data" / "ITEMS.DAT"); },
     "Data/ITEMS.DAT is not taken: it is a socket"},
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
  EXPECT_TRUE(run.err.ends_with(GetParam().reason_end + "\n")) << run.err;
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

// Every write and every flush to disk of a backup (each file's, the
// manifest's, each folder's) counts on the fault seam; whichever fails, the
// backup is the "Runtime error 101" report and no folder is left. Each file
// is flushed: there are more flushes than files.
TEST_F(GameTest, AFailedWriteOrFlushOfABackupLeavesNoFolder) {
  for (const bool flush : {false, true}) {
    int failures = 0;
    for (int n = 1; n < 100; ++n) {
      SCOPED_TRACE((flush ? "flush " : "write ") + std::to_string(n));
      const ZrvRun run = Zrv({"backup", "bk"}, {}, [&](pc::Dos& dos) {
        if (flush) dos.Faults().FailSyncNumber(n);
        else dos.Faults().FailWriteNumber(n);
      });
      if (run.status == 0) break;
      ++failures;
      EXPECT_EQ(run.status, 101);
      EXPECT_TRUE(run.err.starts_with("Runtime error 101 ")) << run.err;
      EXPECT_FALSE(fs::exists(Root() / "bk"));
    }
    ASSERT_TRUE(fs::exists(Root() / "bk" / "manifest.json"));
    const auto manifest = nlohmann::json::parse(Bytes(Root() / "bk" / "manifest.json"));
    const int files = static_cast<int>(manifest["files"].size()) + 1;  // and the manifest
    if (flush) {
      EXPECT_GE(failures, files + 1);  // each file, and the folders
    } else {
      EXPECT_EQ(failures, files);  // the last write is the manifest's
    }
    fs::remove_all(Root() / "bk");
  }
}

// ---------------------------------------------------------- a game with gaps

struct GameGap {
  const char* name;
  std::function<void(const fs::path& game)> make;
  std::vector<std::string> listed;  // how each refused file's line ends
};

class BackupGapTest : public GameTest, public ::testing::WithParamInterface<GameGap> {};

const GameGap kGameGaps[] = {
    {"FixedFileMissing", [](const fs::path& g) { fs::remove(g / "Data" / "ENV.DAT"); },
     {"Data/Env.Dat): missing"}},
    {"TwoMissing", [](const fs::path& g) {
       fs::remove(g / "Data" / "ENV.DAT");
       fs::remove(g / "Messages" / "EMAIL.MES"); },
     {"Data/Env.Dat): missing", "Messages/EMail.Mes): missing"}},
    {"AreaOfABaseInUseMissing", [](const fs::path& g) {
       program_test::WriteFileBytes(g / "Data" / "MSGBASES.DAT", [&] {
         auto bytes = program_test::FileBytes(g / "Data" / "MSGBASES.DAT");
         bytes.at(4 * 164 + 162) = 0x38;
         bytes.at(4 * 164 + 163) = 0x49;
         return bytes;
       }()); },
     {"Messages/Area4.Mes): missing"}},
    {"FolderInPlaceOfAFile", [](const fs::path& g) {
       fs::remove(g / "Data" / "USERS.DAT");
       fs::create_directory(g / "Data" / "USERS.DAT"); },
     {"Data/USERS.DAT): cannot be read (DOS error 5: it is a directory, not a regular file)"}},
};

// A backup holds the whole game or is not made: every file the game lacks or
// cannot read is named, one a line, and no folder is left.
TEST_P(BackupGapTest, IsRefusedNamingEachFileAndLeavesNoFolder) {
  GetParam().make(Root());
  const auto before = State();
  const ZrvRun run = Zrv({"backup", "bk"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  const auto lines = program_test::Lines(run.err);
  ASSERT_EQ(lines.size(), GetParam().listed.size() + 1) << run.err;
  EXPECT_TRUE(lines[0].starts_with("zrvdata: backup refused, nothing written")) << lines[0];
  for (std::size_t i = 0; i < GetParam().listed.size(); ++i) {
    EXPECT_TRUE(lines[i + 1].ends_with(GetParam().listed[i])) << lines[i + 1];
  }
  EXPECT_EQ(State(), before);
}

INSTANTIATE_TEST_SUITE_P(Gaps, BackupGapTest, ::testing::ValuesIn(kGameGaps),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Run where the drive map the game was set up with is not in force (cron
// without ZORVANE_DRIVES): none of its data folders can be found, and the
// backup says so rather than keep ZORVANE.CFG alone.
TEST_F(GameTest, BackupUnderAnotherDriveMapIsRefusedRatherThanCutShort) {
  const ZrvRun run = ZrvOn(pc::Dos(pc::DriveTable::Parse("D=" + Root().string()), Root()), {"backup", "bk"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(program_test::Lines(run.err).size(), 10u) << run.err;  // the header and nine files
  EXPECT_NE(run.err.find("Users.Dat: missing; drive C: is not mapped"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Root() / "bk"));
}

// ------------------------------------------------------ restore stays home

// The seven folder fields of ZORVANE.CFG's record, as bytes at their offsets.
constexpr std::pair<std::size_t, std::size_t> kFolderFieldSpans[] = {
    {894, 256}, {1150, 256}, {1406, 256}, {1662, 256}, {1918, 256}, {2174, 256}, {2430, 256}};

// cfg's bytes with the folder fields of the file `folders`.
std::vector<std::uint8_t> WithFoldersOf(std::vector<std::uint8_t> cfg,
                                        const std::vector<std::uint8_t>& folders) {
  for (const auto& [offset, size] : kFolderFieldSpans) {
    const auto at = static_cast<std::ptrdiff_t>(gamedata::GameConfig::kSize + offset);
    std::copy_n(folders.begin() + at, size, cfg.begin() + at);
  }
  return cfg;
}

// Everything in `state` outside the folder `prefix`.
std::map<std::string, FileState> Outside(std::map<std::string, FileState> state, const std::string& prefix) {
  std::erase_if(state, [&](const auto& entry) {
    return entry.first == prefix || entry.first.starts_with(prefix + "/");
  });
  return state;
}

class SecondGameTest : public GameTest {
 protected:
  // A second game in its own folder under the first, as setup makes it there.
  SecondGameTest() {
    fs::create_directory(second_);
    pc::Dos dos = DosIn(second_);
    MakeGame(dos);
  }
  const fs::path second_ = Root() / "second";
};

// A backup of the first game, restored in the second: refused unless the
// SysOp asks; then it lands in the second game's folders alone, and the
// second's ZORVANE.CFG keeps its own folders.
TEST_F(SecondGameTest, RestoreOfAnotherGamesBackupIsRefusedUnlessAskedAndStaysHome) {
  SetConfig(gamedata::GameConfig::kSysOpPassword, std::string("WIZARD"));
  Patch(Data("USERS.DAT"), 601 + 115, {3, 'Z', 'e', 'd'});
  ASSERT_EQ(Zrv({"backup", "bk"}).status, 0);
  const auto before = State();
  const auto second_config = Bytes(second_ / "ZORVANE.CFG");

  const ZrvRun refused = ZrvOn(DosIn(second_), {"restore", "../bk"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.starts_with("zrvdata: restore refused, nothing changed: ")) << refused.err;
  EXPECT_NE(refused.err.find("the game in " + Root().string() + ", not from this one in " + second_.string()),
            std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--into-this-game"), std::string::npos);
  EXPECT_EQ(State(), before);

  const ZrvRun restored = ZrvOn(DosIn(second_), {"restore", "../bk", "--into-this-game"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(Outside(State(), "second"), Outside(before, "second"));  // the first game as it was
  EXPECT_EQ(Bytes(second_ / "Data" / "USERS.DAT"), Bytes(Data("USERS.DAT")));
  EXPECT_EQ(Bytes(second_ / "ZORVANE.CFG"), WithFoldersOf(Bytes(Root() / "bk" / "ZORVANE.CFG"), second_config));
  EXPECT_NE(restored.out.find("ZORVANE.CFG keeps this game's folders; the backup's named others (TextPath, "
                              "DataPath, MessagePath, MapPath, GamePath, LogPath, MenuPath)."),
            std::string::npos) << restored.out;
}

// A manifest made before it recorded its game folder (or its time and the
// kit's version): a ZORVANE.CFG with other folders is another game's; one
// with this game's folders is its own.
TEST_F(SecondGameTest, ABackupThatDoesNotNameItsGameIsJudgedByItsFolders) {
  ASSERT_EQ(Zrv({"backup", "bk"}).status, 0);
  EditManifest(Root() / "bk", [](nlohmann::json& m) {
    for (const char* key : {"game_folder", "created", "kit_version"}) m.erase(key);
  });
  const auto before = State();
  const ZrvRun refused = ZrvOn(DosIn(second_), {"restore", "../bk"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("names other folders than this game's (TextPath, DataPath"), std::string::npos)
      << refused.err;
  EXPECT_EQ(State(), before);

  const ZrvRun own = Zrv({"restore", "bk"});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(own.out.find("keeps this game's folders"), std::string::npos) << own.out;
}

// A backup whose ZORVANE.CFG names other host folders for the data and the
// messages: the files go back into this game's folders, nothing is written
// or deleted in those others, and ZORVANE.CFG keeps this game's folders.
TEST_F(GameTest, RestoreWritesOnlyIntoThisGamesFoldersWhateverTheBackupNames) {
  const fs::path elsewhere = Root() / "elsewhere";
  fs::create_directory(elsewhere);
  fs::copy_file(Messages("EMAIL.MES"), elsewhere / "AREA7.MES");
  ASSERT_EQ(Zrv({"backup", "bk"}).status, 0);
  gamedata::GameConfig named_elsewhere = config_;
  named_elsewhere.Set(gamedata::GameConfig::kDataPath, std::string("C:\\elsewhere\\"));
  named_elsewhere.Set(gamedata::GameConfig::kMessagePath, std::string("C:\\elsewhere\\"));
  std::vector<std::uint8_t> cfg(2 * gamedata::GameConfig::kSize, 0);
  std::memcpy(cfg.data() + gamedata::GameConfig::kSize, named_elsewhere.bytes.data(),
              gamedata::GameConfig::kSize);
  Write(Root() / "bk" / "ZORVANE.CFG", cfg);
  EditManifest(Root() / "bk", [&](nlohmann::json& m) { m["files"][0]["sha256"] = backups::Sha256Hex(cfg); });
  // The game changed since the backup.
  const auto game_config = Bytes(Root() / "ZORVANE.CFG");
  Patch(Data("USERS.DAT"), 601 + 115, {1, 'X'});
  const auto elsewhere_before = program_test::TreeSnapshot(elsewhere);

  const ZrvRun run = Zrv({"restore", "bk"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(program_test::TreeSnapshot(elsewhere), elsewhere_before);
  EXPECT_EQ(Bytes(Data("USERS.DAT")), Bytes(Root() / "bk" / "Data" / "USERS.DAT"));
  EXPECT_EQ(Bytes(Root() / "ZORVANE.CFG"), WithFoldersOf(cfg, game_config));
  EXPECT_NE(run.out.find("the backup's named others (DataPath, MessagePath)."), std::string::npos) << run.out;
}

// The SysOp's own screens: files in Text, Menus and Maps, one in a
// sub-folder; with kit files (a stale temporary) that no backup takes.
void AddSysOpFiles(const fs::path& root) {
  program_test::WriteFileBytes(root / "Text" / "LOGO.ANS", {'\x1b', '[', '1', 'm', 'h', 'i'});
  program_test::WriteFileBytes(root / "Menus" / "MAIN.MNU", {'m', 'e', 'n', 'u'});
  fs::create_directories(root / "Maps" / "Level1");
  program_test::WriteFileBytes(root / "Maps" / "Level1" / "CAVE.MAP", std::vector<std::uint8_t>(3000, 0x2e));
  program_test::WriteFileBytes(root / "Data" / ".USERS.DAT~999999-1.tmp", {'x'});
}

std::set<std::string> ManifestNames(const fs::path& backup) {
  std::set<std::string> names;
  const auto manifest = nlohmann::json::parse(program_test::FileBytes(backup / "manifest.json"));
  for (const auto& file : manifest["files"]) {
    names.insert(file["name"].get<std::string>());
  }
  return names;
}

TEST_F(GameTest, BackupHoldsTheWholeGameAndRestoreBringsItAllBack) {
  AddSysOpFiles(Root());
  // A screen kept elsewhere and linked in: the backup holds its bytes.
  Write(Root() / "shared.ans", {'s', 'h', 'a', 'r', 'e', 'd'});
  fs::create_symlink(Root() / "shared.ans", Root() / "Text" / "LINKED.ANS");
  ASSERT_EQ(Zrv({"backup"}).status, 0);  // an older backup inside the game
  const ZrvRun run = Zrv({"backup", "bk"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto names = ManifestNames(Root() / "bk");
  for (const char* name : {"ZORVANE.CFG", "Data/USERS.DAT", "Messages/EMAIL.MES", "Text/LOGO.ANS",
                           "Text/LINKED.ANS", "Menus/MAIN.MNU", "Maps/Level1/CAVE.MAP"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
  EXPECT_FALSE(names.contains("Text/shared.ans") || names.contains("shared.ans"));
  EXPECT_FALSE(fs::is_symlink(Root() / "bk" / "Text" / "LINKED.ANS"));
  EXPECT_EQ(Bytes(Root() / "bk" / "Text" / "LINKED.ANS"), Bytes(Root() / "shared.ans"));
  for (const std::string& name : names) {
    EXPECT_FALSE(name.find("Backups") != std::string::npos || name.find(".tmp") != std::string::npos) << name;
  }
  const auto manifest = nlohmann::json::parse(Bytes(Root() / "bk" / "manifest.json"));
  EXPECT_EQ(manifest["kit_version"], ZORVANE_VERSION);
  EXPECT_EQ(manifest["game_folder"], fs::canonical(Root()).string());
  const std::string created = manifest["created"];
  EXPECT_EQ(created.size(), 27u) << created;  // 2026-03-07T06:14:30.123456Z
  EXPECT_TRUE(created[4] == '-' && created[10] == 'T' && created.back() == 'Z') << created;

  auto before = GameOnly(State());
  std::erase_if(before, [](const auto& entry) { return entry.first.starts_with("Backups"); });
  before.erase("Data/.USERS.DAT~999999-1.tmp");  // a stale temporary: the restore's writer clears it
  Write(Root() / "Text" / "LOGO.ANS", {'n', 'e', 'w'});
  fs::remove_all(Root() / "Maps" / "Level1");
  fs::remove(Root() / "Menus" / "MAIN.MNU");
  const ZrvRun restore = Zrv({"restore", "bk"});
  ASSERT_EQ(restore.status, 0) << restore.err;
  auto after = GameOnly(State());
  for (const auto& [name, state] : before) {
    ASSERT_TRUE(after.contains(name)) << name;
    EXPECT_EQ(after.at(name).bytes, state.bytes) << name;
  }
}

// Default names never collide: runs in the same second (the test clock
// stands still) each get a folder of their own, even when they race.
TEST_F(GameTest, BackupsInTheSameSecondEachGetAFolderOfTheirOwn) {
  std::vector<std::thread> runs;
  std::vector<ZrvRun> results(4);
  for (ZrvRun& result : results) {
    runs.emplace_back([&] { result = Zrv({"backup"}); });
  }
  for (std::thread& run : runs) run.join();
  for (const ZrvRun& result : results) EXPECT_EQ(result.status, 0) << result.err;
  for (const char* name : {"20260307-143000", "20260307-143000-2", "20260307-143000-3", "20260307-143000-4"}) {
    EXPECT_TRUE(backups::Inspect(Root() / "Backups" / name).verifies) << name;
  }
}

// Backups/ with: three of the SysOp's that verify, a damaged one, a folder
// without a manifest and a safety backup, made in that order.
class KeptBackupsTest : public GameTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Zrv({"backup"}).status, 0);
    FlipByte(Folder("-2") / "Data" / "USERS.DAT", 700);
    fs::create_directories(Root() / "Backups" / "notes");
    const gamedata::GameConfig config = config_;
    pc::ManualClock clock{pc::DateTime{2026, 3, 7, 6, 14, 30, 0, 0}};  // as the runs'
    backups::MakeSafetyBackup(dos_, clock, config, "", "before reroll");  // the -5
  }
  fs::path Folder(const std::string& suffix) const { return Root() / "Backups" / ("20260307-143000" + suffix); }
  std::set<std::string> Left() const {
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(Root() / "Backups")) left.insert(entry.path().filename());
    return left;
  }
};

TEST_F(KeptBackupsTest, KeepRemovesOnlyTheOldestOfTheSysOpsBackupsThatVerify) {
  const ZrvRun run = Zrv({"backup", "--keep", "2"});  // the -6
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Backed up 10 files to " + Folder("-6").string() + "\nRemoved the old backup " +
                         Folder("").string() + "\nRemoved the old backup " + Folder("-3").string() + "\n");
  EXPECT_EQ(Left(), (std::set<std::string>{"20260307-143000-2", "20260307-143000-4", "20260307-143000-5",
                                           "20260307-143000-6", "notes"}));
  // Never the one just made, even when it is all that may stay. It takes
  // the first free name, the one pruned above, and is still the newest.
  const ZrvRun quiet = Zrv({"backup", "--keep", "1", "--quiet"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(Left(), (std::set<std::string>{"20260307-143000", "20260307-143000-2", "20260307-143000-5", "notes"}));
}

TEST_F(KeptBackupsTest, BackupsListsThemOldestFirstAndSaysWhichDoNotVerify) {
  const ZrvRun table = Zrv({"backups"});
  EXPECT_EQ(table.status, 1) << table.err;
  std::vector<std::string> folders;
  std::istringstream lines(table.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("20260307-143000") != std::string::npos) folders.push_back(line);
  }
  ASSERT_EQ(folders.size(), 5u) << table.out;
  EXPECT_TRUE(folders[0].ends_with("  yes       20260307-143000")) << folders[0];
  EXPECT_NE(folders[1].find("  NO        20260307-143000-2: Data/USERS.DAT does not match its SHA-256 digest"),
            std::string::npos) << folders[1];
  EXPECT_TRUE(folders[4].ends_with("20260307-143000-5 (safety backup before reroll)")) << folders[4];
  EXPECT_NE(table.out.find("NO        notes: no manifest.json"), std::string::npos) << table.out;
  // Every column under its heading: the time to the second ("2026-03-07
  // 14:30:00"), the file count right-aligned under FILES.
  const std::size_t files_column = table.out.find("FILES");
  for (const std::string& row : folders) {
    EXPECT_TRUE(row.size() > files_column + 5 && row[4] == '-' && row[10] == ' ' && row[13] == ':' &&
                row.substr(19, files_column - 19).find_first_not_of(' ') == std::string::npos &&
                row.substr(files_column, 5) == "   10")
        << "\n" << table.out;
  }

  const ZrvRun json = Zrv({"backups", "--json"});
  EXPECT_EQ(json.status, 1);
  const auto document = nlohmann::json::parse(json.out);
  ASSERT_EQ(document["count"], 6);
  const auto& list = document["backups"];
  EXPECT_EQ(list[0]["folder"], (Root() / "Backups" / "notes").string());  // no time: listed first
  EXPECT_EQ(list[0]["verifies"], false);
  EXPECT_EQ(list[1]["files"], 10);
  EXPECT_EQ(list[1]["bytes"], backups::Inspect(Folder("")).bytes);
  EXPECT_GT(list[1]["bytes"].get<std::uint64_t>(), 100000u);
  EXPECT_EQ(list[2]["verifies"], false);
  EXPECT_EQ(list[2]["problem"], "Data/USERS.DAT does not match its SHA-256 digest");
  EXPECT_EQ(list[5]["reason"], "before reroll");
  EXPECT_EQ(list[5]["verifies"], true);

  // All in order: status 0; and another folder by name.
  fs::remove_all(Folder("-2"));
  fs::remove_all(Root() / "Backups" / "notes");
  EXPECT_EQ(Zrv({"backups"}).status, 0);
  fs::rename(Root() / "Backups", Root() / "old");
  const ZrvRun other = Zrv({"backups", "--json", "old"});
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(nlohmann::json::parse(other.out)["count"], 4);
}

TEST_F(GameTest, RestoreDryRunSaysWhatWouldChangeAndChangesNothing) {
  AddSysOpFiles(Root());
  ASSERT_EQ(Zrv({"backup", "bk"}).status, 0);
  Patch(Data("USERS.DAT"), 601 + 115, {1, 'X'});
  fs::remove(Root() / "Text" / "LOGO.ANS");
  fs::remove_all(Root() / "Maps" / "Level1");
  fs::copy_file(Messages("EMAIL.MES"), Messages("AREA9.MES"));
  const auto before = State();

  const ZrvRun run = Zrv({"restore", "--dry-run", "bk"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(State(), before);  // every byte and time as it was: no temporary, lock or journal left
  const std::string expected =
      "Would replace Data/USERS.DAT (" + Data("USERS.DAT").string() + ")\n"
      "Would create Text/LOGO.ANS (" + (Root() / "Text" / "LOGO.ANS").string() + ")\n"
      "Would create Maps/Level1/CAVE.MAP (" + (Root() / "Maps" / "Level1" / "CAVE.MAP").string() + ")\n"
      "Would erase Area9.Mes (" + Messages("AREA9.MES").string() + ", not in the backup)\n"
      "10 files are as the backup has it already.\n"
      "Dry run: nothing was changed (" + (Root() / "bk").string() + " checked whole).\n";
  EXPECT_EQ(run.out, expected);

  // A damaged backup is refused as the restore itself would refuse it.
  FlipByte(Root() / "bk" / "Menus" / "MAIN.MNU", 1);
  const auto damaged_before = State();
  const ZrvRun damaged = Zrv({"restore", "--dry-run", "bk"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("Menus/MAIN.MNU does not match its SHA-256 digest"), std::string::npos);
  EXPECT_EQ(State(), damaged_before);
}

TEST_F(GameTest, RestoreFirstKeepsTheGameItReplacesInASafetyBackup) {
  safety_backups_ = true;
  ASSERT_EQ(Zrv({"backup", "bk"}).status, 0);
  Patch(Data("USERS.DAT"), 601 + 115, {1, 'X'});
  const auto played = Bytes(Data("USERS.DAT"));
  const ZrvRun run = Zrv({"restore", "bk"});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path safety = Root() / "Backups" / "20260307-143000";
  EXPECT_EQ(run.err, "zrvdata: safety backup before restore made in " + safety.string() + "\n");
  const backups::BackupSummary summary = backups::Inspect(safety);
  EXPECT_TRUE(summary.verifies) << summary.problem;
  EXPECT_EQ(summary.reason, "before restore");
  EXPECT_EQ(Bytes(safety / "Data" / "USERS.DAT"), played);

  // The safety backup gives back the game as it was before the restore.
  safety_backups_ = false;
  ASSERT_EQ(Zrv({"restore", "Backups/20260307-143000"}).status, 0);
  EXPECT_EQ(Bytes(Data("USERS.DAT")), played);
  EXPECT_FALSE(fs::exists(Root() / "Backups" / "20260307-143000-2"));  // turned off: none made
}

// Six restores keep the five newest safety backups, and leave alone the
// SysOp's own backup in the same folder.
TEST_F(GameTest, SafetyBackupsArePrunedApartFromTheSysOpsOwn) {
  ASSERT_EQ(Zrv({"backup"}).status, 0);
  safety_backups_ = true;
  for (int i = 0; i < 6; ++i) ASSERT_EQ(Zrv({"restore", "Backups/20260307-143000"}).status, 0);
  std::vector<std::string> left;
  for (const backups::BackupSummary& backup : backups::ListBackups(Root() / "Backups")) {
    left.push_back(backup.folder.filename().string() + " " + backup.reason);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"20260307-143000 ", "20260307-143000-3 before restore",
                                            "20260307-143000-4 before restore", "20260307-143000-5 before restore",
                                            "20260307-143000-6 before restore", "20260307-143000-7 before restore"}));
}

// When the safety backup cannot be made, the restore stops with nothing
// changed: Backups is a file here (as root too), then a folder it may not
// write in as another user.
TEST_F(GameTest, RestoreWhoseSafetyBackupFailsChangesNothing) {
  safety_backups_ = true;
  ASSERT_EQ(Zrv({"backup", "bk"}).status, 0);
  Patch(Data("USERS.DAT"), 601 + 115, {1, 'X'});
  Write(Root() / "Backups", {'f'});
  const auto before = State();
  const ZrvRun run = Zrv({"restore", "bk"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(State(), before);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("zrvdata: nothing changed: the safety backup before restore could not be made ("),
            std::string::npos) << run.err;

  fs::remove(Root() / "Backups");
  fs::create_directory(Root() / "Backups");
  fs::permissions(Root(), fs::perms::all);
  for (const auto& entry : fs::recursive_directory_iterator(Root())) {
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms::all & ~fs::perms::others_exec);
  }
  fs::permissions(Root() / "Backups", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const auto read_only = State();
  const auto status = testsupport::RunAsNobody([&] { return Zrv({"restore", "bk"}).status; });
  if (!status) GTEST_SKIP() << "no other user to run as";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(State(), read_only);
}

}  // namespace
}  // namespace zrvdata_test
