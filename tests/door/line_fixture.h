// The door's output and colour on a line with no machine behind it: the line
// keeps what is sent, hands over what the test gives it, and tells a
// listener of every byte as it is sent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "door/door_flags.h"
#include "door/line.h"
#include "door/output.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "screen/ansi_screen.h"

namespace door_test {

class RecordingLine final : public door::Line {
 public:
  bool ByteWaiting() override { return !incoming.empty(); }
  std::uint8_t ReadByte() override {
    if (incoming.empty()) return 0;
    const auto ch = static_cast<std::uint8_t>(incoming.front());
    incoming.erase(0, 1);
    return ch;
  }
  void SendByte(std::uint8_t ch) override {
    if (on_send) on_send(ch);
    sent += static_cast<char>(ch);
  }
  void DropDtr() override { ++dtr_drops; }
  bool CarrierPresent() override { return carrier; }
  int ReceiveEventFd() const override { return -1; }
  bool GiveBack(bool hang_up) override {
    ++give_backs;
    return hang_up;
  }

  std::string sent;
  std::string incoming;
  bool carrier = true;
  int dtr_drops = 0;
  int give_backs = 0;
  std::function<void(std::uint8_t)> on_send;
};

// DoorOutput over a RecordingLine and a test console.
struct OutputRig {
  OutputRig()
      : console(pc::Console::ForTest("", clock)),
        screen(console->Screen(), *console, clock),
        output(flags, line, screen, *console) {}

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
  door::DoorFlags flags;
  RecordingLine line;
  door::DoorOutput output;
};

}  // namespace door_test
