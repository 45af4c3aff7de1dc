// The door's output and colour on a line with no machine behind it: nothing
// comes in, the carrier stays, and every byte sent goes to a listener.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "door/door_state.h"
#include "line/line.h"
#include "door/output.h"
#include "gamedata/game_config.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "screen/ansi_screen.h"

namespace door_test {

class TestLine final : public line::Line {
 public:
  bool ByteWaiting() override { return false; }
  std::uint8_t ReadByte() override { return 0; }
  void SendByte(std::uint8_t ch) override {
    if (on_send) on_send(ch);
  }
  void DropDtr() override {}
  bool CarrierPresent() override { return true; }
  int ReceiveEventFd() const override { return -1; }
  bool GiveBack(bool /*hang_up*/) override { return false; }

  std::function<void(std::uint8_t)> on_send;
};

// DoorOutput over a TestLine and a test console, with a door state and a
// configuration of its own.
struct OutputRig {
  OutputRig()
      : console(pc::Console::ForTest("", clock)),
        screen(console->Screen(), *console, clock),
        output(state.Flags(), door::ColourRule(state, config), line, screen, *console) {}

  pc::ScreenModel& Screen() { return console->Screen(); }
  // The characters of one screen row (0-based), trailing blanks kept.
  std::string Row(int row) {
    std::string text;
    for (int col = 0; col < 80; ++col) text += static_cast<char>(Screen().CharAt(col, row));
    return text;
  }

  pc::ManualClock clock;
  std::unique_ptr<pc::Console> console;
  screen::AnsiScreen screen;
  door::DoorState state;
  gamedata::GameConfig config;  // GraphicsMode as the test sets it
  TestLine line;
  door::DoorOutput output;
};

}  // namespace door_test
