// Setup under faults: a full disk or a kill at each of its writes leaves
// every file as a complete run writes it, or absent; never a short one.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/dos/dos.h"
#include "pc/host/program.h"
#include "setup/setup_program.h"
#include "support/whole_files.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

class SetupFaultsTest : public ::testing::Test {
 protected:
  SetupFaultsTest() : game_(folder_.Path() / "game") { fs::create_directory(game_); }

  using Fault = testsupport::Fault;
  struct Outcome {
    int status = -1;
    bool killed = false;
    int writes = 0;
    std::string transcript;
  };

  Outcome Run(Fault fault, int n) {
    pc::Dos dos(pc::DriveTable::Parse("C=" + folder_.Path().string()), game_);
    testsupport::ArmFault(dos, fault, n);
    auto console = pc::Console::ForTest("y", clock_);
    Outcome outcome;
    try {
      outcome.status = pc::RunProgram(*console, [&] { return RunSetup(dos, *console, {}); });
    } catch (const pc::SimulatedKill&) {
      outcome.killed = true;
    }
    outcome.writes = dos.Faults().WritesSoFar();
    outcome.transcript = console->Transcript();
    return outcome;
  }

  void EmptyGame() {
    fs::remove_all(game_);
    fs::create_directory(game_);
  }

  testsupport::ScratchFolder folder_;
  fs::path game_;
  pc::ManualClock clock_;
};

TEST_F(SetupFaultsTest, AFullDiskOrAKillAtEveryWriteLeavesEachFileWholeOrAbsent) {
  const Outcome clean = Run(Fault::kNone, 0);
  ASSERT_EQ(clean.status, 0) << clean.transcript;
  const testsupport::FileMap complete = testsupport::FilesBelow(game_);
  ASSERT_EQ(complete.size(), 10u);  // ZORVANE.CFG and the nine files
  ASSERT_GT(clean.writes, 900);

  for (const Fault fault : {Fault::kDiskFull, Fault::kKill}) {
    for (int n = 1; n <= clean.writes; ++n) {
      SCOPED_TRACE((fault == Fault::kKill ? "kill at write " : "disk full at write ") + std::to_string(n));
      EmptyGame();
      const Outcome run = Run(fault, n);
      if (fault == Fault::kDiskFull) {
        ASSERT_EQ(run.status, 101) << run.transcript;
        ASSERT_NE(run.transcript.find("Runtime error 101 at "), std::string::npos) << run.transcript;
      } else {
        ASSERT_TRUE(run.killed);
        // What the SysOp saw last is the line of the file being written.
        if (n > 2) {
          const std::string last = run.transcript.substr(run.transcript.rfind('\n') + 1);
          ASSERT_TRUE(last.starts_with("Creating ") && last.ends_with(".....")) << run.transcript;
        }
      }
      ASSERT_EQ(testsupport::TornFiles(game_, {&complete}, fault == Fault::kKill), "");
    }
  }

  // A later run over what a kill left finishes the game; the temporaries of
  // the killed run are passed over.
  EmptyGame();
  ASSERT_TRUE(Run(Fault::kKill, clean.writes / 2).killed);
  ASSERT_EQ(Run(Fault::kNone, 0).status, 0);
  EXPECT_EQ(testsupport::FilesBelow(game_, true), complete);
}

// Replacing a played-on game: a failure leaves each file as it was or as
// new, and ZORVANE.CFG too.
TEST_F(SetupFaultsTest, AFailedSecondRunLeavesEachFileOldOrNew) {
  ASSERT_EQ(Run(Fault::kNone, 0).status, 0);
  const testsupport::FileMap fresh = testsupport::FilesBelow(game_);
  testsupport::FileMap played = fresh;
  for (auto& [name, bytes] : played) {
    for (std::size_t i = 0; i < bytes.size(); i += 97) bytes[i] ^= 0x5A;
    std::ofstream(game_ / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  for (const int n : {1, 2, 3, 40, 500, 981}) {
    SCOPED_TRACE(n);
    const Outcome run = Run(Fault::kDiskFull, n);
    ASSERT_EQ(run.status, 101);
    EXPECT_EQ(testsupport::TornFiles(game_, {&played, &fresh}, false), "");
    // Put the played-on game back for the next case.
    for (const auto& [name, bytes] : played) {
      std::ofstream(game_ / name, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
}

}  // namespace
}  // namespace setup
