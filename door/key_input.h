// Key input from the local keyboard and the caller, with the caller's
// three-minute inactivity time-out and hidden line input.
//
// Uses: the console and clock, the line, the output (the masked echo), the
// door state (a const view) with the key wait's marks on it (its deadline,
// the last hot key), the configuration (PasswordEcho), the end of the call
// (time-out, carrier loss) and the hot keys. An extended local key goes to
// the hot keys, with this key wait as the keys of the command it starts.
//
// GetKey keeps the door's polling loop (clock, local keys, carrier, line)
// but never spins: between passes it blocks on the local keyboard, the
// line's receive event and a timeout that ends at the next clock second, so
// every second of the deadline is still seen and keys are taken the moment
// they arrive.
#pragma once

#include <cstdint>
#include <string>

#include "door/call_end.h"
#include "door/door_state.h"
#include "door/hot_keys.h"
#include "door/key_source.h"
#include "line/line.h"
#include "door/output.h"
#include "gamedata/game_config.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/console/keyboard.h"

namespace door {

class KeyInput final : public KeySource {
 public:
  // The byte that is never returned as a key (it is dropped from either side).
  static constexpr std::uint8_t kDroppedKey = 243;
  // The longest line ReadMasked keeps; printable keys beyond it are ignored.
  static constexpr std::size_t kMaskedLineLimit = 255;

  struct Parts {
    pc::Console& console;
    pc::Clock& clock;
    line::Line& line;
    DoorOutput& output;
    const DoorState& state;
    KeyWaitMarks marks;
    const gamedata::GameConfig& config;
    CallEnd& call_end;
    HotKeys& hot_keys;
  };

  explicit KeyInput(const Parts& parts) : parts_(parts) {}

  // An ordinary key from either side; never 0 or 243. May end the program
  // (time-out, carrier loss, a hot key that ends the visit).
  std::uint8_t GetKey() override;
  // A hidden line, echoed with the configured mask character.
  std::string ReadMasked() override;

 private:
  // Blocks until a local key or a line byte may be waiting, or until the
  // next clock second when the deadline is watched.
  void WaitForActivity();

  const DoorFlags& Flags() const { return parts_.state.Flags(); }

  Parts parts_;
};

}  // namespace door
