/*
 * Looks for other processes that hold given files open, and for the refusal raised when there are
 * some. Each test makes a throwaway tree, lets helper processes hold one file in it, and compares
 * the reported path, pid and command with what is known of those helpers. The tree is declared
 * first, so it is destroyed last.
 */
#include "pc/dos/open_elsewhere.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "pc/base/io_error.h"
#include "pc/dos/temp_tree.h"
#include "support/file_holder.h"

namespace {

// The kernel cuts this name to 15 characters, so it is read back here instead of being spelled out
// as the test binary's name.
std::string CommandOfThisProgram() {
  std::ifstream comm("/proc/self/comm");
  std::string command;
  std::getline(comm, command);
  return command;
}

TEST(OpenElsewhere, FindsEveryOtherProcessHoldingAFileAndNotThisOne) {
  TempTree tree;
  const fs::path held = tree.File("game/DATA/USERS.DAT", "players");
  const fs::path free = tree.File("game/DATA/ITEMS.DAT", "items");
  // The last path does not exist: the search has to pass over it without an error.
  const fs::path files[] = {held, free, tree.Root() / "not-there"};
  {
    // This process has both open: that is no other program's hold.
    std::ifstream mine(held), mine_too(free);
    EXPECT_TRUE(pc::ProcessesHolding(files).empty());
  }

  testsupport::FileHolder first(held);
  testsupport::FileHolder second(held);
  const std::vector<pc::FileHolder> holders = pc::ProcessesHolding(files);
  ASSERT_EQ(holders.size(), 2u);
  for (const pc::FileHolder& holder : holders) {
    EXPECT_EQ(holder.file, held);
    EXPECT_TRUE(holder.pid == first.Pid() || holder.pid == second.Pid()) << holder.pid;
    EXPECT_EQ(holder.command, CommandOfThisProgram());  // a fork keeps the name
  }
  // The loop accepts either pid for each entry, so this rules out one holder listed twice.
  EXPECT_NE(holders[0].pid, holders[1].pid);
}

TEST(OpenElsewhere, TheRefusalNamesFilePidAndCommandOneLineEach) {
  TempTree tree;
  const fs::path held = tree.File("game/ZORVANE.CFG", "config");
  testsupport::FileHolder holder(held);
  const fs::path files[] = {held};
  try {
    pc::RefuseWhileOpenElsewhere(files);
    FAIL() << "no refusal";
  } catch (const pc::Refusal& refusal) {
    const std::vector<std::string>& lines = refusal.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("nothing changed"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], held.string() + " is open in process " + std::to_string(holder.Pid()) + " (" +
                            CommandOfThisProgram() + ")");
  }
  // Once the holder has gone, the same files are free.
  EXPECT_TRUE(holder.WriteAndEnd(0, std::string("C")));
  EXPECT_NO_THROW(pc::RefuseWhileOpenElsewhere(files));
}

}  // namespace
