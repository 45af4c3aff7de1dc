/*
 * Exercises the replacement of a whole file by way of a temporary: bytes go to a temporary beside
 * the target, and the target changes only when Commit renames it into place. The fixture maps C:
 * to a throwaway tree, so DOS names given to the writer can be checked as host files. Faults are
 * armed on a Dos, which numbers its writes and syncs across the files it opens, so a fault test
 * depends on how many calls came before. Listing the folder afterwards shows whether a temporary
 * was left.
 */
#include "pc/dos/whole_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/dos/temp_tree.h"
#include "support/unprivileged.h"

namespace {

using pc::DosError;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Sorted because a directory is read in no fixed order. Comparing the full list makes a leftover
// show up whatever its name.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Follows links. The mask drops the file type and keeps the permission, setuid, setgid and sticky
// bits; a failed stat gives 0, which matches none of the modes expected here.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// How many descriptors this process has open.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  // The iterator's own descriptor is counted too. That cancels out, since two results are compared
  // with each other.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Drive C: at <tmp>/c; the working directory is C:\game.
class WholeFileTest : public ::testing::Test {
 protected:
  WholeFileTest()
      : game_(tree_.Dir("c/game")),
        dos_(pc::DriveTable::Parse("C=" + (tree_.Root() / "c").string()), game_) {}

  // The report of what fn throws; fails the test when it throws none.
  template <typename Fn>
  pc::IoError ReportOf(Fn fn) {
    try {
      fn();
    } catch (const pc::IoError& error) {
      return error;
    }
    // FAIL would return without a value, which this function cannot do. The failure is recorded
    // and a placeholder handed back, so the caller's checks still run.
    ADD_FAILURE() << "no I/O error";
    return pc::IoError(DosError::kNone, "", "");
  }

  // The order matters: game_ and dos_ are built from tree_, and members are initialised in the
  // order they are declared. The tree is also destroyed last.
  TempTree tree_;
  fs::path game_;
  pc::Dos dos_;
};

TEST_F(WholeFileTest, TheTargetAppearsOnlyAtCommitWithTheUsualMode) {
  // The mask belongs to the whole process, so it is fixed for this test: 0666 without 022 is the
  // 0644 expected below. Only EXPECT checks stand before it is put back, so a failed one does not
  // skip that.
  const mode_t old_mask = ::umask(022);
  {
    pc::WholeFileWriter writer(dos_, "NEW.DAT");
    writer.Write(Bytes("first "));
    writer.Write(Bytes("second"));
    EXPECT_FALSE(fs::exists(game_ / "NEW.DAT"));
    // The same folder means the same file system, without which a rename could not put the file in
    // place in one step.
    EXPECT_EQ(writer.TemporaryHostPath().parent_path(), game_);
    EXPECT_TRUE(pc::IsWholeFileTemporary(writer.TemporaryHostPath().filename().string()));
    writer.Commit();
    EXPECT_EQ(writer.TargetHostPath(), game_ / "NEW.DAT");
  }
  ::umask(old_mask);
  EXPECT_EQ(Contents(game_ / "NEW.DAT"), "first second");
  EXPECT_EQ(ModeOf(game_ / "NEW.DAT"), 0644u);
  EXPECT_EQ(Names(game_), std::vector<std::string>{"NEW.DAT"});
}

TEST_F(WholeFileTest, AnUncommittedOrFailedWriterLeavesTheOldFileAndNoTemporary) {
  tree_.File("c/game/Users.Dat", "old players");
  {
    // The DOS name finds Users.Dat although the case differs. The list below shows the host's
    // spelling kept and no second USERS.DAT beside it.
    pc::WholeFileWriter writer(dos_, "USERS.DAT");
    writer.Write(Bytes("half"));
  }
  EXPECT_EQ(Contents(game_ / "Users.Dat"), "old players");
  EXPECT_EQ(Names(game_), std::vector<std::string>{"Users.Dat"});

  // The count runs on from the block above: "half" was write 1, "new" is 2 and "players" is 3.
  dos_.Faults().FailWriteNumber(3);  // the second write of this writer
  pc::WholeFileWriter writer(dos_, "USERS.DAT");
  writer.Write(Bytes("new"));
  const pc::IoError error = ReportOf([&] { writer.Write(Bytes("players")); });
  EXPECT_EQ(error.Code(), 101);
  EXPECT_EQ(error.DosPath(), "USERS.DAT");
  EXPECT_EQ(error.HostPath(), (game_ / "Users.Dat").string());
  EXPECT_NE(error.ReportLine().find("No space left on device"), std::string::npos) << error.ReportLine();
  EXPECT_EQ(Contents(game_ / "Users.Dat"), "old players");
  // The writer is still in scope here, so the failed write itself has removed the temporary, not
  // the destructor.
  EXPECT_EQ(Names(game_), std::vector<std::string>{"Users.Dat"});
}

TEST_F(WholeFileTest, ReplacingKeepsTheModeAndALinkStaysALink) {
  const fs::path real = tree_.File("c/store/REAL.DAT", "old");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("../store/REAL.DAT", game_ / "Link.Dat");
  pc::WholeFileWriter writer(dos_, "LINK.DAT");
  // The temporary belongs beside the file the link leads to. Renaming it over Link.Dat would turn
  // the link into a regular file. The folders are compared by identity, as the path may be spelled
  // through the link's "..".
  EXPECT_TRUE(fs::equivalent(writer.TemporaryHostPath().parent_path(), tree_.Root() / "c/store"));
  writer.Write(Bytes("new"));
  writer.Commit();
  EXPECT_TRUE(fs::is_symlink(game_ / "Link.Dat"));
  EXPECT_EQ(fs::read_symlink(game_ / "Link.Dat"), "../store/REAL.DAT");
  EXPECT_EQ(Contents(real), "new");
  // Owner read and write plus group read. A new file under the common mask 022 would have 0644, so
  // this mode must come from the old file.
  EXPECT_EQ(ModeOf(real), 0640u);
  EXPECT_EQ(Names(tree_.Root() / "c/store"), std::vector<std::string>{"REAL.DAT"});
}

TEST_F(WholeFileTest, RootKeepsTheOwnerAndGroupOfAReplacedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  constexpr uid_t kOther = 65534;
  const fs::path file = tree_.File("c/game/Corps.Dat", "old");
  ASSERT_EQ(::chown(file.c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
  pc::WholeFileWriter writer(dos_, "CORPS.DAT");
  writer.Write(Bytes("new"));
  writer.Commit();
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // A temporary made by root starts out as root's, and a rename does not change that. The old
  // owner and group therefore have to be given to it explicitly.
  EXPECT_EQ(st.st_uid, kOther);
  EXPECT_EQ(st.st_gid, kOther);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(Contents(file), "new");
}

TEST_F(WholeFileTest, RefusesBeforeWritingAnything) {
  const fs::path kept = tree_.File("c/game/Kept.Dat", "precious");
  // The host lets a rename replace a read-only file when the folder is writable, so the refusal
  // has to come from looking at the file's mode.
  fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  tree_.Dir("c/game/Folder");
  struct Case {
    std::string dos_path;
    int code;
    std::string reason;
  };
  // Code 5 is for a target that is there but may not be replaced, code 3 for a path that leads
  // nowhere. Only C: is in the drive table, so E: is unmapped.
  const Case cases[] = {
      {"KEPT.DAT", 5, "read-only"},
      {"FOLDER", 5, "is a directory"},
      {"NoDir\\New.Dat", 3, "does not exist"},
      {"E:\\New.Dat", 3, "not mapped"},
  };
  for (const Case& c : cases) {
    // Constructing the writer is enough to be refused; neither Write nor Commit is reached.
    const pc::IoError error = ReportOf([&] { pc::WholeFileWriter writer(dos_, c.dos_path); });
    EXPECT_EQ(error.Code(), c.code) << c.dos_path;
    EXPECT_NE(error.ReportLine().find(c.reason), std::string::npos) << error.ReportLine();
    EXPECT_NE(error.ReportLine().find(c.dos_path), std::string::npos) << error.ReportLine();
  }
  EXPECT_EQ(Contents(kept), "precious");
  EXPECT_EQ(Names(game_), (std::vector<std::string>{"Folder", "Kept.Dat"}));
}

TEST_F(WholeFileTest, AKillLeavesTheTemporaryWhichTheNextWriterOfADeadRunRemoves) {
  tree_.File("c/game/Env.Dat", "old");
  // "new" is write 1 and goes through; the kill comes at "more".
  dos_.Faults().KillAtWriteNumber(2);
  EXPECT_THROW(
      {
        pc::WholeFileWriter writer(dos_, "ENV.DAT");
        writer.Write(Bytes("new"));
        writer.Write(Bytes("more"));
      },
      pc::SimulatedKill);
  EXPECT_EQ(Contents(game_ / "Env.Dat"), "old");
  // What the kill left holds at most what was written (blocks not yet
  // handed to the host die with the program), under a name no look-up takes.
  std::vector<std::string> names = Names(game_);
  // The old file and the temporary. Unwinding has run the writer's destructor by now, so after a
  // simulated kill it must leave the temporary alone, as a real kill would.
  ASSERT_EQ(names.size(), 2u);
  // The temporary's name begins with a dot, which sorts before the "E" of Env.Dat, so it comes
  // first.
  EXPECT_TRUE(pc::IsWholeFileTemporary(names[0])) << names[0];
  EXPECT_TRUE(std::string("new").starts_with(Contents(game_ / names[0])));
  pc::DosFile file(dos_);
  EXPECT_EQ(file.OpenExisting("ENV.DAT"), DosError::kNone);
  EXPECT_EQ(file.HostPathName(), game_ / "Env.Dat");
  file.Close();

  // The temporary of a run that is gone (a child that has ended) is removed
  // by the next writer of that file; this live run's own is kept.
  const pid_t child = ::fork();
  // _exit keeps the child out of the test runner's exit handlers. The wait below matters as well:
  // until the child is reaped, its pid still counts as an existing process.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = ".Env.Dat~" + std::to_string(child) + "-0.tmp";
  tree_.File("c/game/" + dead, "torn");
  pc::Dos later(pc::DriveTable::Parse("C=" + (tree_.Root() / "c").string()), game_);
  pc::WholeFileWriter writer(later, "Env.Dat");
  writer.Write(Bytes("whole"));
  writer.Commit();
  EXPECT_EQ(Contents(game_ / "Env.Dat"), "whole");
  EXPECT_FALSE(fs::exists(game_ / dead));
  EXPECT_TRUE(fs::exists(game_ / names[0]));
}

// A run of another user that is writing the same file: this one may not
// signal it, which says it is alive all the same.
TEST_F(WholeFileTest, TheTemporaryOfALiveRunOfAnotherUserIsKept) {
  // mkdtemp makes the root accessible to its owner alone. The other user needs to pass through
  // these folders and to create and rename files in the last.
  for (const fs::path& folder : {tree_.Root(), tree_.Root() / "c", game_}) fs::permissions(folder, fs::perms::all);
  // Named for this test process; the writer below runs as another user.
  const std::string live = ".Env.Dat~" + std::to_string(::getpid()) + "-0.tmp";
  tree_.File("c/game/" + live, "being written");
  constexpr int kNoOtherUser = 2;
  const std::optional<int> status = testsupport::RunAsNobody([&] {
    // Signal 0 delivers nothing but is still checked for permission. EPERM means the process
    // exists and belongs to someone else, which is the case wanted; on any other result the test
    // is skipped.
    if (::kill(::getppid(), 0) == 0 || errno != EPERM) return kNoOtherUser;
    pc::Dos dos(pc::DriveTable::Parse("C=" + (tree_.Root() / "c").string()), game_);
    try {
      pc::WholeFileWriter writer(dos, "Env.Dat");
      writer.Write(Bytes("whole"));
      writer.Commit();
    } catch (const pc::IoError&) {
      return 3;
    }
    return 0;
  });
  if (!status || *status == kNoOtherUser) GTEST_SKIP() << "cannot run as a user who may not signal this one";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(Contents(game_ / "Env.Dat"), "whole");
  EXPECT_EQ(Contents(game_ / live), "being written");
}

TEST_F(WholeFileTest, AFailedFlushOfTheTemporaryIsError101WithTheOldFileKeptAndNoTemporary) {
  tree_.File("c/game/Items.Dat", "old items");
  // Sync 1 is the temporary's, made before the rename, so the target has not been touched when it
  // fails.
  dos_.Faults().FailSyncNumber(1);
  pc::WholeFileWriter writer(dos_, "ITEMS.DAT");
  writer.Write(Bytes("new items"));
  const pc::IoError error = ReportOf([&] { writer.Commit(); });
  EXPECT_EQ(error.Code(), 101);
  EXPECT_NE(error.ReportLine().find(std::strerror(EIO)), std::string::npos) << error.ReportLine();
  EXPECT_EQ(Contents(game_ / "Items.Dat"), "old items");
  EXPECT_EQ(Names(game_), std::vector<std::string>{"Items.Dat"});
}

// The temporary is flushed before the rename and the folder after it; a
// folder that fails its flush still has the new file in place (the rename
// is done), so that is not reported. Either way no descriptor stays open.
TEST_F(WholeFileTest, CommitFlushesTheFileThenItsFolderAndLeavesNoDescriptorOpen) {
  for (const bool folder_fails : {false, true}) {
    SCOPED_TRACE(folder_fails ? "the folder's flush fails" : "every flush succeeds");
    pc::Dos dos(pc::DriveTable::Parse("C=" + (tree_.Root() / "c").string()), game_);
    if (folder_fails) dos.Faults().FailSyncNumber(2);
    tree_.File("c/game/Corps.Dat", "old");
    const std::size_t open_before = OpenDescriptors();
    pc::WholeFileWriter writer(dos, "CORPS.DAT");
    writer.Write(Bytes("new"));
    // Prepare makes the first sync and leaves the target alone. Commit then adds just one more,
    // the folder's, so the file is not flushed twice.
    writer.Prepare();
    EXPECT_EQ(dos.Faults().SyncsSoFar(), 1);
    EXPECT_EQ(Contents(game_ / "Corps.Dat"), "old");
    writer.Commit();
    // A sync that fails is counted too, so both rounds reach 2.
    EXPECT_EQ(dos.Faults().SyncsSoFar(), 2);
    EXPECT_EQ(Contents(game_ / "Corps.Dat"), "new");
    EXPECT_EQ(Names(game_), std::vector<std::string>{"Corps.Dat"});
    // Checked while the writer is still alive: Commit has closed the descriptors, not the
    // destructor.
    EXPECT_EQ(OpenDescriptors(), open_before);
  }
}

TEST_F(WholeFileTest, FaultsCountEveryBlockWriteOfTheDos) {
  pc::DosFile file(dos_);
  file.Create("A.DAT");
  file.Write(Bytes("1"));
  pc::WholeFileWriter writer(dos_, "B.DAT");
  writer.Write(Bytes("2"));
  // One write through the DosFile and one through the writer, on a single counter. Creating the
  // files adds nothing to it.
  EXPECT_EQ(dos_.Faults().WritesSoFar(), 2);
  dos_.Faults().FailWriteNumber(3);
  EXPECT_EQ(ReportOf([&] { file.Write(Bytes("3")); }).Code(), 101);
  EXPECT_EQ(Contents(game_ / "A.DAT"), "1");
  // A new Dos has no faults armed.
  pc::Dos fresh(pc::DriveTable::Parse("C=" + (tree_.Root() / "c").string()), game_);
  EXPECT_EQ(fresh.Faults().WritesSoFar(), 0);
}

// Only a regular file is replaced: a device or a FIFO in the target's
// place is refused before anything is written, and stays as it was.
TEST_F(WholeFileTest, ADeviceOrFifoTargetIsRefused) {
  fs::create_symlink("/dev/full", game_ / "Full.Dat");
  // A plain open of a FIFO for writing blocks while it has no reader, so its type has to be found
  // out without one.
  ASSERT_EQ(::mkfifo((game_ / "Pipe.Dat").c_str(), 0666), 0);
  for (const char* name : {"FULL.DAT", "PIPE.DAT"}) {
    SCOPED_TRACE(name);
    const pc::IoError error = ReportOf([&] { pc::WholeFileWriter writer(dos_, name); });
    EXPECT_EQ(error.Code(), 5);
    EXPECT_NE(error.ReportLine().find("not a regular file"), std::string::npos) << error.ReportLine();
  }
  EXPECT_TRUE(fs::is_symlink(game_ / "Full.Dat"));
  EXPECT_TRUE(fs::is_fifo(game_ / "Pipe.Dat"));
  EXPECT_EQ(Names(game_), (std::vector<std::string>{"Full.Dat", "Pipe.Dat"}));
}

}  // namespace
