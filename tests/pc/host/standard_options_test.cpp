/*
 * Checks the answers that the command-line programs share: help, version and the refusal of
 * unknown options. AnswerStandardOptions works from a constant help record and the argument list,
 * and gives nothing back when the program should go on and run. Otherwise it gives a status with
 * text for one of the two output streams. HelpText builds the help page, and Operands returns the
 * arguments left for the program itself.
 */
#include "pc/host/standard_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The {name} mark is replaced by the name the program was called by, so "bin/zrvsetup" shows "echo
// y | zrvsetup".
constexpr pc::ProgramHelp kHelp{
    .name = "setup",
    .synopsis = "[drive]",
    .description = "Makes a game: echo y | {name}\n",
    .files = "  writes ZORVANE.CFG\n",
    .statuses = "  0    done\n",
};

// A program with options of its own, as ansiview.
constexpr pc::ProgramHelp kOwnOptions{
    .name = "ansiview",
    .synopsis = "[--dump] [FILE...]",
    .description = "Shows art.\n",
    .files = "  reads FILE\n",
    .statuses = "  0    shown\n",
    .uses_drives = false,
    .own_options = true,
};

// One command line and its expected answer. The starts are compared as prefixes, so a long help
// page needs only its first lines here. In an answered row, an empty start means that stream must
// stay empty.
struct OptionCase {
  std::vector<const char*> argv;
  std::optional<int> status;  // nullopt: the program runs
  std::string out_start;      // what standard output's answer begins with
  std::string err_start;      // and standard error's
  const pc::ProgramHelp* help = &kHelp;
};

TEST(StandardOptions, AnswersHelpVersionAndOptionsTheProgramDoesNotTake) {
  const std::string version_tail = std::string(" (Zorvane maintenance kit) ") + ZORVANE_VERSION + "\n";
  // Spells out zrvsetup, so it fits only the rows called by that name.
  const std::string unknown_tail = "\nUsage: zrvsetup [drive]\nTry 'zrvsetup --help' for more information.\n";
  // Arguments are taken from left to right and the first that settles the matter wins: "3 --force
  // --help" is a usage error because --force comes before --help. Only the last part of argv[0] is
  // shown, and the record's own name stands in when it is empty. A minus before a digit or "$"
  // makes an operand, not an option.
  const std::vector<OptionCase> cases = {
      {{"setup", "--version"}, 0, "setup" + version_tail, ""},
      {{"/usr/bin/zrvsetup", "--version"}, 0, "zrvsetup" + version_tail, ""},  // the name it was called by
      {{"", "--version"}, 0, "setup" + version_tail, ""},
      {{"setup", "--help"}, 0, "Usage: setup [drive]\nMakes a game: echo y | setup\n", ""},
      {{"bin/zrvsetup", "--help"}, 0, "Usage: zrvsetup [drive]\nMakes a game: echo y | zrvsetup\n", ""},
      {{"setup", "-h"}, 0, "Usage: setup [drive]\n", ""},
      {{"setup", "3", "--help"}, 0, "Usage: setup [drive]\n", ""},          // anywhere before "--"
      {{"setup", "--version", "--help"}, 0, "setup" + version_tail, ""},    // the first one answers
      // Options the program does not take: a usage error under the name it was called by.
      {{"zrvsetup", "--force"}, 2, "", "zrvsetup: unknown option --force" + unknown_tail},
      {{"zrvsetup", "--hepl"}, 2, "", "zrvsetup: unknown option --hepl" + unknown_tail},
      {{"zrvsetup", "-x"}, 2, "", "zrvsetup: unknown option -x" + unknown_tail},
      {{"zrvsetup", "-H"}, 2, "", "zrvsetup: unknown option -H" + unknown_tail},
      {{"zrvsetup", "--help=x"}, 2, "", "zrvsetup: unknown option --help=x" + unknown_tail},
      {{"zrvsetup", "3", "--force", "--help"}, 2, "", "zrvsetup: unknown option --force"},  // in order
      // No options: they run.
      {{"setup"}, std::nullopt, "", ""},
      {{"setup", "3"}, std::nullopt, "", ""},
      {{"setup", "-3"}, std::nullopt, "", ""},  // a number
      {{"setup", "-$3"}, std::nullopt, "", ""},
      {{"setup", "-"}, std::nullopt, "", ""},
      {{"setup", "foo", "bar"}, std::nullopt, "", ""},
      {{"setup", "--", "--force"}, std::nullopt, "", ""},  // after "--", no option
      // A program with options of its own reads them itself.
      {{"ansiview", "--dump", "-x"}, std::nullopt, "", "", &kOwnOptions},
      {{"ansiview", "-h"}, 0, "Usage: ansiview [--dump] [FILE...]\n", "", &kOwnOptions},
      {{"ansiview", "--", "--help"}, std::nullopt, "", "", &kOwnOptions},  // a file named --help
  };
  for (const OptionCase& c : cases) {
    std::string where;
    for (const char* argument : c.argv) where += std::string(argument) + " ";
    const auto answer = pc::AnswerStandardOptions(*c.help, c.argv);
    // Fatal on a mismatch, because both optionals are dereferenced below.
    ASSERT_EQ(answer.has_value(), c.status.has_value()) << where;
    if (!answer) continue;
    EXPECT_EQ(answer->status, *c.status) << where;
    EXPECT_EQ(answer->out.substr(0, c.out_start.size()), c.out_start) << where;
    EXPECT_EQ(answer->err.substr(0, c.err_start.size()), c.err_start) << where;
    // One of the two, never both.
    EXPECT_EQ(answer->out.empty(), !c.err_start.empty()) << where;
    EXPECT_EQ(answer->err.empty(), c.err_start.empty()) << where;
  }
}

TEST(StandardOptions, HelpSaysFilesStatusesDrivesAndOptions) {
  const std::string help = pc::HelpText(kHelp, "setup");
  // The leading newlines make sure that each heading starts a line.
  for (const char* part : {"\nFiles:\n  writes ZORVANE.CFG\n", "\nExit status:\n  0    done\n",
                           "\nEnvironment:\n  ZORVANE_DRIVES  the DOS drives", "  -h, --help  ", "  --version  ",
                           "is a usage error, status 2"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  const std::string own = pc::HelpText(kOwnOptions, "ansiview");
  // A program that does not use the drives still lists the variable, but says that it is not read.
  EXPECT_NE(own.find("ZORVANE_DRIVES  not read"), std::string::npos);
  EXPECT_EQ(own.find("usage error"), std::string::npos);  // its options are its own
}

TEST(StandardOptions, OperandsLeaveOutTheEndOfOptions) {
  // Only the first "--" is dropped; the second comes after the end of options and is an operand
  // like "x".
  const char* argv[] = {"setup", "--", "-3", "--", "x"};
  EXPECT_EQ(pc::Operands(5, argv), (std::vector<std::string>{"-3", "--", "x"}));
  // A count of 1 covers just the program's name, so nothing is left.
  EXPECT_EQ(pc::Operands(1, argv), std::vector<std::string>{});
}

}  // namespace
