// zrvdata beside the running game and other kit programs: it never blocks
// on a special file, never loads a file no game has, waits for a program
// that changes the game, and refuses to change a file the game holds open.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "pc/dos/game_lock.h"
#include "pc/dos/landing.h"
#include "support/file_holder.h"
#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

using namespace std::chrono_literals;

class SharedGameTest : public GameTest {
 protected:
  // The status of zrvdata run in a child process, or -1 when it was still
  // running after a generous bound (it blocked).
  int StatusWithin(std::vector<std::string> arguments) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(Zrv(std::move(arguments)).status);
    for (int i = 0; i < 400; ++i) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      std::this_thread::sleep_for(50ms);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
  }
};

TEST_F(SharedGameTest, AFifoInAFilesPlaceBlocksNoReader) {
  fs::remove(Data("USERS.DAT"));
  ASSERT_EQ(::mkfifo(Data("USERS.DAT").c_str(), 0666), 0);
  EXPECT_EQ(StatusWithin({"check"}), 1);    // a finding
  EXPECT_EQ(StatusWithin({"players"}), 5);  // the I/O error report
  EXPECT_EQ(StatusWithin({"player", "1", "--json"}), 5);
  EXPECT_NE(StatusWithin({"backup"}), 0);
  EXPECT_NE(StatusWithin({"backup"}), -1);
  const ZrvRun check = Zrv({"check"});
  EXPECT_NE(check.out.find("cannot be read: it is a FIFO, not a regular file"), std::string::npos) << check.out;
}

TEST_F(SharedGameTest, AFileLongerThanAnyGameFileIsReportedNotLoaded) {
  // 4 GiB, sparse: loading it would cost gigabytes.
  ASSERT_EQ(::truncate(Data("USERS.DAT").c_str(), off_t{1} << 32), 0);
  const ZrvRun check = Zrv({"check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("4294967296 bytes, more than any game file"), std::string::npos) << check.out;
  const ZrvRun players = Zrv({"players"});
  EXPECT_EQ(players.status, 100);
  EXPECT_NE(players.err.find("more than any game file"), std::string::npos) << players.err;
}

TEST_F(SharedGameTest, ReadersShareTheGameAndWaitForAChangeThenRefuse) {
  {
    pc::GameLock reader;
    reader.Cover({Root()}, pc::LockMode::kShared, 0ms);
    EXPECT_EQ(Zrv({"check"}).status, 0);  // two readers at once
    EXPECT_EQ(Zrv({"scores", "--ansi"}).status, 0);
  }
  const auto before = State();
  pc::GameLock writer;
  writer.Cover({Root()}, pc::LockMode::kExclusive, 0ms);
  ::setenv("ZORVANE_LOCK_WAIT", "0.2", 1);
  const ZrvRun check = Zrv({"check"});
  const ZrvRun set = Zrv({"config", "set", "SysOpPassword", "WIZARD"});
  const ZrvRun scores = Zrv({"scores", "--ansi"});
  ::unsetenv("ZORVANE_LOCK_WAIT");
  EXPECT_EQ(scores.status, 1);  // no bulletin of a game half changed
  EXPECT_EQ(scores.out, "");
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("another kit program is using the game"), std::string::npos) << check.err;
  EXPECT_EQ(set.status, 1);
  writer = pc::GameLock();
  EXPECT_EQ(State(), before);
}

TEST_F(SharedGameTest, AFileTheGameHoldsOpenIsNotChanged) {
  const auto before = State();
  {
    testsupport::FileHolder game(Root() / "ZORVANE.CFG");
    const ZrvRun set = Zrv({"config", "set", "SysOpPassword", "WIZARD"});
    EXPECT_EQ(set.status, 1);
    EXPECT_NE(set.err.find((Root() / "ZORVANE.CFG").string() + " is open in process " + std::to_string(game.Pid())),
              std::string::npos)
        << set.err;
  }
  EXPECT_EQ(State(), before);
}

// A change of several files stopped half way is finished by the next
// program to open the game; check says so as a finding.
TEST_F(SharedGameTest, CheckFinishesAndReportsAnInterruptedChange) {
  const std::vector<std::uint8_t> users = Bytes(Data("USERS.DAT"));
  {
    pc::Dos dos(pc::DriveTable::Parse("C=" + Root().string()), Root());
    dos.Faults().KillAtLandingStep(2);
    try {
      pc::WholeFileWriter a(dos, "Data\\USERS.DAT"), b(dos, "Data\\CORPS.DAT");
      a.Write(users);
      b.Write(Bytes(Data("CORPS.DAT")));
      pc::Landing landing(dos, Root());
      landing.Add(a);
      landing.Add(b);
      landing.Commit();
    } catch (const pc::SimulatedKill&) {
    }
  }
  ASSERT_TRUE(pc::HasUnfinishedLanding(Root()));
  const ZrvRun check = Zrv({"check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("Finished an interrupted change of the game: 1 files put in place"), std::string::npos)
      << check.out;
  EXPECT_FALSE(pc::HasUnfinishedLanding(Root()));
  EXPECT_EQ(Zrv({"check"}).status, 0);
}

}  // namespace
}  // namespace zrvdata_test
