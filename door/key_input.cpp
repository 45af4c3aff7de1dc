#include "door/key_input.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "pc/console/keyboard.h"

namespace door {
namespace {

constexpr std::uint8_t kKeyEndOfInput = 0x0E;  // ends a masked line like Enter
constexpr std::uint8_t kKeyCtrlU = 0x15;
constexpr std::uint8_t kKeyCtrlX = 0x18;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::string_view kRubOut = "\x08\x20\x08";

constexpr std::uint8_t kMaskedInputColour = ColourCode::kWhite;

// Without a receive event the line is looked at this often while idle.
constexpr int kLinePollWithoutEventMs = 10;

}  // namespace

std::uint8_t KeyInput::GetKey() {
  pc::Console& console = parts_.console;
  line::Line& line = parts_.line;

  // 1. The deadline: three minutes on, by clock minute and second.
  pc::DateTime now = parts_.clock.Now();
  parts_.marks.ExtendDeadline(now.minute);
  const std::int16_t deadline_second = static_cast<std::int16_t>(now.second);

  for (;;) {
    // 2. The deadline is met at the first reading that shows it exactly
    // (the minute is read afresh: a chat moves it).
    now = parts_.clock.Now();
    if (now.minute == parts_.state.DeadlineMinute() && now.second == deadline_second &&
        !Flags().LocalOnly) {
      parts_.call_end.KeyboardTimeout();
    }

    // 3. Local keys first; an extended key goes to the SysOp's hot keys.
    while (console.KeyPressed()) {
      const pc::Key key = console.ReadKey();
      if (key.IsExtended()) {
        parts_.marks.RecordHotKey(key.Scan());
        parts_.hot_keys.Dispatch(key.Scan(), *this);
        continue;
      }
      if (Flags().LocalSilent) continue;
      if (key.Char() == kDroppedKey) continue;
      return key.Char();
    }

    // 4. The caller: carrier, then one byte while no local key waits.
    if (!Flags().LocalOnly) {
      if (!line.CarrierPresent()) {
        parts_.call_end.CarrierLost();
      } else if (!console.KeyPressed() && line.ByteWaiting()) {
        const std::uint8_t byte = line.ReadByte();
        if (byte != 0 && byte != kDroppedKey) return byte;
        // A dropped byte: more may wait in the ring. The FOSSIL path reads 0
        // for "nothing" as well, so it waits first.
        if (line.ReceiveEventFd() >= 0) continue;
      }
    }

    // 5. Round again once something may have changed.
    WaitForActivity();
  }
}

void KeyInput::WaitForActivity() {
  if (Flags().LocalOnly) {
    // Only the local keyboard matters and the clock is not watched.
    parts_.console.WaitForInput(-1);
    return;
  }
  int timeout_ms = parts_.clock.MsUntilNextSecond();
  const int event_fd = parts_.line.ReceiveEventFd();
  if (event_fd < 0) {
    timeout_ms = std::min(timeout_ms, kLinePollWithoutEventMs);
    parts_.console.WaitForInput(timeout_ms);
    return;
  }
  const std::array<int, 1> fds{event_fd};
  parts_.console.WaitForInput(timeout_ms, fds);
}

std::string KeyInput::ReadMasked() {
  DoorOutput& output = parts_.output;
  const char echo = parts_.config.Get(gamedata::GameConfig::kPasswordEcho);
  output.DoorWrite(output.ColorSeq(kMaskedInputColour));

  std::string line;
  for (;;) {
    const std::uint8_t key = GetKey();
    if (key == pc::kKeyEnter || key == kKeyEndOfInput) break;
    if (key == pc::kKeyEscape || key >= kFirstPrintable) {
      if (line.size() < kMaskedLineLimit) {
        line += static_cast<char>(key);
        output.DoorWrite(std::string_view(&echo, 1));
      }
    } else if (key == pc::kKeyBackspace) {
      if (!line.empty()) {
        output.DoorWrite(kRubOut);
        line.pop_back();
      }
    } else if (key == kKeyCtrlU || key == kKeyCtrlX) {
      while (!line.empty()) {
        line.pop_back();
        output.DoorWrite(kRubOut);
      }
    }
  }
  output.DoorWrite("\r\n");
  return line;
}

}  // namespace door
