// A door session as the game runs one, for tests: COM1 of a SerialMachine
// wired to a pty whose far end plays the caller, the port taken over by the
// internal routines (StartLine, OpenComPort(1)), LocalOnly false and ANSI
// on, a player loaded from Users.Dat in a temporary folder mapped as drive
// C: (PlayerSlot, CurrentPlayerName and a time limit set, Users.Dat and
// Time.Log open), a clock the test sets, and the SysOp's keyboard.
//
// The SysOp's keyboard is a pipe behind the console (the same console parts
// as Console::ForTest: keys taken as piped bytes, "\0" + scan code an
// extended key, the transcript kept in memory). Keys given before Run are
// there from the start; a script running beside the door presses more while
// it plays the caller. The keys end when the script is done (or at once when
// there is none), so a program still waiting for a key then stops as with
// Console::ForTest.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/console/keyboard.h"
#include "pc/dos/dos.h"
#include "pc/machine/interrupts.h"
#include "pc/machine/serial_machine.h"

namespace door_test {

// The SysOp's extended key (Alt or a function key) with this scan code, as
// the keyboard delivers it.
std::string AltKey(pc::ScanCode scan);

// The ANSI colour sequence of a door colour code (ESC "[0;36;40m" …).
std::string Ansi(std::uint8_t colour_code);

// A clock the test sets; thread-safe, since the caller's script may look at
// it. With a step, every reading moves it on (a key wait then reaches its
// deadline without real waiting).
class SessionClock final : public pc::Clock {
 public:
  pc::DateTime Now() override;
  void SleepMs(int delay_ms) override;
  int MsUntilNextSecond() override;

  void Set(const pc::DateTime& now);
  void SetStepPerReadingMs(int step_ms);

 private:
  std::mutex mutex_;
  pc::ManualClock clock_;
  int step_ms_ = 0;
};

class DoorSession {
 public:
  static constexpr std::uint8_t kPlayerSlot = 3;
  static constexpr std::string_view kPlayerName = "Raven Kade";
  static constexpr std::string_view kSysOpName = "Marla Voss";
  static constexpr std::string_view kSysOpPassword = "Sesame";
  // Where LeaveLimbo puts a player (PositionTable 1 and 2).
  static constexpr std::int16_t kLimboExitX = 14;
  static constexpr std::int16_t kLimboExitY = 9;
  // Wednesday 15 March 1995, 10:20:30; the caller's time ends at 11:00.
  static pc::DateTime StartTime();

  // sysop_keys are on the keyboard from the start.
  explicit DoorSession(std::string sysop_keys = {});
  ~DoorSession();
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  door::Door& Door() { return *door_; }
  // The door holds a reference: changes show at once.
  gamedata::GameConfig& Config() { return config_; }
  gamedata::PlayerOnLine& Player() { return player_; }
  gamedata::PlayerRecord& Record() { return player_.Record(); }
  pc::Console& Console() { return *console_; }
  SessionClock& Clock() { return clock_; }
  pc::SerialMachine& Machine() { return machine_; }
  // COM1 is back with the BBS, as the machine shows it: its interrupt
  // vector is the one found before the door took the port over.
  bool PortGivenBack();
  pc::Dos& Dos() { return dos_; }
  const std::filesystem::path& Folder() const { return folder_; }

  // The SysOp presses keys (any thread, until the keys end).
  void PressKeys(std::string_view keys);

  // Runs body on this thread as the program's flow, with script (if any) on
  // a second thread. The status of the ProgramEnd that ended the body, or
  // nullopt when it returned. A script that throws is rethrown here, after
  // the caller has hung up (so a chat waiting for it ends too).
  std::optional<int> Run(const std::function<void()>& body,
                         const std::function<void()>& script = {});

  // The caller's end of the line.
  void CallerTypes(std::string_view bytes);
  // Reads until what the caller received since the last read ends with
  // marker; returns it all (marker included). Throws when it does not come
  // within the bound.
  std::string CallerReadUntil(std::string_view marker,
                              std::chrono::milliseconds bound = std::chrono::seconds(5));
  // Everything the caller has received since the last read, once the UART
  // has sent all it was given.
  std::string CallerReceived();
  // The caller hangs up: the far end of the pty closes, the carrier goes.
  void DropCarrier();

  // The local screen: a row's characters (CP437, trailing blanks cut) and a
  // cell's attribute; whole screen as rows.
  std::string ScreenRow(int row) const;
  std::uint8_t AttrAt(int column, int row) const;
  std::vector<std::string> ScreenRows() const;
  // Rows of the screen from the first one holding text to the last one.
  std::vector<std::string> ScreenText() const;

  // Users.Dat's slot as on disk; Time.Log's entries in use, by slot order.
  gamedata::PlayerRecord StoredRecord(std::uint8_t slot);
  std::vector<std::string> TimeLogEntries();

 private:
  void EndKeys();
  std::string DrainCaller(std::chrono::milliseconds wait);

  std::filesystem::path folder_;
  pc::Dos dos_;
  gamedata::GameConfig config_;
  gamedata::PlayerOnLine player_;
  SessionClock clock_;
  int key_pipe_read_ = -1;
  int key_pipe_write_ = -1;
  std::mutex key_pipe_mutex_;
  std::unique_ptr<pc::Console> console_;
  pc::FarAddress bbs_irq4_vector_{};
  pc::SerialMachine machine_;
  int caller_fd_ = -1;  // the pty's master end
  std::string caller_buffer_;
  std::unique_ptr<door::Door> door_;
};

}  // namespace door_test
