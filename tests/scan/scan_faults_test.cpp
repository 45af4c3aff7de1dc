// ZrvScan under faults while it creates the missing files: a full disk or a
// kill at each of its writes leaves every file complete or absent, so the
// next scan never takes a short file for a good one.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "door/door.h"
#include "gamedata/game_config.h"
#include "pc/base/clock.h"
#include "pc/base/io_error.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"
#include "pc/machine/serial_machine.h"
#include "scan/scan_program.h"
#include "support/unprivileged.h"
#include "support/whole_files.h"

namespace {

namespace fs = std::filesystem;

class ZrvScanFaultsTest : public ::testing::Test {
 protected:
  ZrvScanFaultsTest() : root_(folder_.Path()) {
    pc::Dos dos(Drives(), root_);
    gamedata::SaveGameConfig(dos, gamedata::DefaultGameConfig(dos.HomeText(0)));
    config_ = testsupport::FilesBelow(root_);
    EmptyGame();
  }

  pc::DriveTable Drives() const { return pc::DriveTable::Parse("C=" + root_.string()); }

  // Only ZORVANE.CFG and the two folders: the scan creates every file.
  void EmptyGame() {
    for (const char* folder : {"DATA", "MESSAGES"}) {
      fs::remove_all(root_ / folder);
      fs::create_directory(root_ / folder);
    }
  }

  using Fault = testsupport::Fault;
  struct Outcome {
    int status = -1;
    bool killed = false;
    int writes = 0;
    std::string report;
    std::string transcript;
  };

  Outcome Run(Fault fault, int n) {
    pc::Dos dos(Drives(), root_);
    testsupport::ArmFault(dos, fault, n);
    auto console = pc::Console::ForTest("", clock_);
    pc::SerialMachine serial;
    Outcome outcome;
    try {
      outcome.status = scan::RunZrvScan({*console, clock_, dos, serial});
    } catch (const pc::IoError& error) {
      outcome.status = error.Code();
      outcome.report = error.ReportLine();
    } catch (const pc::SimulatedKill&) {
      outcome.killed = true;
    }
    outcome.writes = dos.Faults().WritesSoFar();
    outcome.transcript = console->Transcript();
    return outcome;
  }

  testsupport::ScratchFolder folder_;
  fs::path root_;
  testsupport::FileMap config_;
  pc::ManualClock clock_;
};

TEST_F(ZrvScanFaultsTest, AFullDiskOrAKillAtEveryWriteLeavesEachFileWholeOrAbsent) {
  const Outcome clean = Run(Fault::kNone, 0);
  ASSERT_EQ(clean.status, 0);
  const testsupport::FileMap complete = testsupport::FilesBelow(root_);
  ASSERT_EQ(complete.size(), 10u);  // ZORVANE.CFG and the nine files
  ASSERT_GT(clean.writes, 900);

  for (const Fault fault : {Fault::kDiskFull, Fault::kKill}) {
    for (int n = 1; n <= clean.writes; ++n) {
      SCOPED_TRACE((fault == Fault::kKill ? "kill at write " : "disk full at write ") + std::to_string(n));
      EmptyGame();
      const Outcome run = Run(fault, n);
      if (fault == Fault::kDiskFull) {
        ASSERT_EQ(run.status, 101);
        ASSERT_TRUE(run.report.starts_with("Runtime error 101 at C:\\")) << run.report;
      } else {
        ASSERT_TRUE(run.killed);
        // What the SysOp saw last is the line of the file being created.
        const std::string last = run.transcript.substr(run.transcript.rfind('\n') + 1);
        ASSERT_TRUE(last.starts_with("Creating ") && last.ends_with("Please Wait...")) << run.transcript;
      }
      ASSERT_EQ(testsupport::TornFiles(root_, {&complete}, fault == Fault::kKill), "");
    }
  }

  // The next scan after a kill creates what is missing and passes over the
  // killed run's temporaries: the game is whole again.
  EmptyGame();
  ASSERT_TRUE(Run(Fault::kKill, clean.writes / 2).killed);
  ASSERT_EQ(Run(Fault::kNone, 0).status, 0);
  EXPECT_EQ(testsupport::FilesBelow(root_, true), complete);
}

}  // namespace

namespace {

// A file that is there but cannot be opened (this user may not read it, an
// I/O fault, no descriptor left) is reported, never created over: only a
// name that is truly absent is created.
TEST_F(ZrvScanFaultsTest, AFileFoundButNotOpenedIsReportedNeverReplaced) {
  ASSERT_EQ(Run(Fault::kNone, 0).status, 0);
  const fs::path trading = root_ / "DATA/TRADING.DAT";
  std::ofstream(trading, std::ios::binary | std::ios::trunc) << std::string(51 * 502, 'T');
  const testsupport::FileMap before = testsupport::FilesBelow(root_);
  fs::permissions(root_, fs::perms::all);
  fs::permissions(trading, fs::perms::owner_read | fs::perms::owner_write);  // not for nobody
  for (const char* folder : {"DATA", "MESSAGES"}) fs::permissions(root_ / folder, fs::perms::all);
  for (const auto& [name, bytes] : before) {
    if (name != "DATA/TRADING.DAT") fs::permissions(root_ / name, fs::perms::all);
  }
  const auto status = testsupport::RunAsNobody([&] {
    const Outcome run = Run(Fault::kNone, 0);
    if (run.transcript.find("Creating Market/Trading File") != std::string::npos) return 10;
    return run.status;
  });
  if (!status) GTEST_SKIP() << "privileges cannot be dropped here";
  EXPECT_EQ(*status, 5);
  EXPECT_EQ(testsupport::FilesBelow(root_), before);
}

}  // namespace
