// zrvdata's command line: options in any order, -- ending them, a value
// taken as typed, -C DIR and --quiet; every wrong command line is a usage
// error (status 2) that names the word at fault, once, with its usage line,
// and touches nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zrvdata_fixture.h"

namespace zrvdata_test {
namespace {

// Runs zrvdata with right and wrong command lines and checks how the words are read: where options
// may stand, what -- ends, which words are values, and what is printed where. Wrong lines must
// give status 2, an empty standard output and a message on standard error. Right lines are judged
// by their effect as well, by reading the configuration back or looking for a backup's manifest.
// Several tests build on their own earlier runs, such as a backup that is later restored, so the
// order of the runs within a test matters.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search goes on one character after each match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct WrongLine {
  // The words after the program's name; an empty list is a call with no subcommand.
  std::vector<std::string> arguments;
  std::string message;  // on standard error
};

TEST_F(GameTest, AWrongCommandLineNamesWhatIsWrongOnceAndTouchesNothing) {
  // A message that ends in \n also shows that nothing follows it on the line: 'frobnicate' gets no
  // suggestion, while 'chek' does.
  const WrongLine wrong[] = {
      {{}, "zrvdata: a subcommand is needed"},
      {{"frobnicate"}, "unknown subcommand 'frobnicate'\n"},
      {{"chek"}, "unknown subcommand 'chek' (did you mean check?)"},
      {{"check", "--jsn"}, "zrvdata check: unknown option '--jsn' (did you mean --json?)"},
      {{"restore", "bk", "--into-this"}, "unknown option '--into-this' (did you mean --into-this-game?)"},
      {{"backup", "--keep"}, "zrvdata backup: --keep needs a value (--keep N)"},
      {{"backup", "--keep", "0"}, "zrvdata backup: --keep 0: the number of backups to keep is 1 or more"},
      {{"backup", "--keep", "many"}, "zrvdata backup: --keep many: the number of backups to keep is 1 or more"},
      {{"--json", "check"}, "zrvdata: unknown option '--json'"},
      {{"player", "1", "2"}, "zrvdata player: unexpected argument '2'"},
      {{"player"}, "zrvdata player: the slot number N is needed"},
      {{"restore"}, "zrvdata restore: the backup folder DIR is needed"},
      {{"config", "set", "ComPort"}, "zrvdata config set: the new value is needed"},
      {{"player", "set", "3", "Level"}, "zrvdata player set: the new value is needed"},
      {{"player", "set", "3", "Level", "2", "--quiet"}, "unexpected argument '--quiet' after VALUE (options go before N)"},
      {{"player", "delete"}, "zrvdata player delete: the slot number N is needed"},
      {{"player", "delete", "3", "4"}, "zrvdata player delete: unexpected argument '4'"},
      {{"config", "set", "ComPort", "2", "--quiet"}, "unexpected argument '--quiet' after VALUE (options go before FIELD)"},
      {{"players", "--json", "--csv"}, "zrvdata players: --json excludes --csv"},
      {{"check", "--quiet", "--json"}, "zrvdata check: --json excludes --quiet"},
      {{"log", "--json", "--json"}, "zrvdata log: --json is given twice"},
      {{"check", "-C"}, "zrvdata check: -C needs a folder (-C DIR)"},
      {{"check", "--version"}, "zrvdata check: unknown option '--version'"},
      {{"-C", "no-such-folder", "check"}, "zrvdata: -C no-such-folder: cannot enter the folder: No such file"},
  };
  // One snapshot serves the whole list, so a difference at the end shows that some line changed
  // the game, but not which one.
  const auto before = State();
  for (const WrongLine& line : wrong) {
    // Adds the arguments to each failure message in this pass of the loop, since the checks below
    // are the same for all lines.
    SCOPED_TRACE(::testing::PrintToString(line.arguments));
    const ZrvRun run = Zrv(line.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(line.message), std::string::npos) << run.err;
    // At most one, not exactly one: a message may come without a usage line, but the "Try" hint
    // must be there once.
    EXPECT_LE(Count(run.err, "Usage:"), 1u) << run.err;
    EXPECT_EQ(Count(run.err, "Try 'zrvdata"), 1u) << run.err;
  }
  EXPECT_EQ(State(), before);
}

// The usage line of a subcommand is its synopsis: options of one kind that
// exclude each other share a bracket.
TEST_F(GameTest, UsageLinesComeFromTheDeclaredOptions) {
  const ZrvRun help = Zrv({"--help"});
  // Each synopsis starts with its indent and ends with its newline, so an option added at the end
  // would break the match, and "player" cannot match the line of "players".
  for (const char* synopsis :
       {"  zrvdata check [--json|--quiet]\n", "  zrvdata config set [--quiet] FIELD VALUE\n",
        "  zrvdata players [--json|--csv]\n", "  zrvdata player [--json] N\n", "  zrvdata backup [--quiet] [--keep N] [DIR]\n",
        "  zrvdata backups [--json] [DIR]\n", "  zrvdata restore [--into-this-game] [--dry-run] [--quiet] DIR\n"}) {
    EXPECT_EQ(Count(help.out, synopsis), 1u) << synopsis << help.out;
  }
  const ZrvRun players = Zrv({"players", "--xml"});
  // After an error the usage line is on standard error; with --help, below, it is on standard
  // output.
  EXPECT_NE(players.err.find("\nUsage: zrvdata players [--json|--csv]\n"), std::string::npos) << players.err;
  const ZrvRun check_help = Zrv({"check", "--help"});
  EXPECT_EQ(Count(check_help.out, "Usage: zrvdata check [--json|--quiet]\n"), 1u) << check_help.out;
  EXPECT_NE(check_help.out.find("  --json "), std::string::npos);
  // The synopsis of check does not show -C DIR, but the list of options in its help does.
  EXPECT_NE(check_help.out.find("  -C DIR "), std::string::npos);
  EXPECT_EQ(Count(Zrv({"--version"}).out, "zrvdata"), 1u);
}

TEST_F(GameTest, OptionsComeInAnyOrderAndDoubleDashEndsThem) {
  // Gives slot 4 a name, at 4 * 601 + 115 = 2519: the length byte 3, then three letters.
  Patch(Data("USERS.DAT"), 4 * 601 + 115, {3, 'Z', 'e', 'd'});
  const ZrvRun after = Zrv({"player", "4", "--json"});
  // Stops here on failure, because this output is the measure for the two runs that follow.
  ASSERT_EQ(after.status, 0) << after.err;
  const ZrvRun before = Zrv({"player", "--json", "4"});
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(before.out, after.out);
  EXPECT_EQ(Zrv({"player", "--json", "--", "4"}).out, after.out);

  // After --, a word that looks like an option is an operand.
  ASSERT_EQ(Zrv({"backup", "--", "-odd"}).status, 0);
  // The manifest shows that -odd was taken as the folder's name; the restore below needs this
  // backup.
  EXPECT_TRUE(fs::exists(Root() / "-odd" / "manifest.json"));
  const ZrvRun restore = Zrv({"restore", "--quiet", "--", "-odd"});
  EXPECT_EQ(restore.status, 0) << restore.err;
}

// FIELD VALUE of config set are taken as typed: a password may be --help,
// a number may be negative.
TEST_F(GameTest, ConfigSetTakesItsValueAsTyped) {
  // The first two values are also spelled like options, so a parser that looked for options here
  // would not store them.
  for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
           {"SysOpPassword", "--help"}, {"SysOpName", "-C"}, {"PositionTable[3]", "-5"}}) {
    const ZrvRun run = Zrv({"config", "set", field, value});
    EXPECT_EQ(run.status, 0) << field << " " << run.err;
    EXPECT_EQ(run.out, field + " = " + value + "\n");
  }
  // Read once after all three runs, which also shows that no later change undid an earlier one.
  // The -5 must come back as a number, not as text.
  const auto document = nlohmann::json::parse(Zrv({"config", "--json"}).out);
  EXPECT_EQ(document["SysOpPassword"], "--help");
  EXPECT_EQ(document["SysOpName"], "-C");
  EXPECT_EQ(document["PositionTable[3]"], -5);
  // The first -- ends the options, the second is the value itself.
  EXPECT_EQ(Zrv({"config", "set", "--", "SysOpName", "--"}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(Zrv({"config", "--json"}).out)["SysOpName"], "--");
}

// -C DIR, before the subcommand or after it: the run is the one started in
// DIR, the default backup folder included.
TEST_F(GameTest, FolderOptionRunsAsIfStartedThere) {
  // Lies inside the game folder, so that -C .. from here leads back to the game.
  const fs::path elsewhere = Root() / "elsewhere";
  fs::create_directory(elsewhere);
  // The run started in the game itself gives the output that the runs with -C must match.
  const ZrvRun in_game = Zrv({"check"});
  ASSERT_EQ(in_game.status, 0);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-C", Root().string(), "check"}, {"check", "-C", ".."}}) {
    const ZrvRun run = ZrvOn(DosIn(elsewhere), arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, in_game.out);
  }
  // Without it, the folder holds no game: the missing ZORVANE.CFG.
  EXPECT_EQ(ZrvOn(DosIn(elsewhere), {"check"}).status, 103);

  // No folder is named for the backup, so its place shows which folder the default starts from:
  // Root(), not elsewhere.
  const ZrvRun backup = ZrvOn(DosIn(elsewhere), {"backup", "-C", Root().string()});
  ASSERT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(backup.out, "Backed up 10 files to " + (Root() / "Backups" / "20260307-143000").string() + "\n");
  EXPECT_TRUE(fs::exists(Root() / "Backups" / "20260307-143000" / "manifest.json")) << backup.out;
}

// --quiet: nothing on standard output when it went well; findings, refusals
// and errors are still shown.
TEST_F(GameTest, QuietSaysNothingOnSuccessButFindingsAndErrorsStill) {
  struct Quiet {
    std::vector<std::string> arguments;
    int status;
  };
  // The order counts: the port is set before the backup is made, and the backup must exist before
  // restore can read it.
  for (const Quiet& quiet : {Quiet{{"check", "--quiet"}, 0}, Quiet{{"config", "set", "--quiet", "ComPort", "2"}, 0},
                             Quiet{{"backup", "--quiet", "bk"}, 0}, Quiet{{"restore", "bk", "--quiet"}, 0}}) {
    const ZrvRun run = Zrv(quiet.arguments);
    EXPECT_EQ(run.status, quiet.status) << ::testing::PrintToString(quiet.arguments) << run.err;
    EXPECT_EQ(run.out, "") << ::testing::PrintToString(quiet.arguments);
  }
  // Still 2 after the restore, because the backup was made with the new port already in the file.
  EXPECT_EQ(nlohmann::json::parse(Zrv({"config", "--json"}).out)["ComPort"], 2);
  EXPECT_TRUE(fs::exists(Root() / "bk" / "manifest.json"));

  // Damaged only now, since the quiet check in the loop above had to find the game in order.
  Patch(Data("CORPS.DAT"), 17, {1});
  const ZrvRun finding = Zrv({"check", "--quiet"});
  EXPECT_EQ(finding.status, 1);
  EXPECT_EQ(program_test::Lines(finding.out).size(), 2u) << finding.out;  // the finding and the summary
  // A refusal gives status 2 and speaks on standard error, while a finding gives 1 and stays on
  // standard output.
  const ZrvRun refused = Zrv({"config", "set", "--quiet", "ComPort", "9"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("ComPort is 1 to 4"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace zrvdata_test
