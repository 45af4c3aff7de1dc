// Chat keeps its loop's order of checks (local key, carrier, line byte,
// leave) but never spins: when a pass finds neither a local key nor a byte
// from the line, it blocks on the keyboard and the line's receive event for
// at most kChatIdleWaitMs (then looks at the carrier again), so an idle chat
// uses no measurable CPU while keys and line bytes are taken the moment they
// arrive.
#include "door/sysop_chat.h"

#include <array>
#include <string>

#include "door/colours.h"
#include "door/local_screens.h"

namespace door {

namespace {

constexpr std::uint8_t kCtrlX = 0x18;
constexpr std::uint8_t kSpace = 0x20;
// Ctrl-X wipes a whole 79-column line of the chat.
constexpr int kChatLineWipe = 79;

// Colour codes of the two sides of a chat.
constexpr std::uint8_t kSysOpChatColour = ColourCode::kLightGreen;
constexpr std::uint8_t kCallerChatColour = ColourCode::kCyan;

}  // namespace

void SysOpChat::EchoChatChar(std::uint8_t ch, std::uint8_t colour_code) {
  DoorOutput& out = parts_.output;
  switch (ch) {
    case kSpace: out.DoorWrite(" "); break;
    case pc::kKeyBackspace: out.DoorWrite("\b \b"); break;
    case kCtrlX:
      for (int i = 0; i < kChatLineWipe; ++i) out.DoorWrite("\b \b");
      break;
    case pc::kKeyEnter: out.DoorNewLine(); break;
    default: {
      std::string text = out.ColorSeq(colour_code);
      text.push_back(static_cast<char>(ch));
      out.DoorWrite(text);
      break;
    }
  }
}

void SysOpChat::Run(KeySource& keys, const ChatHotKey& hot_key) {
  DoorOutput& out = parts_.output;
  line::Line& line = parts_.line;
  pc::Console& console = parts_.console;
  const std::string sysop_name = parts_.config.Get(gamedata::GameConfig::kSysOpName);

  if (parts_.flags.AnsiOn) out.DoorClearScreen();
  const bool saved_local_silent = parts_.marks.ShowLocally();
  out.DoorNewLine();
  out.DoorNewLine();
  bool leave = false;
  out.DoorWrite(out.ColorSeq(ColourCode::kBlue) + sysop_name + " has entered chat...");
  Local(console, LocalColour::kWhite, " \xF9 ");
  LocalLine(console, LocalColour::kLightCyan, "Hit Alt-H For Online-SysOp Help");
  out.DoorNewLine();

  for (;;) {
    if (console.KeyPressed()) {
      const pc::Key key = console.ReadKey();
      if (!key.IsExtended()) {
        EchoChatChar(key.Char(), kSysOpChatColour);
      } else if (hot_key(key.Scan())) {
        leave = true;
      }
      continue;
    }
    if (!parts_.flags.LocalOnly && !line.CarrierPresent()) {
      parts_.call_end.CarrierLostInChat();
    }
    bool line_said_no = true;
    bool took_line_byte = false;
    if (!console.KeyPressed() && line.ByteWaiting()) {
      line_said_no = false;
      const std::uint8_t ch = line.ReadByte();
      if (ch != 0) {
        EchoChatChar(ch, kCallerChatColour);
        took_line_byte = true;
      }
    }
    if (leave) break;
    // Idle: sleep until a key or a line byte comes. The line's receive event
    // is only good after ByteWaiting said no; the FOSSIL path has none and is
    // looked at again after the timeout.
    const int receive_fd = line.ReceiveEventFd();
    if (receive_fd >= 0 && line_said_no) {
      const std::array<int, 1> fds{receive_fd};
      console.WaitForInput(kChatIdleWaitMs, fds);
    } else if (receive_fd < 0 && !took_line_byte) {
      console.WaitForInput(kChatIdleWaitMs);
    }
  }

  out.DoorNewLine();
  out.DoorWriteLine(out.ColorSeq(ColourCode::kBlue) + sysop_name + " has exited chat.");
  out.DoorNewLine();
  PressEnterPrompt(keys);
  out.DoorNewLine();
  parts_.marks.ClearDeadline();
  out.DoorNewLine();
  parts_.marks.RestoreLocalSilent(saved_local_silent);
}

void SysOpChat::PressEnterPrompt(KeySource& keys) {
  DoorOutput& out = parts_.output;
  out.DoorWrite(out.ColorSeq(ColourCode::kLightBlue) + "Press Enter or Space Bar - ");
  for (;;) {
    const std::uint8_t key = keys.GetKey();
    if (key == pc::kKeyEnter || key == kSpace) return;  // capitals change neither
  }
}

}  // namespace door
