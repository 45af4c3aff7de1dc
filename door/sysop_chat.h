// Chat between the SysOp and the caller (Alt-C from a key wait), and the
// "Press Enter or Space Bar" prompt that ends it.
//
// Uses: the console, the door flags (a const view) and the chat's marks on
// the door state (shown locally while it runs, the key wait's deadline
// cleared at its end), the configuration (SysOpName), the output, the line
// and the end of the call (carrier loss). Keys and the chat's own hot keys
// are handed in when the chat runs.
#pragma once

#include <cstdint>
#include <functional>

#include "door/call_end.h"
#include "door/door_flags.h"
#include "door/door_state.h"
#include "door/key_source.h"
#include "line/line.h"
#include "door/output.h"
#include "gamedata/game_config.h"
#include "pc/console/console.h"
#include "pc/console/keyboard.h"

namespace door {

class SysOpChat {
 public:
  // How long an idle chat blocks before it looks at the carrier again.
  static constexpr int kChatIdleWaitMs = 100;

  // Runs a hot key inside the chat; true when the key ends the chat.
  using ChatHotKey = std::function<bool(pc::ScanCode scan_code)>;

  struct Parts {
    pc::Console& console;
    const DoorFlags& flags;
    ChatMarks marks;
    const gamedata::GameConfig& config;
    DoorOutput& output;
    line::Line& line;
    CallEnd& call_end;
  };

  explicit SysOpChat(const Parts& parts) : parts_(parts) {}

  // The chat, until a hot key ends it; does not return when the carrier is
  // lost or a hot key ends the call. keys serve the closing prompt.
  void Run(KeySource& keys, const ChatHotKey& hot_key);
  // Returns when Enter or Space arrives from either side.
  void PressEnterPrompt(KeySource& keys);

 private:
  // A chat character from one side, echoed to both sides.
  void EchoChatChar(std::uint8_t ch, std::uint8_t colour_code);

  Parts parts_;
};

}  // namespace door
