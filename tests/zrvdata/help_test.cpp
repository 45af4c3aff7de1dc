// zrvdata --help, each subcommand's --help and --version: standard output,
// status 0, no file needed or touched, every line fitting an 80-column
// terminal.
#include <gtest/gtest.h>

#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

TEST_F(GameTest, HelpForTheProgramAndEverySubcommandTouchesNothing) {
  fs::remove(Root() / "ZORVANE.CFG");  // help needs no game
  const auto before = State();
  const ZrvRun program = Zrv({"--help"});
  EXPECT_EQ(program.status, 0);
  EXPECT_EQ(program.err, "");
  for (const char* subcommand :
       {"check", "config", "players", "player", "edit", "log", "backup", "backups", "restore", "scores"}) {
    EXPECT_NE(program.out.find(std::string("  zrvdata ") + subcommand), std::string::npos) << subcommand;
    const ZrvRun help = Zrv({subcommand, "--help"});
    EXPECT_EQ(help.status, 0) << subcommand;
    EXPECT_TRUE(help.out.starts_with(std::string("Usage: zrvdata ") + subcommand)) << help.out;
    EXPECT_GT(program_test::Lines(help.out).size(), 3u) << subcommand;
    for (const std::string& line : program_test::Lines(help.out)) {
      EXPECT_LE(line.size(), 80u) << subcommand << ": " << line;
    }
  }
  EXPECT_NE(Zrv({"players", "--help"}).out.find("\"NOBODY\""), std::string::npos);
  const ZrvRun version = Zrv({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("zrvdata (Zorvane maintenance kit) ") + ZORVANE_VERSION + "\n");
  EXPECT_EQ(State(), before);
}

}  // namespace
}  // namespace zrvdata_test
