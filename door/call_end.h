// The ways a call ends before the program is done with it, each through the
// end of the visit and the orderly end of the program: the caller's three
// idle minutes, the carrier lost in a key wait or in chat, and the SysOp's
// hang-up key.
//
// Uses: the output (the time-out message), the configuration and the player
// record (the way out of Eternal Limbo), the time log, the line held for the
// console (a hang-up from inside the SysOp functions gives it back to the
// caller first) and the end of the visit.
#pragma once

#include "door/door_state.h"
#include "door/output.h"
#include "door/time_log.h"
#include "door/visit.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"

namespace door {

class CallEnd {
 public:
  struct Parts {
    DoorOutput& output;
    const gamedata::GameConfig& config;
    gamedata::PlayerOnLine& player;
    TimeLog& time_log;
    ConsoleLineHold line_hold;
    Visit& visit;
  };

  explicit CallEnd(const Parts& parts) : parts_(parts) {}

  // Told on the line and written to the time log.
  [[noreturn]] void KeyboardTimeout();
  // In a key wait: Eternal Limbo's mark is cleared as well.
  [[noreturn]] void CarrierLost();
  [[noreturn]] void CarrierLostInChat();
  // The caller's flags come back first, so the goodbye and the modem
  // hang-up still reach the line.
  [[noreturn]] void HangUp();

 private:
  Parts parts_;
};

}  // namespace door
