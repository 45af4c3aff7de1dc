/*
 * Runs a program in a detached tmux server of its own, so that a test can type keys, read the
 * screen and learn the exit status and terminal modes. The constructor writes a tmux configuration
 * and a shell script into a scratch folder and starts a session on the script. After that, tmux
 * commands on the session's socket carry keys and screens, while the script reports through files
 * in the folder. The waiting methods poll the screen or those files until a deadline.
 */
#include "support/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs a command without a shell; its standard output is collected.
Outcome Run(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp failed. _exit leaves the stdio buffers copied from the parent
    // unflushed; 127 is the shell's status for a command not found.
    _exit(127);
  }
  // The read loop ends only when no write end is open, so the parent must close its own first.
  close(pipe_fds[1]);
  Outcome outcome;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) outcome.output.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  // Waiting comes after the reading: a child with more output than the pipe holds would block, and
  // never end, if nobody read it.
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

// done is tried before the clock is looked at, so it runs at least once, even with a timeout of
// zero.
template <typename Done>
bool Poll(std::chrono::milliseconds timeout, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::atomic<int> g_sessions{0};

}  // namespace

bool TmuxSession::Available() { return Run({"tmux", "-V"}).status == 0; }

TmuxSession::TmuxSession(std::vector<std::string> argv, std::vector<std::string> environment, PaneLayout layout) {
  socket_ = "zorvane-test-" + std::to_string(getpid()) + "-" + std::to_string(g_sessions++);
  std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-tmux-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  scratch_ = pattern;

  // Sixteen colours when the terminfo entry is there, else tmux's default.
  const bool has_tmux_terminfo = Run({"infocmp", "tmux-256color"}).status == 0;
  {
    std::ofstream config(scratch_ + "/tmux.conf");
    config << "set -g status off\n"
           << "set -g history-limit 0\n"
           << "set -g default-terminal " << (has_tmux_terminfo ? "tmux-256color" : "screen") << "\n";
  }
  // NO_COLOR of the shell that runs the tests would take the colours away.
  std::string command = "-u LC_ALL -u LC_CTYPE -u NO_COLOR LANG=C.UTF-8 ";
  // env takes the first word without an equals sign as the program, so the settings go before
  // argv.
  for (const auto& setting : environment) command += ShellQuote(setting) + " ";
  for (const auto& a : argv) command += ShellQuote(a) + " ";
  const std::string dir = ShellQuote(scratch_);
  {
    // The inner shell writes its own process id and then execs env, which execs the program, so
    // the id stays right. The pid and status files are moved into place, so a poller that sees one
    // can read it whole. The modes are saved before the status appears, and the final sleep keeps
    // the pane and its screen for Capture.
    std::ofstream script(scratch_ + "/run.sh");
    script << "stty -g > " << dir << "/before\n"
           << "sh -c 'echo $$ > \"$0\"/pid.tmp && mv \"$0\"/pid.tmp \"$0\"/pid && exec env \"$@\"' " << dir << " "
           << command << "\n"
           << "status=$?\n"
           << "stty -g > " << dir << "/after\n"
           << (layout.shell_line_after ? "printf 'EXIT=%s' $status\n" : "")
           << "echo $status > " << dir << "/status.tmp && mv " << dir << "/status.tmp " << dir << "/status\n"
           << "exec sleep 3600\n";
  }
  const Outcome started = Run({"tmux", "-L", socket_, "-f", scratch_ + "/tmux.conf", "new-session", "-d", "-x",
                               std::to_string(layout.columns), "-y", std::to_string(layout.rows), "sh " + ShellQuote(scratch_ + "/run.sh")});
  if (started.status != 0) throw std::runtime_error("tmux new-session failed");
}

TmuxSession::~TmuxSession() {
  Run({"tmux", "-L", socket_, "kill-server"});
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
}

std::string TmuxSession::Tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"tmux", "-L", socket_});
  return Run(arguments).output;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", "0"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

// With -l the text is typed as it stands, so Enter is five letters here but a key in SendKeys.
void TmuxSession::SendText(const std::string& text) { Tmux({"send-keys", "-t", "0", "-l", text}); }

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::pair<int, int> TmuxSession::Cursor() const {
  std::istringstream position(Tmux({"display-message", "-p", "-t", "0", "#{cursor_x} #{cursor_y}"}));
  // The pair keeps -1, -1 when tmux printed nothing, since reading from an empty stream leaves the
  // numbers alone.
  std::pair<int, int> cursor{-1, -1};
  position >> cursor.first >> cursor.second;
  return cursor;
}

std::string TmuxSession::Capture() const { return Tmux({"capture-pane", "-p", "-t", "0"}); }

std::string TmuxSession::CaptureWithAttributes() const {
  return Tmux({"capture-pane", "-p", "-e", "-t", "0"});
}

bool TmuxSession::WaitForText(const std::string& text, std::chrono::milliseconds timeout) const {
  return Poll(timeout, [&] { return Capture().find(text) != std::string::npos; });
}

bool TmuxSession::WaitForCapture(const std::function<bool(const std::string&)>& done,
                                 std::chrono::milliseconds timeout) const {
  return Poll(timeout, [&] { return done(Capture()); });
}

std::string TmuxSession::ReadScratch(const std::string& name) const {
  std::ifstream in(scratch_ + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds timeout) const {
  if (!Poll(timeout, [&] { return std::filesystem::exists(scratch_ + "/status"); })) return std::nullopt;
  // A program ended by a signal shows here as the shell reports it, 128 plus the number: 137 for
  // SIGKILL.
  return std::atoi(ReadScratch("status").c_str());
}

std::optional<pid_t> TmuxSession::ProgramPid(std::chrono::milliseconds timeout) const {
  if (!Poll(timeout, [&] { return std::filesystem::exists(scratch_ + "/pid"); })) return std::nullopt;
  return static_cast<pid_t>(std::atol(ReadScratch("pid").c_str()));
}

std::string TmuxSession::ModesBefore() const { return ReadScratch("before"); }
std::string TmuxSession::ModesAfter() const { return ReadScratch("after"); }

bool TmuxSession::ModesRestored() const {
  const std::string before = ModesBefore();
  // Two files not yet written would both read as empty and compare equal, so an empty before
  // counts as not restored.
  return !before.empty() && before == ModesAfter();
}

}  // namespace testsupport
