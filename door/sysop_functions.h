// The online SysOp functions (Alt-E): a password-protected menu on the local
// console that acts on the player on line. While it is open the line is
// held for the local console (LocalOnly on, LocalSilent off); the caller
// sees only "Please Wait a sec" before and "Continuing..." after, and the
// caller's flags come back on every way out.
//
// Uses: the console, the line held for the console (ConsoleLineHold), the
// configuration (SysOpPassword, CallsPerDay), the player on line, the output
// and the end of the visit. Keys are handed in when the functions run.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/door_state.h"
#include "door/key_source.h"
#include "door/output.h"
#include "door/visit.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/console/console.h"

namespace door {

// The number typed at "New Calls Left Today", by the kit's whole-number rule
// (decimal, or "$" and hexadecimal digits); a value beyond 16 bits signed
// gives 0, like anything the rule refuses.
std::int16_t CallsLeftFromText(std::string_view text);

class SysOpFunctions {
 public:
  struct Parts {
    pc::Console& console;
    ConsoleLineHold line_hold;
    const gamedata::GameConfig& config;
    gamedata::PlayerOnLine& player;
    DoorOutput& output;
    Visit& visit;
  };

  explicit SysOpFunctions(const Parts& parts) : parts_(parts) {}

  // The menu, from the password prompt to the way out; does not return when
  // a function ends the call.
  void Run(KeySource& keys);

 private:
  void ContinueToCaller();
  void DrawSysOpMenu();
  void ChangeCallsLeft();
  [[noreturn]] void ParkInEternalLimbo();

  Parts parts_;
};

}  // namespace door
