/*
 * Ties a screen model, a key source and a display into one console. Text passes through the
 * teletype; the display observes the model, and the picture reaches the host when Flush calls Show
 * or when the display acts on the model's own notices. Keys collect in keys_, filled by the
 * backend and emptied by TakeKey. Calls about to block flush first, so that the person sees what
 * was written before the wait. Close ends the picture, restores the terminal and then writes the
 * notes, in that order.
 */
#include "pc/console/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "pc/console/console_backend.h"
#include "pc/base/io_error.h"
#include "pc/console/keyboard.h"

namespace pc {

namespace {

// The most characters ReadLine keeps; further ones are neither stored nor echoed.
constexpr int kLineLimit = 255;
// The BIOS teletype beep: 896 Hz for 31/64 s, and the caller waits for it.
constexpr int kBiosBeepMs = 31 * 1000 / 64;

// Whether two descriptors lead to one file or pipe (2>&1), where a line
// copied from one to the other would show twice.
bool SameOpenFile(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  // Device and inode together name one file. A failed fstat counts as different, so reports then
  // keep their own descriptor.
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::unique_ptr<Console> Console::ForHost(Clock& clock) {
  const bool keyboard_is_terminal = isatty(STDIN_FILENO) != 0;
  const bool screen_is_terminal = isatty(STDOUT_FILENO) != 0;
  auto backend = std::make_unique<ConsoleBackend>();
  TerminalCapabilities capabilities;
  if (screen_is_terminal) capabilities = TerminalCapabilities::FromTerminfo(STDOUT_FILENO);
  if (keyboard_is_terminal || screen_is_terminal) {
    // Built before capabilities is moved into the display below, and handed to the guard up front.
    const std::string emergency =
        screen_is_terminal ? capabilities.reset + capabilities.show_cursor + "\r\n" : std::string();
    backend->guard = TerminalGuard::Arm(keyboard_is_terminal ? STDIN_FILENO : -1, STDOUT_FILENO, emergency);
  }
  backend->keys =
      MakeFdKeySource(STDIN_FILENO, keyboard_is_terminal, backend->guard ? backend->guard->ResizeWakeFd() : -1);
  if (screen_is_terminal) {
    backend->display = MakeTerminalDisplay(STDOUT_FILENO, std::move(capabilities), backend->guard.get());
  } else {
    // -1 leaves out the separate report copy, since the transcript already carries the line into
    // the same file.
    backend->display = MakeTranscriptDisplay(STDOUT_FILENO, SameOpenFile(STDOUT_FILENO, STDERR_FILENO)
                                                                ? -1
                                                                : STDERR_FILENO);
  }
  backend->notes_fd = STDERR_FILENO;
  return std::make_unique<Console>(std::move(backend), clock);
}

std::unique_ptr<Console> Console::ForTest(std::string keys, Clock& clock, Viewer viewer) {
  auto backend = std::make_unique<ConsoleBackend>();
  backend->keys = MakeStringKeySource(std::move(keys));
  backend->display = MakeMemoryTranscriptDisplay(viewer);
  return std::make_unique<Console>(std::move(backend), clock);
}

Console::Console(std::unique_ptr<ConsoleBackend> backend, Clock& clock)
    : clock_(clock), backend_(std::move(backend)) {
  // Attach comes before SetObserver so that the display has its model before the first notice
  // reaches it.
  backend_->display->Attach(screen_);
  screen_.SetObserver(backend_->display.get());
}

Console::~Console() { Close(); }

void Console::Close() {
  // The destructor comes here again after an explicit Close; the flag keeps the notes from being
  // written twice.
  if (closed_) return;
  closed_ = true;
  backend_->display->Finish();
  if (backend_->guard) backend_->guard->Restore();
  for (const std::string& note : host_notes_) WriteNote(note);
}

void Console::KeepHostNote(std::string utf8) {
  // Close walks the stored notes once, so a later note has to be written here. It is stored either
  // way, for HostNotes().
  if (closed_) WriteNote(utf8);
  host_notes_.push_back(std::move(utf8));
}

void Console::WriteNote(std::string_view utf8) {
  // A negative descriptor, as ForTest leaves it, keeps the notes in memory only.
  if (backend_->notes_fd < 0 || notes_write_error_ != 0) return;
  notes_write_error_ = WriteAllTo(backend_->notes_fd, std::string(utf8) + "\n");
}

int Console::WriteError(HostOutput output) const {
  if (output == HostOutput::kPicture) return backend_->display->PictureWriteError();
  // The display's reports and the console's own notes keep separate errors; when both failed, the
  // report's is given.
  const int report_error = backend_->display->ReportWriteError();
  return report_error != 0 ? report_error : notes_write_error_;
}

void Console::SetTextColor(int colour) { screen_.SetForeground(colour); }

void Console::Write(std::string_view cp437) { teletype_.Write(cp437); }

void Console::WriteLine(std::string_view cp437) {
  Write(cp437);
  Write("\r\n");
}

void Console::WriteEndReport(std::string_view cp437) {
  // An unfinished row is ended first, because BeginReport counts on the line starting at the start
  // of the cursor's row.
  if (WhereX() > 1) WriteLine();
  backend_->display->BeginReport();
  WriteLine(cp437);
  backend_->display->EndReport(cp437);
  Flush();
}

void Console::ReportToLog(std::string_view utf8) { backend_->display->LogLine(utf8); }

void Console::ClearScreen() { screen_.ClearWindow(); }

void Console::ClearToEndOfLine() { screen_.ClearToEndOfLine(screen_.CursorColumn(), screen_.CursorRow()); }

void Console::InsertLine() { screen_.InsertLine(screen_.CursorRow()); }

void Console::DeleteLine() { screen_.DeleteLine(screen_.CursorRow()); }

void Console::GotoXY(int column, int row) {
  const TextWindow& window = screen_.Window();
  // Both counts start at 1 in the window's corner: with window.left at 5, column 1 is screen
  // column 5, and WhereX turns 5 back into 1.
  screen_.SetCursor(window.left + column - 1, window.top + row - 1);
}

int Console::WhereX() const { return screen_.CursorColumn() - screen_.Window().left + 1; }

int Console::WhereY() const { return screen_.CursorRow() - screen_.Window().top + 1; }

bool Console::KeyPressed() {
  // Polled only when nothing is left over; the keys stay in keys_ for ReadKey.
  if (keys_.empty()) backend_->keys->Poll(keys_);
  if (!keys_.empty()) return true;
  Flush();  // a program polling for a key is showing something meanwhile
  return false;
}

Key Console::ReadKey() {
  // Keys already taken come first, then those waiting now, and only then is the picture flushed,
  // so typed-ahead keys cost no redraw each.
  if (const auto key = TakeKey(keys_)) return *key;
  backend_->keys->Poll(keys_);
  if (const auto key = TakeKey(keys_)) return *key;
  Flush();  // the program waits: what it wrote shows meanwhile
  for (;;) {
    // InputEnded throws, so kEnded never leads to another wait. An interruption redraws, which is
    // where a terminal display picks up a new window size, and then waits again.
    switch (backend_->keys->Wait(-1, {}, keys_)) {
      case WaitOutcome::kEnded: InputEnded(); break;
      case WaitOutcome::kInterrupted: Flush(); break;
      default: break;
    }
    if (const auto key = TakeKey(keys_)) return *key;
  }
}

std::string Console::ReadLine() {
  std::string line;
  for (;;) {
    const Key key = ReadKey();
    if (key.IsExtended()) continue;  // an extended key has no place in a line
    const std::uint8_t ch = key.Char();
    if (ch == kKeyEnter) break;
    if (ch == kKeyBackspace) {
      // On an empty line Backspace does nothing, so it cannot rub out the prompt in front.
      if (!line.empty()) {
        line.pop_back();
        Write("\b \b");
      }
    } else if (ch >= 0x20 && line.size() < kLineLimit) {
      line += static_cast<char>(ch);
      Write(std::string_view(&line.back(), 1));
    }
  }
  Write("\r\n");
  return line;
}

void Console::WaitForInput(int timeout_ms, std::span<const int> extra_fds) {
  Flush();
  if (keys_.empty()) backend_->keys->Poll(keys_);
  if (!keys_.empty()) return;
  using SteadyClock = std::chrono::steady_clock;
  // Fixed once, so that interruptions cannot stretch the wait: if 300 ms of a 1000 ms limit are
  // gone, the next round waits 700. A negative timeout leaves it unused.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int remaining_ms = -1;
    if (timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      remaining_ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    switch (backend_->keys->Wait(remaining_ms, extra_fds, keys_)) {
      case WaitOutcome::kEnded: InputEnded(); break;
      case WaitOutcome::kInterrupted: Flush(); break;
      // A key, a readable extra descriptor and the timeout end the call alike; the caller has to
      // look for itself which it was.
      default: return;
    }
  }
}

void Console::InputEnded() {
  WriteEndReport("Input ended while waiting for a key.");
  throw ProgramEnd(kInputEndedStatus);
}

void Console::Sound(int /*frequency_hz*/) {
  // A terminal has one bell: it rings when the speaker starts, and the
  // program's own waits keep the tone's length.
  if (!sounding_) RingBell();
  // Stays set until NoSound, so a run of Sound calls with changing pitch rings once.
  sounding_ = true;
}

void Console::NoSound() { sounding_ = false; }

void Console::BiosBeep() {
  RingBell();
  // Delay flushes before it sleeps, which sends the bell a terminal display has only queued.
  Delay(kBiosBeepMs);
}

void Console::RingBell() {
  // Counted even where the display's Bell does nothing, as in a transcript.
  ++bells_;
  backend_->display->Bell();
}

void Console::Delay(int delay_ms) {
  Flush();
  clock_.SleepMs(delay_ms);
}

void Console::PauseForPerson(int delay_ms) {
  Flush();
  if (PictureViewer() == Viewer::kPerson) clock_.SleepMs(delay_ms);
}

Viewer Console::PictureViewer() const { return backend_->display->PictureViewer(); }

void Console::Flush() { backend_->display->Show(); }

std::string Console::Transcript() const { return backend_->display->Transcript(); }

std::uint8_t ReadCapitalKey(Console& console) {
  const std::uint8_t ch = console.ReadKey().Char();
  if (ch >= 'a' && ch <= 'z') return static_cast<std::uint8_t>(ch - 'a' + 'A');
  return ch;
}

}  // namespace pc
