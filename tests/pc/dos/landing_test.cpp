#include "pc/dos/landing.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/dos/temp_tree.h"
#include "support/file_holder.h"

namespace {

using pc::DosError;

// A game folder with three files and a message file, changed together:
// A and B get new content, C is erased.
class LandingTest : public ::testing::Test {
 protected:
  LandingTest()
      : game_(tree_.Dir("c/game")), dos_(pc::DriveTable::Parse("C=" + (tree_.Root() / "c").string()), game_) {
    tree_.Dir("c/game/DATA");
    tree_.File("c/game/DATA/A.DAT", "old a");
    tree_.File("c/game/DATA/B.DAT", "old b");
    tree_.File("c/game/C.MES", "old c");
  }

  enum class Fault { kNone, kKill, kFail };

  // The landing of the three changes, with the fault at landing step n;
  // the status: 0 landed, 1 refused, 2 the I/O error report, 3 killed.
  int Land(Fault fault = Fault::kNone, int n = 0) {
    pc::Dos dos(pc::DriveTable::Parse("C=" + (tree_.Root() / "c").string()), game_);
    if (fault == Fault::kKill) dos.Faults().KillAtLandingStep(n);
    if (fault == Fault::kFail) dos.Faults().FailLandingStep(n);
    try {
      pc::WholeFileWriter a(dos, "DATA\\A.DAT"), b(dos, "DATA\\B.DAT");
      const std::string new_a = "new a", new_b = "new b";
      a.Write(std::span(reinterpret_cast<const std::uint8_t*>(new_a.data()), new_a.size()));
      b.Write(std::span(reinterpret_cast<const std::uint8_t*>(new_b.data()), new_b.size()));
      pc::Landing landing(dos, game_);
      landing.Add(a);
      landing.Add(b);
      landing.AddErase("C.MES");
      landing.Commit();
      return 0;
    } catch (const pc::Refusal&) {
      return 1;
    } catch (const pc::IoError&) {
      return 2;
    } catch (const pc::SimulatedKill&) {
      return 3;
    }
  }

  // "before", "after", or what the game holds when it is neither.
  std::string State() const {
    const bool c = fs::exists(game_ / "C.MES");
    const std::string a = Contents(game_ / "DATA/A.DAT"), b = Contents(game_ / "DATA/B.DAT");
    if (a == "old a" && b == "old b" && c) return "before";
    if (a == "new a" && b == "new b" && !c) return "after";
    return "mixed: A=" + a + " B=" + b + (c ? " C there" : " C gone");
  }

  // Names in the game folder that are no game file (journal, temporaries).
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(game_)) {
      const std::string name = entry.path().filename().string();
      if (name.front() == '.') names.push_back(name);
    }
    return names;
  }

  TempTree tree_;
  fs::path game_;
  pc::Dos dos_;
};

TEST_F(LandingTest, EveryChangeLandsAndTheJournalGoes) {
  EXPECT_EQ(Land(), 0);
  EXPECT_EQ(State(), "after");
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(pc::FinishUnfinishedLanding(game_));
}

// A kill or a failed rename at every step: the game is mixed only until the
// next program opens it, which finishes the landing from the journal.
TEST_F(LandingTest, AKillOrFailureAtAnyStepIsFinishedByTheNextProgram) {
  for (const Fault fault : {Fault::kKill, Fault::kFail}) {
    for (int step = 1; step <= 3; ++step) {
      SCOPED_TRACE((fault == Fault::kKill ? "kill at step " : "failure at step ") + std::to_string(step));
      tree_.File("c/game/DATA/A.DAT", "old a");
      tree_.File("c/game/DATA/B.DAT", "old b");
      tree_.File("c/game/C.MES", "old c");
      EXPECT_EQ(Land(fault, step), fault == Fault::kKill ? 3 : 2);
      ASSERT_TRUE(pc::HasUnfinishedLanding(game_));
      const auto note = pc::FinishUnfinishedLanding(game_);
      ASSERT_TRUE(note);
      EXPECT_NE(note->find("Finished an interrupted change"), std::string::npos) << *note;
      EXPECT_EQ(State(), "after");
      EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
    }
  }
}

// Stopped while the journal itself is written: nothing has landed, and the
// draft is a temporary the next landing clears away.
TEST_F(LandingTest, AKillWhileTheJournalIsWrittenLeavesTheGameAsBefore) {
  pc::Dos dos(pc::DriveTable::Parse("C=" + (tree_.Root() / "c").string()), game_);
  // Writes 1 and 2 are A's and B's contents; 3 is the journal.
  dos.Faults().KillAtWriteNumber(3);
  try {
    pc::WholeFileWriter a(dos, "DATA\\A.DAT"), b(dos, "DATA\\B.DAT");
    const std::uint8_t byte = 'x';
    a.Write(std::span(&byte, 1));
    b.Write(std::span(&byte, 1));
    pc::Landing landing(dos, game_);
    landing.Add(a);
    landing.Add(b);
    landing.Commit();
    FAIL() << "not killed";
  } catch (const pc::SimulatedKill&) {
  }
  EXPECT_FALSE(pc::HasUnfinishedLanding(game_));
  EXPECT_FALSE(pc::FinishUnfinishedLanding(game_));
  EXPECT_EQ(State(), "before");
  EXPECT_EQ(Land(), 0);
  EXPECT_EQ(State(), "after");
  // What the "killed" run left are temporaries only (a real kill's are
  // cleared by the next writer; this process still bears the same id).
  for (const std::string& name : Leftovers()) EXPECT_TRUE(pc::IsWholeFileTemporary(name)) << name;
}

TEST_F(LandingTest, AFileHeldOpenElsewhereStopsTheLandingWithNothingChanged) {
  testsupport::FileHolder game(game_ / "DATA/B.DAT");
  EXPECT_EQ(Land(), 1);
  EXPECT_EQ(State(), "before");
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
}

TEST_F(LandingTest, AJournalThatIsNotOursIsReportedAndKept) {
  for (const std::string& text : {std::string("garbage\n"), std::string("zorvane journal 1\nrename\t/etc/passwd\t/tmp/x\nend\n"),
                                   std::string("zorvane journal 1\nerase\t") + (game_ / "C.MES").string() + "\n"}) {
    SCOPED_TRACE(text);
    tree_.File("c/game/" + std::string(pc::kJournalName), text);
    EXPECT_THROW(pc::FinishUnfinishedLanding(game_), pc::IoError);
    EXPECT_TRUE(pc::HasUnfinishedLanding(game_));
    EXPECT_EQ(State(), "before");
  }
}

}  // namespace
