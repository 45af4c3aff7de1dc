#include "pc/dos/game_lock.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "pc/base/io_error.h"
#include "pc/dos/temp_tree.h"
#include "support/unprivileged.h"

namespace {

using pc::LockMode;
using namespace std::chrono_literals;

// Two GameLock objects hold two open file descriptions, so they meet as two
// programs would, inside one test process.
class GameLockTest : public ::testing::Test {
 protected:
  GameLockTest() : game_(tree_.Dir("game")), data_(tree_.Dir("game/DATA")) {}

  // Whether a second program could take the game in mode now.
  bool Free(LockMode mode, const fs::path& folder) {
    pc::GameLock other;
    try {
      other.Cover({folder}, mode, 0ms);
      return true;
    } catch (const pc::Refusal&) {
      return false;
    }
  }

  TempTree tree_;
  fs::path game_;
  fs::path data_;
};

TEST_F(GameLockTest, ReadersShareAndAWriterIsAlone) {
  pc::GameLock reader;
  reader.Cover({game_, data_}, LockMode::kShared, 0ms);
  EXPECT_TRUE(Free(LockMode::kShared, game_));
  EXPECT_FALSE(Free(LockMode::kExclusive, game_));
  EXPECT_FALSE(Free(LockMode::kExclusive, data_));  // every folder covered

  pc::GameLock writer;
  EXPECT_THROW(writer.Cover({game_}, LockMode::kExclusive, 0ms), pc::Refusal);
  reader = pc::GameLock();
  writer.Cover({game_}, LockMode::kExclusive, 0ms);
  EXPECT_FALSE(Free(LockMode::kShared, game_));
  EXPECT_TRUE(Free(LockMode::kExclusive, data_));  // a folder not covered
}

TEST_F(GameLockTest, ASecondProgramWaitsForTheFirstThenRefusesNamingWhy) {
  pc::GameLock first;
  first.Cover({game_}, LockMode::kExclusive, 0ms);
  std::thread leave([&] {
    std::this_thread::sleep_for(150ms);
    first = pc::GameLock();
  });
  pc::GameLock second;
  EXPECT_NO_THROW(second.Cover({game_}, LockMode::kExclusive, 10s));  // taken once the first left
  leave.join();

  pc::GameLock third;
  try {
    third.Cover({game_}, LockMode::kShared, 100ms);
    FAIL() << "no refusal";
  } catch (const pc::Refusal& refusal) {
    EXPECT_NE(refusal.Lines()[0].find("another kit program is using the game in " + game_.string()),
              std::string::npos)
        << refusal.Lines()[0];
  }
}

TEST_F(GameLockTest, NoLockFileIsLeftOnceTheLastHolderLeaves) {
  const fs::path lock_file = game_ / pc::GameLock::kFileName;
  {
    pc::GameLock reader, other_reader;
    reader.Cover({game_}, LockMode::kShared, 0ms);
    other_reader.Cover({game_}, LockMode::kShared, 0ms);
    EXPECT_TRUE(fs::exists(lock_file));
    reader = pc::GameLock();
    EXPECT_TRUE(fs::exists(lock_file));  // still held by the other
  }
  EXPECT_FALSE(fs::exists(lock_file));

  // A killed holder's file is taken over, and goes with the next holder.
  tree_.File("game/" + std::string(pc::GameLock::kFileName), "");
  {
    pc::GameLock next;
    next.Cover({game_}, LockMode::kExclusive, 0ms);
  }
  EXPECT_FALSE(fs::exists(lock_file));
}

TEST_F(GameLockTest, AReaderTurnsWriterOnlyWhenAlone) {
  pc::GameLock reader, other;
  reader.Cover({game_}, LockMode::kShared, 0ms);
  other.Cover({game_}, LockMode::kShared, 0ms);
  EXPECT_THROW(reader.Change(LockMode::kExclusive, 50ms), pc::Refusal);
  other = pc::GameLock();
  pc::GameLock again;
  again.Cover({game_}, LockMode::kShared, 0ms);
  again.Change(LockMode::kExclusive, 0ms);
  EXPECT_FALSE(Free(LockMode::kShared, game_));
  again.Change(LockMode::kShared, 0ms);
  EXPECT_TRUE(Free(LockMode::kShared, game_));
}

TEST_F(GameLockTest, AFolderNotThereIsPassedOver) {
  const fs::path missing = tree_.Root() / "not-there";
  pc::GameLock lock;
  EXPECT_NO_THROW(lock.Cover({missing}, LockMode::kExclusive, 0ms));
  EXPECT_FALSE(lock.Holds(missing));
}

// A user who may read the game but not write its folder cannot make the
// lock file: a reader reads unlocked, a writer is the I/O error report.
TEST_F(GameLockTest, InAFolderItMayNotWriteAReaderReadsAndAWriterIsRefused) {
  fs::permissions(tree_.Root(), fs::perms::all);
  fs::permissions(game_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  const auto status = testsupport::RunAsNobody([&] {
    pc::GameLock reader;
    try {
      reader.Cover({game_}, LockMode::kShared, 0ms);
    } catch (...) {
      return 1;
    }
    pc::GameLock writer;
    try {
      writer.Cover({game_}, LockMode::kExclusive, 0ms);
    } catch (const pc::IoError& error) {
      return error.Code() == 5 ? 0 : 2;
    } catch (...) {
      return 3;
    }
    return 4;
  });
  if (!status) GTEST_SKIP() << "privileges cannot be dropped here";
  EXPECT_EQ(*status, 0);
}

}  // namespace
