// Every built program on the command line: --help and --version answer on
// standard output and touch nothing, in an empty folder and in a game; and
// the line that says why a program failed reaches standard error when
// standard output is a transcript.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "setup/program_test_support.h"

namespace {

namespace fs = std::filesystem;
using program_test::FileBytes;
using program_test::TempFolder;

struct Program {
  const char* name;
  const char* path;  // in the build tree
};

constexpr Program kPrograms[] = {
    {"setup", "setup/setup"},       {"ZrvScan", "scan/ZrvScan"},      {"reroll", "reroll/reroll"},
    {"termcfg", "termcfg/termcfg"}, {"ansiview", "ansiview/ansiview"},
};

std::string Built(const char* path) { return std::string(ZORVANE_BINARY_DIR) + "/" + path; }

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program in folder with keys on standard input, its standard output
// and error in files of their own (or both in one, as 2>&1), and
// ZORVANE_DRIVES as given (unset when nullopt).
ProgramRun RunIn(const fs::path& folder, const std::string& program, const std::vector<std::string>& arguments,
          const std::string& keys = "", std::optional<std::string> drives = std::nullopt,
          bool errors_with_output = false) {
  const TempFolder files;
  const fs::path in_path = files.Path() / "in";
  const fs::path out_path = files.Path() / "out";
  const fs::path err_path = files.Path() / "err";
  program_test::WriteFileBytes(in_path, std::vector<std::uint8_t>(keys.begin(), keys.end()));
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = errors_with_output ? out : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (drives) ::setenv("ZORVANE_DRIVES", drives->c_str(), 1);
    else ::unsetenv("ZORVANE_DRIVES");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto text = [](const fs::path& path) {
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    return std::string(bytes.begin(), bytes.end());
  };
  run.out = text(out_path);
  if (!errors_with_output) run.err = text(err_path);
  return run;
}

// Every entry under root with its kind, bytes, mode and time stamp.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string state = std::to_string(static_cast<int>(entry.status().permissions())) + " " +
                        std::to_string(entry.last_write_time().time_since_epoch().count());
    if (entry.is_regular_file()) {
      const std::vector<std::uint8_t> bytes = FileBytes(entry.path());
      state += " " + std::string(bytes.begin(), bytes.end());
    }
    snapshot[fs::relative(entry.path(), root).string()] = state;
  }
  return snapshot;
}

class StandardOptionsTest : public ::testing::TestWithParam<Program> {
 protected:
  // One game for every program: no test may change it.
  static void SetUpTestSuite() {
    game_ = new TempFolder();
    ASSERT_EQ(RunIn(game_->Path(), Built("setup/setup"), {}, "y").status, 0);
    // A terminal configuration as well, so that termcfg would have one to open.
    program_test::WriteFileBytes(game_->Path() / "ZRVTERM.CFG", std::vector<std::uint8_t>(12, 1));
  }
  static void TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
  }
  static TempFolder* game_;
};

TempFolder* StandardOptionsTest::game_ = nullptr;

TEST_P(StandardOptionsTest, AnswerOnStandardOutputAndTouchNothing) {
  const Program program = GetParam();
  const std::string path = Built(program.path);
  ASSERT_TRUE(fs::exists(path)) << "build " << program.name << " first";

  ASSERT_NE(game_, nullptr);
  ASSERT_TRUE(fs::exists(game_->Path() / "ZORVANE.CFG"));
  const TempFolder empty;

  const std::string version = std::string(program.name) + " (Zorvane maintenance kit) " + ZORVANE_VERSION + "\n";
  std::optional<std::string> help;  // the same text wherever it is asked for
  struct Ask {
    std::vector<std::string> arguments;
    std::optional<std::string> drives;
  };
  const std::vector<Ask> asks = {
      {{"--help"}, std::nullopt},
      {{"--version"}, std::nullopt},
      {{"3", "--help"}, std::nullopt},
      {{"--version"}, "not a drive table"},  // answered before the drives are looked at
      {{"--help"}, "D=/nonexistent"},        // a working directory on no drive
  };
  for (const fs::path& folder : {empty.Path(), game_->Path()}) {
    const auto before = Snapshot(folder);
    for (const Ask& ask : asks) {
      const std::string where = folder.filename().string() + " " + ask.arguments.back() +
                                (ask.drives ? " ZORVANE_DRIVES=" + *ask.drives : "");
      // No keys at all: a program that showed a prompt would stop with status 1.
      const ProgramRun run = RunIn(folder, path, ask.arguments, "", ask.drives);
      EXPECT_EQ(run.status, 0) << where << "\n" << run.out << run.err;
      EXPECT_EQ(run.err, "") << where;
      if (ask.arguments.back() == "--version") {
        EXPECT_EQ(run.out, version) << where;
        continue;
      }
      EXPECT_EQ(run.out.rfind(std::string("Usage: ") + program.name, 0), 0u) << where << "\n" << run.out;
      for (const char* part : {"\nFiles:\n", "\nExit status:\n  0 ", "ZORVANE_DRIVES", "--version"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << where << ": " << part;
      }
      // Every line fits an 80-column terminal.
      std::size_t line_start = 0;
      for (std::size_t end = run.out.find('\n'); end != std::string::npos; end = run.out.find('\n', line_start)) {
        EXPECT_LE(end - line_start, 79u) << where << ": " << run.out.substr(line_start, end - line_start);
        line_start = end + 1;
      }
      if (!help) help = run.out;
      EXPECT_EQ(run.out, *help) << where;
    }
    EXPECT_EQ(Snapshot(folder), before) << folder;
  }
  EXPECT_TRUE(fs::is_empty(empty.Path()));
}

INSTANTIATE_TEST_SUITE_P(Programs, StandardOptionsTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(EndReport, GoesToStandardErrorWhenOutputIsATranscript) {
  const TempFolder folder;
  program_test::WriteFileBytes(folder.Path() / "ZRVTERM.CFG", {1, 2, 3, 4, 5});
  // termcfg cannot read a 5-byte ZRVTERM.CFG: the I/O error report.
  const ProgramRun short_file = RunIn(folder.Path(), Built("termcfg/termcfg"), {});
  EXPECT_EQ(short_file.status, 100);
  EXPECT_EQ(short_file.err.rfind("Runtime error 100 ", 0), 0u) << short_file.err;
  EXPECT_EQ(short_file.err.find('\n'), short_file.err.size() - 1) << short_file.err;
  EXPECT_NE(short_file.out.find("Runtime error 100 "), std::string::npos) << short_file.out;
  // Piped keys that run out before setup's answer.
  const ProgramRun ended = RunIn(folder.Path(), Built("setup/setup"), {}, "q");
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err, "Input ended while waiting for a key.\n");
  EXPECT_NE(ended.out.find("Input ended while waiting for a key."), std::string::npos);
  // Output and errors on one file (2>&1): the line shows once.
  const ProgramRun together = RunIn(folder.Path(), Built("setup/setup"), {}, "q", std::nullopt, true);
  EXPECT_EQ(together.status, 1);
  const std::string line = "Input ended while waiting for a key.";
  const std::size_t first = together.out.find(line);
  ASSERT_NE(first, std::string::npos) << together.out;
  EXPECT_EQ(together.out.find(line, first + 1), std::string::npos) << together.out;
}

}  // namespace
