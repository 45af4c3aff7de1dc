// The built zrvdata beside the built setup and reroll: a game made by setup
// is in order; backup, reroll, restore gives every file back byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "backups/backup_set.h"
#include "setup/program_test_support.h"

namespace zrvdata_test {
namespace {

namespace fs = std::filesystem;
using program_test::HostRun;
using program_test::RunHostProgram;

std::string Built(const std::string& path) { return std::string(ZORVANE_BINARY_DIR) + "/" + path; }
const std::string kZrvData = Built("zrvdata/zrvdata");

class HostGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kZrvData)) << "build the zrvdata target first";
    const HostRun setup = RunHostProgram(Built("setup/setup"), {}, temp_.Path(), "y");
    ASSERT_EQ(setup.status, 0) << setup.output;
  }
  HostRun Zrv(const std::vector<std::string>& arguments, const std::string& keys = "") {
    return RunHostProgram(kZrvData, arguments, temp_.Path(), keys);
  }
  fs::path Path(const std::string& relative) const { return temp_.Path() / relative; }
  void Patch(const std::string& relative, std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    auto file = program_test::FileBytes(Path(relative));
    ASSERT_LE(offset + bytes.size(), file.size());
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
    program_test::WriteFileBytes(Path(relative), file);
  }
  program_test::TempFolder temp_;
};

TEST_F(HostGameTest, GameFromSetupIsInOrder) {
  const HostRun check = Zrv({"check"});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output, "No findings: every file of the game is in order.\n");
  const HostRun players = Zrv({"players", "--csv"});
  EXPECT_EQ(players.status, 0);
  EXPECT_EQ(players.output, "Slot,Name,Real name,Level,Experience,Hit points,Cash,Savings,Last call,Calls left\r\n");
  const HostRun version = Zrv({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "zrvdata (Zorvane maintenance kit) 1.0.0\n");
}

// The game without its Backups folder.
std::map<std::string, std::vector<std::uint8_t>> GameTree(const fs::path& root) {
  auto tree = program_test::TreeSnapshot(root);
  std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with("Backups"); });
  return tree;
}

// The safety backups of the game, oldest first, by what they were made before.
std::vector<std::string> SafetyBackups(const fs::path& root) {
  std::vector<std::string> reasons;
  for (const backups::BackupSummary& backup : backups::ListBackups(root / "Backups")) {
    EXPECT_TRUE(backup.verifies) << backup.folder << ": " << backup.problem;
    reasons.push_back(backup.reason);
  }
  return reasons;
}

// reroll and restore, as built, each keep the game they replace in a safety
// backup, which a restore brings back whole.
TEST_F(HostGameTest, BackupRerollRestoreGivesEveryFileBack) {
  // A player, a message base in use with its Area file, a log entry.
  Patch("Data/USERS.DAT", 4 * 601 + 115, {3, 'Z', 'e', 'd'});
  Patch("Data/MSGBASES.DAT", 2 * 164 + 162, {0x38, 0x49});
  fs::copy_file(Path("Messages/EMAIL.MES"), Path("Messages/AREA2.MES"));
  Patch("Messages/AREA2.MES", 2380 + 7, {'m', 's', 'g'});
  Patch("Data/TIME.LOG", 83, {0x38, 0x49, 2, 'h', 'i'});
  const auto before = GameTree(temp_.Path());

  const HostRun backup = Zrv({"backup", "../" + temp_.Path().filename().string() + "-bk"});
  ASSERT_EQ(backup.status, 0) << backup.output;
  const fs::path backup_folder = temp_.Path().parent_path() / (temp_.Path().filename().string() + "-bk");
  struct Cleanup {
    fs::path path;
    ~Cleanup() { fs::remove_all(path); }
  } cleanup{backup_folder};

  const HostRun reroll = RunHostProgram(Built("reroll/reroll"), {}, temp_.Path(), "ymagus\n");
  ASSERT_EQ(reroll.status, 0) << reroll.output;
  EXPECT_NE(reroll.output.find("safety backup before reroll made in " + (temp_.Path() / "Backups").string()),
            std::string::npos) << reroll.output;
  const auto rerolled = GameTree(temp_.Path());
  ASSERT_NE(rerolled, before);
  ASSERT_FALSE(fs::exists(Path("Messages/AREA2.MES")));  // the reroll deleted it
  EXPECT_EQ(SafetyBackups(temp_.Path()), std::vector<std::string>{"before reroll"});

  const HostRun restore = Zrv({"restore", backup_folder.string()});
  ASSERT_EQ(restore.status, 0) << restore.output;
  EXPECT_EQ(GameTree(temp_.Path()), before);
  EXPECT_EQ(Zrv({"log"}).output, "1  hi\n");
  EXPECT_EQ(SafetyBackups(temp_.Path()), (std::vector<std::string>{"before reroll", "before restore"}));

  // The safety backup before the restore holds the rerolled game.
  const auto list = backups::ListBackups(temp_.Path() / "Backups");
  ASSERT_EQ(list.size(), 2u);
  ASSERT_EQ(Zrv({"restore", list[1].folder.string()}).status, 0);
  EXPECT_EQ(GameTree(temp_.Path()), rerolled);

  // Turned off, neither reroll nor restore makes one.
  struct SafetyOff {
    SafetyOff() { ::setenv(backups::kSafetySetting, "0", 1); }
    ~SafetyOff() { ::unsetenv(backups::kSafetySetting); }
  } safety_off;
  const auto off = [&](const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& keys) { return RunHostProgram(program, arguments, temp_.Path(), keys); };
  ASSERT_EQ(off(kZrvData, {"restore", list[0].folder.string()}, "").status, 0);
  EXPECT_EQ(GameTree(temp_.Path()), before);
  ASSERT_EQ(off(Built("reroll/reroll"), {}, "ymagus\n").status, 0);
  EXPECT_EQ(backups::ListBackups(temp_.Path() / "Backups").size(), 3u);  // one more: the restore above
}

// Setup over a game, as built, keeps it in a safety backup first, which a
// restore brings back whole; with ZORVANE_SAFETY_BACKUP=0 it makes none.
TEST_F(HostGameTest, SetupOverTheGameKeepsItAndRestoreBringsItBack) {
  Patch("Data/USERS.DAT", 4 * 601 + 115, {3, 'Z', 'e', 'd'});
  program_test::WriteFileBytes(Path("Text/LOGO.ANS"), {'h', 'i'});
  const auto before = GameTree(temp_.Path());
  const HostRun setup = RunHostProgram(Built("setup/setup"), {}, temp_.Path(), "y");
  ASSERT_EQ(setup.status, 0) << setup.output;
  ASSERT_NE(GameTree(temp_.Path()), before);
  const auto list = backups::ListBackups(temp_.Path() / "Backups");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].reason, "before setup");
  EXPECT_NE(setup.output.find("safety backup before setup made in " + list[0].folder.string()), std::string::npos)
      << setup.output;
  const HostRun restore = Zrv({"restore", list[0].folder.string()});
  ASSERT_EQ(restore.status, 0) << restore.output;
  EXPECT_EQ(GameTree(temp_.Path()), before);

  ::setenv(backups::kSafetySetting, "0", 1);
  const HostRun unguarded = RunHostProgram(Built("setup/setup"), {}, temp_.Path(), "y");
  ::unsetenv(backups::kSafetySetting);
  ASSERT_EQ(unguarded.status, 0) << unguarded.output;
  EXPECT_EQ(backups::ListBackups(temp_.Path() / "Backups").size(), 2u);  // the restore's, no more
}

TEST_F(HostGameTest, RerollTakesAPasswordSetByConfigSet) {
  const HostRun set = Zrv({"config", "set", "SysOpPassword", "Wizard"});
  ASSERT_EQ(set.status, 0) << set.output;
  Patch("Data/USERS.DAT", 4 * 601 + 115, {3, 'Z', 'e', 'd'});
  const HostRun old_password = RunHostProgram(Built("reroll/reroll"), {}, temp_.Path(), "ymagus\n");
  EXPECT_EQ(old_password.output.find("Game Reroll Complete."), std::string::npos);
  const HostRun reroll = RunHostProgram(Built("reroll/reroll"), {}, temp_.Path(), "ywIZARD\n");
  EXPECT_EQ(reroll.status, 0);
  EXPECT_NE(reroll.output.find("Game Reroll Complete."), std::string::npos) << reroll.output;
  EXPECT_EQ(program_test::FileBytes(Path("Data/USERS.DAT"))[4 * 601 + 115], 0);
}

// Runs the built zrvdata in folder with standard output on /dev/full, or on
// a pipe nobody reads (SIGPIPE ignored, as a shell may leave it); returns
// the status and what it wrote on standard error.
program_test::HostRun RunWithBrokenOutput(const fs::path& folder, const std::vector<std::string>& arguments,
                                         bool closed_pipe) {
  int err_pipe[2];
  int out_pipe[2];
  if (::pipe(err_pipe) != 0 || ::pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  // No reader from the start, so the first write fails with EPIPE: a read
  // end the parent closed only after the fork let an early write land.
  ::close(out_pipe[0]);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int out = closed_pipe ? out_pipe[1] : ::open("/dev/full", O_WRONLY);
    if (out < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::signal(SIGPIPE, SIG_IGN);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::close(err_pipe[0]);
    ::unsetenv("ZORVANE_DRIVES");
    std::vector<char*> argv{const_cast<char*>(kZrvData.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(kZrvData.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  ::close(out_pipe[1]);
  program_test::HostRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// An export to a full disk or into a closed pipe is never taken for done:
// status 101 and the host's reason on standard error, --version and --help
// included.
TEST_F(HostGameTest, AnswersThatCannotBeWrittenAreStatus101) {
  Patch("Data/TIME.LOG", 83, {0x38, 0x49, 2, 'h', 'i'});
  const std::vector<std::vector<std::string>> answers{
      {"--version"}, {"--help"}, {"check"}, {"check", "--json"}, {"players", "--csv"}, {"players", "--json"},
      {"config"}, {"log"}, {"backup", "bk"}};
  for (const bool closed_pipe : {false, true}) {
    for (const auto& arguments : answers) {
      SCOPED_TRACE(::testing::PrintToString(arguments) + (closed_pipe ? " into a closed pipe" : " to /dev/full"));
      const program_test::HostRun run = RunWithBrokenOutput(temp_.Path(), arguments, closed_pipe);
      EXPECT_EQ(run.status, 101);
      EXPECT_EQ(run.output, std::string("zrvdata: standard output could not be written: ") +
                                std::strerror(closed_pipe ? EPIPE : ENOSPC) + "\n");
      fs::remove_all(Path("bk"));
    }
  }
}

// A game set up with ZORVANE_DRIVES, then backed up from cron, where the
// setting is not set: the map setup kept beside the game finds its files.
// Without that file the backup is refused rather than cut short; a file that
// is no map stops the program, naming it.
TEST(HostDriveMap, ABackupWithoutTheSettingUsesTheMapSetupKept) {
  ASSERT_TRUE(fs::exists(kZrvData)) << "build the zrvdata target first";
  const program_test::TempFolder temp;
  const fs::path game = temp.Path() / "c" / "GAME";
  fs::create_directories(game);
  const std::string drives = "C=" + (temp.Path() / "c").string();
  const HostRun setup = RunHostProgram(Built("setup/setup"), {}, game, "y", drives);
  ASSERT_EQ(setup.status, 0) << setup.output;

  const HostRun backup = RunHostProgram(kZrvData, {"backup", "bk"}, game, "");
  EXPECT_EQ(backup.status, 0) << backup.output;
  EXPECT_EQ(backup.output, "Backed up 10 files to " + (game / "bk").string() + "\n");

  fs::remove(game / ".zorvane-drives");
  const HostRun cut_short = RunHostProgram(kZrvData, {"backup", "bk2"}, game, "");
  EXPECT_EQ(cut_short.status, 1);
  EXPECT_NE(cut_short.output.find("backup refused"), std::string::npos) << cut_short.output;
  EXPECT_FALSE(fs::exists(game / "bk2"));

  program_test::WriteFileBytes(game / ".zorvane-drives", {'C', '\n'});
  const HostRun malformed = RunHostProgram(kZrvData, {"check"}, game, "");
  EXPECT_EQ(malformed.status, 255);
  EXPECT_NE(malformed.output.find((game / ".zorvane-drives").string()), std::string::npos) << malformed.output;
}

}  // namespace
}  // namespace zrvdata_test
