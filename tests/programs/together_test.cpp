// Two kit programs started together on one game never mix their changes:
// the second waits for the first, so the game ends wholly as one of them
// left it, both reporting success.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "setup/program_test_support.h"

namespace {

namespace fs = std::filesystem;
using program_test::FileBytes;
using program_test::TempFolder;
using Files = std::map<std::string, std::vector<std::uint8_t>>;

std::string Built(const char* path) { return std::string(ZORVANE_BINARY_DIR) + "/" + path; }

// The game's data and message files (the backups and run files aside).
Files GameFiles(const fs::path& game) {
  // Keys are folder plus file name, such as Data/ENV.DAT, so comparing two maps compares names and
  // bytes at once. Only entries directly in the two folders count, so the .out and .status files
  // the tests write in the game's root don't affect it.
  Files files;
  for (const char* folder : {"Data", "Messages"}) {
    for (const auto& entry : fs::directory_iterator(game / folder)) {
      if (entry.is_regular_file()) files[std::string(folder) + "/" + entry.path().filename().string()] = FileBytes(entry.path());
    }
  }
  return files;
}

// The script is wrapped in single quotes, so it must hold none itself; callers quote paths with
// double quotes. Returns bash's exit status, or -1 when the shell did not exit normally.
int Shell(const std::string& script) {
  const int status = std::system(("bash -c '" + script + "'").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KitProgramsTogether, ARestoreAndARerollStartedTogetherNeverMix) {
  const TempFolder folder;
  const fs::path game = folder.Path() / "game";
  fs::create_directory(game);
  const std::string in = "cd \"" + game.string() + "\" || exit 9; ";
  ASSERT_EQ(Shell(in + "echo y | \"" + Built("setup/setup") + "\" >/dev/null"), 0);
  // Play: every data byte changed, then a backup of the played game.
  for (const auto& [name, bytes] : GameFiles(game)) {
    std::vector<std::uint8_t> played(bytes.size());
    // Values run from 7 to 247 and then repeat: byte 240 gets 247, byte 241 gets 7 again. No byte
    // is zero, and each file keeps its size.
    for (std::size_t i = 0; i < played.size(); ++i) played[i] = static_cast<std::uint8_t>(7 + i % 241);
    program_test::WriteFileBytes(game / name, played);
  }
  const std::string zrvdata = "\"" + Built("zrvdata/zrvdata") + "\"";
  // The y answers the prompt and the rest is the password line. A pipeline's status is that of its
  // last command, so $? after this is the reroll's.
  const std::string reroll = "printf \"ymagus\\n\" | \"" + Built("reroll/reroll") + "\"";
  ASSERT_EQ(Shell(in + zrvdata + " backup played >/dev/null"), 0);
  const Files played = GameFiles(game);
  ASSERT_EQ(Shell(in + reroll + " >/dev/null"), 0);
  const Files rerolled = GameFiles(game);
  // Were the two states equal, the check in the loop could not tell which program finished last.
  ASSERT_NE(rerolled, played);

  // Rounds are not reset: each starts from whichever state the last one left.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A bare wait returns 0 whatever the jobs returned, so each subshell saves its own status to a
    // file and the final test reads both.
    const int status = Shell(in + "(" + zrvdata + " restore played >r.out 2>&1; echo $? >r.status) & (" + reroll +
                             " >g.out 2>&1; echo $? >g.status) & wait; "
                             "test \"$(cat r.status)\" = 0 && test \"$(cat g.status)\" = 0");
    EXPECT_EQ(status, 0) << "restore: " << FileBytes(game / "r.out").size() << " bytes of output";
    const Files after = GameFiles(game);
    EXPECT_TRUE(after == played || after == rerolled) << "the game holds some files of each";
  }
}

TEST(KitProgramsTogether, TwoRerollsStartedTogetherBothEndWell) {
  const TempFolder folder;
  const fs::path game = folder.Path() / "game";
  fs::create_directory(game);
  const std::string in = "cd \"" + game.string() + "\" || exit 9; ";
  ASSERT_EQ(Shell(in + "echo y | \"" + Built("setup/setup") + "\" >/dev/null"), 0);
  const std::string reroll = "printf \"ymagus\\n\" | \"" + Built("reroll/reroll") + "\"";
  ASSERT_EQ(Shell(in + reroll + " >/dev/null"), 0);
  // The result of a reroll running alone is the reference for every round below.
  const Files rerolled = GameFiles(game);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(Shell(in + "(" + reroll + " >a.out 2>&1; echo $? >a.status) & (" + reroll +
                    " >b.out 2>&1; echo $? >b.status) & wait; "
                    "test \"$(cat a.status)\" = 0 && test \"$(cat b.status)\" = 0"),
              0);
    EXPECT_EQ(GameFiles(game), rerolled);
  }
}

}  // namespace
