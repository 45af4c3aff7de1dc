// The end of a visit: the goodbye, the port given back to the BBS and the
// modem hung up, as one step over the output and the line.
//
// Uses: the door flags, the game configuration (HangUpOnExit), the output,
// the line and the console (colour, the Hayes command pauses).
#pragma once

#include "door/door_flags.h"
#include "line/line.h"
#include "door/output.h"
#include "gamedata/game_config.h"
#include "pc/console/console.h"

namespace door {

class Visit {
 public:
  static constexpr int kHayesCharWaitMs = 58;
  static constexpr int kHayesCommandWaitMs = 445;

  Visit(const DoorFlags& flags, const gamedata::GameConfig& config, DoorOutput& output, line::Line& line,
        pc::Console& console)
      : flags_(flags), config_(config), output_(output), line_(line), console_(console) {}

  // Says goodbye (unless the call is to be hung up), gives the port back
  // and hangs up when HangUpOnExit asks for it. With LocalOnly nothing goes
  // to the line.
  void ReturnToBbs();
  // ReturnToBbs, then the orderly end of the program.
  [[noreturn]] void ReturnToBbsAndEnd();

 private:
  // The Hayes escape and hang-up command, through the door output so the
  // SysOp sees it too, then the DTR drop.
  void HayesHangUp();

  const DoorFlags& flags_;
  const gamedata::GameConfig& config_;
  DoorOutput& output_;
  line::Line& line_;
  pc::Console& console_;
};

}  // namespace door
