#include "pc/host/standard_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr pc::ProgramHelp kHelp{
    .name = "setup",
    .synopsis = "[drive]",
    .description = "Makes a game: echo y | {name}\n",
    .files = "  writes ZORVANE.CFG\n",
    .statuses = "  0    done\n",
};

struct OptionCase {
  std::vector<const char*> argv;
  std::optional<int> status;  // nullopt: the program runs
  std::string output_start;   // what the answer begins with
};

TEST(StandardOptions, AnswersHelpAndVersionAndLeavesOtherArgumentsAlone) {
  const std::string version_tail = std::string(" (Zorvane maintenance kit) ") + ZORVANE_VERSION + "\n";
  const std::vector<OptionCase> cases = {
      {{"setup", "--version"}, 0, "setup" + version_tail},
      {{"/usr/bin/zrvsetup", "--version"}, 0, "zrvsetup" + version_tail},  // the name it was called by
      {{"", "--version"}, 0, "setup" + version_tail},
      {{"setup", "--help"}, 0, "Usage: setup [drive]\nMakes a game: echo y | setup\n"},
      {{"bin/zrvsetup", "--help"}, 0, "Usage: zrvsetup [drive]\nMakes a game: echo y | zrvsetup\n"},
      {{"setup", "3", "--help"}, 0, "Usage: setup [drive]\n"},  // anywhere before "--"
      {{"setup", "--version", "--help"}, 0, "setup" + version_tail},  // the first one answers
      {{"setup"}, std::nullopt, ""},
      {{"setup", "3"}, std::nullopt, ""},
      {{"setup", "-h"}, std::nullopt, ""},  // a drive argument, as it always was
      {{"setup", "--help=x"}, std::nullopt, ""},
      {{"ansiview", "--", "--help"}, std::nullopt, ""},  // a file named --help
  };
  for (const OptionCase& c : cases) {
    std::ostringstream out;
    const auto status = pc::AnswerStandardOptions(kHelp, c.argv, out);
    const std::string where = c.argv.size() > 1 ? c.argv[1] : "(no arguments)";
    EXPECT_EQ(status, c.status) << where;
    EXPECT_EQ(out.str().substr(0, c.output_start.size()), c.output_start) << where;
    if (!c.status) {
      EXPECT_EQ(out.str(), "") << where;
    }
  }
}

TEST(StandardOptions, HelpSaysFilesStatusesAndDrives) {
  const std::string help = pc::HelpText(kHelp, "setup");
  for (const char* part : {"\nFiles:\n  writes ZORVANE.CFG\n", "\nExit status:\n  0    done\n",
                           "\nEnvironment:\n  ZORVANE_DRIVES  the DOS drives", "  --version  "}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  pc::ProgramHelp host_paths = kHelp;
  host_paths.uses_drives = false;
  EXPECT_NE(pc::HelpText(host_paths, "ansiview").find("ZORVANE_DRIVES  not read"), std::string::npos);
}

TEST(StandardOptions, AnAnswerThatCannotBeWrittenGivesStatusOne) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  const std::vector<const char*> argv{"setup", "--help"};
  EXPECT_EQ(pc::AnswerStandardOptions(kHelp, argv, out), 1);
}

}  // namespace
