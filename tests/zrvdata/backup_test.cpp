// zrvdata backup and restore in-process: the manifest, what a damaged backup
// gets (refusal, nothing changed), an existing or unwritable folder, a game
// that lacks files, and a restore that stays in the game it runs in.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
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
         m["files"][0]["sha256"] = zrvdata::Sha256Hex(cfg);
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
     "Data/USERS.DAT is not taken: its folder Data is a symbolic link"},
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

// A manifest made before it recorded its game folder: a ZORVANE.CFG with
// other folders is another game's; one with this game's folders is its own.
TEST_F(SecondGameTest, ABackupThatDoesNotNameItsGameIsJudgedByItsFolders) {
  ASSERT_EQ(Zrv({"backup", "bk"}).status, 0);
  EditManifest(Root() / "bk", [](nlohmann::json& m) { m.erase("game_folder"); });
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
  EditManifest(Root() / "bk", [&](nlohmann::json& m) { m["files"][0]["sha256"] = zrvdata::Sha256Hex(cfg); });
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

}  // namespace
}  // namespace zrvdata_test
