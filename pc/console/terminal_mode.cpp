#include "pc/console/terminal_mode.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace pc {

namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// Everything the signal handler needs, kept where it can reach it.
struct SavedTerminal {
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t wake_write_fd = -1;  // the write end of the resize wake-up pipe
  int tty_fd = -1;
  termios modes{};
  int output_fd = -1;
  char text[128] = {};
  std::size_t text_length = 0;
  std::array<struct sigaction, kEndingSignals.size()> previous{};
  std::array<bool, kEndingSignals.size()> installed{};
  struct sigaction previous_winch {};
  bool winch_installed = false;
};

SavedTerminal g_saved;  // the one slot a signal handler can see
bool g_atexit_registered = false;

// Async-signal-safe: write(2) and tcsetattr(3) only.
void PutBack() {
  if (!g_saved.armed) return;
  g_saved.armed = 0;
  if (g_saved.output_fd >= 0 && g_saved.text_length > 0) {
    [[maybe_unused]] const ssize_t written = write(g_saved.output_fd, g_saved.text, g_saved.text_length);
  }
  if (g_saved.tty_fd >= 0) tcsetattr(g_saved.tty_fd, TCSANOW, &g_saved.modes);
}

void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  PutBack();
  // SA_RESETHAND has put the default action back: the signal, raised again,
  // ends the program once this handler returns.
  raise(signal_number);
  errno = saved_errno;
}

// Async-signal-safe: a flag and a write(2) that never blocks.
void OnWindowChange(int) {
  const int saved_errno = errno;
  g_saved.resized = 1;
  if (g_saved.wake_write_fd >= 0) {
    [[maybe_unused]] const ssize_t written = write(g_saved.wake_write_fd, "w", 1);
  }
  errno = saved_errno;
}

// A pipe whose ends do not block and stay out of programs started later.
bool OpenWakePipe(int fds[2]) {
  if (pipe(fds) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    fcntl(fds[i], F_SETFD, FD_CLOEXEC);
  }
  return true;
}

void PutBackAtExit() { PutBack(); }

}  // namespace

std::unique_ptr<TerminalGuard> TerminalGuard::Arm(int input_fd, int output_fd, std::string emergency_text) {
  if (g_saved.armed) throw std::logic_error("the terminal is already guarded");
  std::unique_ptr<TerminalGuard> guard(new TerminalGuard());

  g_saved.tty_fd = -1;
  termios modes{};
  if (input_fd >= 0 && isatty(input_fd) && tcgetattr(input_fd, &modes) == 0) {
    g_saved.tty_fd = input_fd;
    g_saved.modes = modes;
    termios raw = modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Ctrl-C still ends the program; suspending or quitting from a raw
    // screen would leave the terminal behind in raw mode.
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    tcsetattr(input_fd, TCSADRAIN, &raw);
  }
  g_saved.output_fd = output_fd;
  g_saved.text_length = std::min(emergency_text.size(), sizeof g_saved.text);
  std::memcpy(g_saved.text, emergency_text.data(), g_saved.text_length);
  g_saved.resized = 0;
  g_saved.armed = 1;
  guard->armed_ = true;

  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    g_saved.installed[i] = false;
    struct sigaction current {};
    sigaction(kEndingSignals[i], nullptr, &current);
    if (current.sa_handler != SIG_DFL) continue;  // ignored (nohup) or taken by the host: left alone
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(kEndingSignals[i], &action, &g_saved.previous[i]);
    g_saved.installed[i] = true;
  }
  int wake[2] = {-1, -1};
  if (OpenWakePipe(wake)) {
    guard->wake_read_fd_ = wake[0];
    g_saved.wake_write_fd = wake[1];
  }
  struct sigaction winch {};
  winch.sa_handler = OnWindowChange;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = 0;  // interrupts a wait, so the picture is redrawn at once
  g_saved.winch_installed = sigaction(SIGWINCH, &winch, &g_saved.previous_winch) == 0;

  if (!g_atexit_registered) {
    std::atexit(PutBackAtExit);
    g_atexit_registered = true;
  }
  return guard;
}

TerminalGuard::~TerminalGuard() {
  Restore();
  if (wake_read_fd_ >= 0) close(wake_read_fd_);
}

void TerminalGuard::Restore() {
  if (!armed_) return;
  armed_ = false;
  // Nothing to write in an orderly end: the presenter has left the picture.
  g_saved.text_length = 0;
  if (g_saved.tty_fd >= 0) tcsetattr(g_saved.tty_fd, TCSADRAIN, &g_saved.modes);
  g_saved.armed = 0;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (g_saved.installed[i]) sigaction(kEndingSignals[i], &g_saved.previous[i], nullptr);
    g_saved.installed[i] = false;
  }
  if (g_saved.winch_installed) sigaction(SIGWINCH, &g_saved.previous_winch, nullptr);
  g_saved.winch_installed = false;
  // The read end stays open while the guard lives: a wait may still watch it.
  if (g_saved.wake_write_fd >= 0) close(g_saved.wake_write_fd);
  g_saved.wake_write_fd = -1;
}

void TerminalGuard::DrainWake(int fd) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

bool TerminalGuard::TakeResize() {
  if (!g_saved.resized) return false;
  g_saved.resized = 0;
  return true;
}

}  // namespace pc
