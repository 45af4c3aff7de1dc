// The host terminal's modes for the length of a run.
//
// While a TerminalGuard is armed, the keyboard terminal is in raw mode (no
// echo, no line editing, every key at once; Ctrl-C still interrupts) and the
// terminal is put back on every way out: the guard's destruction, exit(),
// and the signals that end a program (interrupt, quit, hang-up, terminate),
// whose handler restores the modes and then re-raises the signal so the
// program ends as the signal says. A signal handler can only reach state that
// lives outside any object, so the guard keeps its saved modes in one
// process-wide slot: only one guard can be armed at a time.
#pragma once

#include <memory>
#include <string>

namespace pc {

class TerminalGuard {
 public:
  // Puts the terminal on input_fd into raw mode when it is one (-1: no
  // keyboard terminal) and arms the restore. emergency_text is written to
  // output_fd when a signal ends the program (attributes off, cursor shown).
  // Throws std::logic_error when another guard is armed.
  static std::unique_ptr<TerminalGuard> Arm(int input_fd, int output_fd, std::string emergency_text);

  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
  ~TerminalGuard();

  // Puts the modes back now and disarms; later calls do nothing.
  void Restore();
  // True once after the terminal window changed size.
  bool TakeResize();
  // A descriptor that turns readable when the window changes size, so a wait
  // that watches it wakes even when the signal came just before the wait
  // began; -1 when there is none. Whoever wakes on it drains it.
  int ResizeWakeFd() const { return wake_read_fd_; }
  // Reads away what the resize signal wrote on fd.
  static void DrainWake(int fd);

 private:
  TerminalGuard() = default;
  bool armed_ = false;
  int wake_read_fd_ = -1;
};

}  // namespace pc
