// The two sides of a console behind pc::Console: where its keys come from
// and where its picture goes. Console::ForHost and Console::ForTest build
// them; other hosts (a test with a pipe, a pty) can build their own.
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "pc/console/console.h"
#include "pc/console/screen_model.h"
#include "pc/console/terminal_mode.h"
#include "pc/console/terminal_presenter.h"

namespace pc {

enum class WaitOutcome {
  kKey,          // a key is waiting
  kExtraFd,      // one of the extra descriptors is readable
  kTimeout,
  kInterrupted,  // a signal (a window resize) cut the wait short
  kEnded,        // no key will ever come and nothing else is watched
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Appends the keys that are waiting now, without blocking.
  virtual void Poll(std::string& keys) = 0;
  // Blocks until a key is appended to keys, an extra descriptor is readable
  // or timeout_ms passes (negative: no limit). Never returns kEnded while
  // extra descriptors are watched.
  virtual WaitOutcome Wait(int timeout_ms, std::span<const int> extra_fds, std::string& keys) = 0;
};

class Display : public ScreenObserver {
 public:
  // The model the display mirrors; called once, before anything is drawn.
  virtual void Attach(ScreenModel& model) = 0;
  // Shows what changed.
  virtual void Show() = 0;
  virtual void Bell() = 0;
  // The last picture (the end of the transcript); later calls do nothing.
  virtual void Finish() = 0;
  // A line that says why the program ends is about to be drawn, from the
  // start of the cursor's row.
  virtual void BeginReport() {}
  // That line (CP437), now on the screen. A transcript holds it whole, not
  // as the screen rows it wraps onto, and copies it to its report
  // descriptor.
  virtual void EndReport(std::string_view /*cp437*/) {}
  // A line (UTF-8) for the reader of a log, never drawn: a transcript whose
  // picture goes to a log writes it on its report descriptor at once.
  virtual void LogLine(std::string_view /*utf8*/) {}
  // Who the picture is for.
  virtual Viewer PictureViewer() const = 0;
  // The errno of the first write that failed on the picture's descriptor,
  // and on the report descriptor; 0 while every write went through.
  virtual int PictureWriteError() const { return 0; }
  virtual int ReportWriteError() const { return 0; }
  // The transcript kept in memory, when this display keeps one.
  virtual std::string Transcript() const { return {}; }
};

class ConsoleBackend {
 public:
  // Declared first so that it is destroyed last: the terminal is restored
  // after the display's last picture.
  std::unique_ptr<TerminalGuard> guard;
  std::unique_ptr<KeySource> keys;
  std::unique_ptr<Display> display;
  // Host notes go to this descriptor when the console closes; -1: kept only.
  int notes_fd = -1;
};

// Keys read from a descriptor: a raw terminal's sequences decoded, or piped
// bytes taken as they are. A wait also ends (kInterrupted) when wake_fd
// (TerminalGuard::ResizeWakeFd, -1 for none) turns readable.
std::unique_ptr<KeySource> MakeFdKeySource(int fd, bool raw_terminal, int wake_fd = -1);
// Keys given up front, as piped bytes; then the input has ended.
std::unique_ptr<KeySource> MakeStringKeySource(std::string bytes);

// The presenter on a terminal descriptor; plain text (as the transcript) on
// a terminal that cannot move its cursor. guard (may be null) tells of
// window size changes.
std::unique_ptr<Display> MakeTerminalDisplay(int fd, TerminalCapabilities capabilities, TerminalGuard* guard);
// The transcript written to a descriptor as it grows, for a log (a file or
// a pipe); end reports are copied to report_fd (none when negative).
std::unique_ptr<Display> MakeTranscriptDisplay(int fd, int report_fd = -1);
// The transcript kept in memory (Console::Transcript()), for viewer.
std::unique_ptr<Display> MakeMemoryTranscriptDisplay(Viewer viewer = Viewer::kPerson);

// Writes all of text to fd, going on after a partial write or an interrupted
// call, and waiting where a non-blocking descriptor is full: 0 when all is
// written, else the host's errno.
int WriteAllTo(int fd, std::string_view text);

}  // namespace pc
