// The reroll under faults, and what it keeps of each file: a full disk or a
// kill at any of its writes leaves every file byte for byte as it was; a
// file's owner, group and mode stay, a link stays a link, and of two
// spellings of one name the first in byte order is the one reset.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "gamedata/game_config.h"
#include "gamedata/game_files.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"
#include "pc/host/program.h"
#include "reroll/reroll_program.h"
#include "setup/install_screen.h"
#include "pc/dos/game_lock.h"
#include "support/file_holder.h"
#include "support/whole_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr char kKeys[] = "yopen sesame\r";

class RerollFaultsTest : public ::testing::Test {
 protected:
  // A game as setup makes it, every byte then changed as play would.
  RerollFaultsTest() : root_(folder_.Path()) {
    pc::Dos dos(Drives(), root_);
    for (const char* dir : {"DATA", "MESSAGES"}) fs::create_directory(root_ / dir);
    gamedata::GameConfig config = gamedata::DefaultGameConfig(dos.HomeText(0));
    config.Set(gamedata::GameConfig::kSysOpPassword, "Open Sesame");
    gamedata::SaveGameConfig(dos, config);
    pc::ManualClock clock;
    auto console = pc::Console::ForTest("", clock);
    setup::InstallAllGameFiles(dos, config, *console);
    for (auto [name, bytes] : testsupport::FilesBelow(root_)) {
      if (name == "ZORVANE.CFG") continue;
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(1 + i % 251);
      Write(name, bytes);
    }
    // Message base 3 in use, with its file.
    Bytes bases = testsupport::FilesBelow(root_).at("DATA/MSGBASES.DAT");
    for (std::size_t slot = 1; slot <= 20; ++slot) {
      bases[slot * 164 + 162] = slot == 3 ? 0x38 : 0;
      bases[slot * 164 + 163] = slot == 3 ? 0x49 : 0;
    }
    Write("DATA/MSGBASES.DAT", bases);
    Write("MESSAGES/AREA3.MES", Bytes(51 * 2380, 0x33));
  }

  pc::DriveTable Drives() const { return pc::DriveTable::Parse("C=" + root_.string()); }
  void Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(root_ / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  using Fault = testsupport::Fault;
  struct Outcome {
    int status = -1;
    bool killed = false;
    int writes = 0;
    std::string transcript;
    std::string screen;  // the 25 rows of the screen model as the run left them
  };

  // A fault at the nth landing step (each rename, each erase) rather than
  // at the nth write.
  enum class StepFault { kNone, kFail, kKill };

  Outcome Run(Fault fault = Fault::kNone, int n = 0, StepFault step_fault = StepFault::kNone,
              const char* keys = kKeys) {
    pc::Dos dos(Drives(), root_);
    testsupport::ArmFault(dos, fault, n);
    if (step_fault == StepFault::kFail) dos.Faults().FailLandingStep(n);
    if (step_fault == StepFault::kKill) dos.Faults().KillAtLandingStep(n);
    pc::ManualClock clock;
    auto console = pc::Console::ForTest(keys, clock);
    Outcome outcome;
    try {
      outcome.status = pc::RunProgram(*console, [&] { return reroll::RunReroll(dos, *console, clock); });
    } catch (const pc::SimulatedKill&) {
      outcome.killed = true;
    }
    outcome.writes = dos.Faults().WritesSoFar();
    outcome.transcript = console->Transcript();
    for (int row = 0; row < pc::ScreenModel::kRows; ++row) {
      for (int col = 0; col < pc::ScreenModel::kColumns; ++col) {
        outcome.screen += static_cast<char>(console->Screen().CharAt(col, row));
      }
      outcome.screen += '\n';
    }
    return outcome;
  }

  testsupport::ScratchFolder folder_;
  fs::path root_;
};

// One case per fault, each at every write of a reroll.
class RerollFaultAtEveryWrite : public RerollFaultsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RerollFaultAtEveryWrite, ChangesNoFile) {
  const Fault fault = GetParam() ? Fault::kKill : Fault::kDiskFull;
  const testsupport::FileMap played = testsupport::FilesBelow(root_);
  const Outcome clean = Run();
  ASSERT_EQ(clean.status, 0) << clean.transcript;
  const testsupport::FileMap reset = testsupport::FilesBelow(root_);
  ASSERT_NE(reset, played);
  ASSERT_GT(clean.writes, 1000);

  for (const auto& [name, bytes] : played) Write(name, bytes);
  for (int n = 1; n <= clean.writes; ++n) {
    SCOPED_TRACE((fault == Fault::kKill ? "kill at write " : "disk full at write ") + std::to_string(n));
    const Outcome run = Run(fault, n);
    if (fault == Fault::kDiskFull) {
      ASSERT_EQ(run.status, 101) << run.transcript;
      ASSERT_EQ(run.transcript.find("Game Reroll Complete."), std::string::npos);
    } else {
      ASSERT_TRUE(run.killed);
    }
    // Every file as it was (so the next case starts from the same game);
    // what a kill leaves besides is cleared away for the next case.
    ASSERT_EQ(testsupport::TornFiles(root_, {&played}, fault == Fault::kKill), "");
    ASSERT_EQ(testsupport::RemoveTemporaries(root_), played.size());
  }

  // A later reroll over what a kill left resets the game; the killed run's
  // temporaries are passed over.
  if (fault == Fault::kKill) {
    ASSERT_TRUE(Run(Fault::kKill, clean.writes / 2).killed);
    ASSERT_EQ(Run().status, 0);
    EXPECT_EQ(testsupport::FilesBelow(root_, true), reset);
  }
}

INSTANTIATE_TEST_SUITE_P(DiskFullOrKill, RerollFaultAtEveryWrite, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Kill" : "DiskFull";
                         });

// Between the first rename and the last the game is mixed; a kill or a
// failed rename there leaves the journal, and the next kit program to open
// the game (here a reroll answered No) finishes the landing first: the game
// is wholly reset, never half.
TEST_F(RerollFaultsTest, AKillOrFailedRenameAtAnyLandingStepIsFinishedByTheNextProgram) {
  const testsupport::FileMap played = testsupport::FilesBelow(root_);
  ASSERT_EQ(Run().status, 0);
  const testsupport::FileMap reset = testsupport::FilesBelow(root_);
  constexpr int kSteps = 10;  // nine files and Area3.Mes
  for (const StepFault fault : {StepFault::kKill, StepFault::kFail}) {
    for (int step = 1; step <= kSteps; ++step) {
      SCOPED_TRACE((fault == StepFault::kKill ? "kill at step " : "failed rename at step ") + std::to_string(step));
      for (const auto& [name, bytes] : played) Write(name, bytes);
      const Outcome run = Run(Fault::kNone, step, fault);
      if (fault == StepFault::kKill) ASSERT_TRUE(run.killed);
      else ASSERT_EQ(run.status, 5) << run.transcript;
      ASSERT_TRUE(fs::exists(root_ / ".zorvane-journal"));

      const Outcome next = Run(Fault::kNone, 0, StepFault::kNone, "n");
      ASSERT_EQ(next.status, 0) << next.transcript;
      EXPECT_NE(next.transcript.find("Finished an interrupted change of the game"), std::string::npos)
          << next.transcript;
      ASSERT_EQ(testsupport::FilesBelow(root_), reset);
      ASSERT_FALSE(fs::exists(root_ / ".zorvane-journal"));
    }
  }
}

// The game running beside the kit holds Users.Dat open: the reroll refuses,
// naming the process, changes nothing, and the game's own later write is in
// the file (a rename under it would have sent it to an unlinked file).
TEST_F(RerollFaultsTest, AFileTheGameHoldsOpenIsNeverReplacedUnderIt) {
  const testsupport::FileMap before = testsupport::FilesBelow(root_);
  testsupport::FileHolder game(root_ / "DATA/USERS.DAT");
  const Outcome run = Run();
  EXPECT_EQ(run.status, 1) << run.transcript;
  EXPECT_NE(run.transcript.find("is open in process " + std::to_string(game.Pid())), std::string::npos)
      << run.transcript;
  EXPECT_EQ(run.transcript.find("Game Reroll Complete."), std::string::npos);
  EXPECT_EQ(testsupport::FilesBelow(root_), before);
  ASSERT_TRUE(game.WriteAndEnd(0x200, std::string("GAME")));
  EXPECT_EQ(testsupport::FilesBelow(root_).at("DATA/USERS.DAT").at(0x200), 'G');
}

// Another kit program holds the game: the reroll waits a while, then
// refuses with nothing changed.
TEST_F(RerollFaultsTest, AnotherKitProgramHoldingTheGameStopsItWithNothingChanged) {
  const testsupport::FileMap before = testsupport::FilesBelow(root_);
  pc::GameLock other;
  other.Cover({root_}, pc::LockMode::kShared, std::chrono::milliseconds(0));
  ::setenv("ZORVANE_LOCK_WAIT", "0.2", 1);
  const Outcome run = Run();
  ::unsetenv("ZORVANE_LOCK_WAIT");
  EXPECT_EQ(run.status, 1) << run.transcript;
  EXPECT_NE(run.transcript.find("another kit program is using the game"), std::string::npos) << run.transcript;
  other = pc::GameLock();  // its lock file goes with it
  EXPECT_EQ(testsupport::FilesBelow(root_), before);
}

// The SysOp sees what the reroll is about to do before it touches a file.
TEST_F(RerollFaultsTest, TheClearingLineIsOnTheScreenBeforeTheFirstWrite) {
  const Outcome run = Run(Fault::kKill, 1);
  ASSERT_TRUE(run.killed);
  EXPECT_NE(run.screen.find("Erasing/Clearing ALL Data and Message Files..."), std::string::npos) << run.screen;
}

TEST_F(RerollFaultsTest, OwnerGroupAndModeStayAndALinkStaysALink) {
  // Users.Dat lives elsewhere, reached through a link.
  fs::create_directory(root_ / "store");
  fs::rename(root_ / "DATA/USERS.DAT", root_ / "store/players.bin");
  fs::create_symlink("../store/players.bin", root_ / "DATA/USERS.DAT");
  const bool root = ::geteuid() == 0;
  constexpr uid_t kOther = 65534;
  for (const char* name : {"DATA/CORPS.DAT", "store/players.bin", "MESSAGES/EMAIL.MES"}) {
    ASSERT_EQ(::chmod((root_ / name).c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(::chown((root_ / name).c_str(), kOther, kOther), 0);
    }
  }
  ASSERT_EQ(Run().status, 0);

  EXPECT_TRUE(fs::is_symlink(root_ / "DATA/USERS.DAT"));
  EXPECT_EQ(fs::read_symlink(root_ / "DATA/USERS.DAT"), "../store/players.bin");
  EXPECT_EQ(testsupport::FilesBelow(root_).at("store/players.bin").at(601), 0);  // slot 1 cleared
  for (const char* name : {"DATA/CORPS.DAT", "store/players.bin", "MESSAGES/EMAIL.MES"}) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(::stat((root_ / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(st.st_uid, kOther);
      EXPECT_EQ(st.st_gid, kOther);
    }
  }
  if (!root) GTEST_SKIP() << "owner and group checked only as root, who may give files away";
}

// The game in its emulator may open either spelling, so neither is reset.
TEST_F(RerollFaultsTest, ANameWithTwoSpellingsIsRefusedWithNothingChanged) {
  const Bytes players = testsupport::FilesBelow(root_).at("DATA/USERS.DAT");
  Write("DATA/Users.Dat", players);
  const testsupport::FileMap before = testsupport::FilesBelow(root_);
  const Outcome run = Run();
  EXPECT_EQ(run.status, 1) << run.transcript;
  EXPECT_NE(run.transcript.find("USERS.DAT"), std::string::npos) << run.transcript;
  EXPECT_NE(run.transcript.find("Users.Dat"), std::string::npos) << run.transcript;
  EXPECT_NE(run.transcript.find("may use any of them"), std::string::npos) << run.transcript;
  EXPECT_EQ(testsupport::FilesBelow(root_), before);
}

}  // namespace
