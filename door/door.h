// The door runtime: what the game and the kit's door programs stand on.
//
// One Door object holds the runtime's state (DoorState: the door flags, the
// key-wait deadline, the last hot key, the SysOp's pager, the activity
// counts) and wires its parts, one per concern, each given a const view of
// the state and only the operations it uses: the caller's line
// (line::SerialLine, which the parts see only as a line::Line), output and
// colour (DoorOutput), the end of a visit (Visit), the time log (TimeLog),
// the chat (SysOpChat), the online SysOp functions (SysOpFunctions), the hot
// keys (HotKeys) and key input with the inactivity time-out (KeyInput). Each
// part is built after everything it uses. Nothing lives in globals, so a
// test builds as many doors as it likes.
#pragma once

#include <cstdint>
#include <memory>

#include "door/door_state.h"
#include "door/visit.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "gamedata/record_file.h"
#include "line/line.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/console/keyboard.h"
#include "pc/dos/dos.h"
#include "screen/ansi_screen.h"

namespace pc {
class SerialMachine;
}

namespace line {
class SerialLine;
}

namespace door {

class CallEnd;
class DoorOutput;
class HotKeys;
class KeyInput;
class SysOpChat;
class SysOpFunctions;
class TimeLog;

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

  // The host program's hold on the state: its start, the caller, colour.
  DoorState& State() { return state_; }
  const DoorState& State() const { return state_; }
  DoorOutput& Output() { return *output_; }
  line::Line& Line();
  KeyInput& Input() { return *input_; }
  // The online SysOp functions, run with the door's key wait as their keys
  // (what Alt-E does, for a host program that opens them itself).
  void RunSysOpFunctions();
  door::Visit& Visit() { return *visit_; }
  door::TimeLog& TimeLog() { return *time_log_; }
  screen::AnsiScreen& Screen() { return screen_; }

  pc::Console& Console() { return platform_.console; }
  pc::Clock& Clock() { return platform_.clock; }
  pc::Dos& Dos() { return platform_.dos; }
  pc::SerialMachine& Serial() { return platform_.serial; }
  const gamedata::GameConfig& Config() const { return config_; }
  gamedata::PlayerOnLine& Player() { return player_; }
  // Time.Log, opened by the host program while the time log is in use.
  gamedata::RecordFile& TimeLogFile();

  // Chooses the line once, from the configured CommType and ComPort and
  // whether a caller is on line, and records the choice in the state. When
  // the FOSSIL driver is asked for and none answers, ends the program with a
  // message on the local console.
  void StartLine();
  // Takes COM port 1-4 over for the internal routines; a port still taken
  // over goes back to the BBS first, as at the end of a visit.
  bool OpenComPort(int port);
  // Sets the local text colour (0-15, foreground only).
  void SetLocalColor(int colour) { platform_.console.SetTextColor(colour); }
  // An orderly end from anywhere: local colour 15, exit status 0 unless
  // told.
  [[noreturn]] void EndProgram(int status = 0);

 private:
  DoorPlatform platform_;
  DoorState state_;
  const gamedata::GameConfig& config_;
  gamedata::PlayerOnLine& player_;
  screen::AnsiScreen screen_;
  std::unique_ptr<line::SerialLine> line_;
  std::unique_ptr<DoorOutput> output_;
  std::unique_ptr<door::Visit> visit_;
  std::unique_ptr<door::TimeLog> time_log_;
  std::unique_ptr<CallEnd> call_end_;
  std::unique_ptr<SysOpChat> chat_;
  std::unique_ptr<SysOpFunctions> functions_;
  std::unique_ptr<HotKeys> hot_keys_;
  std::unique_ptr<KeyInput> input_;
};

}  // namespace door
