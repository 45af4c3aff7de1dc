// Key input from the local keyboard and the caller, with the caller's
// three-minute inactivity time-out and hidden line input.
//
// Uses: the console and clock, the line, the output (the time-out message
// and the masked echo), the door flags, the configuration (PasswordEcho),
// the player record (the way out of Eternal Limbo), the time log and the
// end of the visit. An extended local key goes to the hot-key handler the
// door wires in; the deadline's minute is the door's TimeoutMinute.
//
// GetKey keeps the door's polling loop (clock, local keys, carrier, line)
// but never spins: between passes it blocks on the local keyboard, the
// line's receive event and a timeout that ends at the next clock second, so
// every second of the deadline is still seen and keys are taken the moment
// they arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "door/door_flags.h"
#include "door/line.h"
#include "door/output.h"
#include "door/time_log.h"
#include "door/visit.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/console/keyboard.h"

namespace door {

class KeyInput {
 public:
  // The byte that is never returned as a key (it is dropped from either side).
  static constexpr std::uint8_t kDroppedKey = 243;
  // The longest line ReadMasked keeps; printable keys beyond it are ignored.
  static constexpr std::size_t kMaskedLineLimit = 255;

  // Takes the scan code of an extended local key.
  using HotKeyHandler = std::function<void(pc::ScanCode scan_code)>;

  struct Parts {
    pc::Console& console;
    pc::Clock& clock;
    Line& line;
    DoorOutput& output;
    const DoorFlags& flags;
    const gamedata::GameConfig& config;
    gamedata::PlayerOnLine& player;
    TimeLog& time_log;
    Visit& visit;
    std::int16_t& timeout_minute;  // clock minute at which the key wait times out
  };

  KeyInput(const Parts& parts, HotKeyHandler hot_key)
      : parts_(parts), hot_key_(std::move(hot_key)) {}

  // An ordinary key from either side; never 0 or 243. May end the program
  // (time-out, carrier loss, a hot key that ends the visit).
  std::uint8_t GetKey();
  // A hidden line, echoed with the configured mask character.
  std::string ReadMasked();

 private:
  [[noreturn]] void KeyboardTimeout();
  [[noreturn]] void CarrierLost();
  // Blocks until a local key or a line byte may be waiting, or until the
  // next clock second when the deadline is watched.
  void WaitForActivity();

  Parts parts_;
  HotKeyHandler hot_key_;
};

}  // namespace door
