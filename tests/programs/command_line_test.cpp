// Every built program on the command line: --help and --version answer on
// standard output and touch nothing, in an empty folder and in a game; and
// the line that says why a program failed reaches standard error when
// standard output is a transcript.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setup/program_test_support.h"

namespace {

namespace fs = std::filesystem;
using program_test::FileBytes;
using program_test::TempFolder;

struct Program {
  const char* name;
  const char* path;       // in the build tree
  const char* installed;  // the command it is installed as
};

constexpr Program kPrograms[] = {
    {"setup", "setup/setup", "zrvsetup"},          {"ZrvScan", "scan/ZrvScan", "zrvscan"},
    {"reroll", "reroll/reroll", "zrvreroll"},      {"termcfg", "termcfg/termcfg", "zrvtermcfg"},
    {"ansiview", "ansiview/ansiview", "zrvansiview"},
};
// The four that take no options of their own.
constexpr Program kSetup = kPrograms[0];
constexpr Program kScan = kPrograms[1];
constexpr Program kReroll = kPrograms[2];
constexpr Program kTermcfg = kPrograms[3];
constexpr Program kAnsiview = kPrograms[4];

std::string Built(const char* path) { return std::string(ZORVANE_BINARY_DIR) + "/" + path; }

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Where a standard output or error goes.
enum class Sink {
  kFile,        // a file of its own, read back after the run
  kFull,        // /dev/full: every write fails with ENOSPC
  kClosedPipe,  // a pipe nobody reads (SIGPIPE ignored: every write fails with EPIPE)
  kOutput,      // standard error only: the same file as standard output (2>&1)
};

struct RunOptions {
  std::string keys;                    // on standard input
  std::optional<std::string> drives;   // ZORVANE_DRIVES; unset when nullopt
  Sink out = Sink::kFile;
  Sink err = Sink::kFile;
  std::string argv0;                   // the name it is called by; the path when empty
};

// Runs a program in folder as options say.
ProgramRun RunIn(const fs::path& folder, const std::string& program, const std::vector<std::string>& arguments,
                 const RunOptions& options) {
  const TempFolder files;
  const fs::path in_path = files.Path() / "in";
  const fs::path out_path = files.Path() / "out";
  const fs::path err_path = files.Path() / "err";
  program_test::WriteFileBytes(in_path, std::vector<std::uint8_t>(options.keys.begin(), options.keys.end()));
  int pipe_fds[2] = {-1, -1};
  if ((options.out == Sink::kClosedPipe || options.err == Sink::kClosedPipe) && ::pipe(pipe_fds) != 0) return {};
  // Nobody reads the pipe from the start: with the read end open in this
  // process until after the fork, an early write would still fit.
  if (pipe_fds[0] >= 0) ::close(std::exchange(pipe_fds[0], -1));
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    const auto open_sink = [&](Sink sink, const fs::path& path) {
      switch (sink) {
        case Sink::kFull: return ::open("/dev/full", O_WRONLY);
        case Sink::kClosedPipe: return ::dup(pipe_fds[1]);
        default: return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      }
    };
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = open_sink(options.out, out_path);
    const int err = options.err == Sink::kOutput ? out : open_sink(options.err, err_path);
    if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
    if (pipe_fds[1] >= 0) {
      ::close(pipe_fds[1]);
      ::signal(SIGPIPE, SIG_IGN);  // kept across exec
    }
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (options.drives) ::setenv("ZORVANE_DRIVES", options.drives->c_str(), 1);
    else ::unsetenv("ZORVANE_DRIVES");
    const std::string argv0 = options.argv0.empty() ? program : options.argv0;
    std::vector<char*> argv{const_cast<char*>(argv0.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  for (const int fd : pipe_fds) {
    if (fd >= 0) ::close(fd);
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
  run.err = text(err_path);
  return run;
}

// Runs a program in folder with keys on standard input, its standard output
// and error in files of their own (or both in one, as 2>&1), and
// ZORVANE_DRIVES as given (unset when nullopt).
ProgramRun RunIn(const fs::path& folder, const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& keys = "", std::optional<std::string> drives = std::nullopt,
                 bool errors_with_output = false) {
  return RunIn(folder, program, arguments,
               RunOptions{keys, std::move(drives), Sink::kFile, errors_with_output ? Sink::kOutput : Sink::kFile, ""});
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
      {{"-h"}, std::nullopt},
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

// A fresh game, as setup makes it, in folder.
void MakeGame(const fs::path& folder) { ASSERT_EQ(RunIn(folder, Built(kSetup.path), {}, "y").status, 0); }

// An option a program does not take stops it before it reads a key or
// touches a file: status 2, and a message under the name it was called by.
TEST(UsageErrors, AnOptionAProgramDoesNotTakeTouchesNothing) {
  const TempFolder game;
  MakeGame(game.Path());
  const TempFolder empty;
  // Each list's last argument is the option: after a number, before --help.
  const std::vector<std::vector<std::string>> argument_lists = {
      {"--force"}, {"--hepl"}, {"-x"}, {"-F"}, {"3", "--verbose"}, {"--help=all"}, {"-v", "--help"}};
  for (const Program& program : {kSetup, kScan, kReroll, kTermcfg}) {
    for (const fs::path& folder : {empty.Path(), game.Path()}) {
      const auto before = Snapshot(folder);
      for (const std::vector<std::string>& arguments : argument_lists) {
        const std::string option = arguments.back() == "--help" ? arguments.front() : arguments.back();
        const std::string where = std::string(program.installed) + " " + option + " in " + folder.filename().string();
        // Keys that would make each program act, had it run.
        const ProgramRun run =
            RunIn(folder, Built(program.path), arguments,
                  RunOptions{"ymagus\na2\n\r", std::nullopt, Sink::kFile, Sink::kFile, program.installed});
        EXPECT_EQ(run.status, 2) << where << "\n" << run.out << run.err;
        EXPECT_EQ(run.out, "") << where;
        const std::string name = program.installed;
        EXPECT_EQ(run.err.rfind(name + ": unknown option " + option + "\nUsage: " + name, 0), 0u) << where << "\n"
                                                                                                << run.err;
        EXPECT_NE(run.err.find("Try '" + name + " --help' for more information.\n"), std::string::npos) << where;
      }
      EXPECT_EQ(Snapshot(folder), before) << program.installed;
    }
  }
  EXPECT_TRUE(fs::is_empty(empty.Path()));
}

// 0 only when the program did what was asked (No counts); 1 for a refusal or
// a finding; the DOS error after a Runtime error report.
TEST(ExitStatuses, EveryEndHasItsStatus) {
  struct Case {
    const char* what;
    Program program;
    std::vector<std::string> arguments;
    const char* keys;
    bool game;             // in a fresh game; else in an empty folder
    const char* lost;      // a file of the game removed first
    int status;
    const char* shown;     // a line the transcript holds
    const char* err_start; // what standard error begins with ("" when it holds nothing)
  };
  const Case cases[] = {
      {"setup, No", kSetup, {}, "n", false, "", 0, "Setup Halted.", ""},
      {"setup, a drive of no number and an argument not read", kSetup, {"foo", "bar"}, "n", false, "", 0,
       "Setup Halted.", ""},
      {"setup, Yes", kSetup, {}, "y", false, "", 0, "Zorvane should run once configured.", ""},
      {"zrvscan", kScan, {}, "", true, "", 0, "Diagnostic Scan Complete.", ""},
      {"zrvscan without ZORVANE.CFG", kScan, {}, "", false, "", 103, "Please load Config.Exe and configure this system.",
       "Runtime error 103 "},
      {"zrvreroll, No", kReroll, {}, "n", true, "", 0, "Do you still wish to run this program? \u2219 No", ""},
      {"zrvreroll, a wrong password", kReroll, {}, "ywrong\n", true, "", 1, "Enter in SysOp Password \u2219", ""},
      // The safety backup before the reroll is named on standard error only.
      {"zrvreroll, the password", kReroll, {}, "ymagus\n", true, "", 0, "Game Reroll Complete.",
       "safety backup before reroll made in "},
      {"zrvreroll, Env.Dat missing", kReroll, {}, "ymagus\n", true, "Data/ENV.DAT", 1,
       "File Env.Dat Not Found. Run ZrvScan.", ""},  // refused before any safety backup
      {"zrvreroll without ZORVANE.CFG", kReroll, {}, "y", false, "", 2,
       "Please load Config.Exe and configure this system.", "Runtime error 2 "},
      {"zrvtermcfg, Enter", kTermcfg, {}, "\r", false, "", 0, "Exit", ""},
      {"zrvtermcfg, keys run out", kTermcfg, {}, "", false, "", 1, "Input ended while waiting for a key.",
       "Input ended while waiting for a key.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder folder;
    if (c.game) MakeGame(folder.Path());
    if (*c.lost != '\0') {
      ASSERT_TRUE(fs::remove(folder.Path() / c.lost));
    }
    const ProgramRun run = RunIn(folder.Path(), Built(c.program.path), c.arguments,
                                 RunOptions{c.keys, std::nullopt, Sink::kFile, Sink::kFile, c.program.installed});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(std::string(c.shown) + "\n"), std::string::npos) << run.out;
    if (*c.err_start == '\0') {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
    }
  }
}

// Standard output or error that cannot be written (a full disk, a pipe
// nobody reads): reported on standard error when that works, and never a
// status of 0; a program that ends for a reason of its own keeps its status.
TEST(ExitStatuses, AFailedWriteToStandardOutputOrErrorIsNeverStatusZero) {
  struct Case {
    const char* what;
    Program program;
    std::vector<std::string> arguments;
    const char* keys;
    bool game;
    Sink out;
    Sink err;
    int status;
    std::string err_start;  // what standard error begins with (when it is a file)
    std::string err_end;    // and ends with
  };
  const std::string full = ": cannot write to standard output: No space left on device\n";
  const std::string closed = ": cannot write to standard output: Broken pipe\n";
  std::vector<Case> cases;
  for (const Program& program : kPrograms) {
    for (const char* option : {"--help", "--version"}) {
      cases.push_back({option, program, {option}, "", false, Sink::kFull, Sink::kFile, 101, "",
                       program.installed + full});
    }
    cases.push_back({"--version to a closed pipe", program, {"--version"}, "", false, Sink::kClosedPipe, Sink::kFile,
                     101, "", program.installed + closed});
  }
  const std::vector<Case> runs = {
      {"setup, Yes", kSetup, {}, "y", false, Sink::kFull, Sink::kFile, 101, "", "zrvsetup" + full},
      {"zrvscan", kScan, {}, "", true, Sink::kFull, Sink::kFile, 101, "", "zrvscan" + full},
      {"zrvscan to a closed pipe", kScan, {}, "", true, Sink::kClosedPipe, Sink::kFile, 101, "", "zrvscan" + closed},
      {"zrvreroll, the password", kReroll, {}, "ymagus\n", true, Sink::kFull, Sink::kFile, 101,
       "safety backup before reroll made in ", "zrvreroll" + full},
      {"zrvtermcfg, Enter", kTermcfg, {}, "\r", false, Sink::kFull, Sink::kFile, 101, "", "zrvtermcfg" + full},
      {"zrvansiview on the console", kAnsiview, {"art.ans"}, "", false, Sink::kFull, Sink::kFile, 101, "",
       "zrvansiview" + full},
      {"zrvansiview --dump", kAnsiview, {"--dump", "art.ans"}, "", false, Sink::kFull, Sink::kFile, 101, "",
       "zrvansiview: cannot write the screen dump: No space left on device\n"},
      // An end with a reason of its own keeps its status; both are reported.
      {"zrvscan without ZORVANE.CFG", kScan, {}, "", false, Sink::kFull, Sink::kFile, 103, "Runtime error 103 ",
       "zrvscan" + full},
      {"zrvreroll, a wrong password", kReroll, {}, "ywrong\n", true, Sink::kFull, Sink::kFile, 1, "",
       "zrvreroll" + full},
      // Standard error full: nothing can be reported; the status still tells.
      {"zrvscan, errors to a full disk", kScan, {}, "", true, Sink::kFile, Sink::kFull, 0, "", ""},
      {"zrvscan without ZORVANE.CFG, errors to a full disk", kScan, {}, "", false, Sink::kFile, Sink::kFull, 103, "", ""},
      {"zrvtermcfg, keys run out, errors to a full disk", kTermcfg, {}, "", false, Sink::kFile, Sink::kFull, 1, "", ""},
      {"zrvscan, an unknown option, errors to a full disk", kScan, {"--x"}, "", false, Sink::kFile, Sink::kFull, 2, "",
       ""},
  };
  cases.insert(cases.end(), runs.begin(), runs.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program.installed) + ": " + c.what);
    const TempFolder folder;
    if (c.game) MakeGame(folder.Path());
    program_test::WriteFileBytes(folder.Path() / "art.ans", {'\x1b', '[', '1', ';', '3', '3', 'm', 'H', 'i'});
    const ProgramRun run = RunIn(folder.Path(), Built(c.program.path), c.arguments,
                                 RunOptions{c.keys, std::nullopt, c.out, c.err, c.program.installed});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
    EXPECT_TRUE(run.err.ends_with(c.err_end)) << run.err;
    if (c.err_start.empty() && c.err != Sink::kFull) {
      EXPECT_EQ(run.err, c.err_end);  // nothing else
    }
  }
}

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
  // A report longer than a screen line is one line in the transcript, as
  // on standard error: a log never shows it cut at column 80.
  const fs::path deep = folder.Path() / std::string(90, 'd');
  fs::create_directory(deep);
  const ProgramRun no_config = RunIn(deep, Built("scan/ZrvScan"), {});
  EXPECT_EQ(no_config.status, 103);
  ASSERT_GT(no_config.err.size(), 100u) << no_config.err;
  EXPECT_EQ(no_config.err.find('\n'), no_config.err.size() - 1) << no_config.err;
  EXPECT_NE(no_config.out.find("\n" + no_config.err), std::string::npos) << no_config.out;
  // Output and errors on one file (2>&1): the line shows once.
  const ProgramRun together = RunIn(folder.Path(), Built("setup/setup"), {}, "q", std::nullopt, true);
  EXPECT_EQ(together.status, 1);
  const std::string line = "Input ended while waiting for a key.";
  const std::size_t first = together.out.find(line);
  ASSERT_NE(first, std::string::npos) << together.out;
  EXPECT_EQ(together.out.find(line, first + 1), std::string::npos) << together.out;
}

}  // namespace
