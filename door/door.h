// The door runtime: what the game and the kit's door programs stand on.
//
// One Door object holds the runtime's state — the door flags, the key-wait
// state, the SysOp's pager, the activity counts — and its parts, one per
// concern: output and colour (DoorOutput), the caller's serial line
// (SerialLine), key input with the inactivity time-out (KeyInput) and the
// SysOp's controls (SysOpControls). The parts reach each other through the
// Door; nothing lives in globals, so a test builds as many doors as it likes.
#pragma once

#include <cstdint>
#include <memory>

#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "gamedata/record_file.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/console/keyboard.h"
#include "pc/dos/dos.h"
#include "screen/ansi_screen.h"

namespace pc {
class SerialMachine;
}

namespace door {

class DoorOutput;
class SerialLine;
class KeyInput;
class SysOpControls;

// The door flags, one Boolean each.
struct DoorFlags {
  bool AnsiOn = false;        // colour sequences are produced
  bool AvatarOn = false;      // ... as AVATAR commands instead of ANSI
  bool LocalOnly = false;     // no caller: nothing goes to or comes from the line
  bool LocalSilent = false;   // nothing is shown locally; ordinary local keys are ignored
  bool UseFossil = false;     // the line goes through the FOSSIL driver
  bool CtsHandshake = false;  // each byte sent waits for CTS (internal routines)
};

// Activity since the SysOp's last local logon, kept by the host program for
// the system report.
struct ActivityCounts {
  std::int16_t TotalCalls = 0;
  std::int16_t NewCalls = 0;
  std::int16_t NewPosts = 0;
  std::int16_t NewPlayers = 0;
};

// What the door stands on: the PC and its DOS.
struct DoorPlatform {
  pc::Console& console;
  pc::Clock& clock;
  pc::Dos& dos;
  pc::SerialMachine& serial;
};

class Door {
 public:
  // config is the program's one GameConfig (all zero until it is loaded);
  // player is the player on line (empty in the kit's own programs).
  Door(DoorPlatform platform, const gamedata::GameConfig& config, gamedata::PlayerOnLine& player);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  DoorOutput& Output() { return *output_; }
  SerialLine& Line() { return *line_; }
  KeyInput& Input() { return *input_; }
  SysOpControls& Controls() { return *controls_; }
  screen::AnsiScreen& Screen() { return screen_; }

  pc::Console& Console() { return platform_.console; }
  pc::Clock& Clock() { return platform_.clock; }
  pc::Dos& Dos() { return platform_.dos; }
  pc::SerialMachine& Serial() { return platform_.serial; }
  const gamedata::GameConfig& Config() const { return config_; }
  gamedata::PlayerOnLine& Player() { return player_; }
  // Time.Log, opened by the host program while the time log is in use.
  gamedata::RecordFile& TimeLogFile() { return time_log_file_; }

  // Sets the local text colour (0-15, foreground only).
  void SetLocalColor(int colour) { platform_.console.SetTextColor(colour); }
  // An orderly end from anywhere: local colour 15, exit status 0.
  [[noreturn]] void EndProgram();

  DoorFlags flags;
  pc::ScanCode LastHotKey{};       // scan code of the last extended local key
  std::int16_t TimeoutMinute = 0;  // clock minute at which the key wait times out
  bool PagerOn = false;
  ActivityCounts activity;

 private:
  DoorPlatform platform_;
  const gamedata::GameConfig& config_;
  gamedata::PlayerOnLine& player_;
  gamedata::RecordFile time_log_file_;
  screen::AnsiScreen screen_;
  std::unique_ptr<DoorOutput> output_;
  std::unique_ptr<SerialLine> line_;
  std::unique_ptr<KeyInput> input_;
  std::unique_ptr<SysOpControls> controls_;
};

}  // namespace door
