// Runs a program in a real terminal: a detached tmux session (80×25 unless
// told otherwise) on a socket of its own, so tests never meet each other's
// sessions. The program runs from a small shell script inside the pane that
// records the terminal's modes (stty -g) before and after it, its process id
// and its exit status; the pane stays open afterwards so the last picture can
// be captured. The program runs in a UTF-8 locale (LANG=C.UTF-8, LC_ALL and
// LC_CTYPE unset) and with NO_COLOR unset, unless its environment settings
// say otherwise.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct PaneLayout {
  int columns = 80;
  int rows = 25;
  // After the program, the shell writes "EXIT=<status>" (no line end) where
  // its cursor is, as a shell prompt would.
  bool shell_line_after = false;
};

class TmuxSession {
 public:
  // False when tmux is not installed (tests then skip).
  static bool Available();

  // Starts argv[0] with its arguments in the pane. Extra environment
  // settings ("NAME=value") go in front of it.
  explicit TmuxSession(std::vector<std::string> argv, std::vector<std::string> environment = {},
                       PaneLayout layout = {});
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  ~TmuxSession();  // ends the tmux server and removes the scratch folder

  // tmux key names ("Enter", "M-h", "F1", "BSpace", "x").
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it stands.
  void SendText(const std::string& text);
  // Changes the pane's size (the program gets SIGWINCH).
  void Resize(int columns, int rows);

  // The pane as text, one line per row (trailing blanks as tmux gives them).
  std::string Capture() const;
  // The same with the colour and attribute escapes (capture-pane -e).
  std::string CaptureWithAttributes() const;

  // The pane's cursor: column and row from 0.
  std::pair<int, int> Cursor() const;

  // Waits (at most timeout) until the pane shows text; false when it never did.
  bool WaitForText(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until the pane's text is exactly what done accepts; false on time out.
  bool WaitForCapture(const std::function<bool(const std::string&)>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until the program has ended; its exit status (128 + n after signal
  // n), or nullopt when it did not end in time.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The program's process id once it runs (nullopt until it has started).
  std::optional<pid_t> ProgramPid(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // After the end: true when the terminal's modes are what they were before.
  bool ModesRestored() const;
  std::string ModesBefore() const;
  std::string ModesAfter() const;

 private:
  std::string ReadScratch(const std::string& name) const;
  std::string Tmux(std::vector<std::string> arguments) const;

  std::string socket_;
  std::string scratch_;  // folder for the script and what it records
};

}  // namespace testsupport
