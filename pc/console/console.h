// The local console: the SysOp's screen and keyboard.
//
// Output goes into the ScreenModel (the truth tests inspect); text goes
// through the teletype, as the screen interpreter's does. When standard
// output is a terminal a presenter mirrors the model onto it; otherwise a
// plain UTF-8 transcript is written, one line per screen line. Keys come from
// a raw terminal or from piped bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/base/clock.h"
#include "pc/console/keyboard.h"
#include "pc/console/screen_model.h"
#include "pc/console/speaker.h"
#include "pc/console/teletype.h"

namespace pc {

// Where the console's keys come from and where its picture goes.
class ConsoleBackend;

// Who the picture is for: a person who watches it as it is drawn (a
// terminal), or a log that is read afterwards (a file or a pipe).
enum class Viewer { kPerson, kLog };

// The host descriptors a console writes to: its picture (standard output)
// and its reports and notes (standard error).
enum class HostOutput { kPicture, kReports };

class Console final : public Speaker {
 public:
  // The status of a program whose piped keys ran out while it waited.
  static constexpr int kInputEndedStatus = 1;

  // The host's console: stdin/stdout, terminal or not.
  static std::unique_ptr<Console> ForHost(Clock& clock);
  // A console for tests: keys are the given bytes (LF and CR give Enter,
  // "\0" + scan code an extended key); the transcript is kept in memory,
  // and the picture is taken to be watched as a terminal is, unless viewer
  // says it goes to a log.
  static std::unique_ptr<Console> ForTest(std::string keys, Clock& clock, Viewer viewer = Viewer::kPerson);

  Console(std::unique_ptr<ConsoleBackend> backend, Clock& clock);
  ~Console() override;  // Close()
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Shows the last picture (ends the transcript) and restores the terminal.
  // The model can still be written afterwards; nothing more is shown.
  void Close();

  ScreenModel& Screen() { return screen_; }
  Clock& GetClock() { return clock_; }

  // Text output at the cursor in the current attribute (CP437 bytes), by the
  // teletype's rules: CR, LF, BS and BEL act; other bytes are drawn; wrap at
  // column 80, scroll at row 25.
  void SetTextColor(int colour);  // 0-15: foreground only, background kept
  void Write(std::string_view cp437);
  void WriteLine(std::string_view cp437 = {});
  void ClearScreen();       // window cleared, cursor home
  void ClearToEndOfLine();
  void InsertLine();
  void DeleteLine();
  void GotoXY(int column, int row);  // 1-based
  // The line that says why the program ends (the I/O error report, a
  // refusal, the end of piped keys), on a line of its own. A transcript
  // holds it whole, however far past column 80 the screen wraps it; when the
  // transcript is not on a terminal, the line goes to standard error as
  // well, so a script that keeps the transcript still sees why the program
  // failed.
  void WriteEndReport(std::string_view cp437);
  // A line (UTF-8) that tells the reader of a log what the program did that
  // the screen shows only in passing (a file it created). It is not drawn:
  // when the picture goes to a log (a file or a pipe) rather than a
  // terminal, it is written on standard error at once, so a run whose
  // transcript is thrown away (cron) still tells of it. When standard output
  // and error are one file the transcript already holds it: nothing more.
  void ReportToLog(std::string_view utf8);
  int WhereX() const;                // 1-based
  int WhereY() const;

  // Keyboard. When piped input ends while a key is awaited, a clear message
  // is shown and ProgramEnd is thrown with a non-zero status.
  bool KeyPressed();
  Key ReadKey();
  // A line with echo and Backspace editing, ended by Enter (not included).
  std::string ReadLine();
  // Blocks until a key is waiting, one of extra_fds is readable, or
  // timeout_ms passes (negative: no limit). Consumes nothing. Flushes the
  // picture first. When piped input has ended and no extra_fds are watched,
  // ends the program as ReadKey does.
  void WaitForInput(int timeout_ms, std::span<const int> extra_fds = {});

  // The PC speaker and waits.
  void Sound(int frequency_hz) override;
  void NoSound() override;
  void BiosBeep() override;
  void Delay(int delay_ms);
  // A wait that is only there so that a person can follow the screen: the
  // picture is shown, then the wait is made only when a person watches it.
  // A log gets the same picture at once.
  void PauseForPerson(int delay_ms);
  Viewer PictureViewer() const;

  // Shows what changed on the terminal now.
  void Flush();

  // A message whose host text (UTF-8) the CP437 screen cannot show as it
  // stands, such as a folder name with no CP437 form: the host's console
  // gets it as typed, on standard error once the last picture is shown (at
  // once when the console is closed already).
  void KeepHostNote(std::string utf8);
  // The errno of the first write to output that failed (a full disk, a pipe
  // nobody reads); 0 while every write went through. A failed descriptor is
  // written no more, so a log holds what came before the failure.
  int WriteError(HostOutput output) const;
  const std::vector<std::string>& HostNotes() const { return host_notes_; }
  // For tests: the transcript written so far (UTF-8, one line per row).
  std::string Transcript() const;
  // For tests: the bells rung so far.
  int BellCount() const { return bells_; }

 private:
  void RingBell();
  [[noreturn]] void InputEnded();
  void WriteNote(std::string_view utf8);

  ScreenModel screen_;
  Teletype teletype_{screen_, *this};
  Clock& clock_;
  std::unique_ptr<ConsoleBackend> backend_;
  std::string keys_;  // the BIOS key stream taken from the backend, not yet read
  std::vector<std::string> host_notes_;
  int notes_write_error_ = 0;
  int bells_ = 0;
  bool sounding_ = false;
  bool closed_ = false;
};

// The character of one key for a local prompt, turned to its capital (only
// a to z change); 0 for an extended key, whose scan code can never pass for
// a letter (Shift-F6 sends 0 and 59h, the code of "Y").
std::uint8_t ReadCapitalKey(Console& console);

}  // namespace pc
