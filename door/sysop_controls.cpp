// The hot-key dispatcher, chat with the caller, the chat's closing prompt and
// the SysOp's help screen.
//
// Chat keeps its loop's order of checks (local key, carrier, line byte,
// leave) but never spins: when a pass finds neither a local key nor a byte
// from the line, it blocks on the keyboard and the line's receive event for
// at most kChatIdleWaitMs (then looks at the carrier again), so an idle chat
// uses no measurable CPU while keys and line bytes are taken the moment they
// arrive.
#include "door/sysop_controls.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "door/key_input.h"
#include "door/output.h"
#include "door/serial_line.h"
#include "pc/console/keyboard.h"

namespace door {

namespace {

constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kCtrlX = 0x18;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kSpace = 0x20;
// Ctrl-X wipes a whole 79-column line of the chat.
constexpr int kChatLineWipe = 79;

// Colour codes of the two sides of a chat.
constexpr std::uint8_t kSysOpChatColour = 42;   // light green
constexpr std::uint8_t kCallerChatColour = 36;  // cyan

constexpr std::string_view kBullet = "\xF9 ";

using pc::ScanCode;

constexpr std::array<HotKey, 13> kHotKeys{{
    {ScanCode::kAltH, HotKeyCommand::kHelp, HotKeyGuard::kNone, HotKeyGuard::kNone},
    {ScanCode::kAltD, HotKeyCommand::kHangUp, HotKeyGuard::kNone, HotKeyGuard::kNone},
    {ScanCode::kAltP, HotKeyCommand::kPlayerStats, HotKeyGuard::kPlayerCheck, HotKeyGuard::kPlayerCheck},
    {ScanCode::kAltM, HotKeyCommand::kMiscItems, HotKeyGuard::kPlayerCheck, HotKeyGuard::kPlayerCheck},
    {ScanCode::kAltV, HotKeyCommand::kPersonalStats, HotKeyGuard::kPlayerCheck, HotKeyGuard::kPlayerCheck},
    {ScanCode::kAltR, HotKeyCommand::kSystemReport, HotKeyGuard::kNone, HotKeyGuard::kNone},
    {ScanCode::kAltE, HotKeyCommand::kSysOpFunctions, HotKeyGuard::kSysOpAccessAndName,
     HotKeyGuard::kSysOpAccessAndName},
    {ScanCode::kAltC, HotKeyCommand::kChat, HotKeyGuard::kCallerOnLine, HotKeyGuard::kNone},
    {ScanCode::kAltS, HotKeyCommand::kSysOpAccess, HotKeyGuard::kNameCheck, HotKeyGuard::kNameCheck},
    {ScanCode::kAltL, HotKeyCommand::kPager, HotKeyGuard::kNone, HotKeyGuard::kNone},
    {ScanCode::kAltEquals, HotKeyCommand::kAddTime, HotKeyGuard::kTimeKeysAndPlayer, HotKeyGuard::kPlayerCheck},
    {ScanCode::kAltMinus, HotKeyCommand::kSubtractTime, HotKeyGuard::kTimeKeysAndPlayer,
     HotKeyGuard::kPlayerCheck},
    {ScanCode::kAltA, HotKeyCommand::kAnsi, HotKeyGuard::kNever, HotKeyGuard::kNone},
}};

// One line of the help screen: two keys with their descriptions, the left
// description stored filled with spaces to 30 characters.
struct HelpLine {
  char left_key = ' ';
  std::string_view left_text;
  char right_key = ' ';
  std::string_view right_text;
};

constexpr std::array<HelpLine, 5> kHelpLines{{
    {'H', "Display This Help Menu        ", 'D', "Hangup on Player"},
    {'P', "View Player's Stats           ", 'M', "View Player's Misc. Items"},
    {'V', "View Player's Personal Stats  ", 'R', "System Report"},
    {'E', "Online SysOp Functions        ", 'C', "Enter/Exit Chat Mode"},
    {'S', "Toggle SysOp Access (On/Off)  ", 'L', "Toggle Pager (On/Off)"},
}};
// Shown only while the time keys are on.
constexpr HelpLine kTimeKeysHelpLine{'+', "Add 5 Minutes/Time Limit      ", '-',
                                     "Subtract 5 Minutes/Time Limit"};

}  // namespace

std::span<const HotKey> HotKeyTable() { return kHotKeys; }

const HotKey* FindHotKey(pc::ScanCode scan_code) {
  const auto it = std::find_if(kHotKeys.begin(), kHotKeys.end(),
                               [scan_code](const HotKey& key) { return key.scan_code == scan_code; });
  return it == kHotKeys.end() ? nullptr : &*it;
}

void SysOpControls::Local(int colour, std::string_view text) {
  door_.SetLocalColor(colour);
  door_.Console().Write(text);
}

void SysOpControls::LocalLine(int colour, std::string_view text) {
  door_.SetLocalColor(colour);
  door_.Console().WriteLine(text);
}

bool SysOpControls::NameCheck() const {
  const auto& player = door_.Player();
  return player.Record().Get(gamedata::PlayerRecord::kPlayerName) == player.CurrentPlayerName();
}

bool SysOpControls::PlayerCheck() const { return door_.Player().PlayerSlot() > 0 && NameCheck(); }

bool SysOpControls::GuardHolds(HotKeyGuard guard) const {
  switch (guard) {
    case HotKeyGuard::kNone: return true;
    case HotKeyGuard::kPlayerCheck: return PlayerCheck();
    case HotKeyGuard::kSysOpAccessAndName:
      return door_.Player().Record().Get(gamedata::PlayerRecord::kSysOpAccess) && NameCheck();
    case HotKeyGuard::kNameCheck: return NameCheck();
    case HotKeyGuard::kCallerOnLine: return !door_.flags.LocalOnly;
    case HotKeyGuard::kTimeKeysAndPlayer:
      return door_.Config().Get(gamedata::GameConfig::kTimeKeysOn) == "Yes" && PlayerCheck();
    case HotKeyGuard::kNever: return false;
  }
  return false;
}

void SysOpControls::HotKeyDispatch() {
  door_.SetLocalColor(9);
  const HotKey* key = FindHotKey(door_.LastHotKey);
  if (key == nullptr || !GuardHolds(key->dispatch_guard)) return;
  RunCommand(key->command, Context::kKeyWait);
}

bool SysOpControls::RunCommand(HotKeyCommand command, Context context) {
  switch (command) {
    case HotKeyCommand::kHelp: ShowSysOpHelp(); break;
    case HotKeyCommand::kHangUp: HangUp();
    case HotKeyCommand::kPlayerStats: ShowPlayerStats(); break;
    case HotKeyCommand::kMiscItems: ShowMiscItems(); break;
    case HotKeyCommand::kPersonalStats: ShowPersonalStats(); break;
    case HotKeyCommand::kSystemReport: ShowSystemReport(); break;
    case HotKeyCommand::kSysOpFunctions: OnlineSysOpFunctions(); break;
    case HotKeyCommand::kChat:
      if (context == Context::kChat) return true;
      SysOpChat();
      break;
    case HotKeyCommand::kSysOpAccess: ToggleSysOpAccess(); break;
    case HotKeyCommand::kPager: TogglePager(); break;
    case HotKeyCommand::kAddTime: AddFiveMinutes(); break;
    case HotKeyCommand::kSubtractTime: SubtractFiveMinutes(); break;
    case HotKeyCommand::kAnsi: ToggleAnsi(); break;
  }
  return false;
}

void SysOpControls::HangUp() {
  // Inside the online SysOp functions the line is held for the local
  // console; the caller's flags come back first so the goodbye and the
  // modem hang-up still reach the line.
  RestoreCallerFlags();
  door_.Line().ReturnToBbs();
  door_.EndProgram();
}

void SysOpControls::ToggleSysOpAccess() {
  auto& record = door_.Player().Record();
  if (record.Get(gamedata::PlayerRecord::kSysOpAccess)) {
    door_.SetLocalColor(12);
    record.Set(gamedata::PlayerRecord::kSysOpAccess, false);
    door_.Console().WriteLine("Player/User now does not have SysOp Access.");
  } else {
    LocalLine(10, "Player/User now has full SysOp Access.");
    record.Set(gamedata::PlayerRecord::kSysOpAccess, true);
  }
}

void SysOpControls::TogglePager() {
  if (door_.PagerOn) {
    LocalLine(12, "Pager is now off.");
    door_.PagerOn = false;
  } else {
    LocalLine(10, "Pager is now on.");
    door_.PagerOn = true;
  }
}

void SysOpControls::AddFiveMinutes() {
  LocalLine(10, "Adding 5 Minutes");
  auto& player = door_.Player();
  int hour = player.TimeLimitHour();
  int minute = player.TimeLimitMinute() + 5;
  if (minute >= 60) {
    minute -= 60;
    if (++hour == 24) hour = 0;
  }
  player.SetTimeLimit(static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute));
}

void SysOpControls::SubtractFiveMinutes() {
  LocalLine(12, "Subtracing 5 Minutes");
  auto& player = door_.Player();
  int hour = player.TimeLimitHour();
  int minute = player.TimeLimitMinute() - 5;
  if (minute < 0) {
    minute += 60;
    if (--hour < 0) hour = 23;
  }
  player.SetTimeLimit(static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute));
}

void SysOpControls::ToggleAnsi() {
  if (!door_.flags.AnsiOn) {
    door_.flags.AnsiOn = true;
    LocalLine(10, "ANSI is now on.");
  } else {
    LocalLine(12, "ANSI is now off.");
    door_.flags.AnsiOn = false;
    door_.SetLocalColor(9);
  }
}

void SysOpControls::EchoChatChar(std::uint8_t ch, std::uint8_t colour_code) {
  DoorOutput& out = door_.Output();
  switch (ch) {
    case kSpace: out.DoorWrite(" "); break;
    case kBackspace: out.DoorWrite("\b \b"); break;
    case kCtrlX:
      for (int i = 0; i < kChatLineWipe; ++i) out.DoorWrite("\b \b");
      break;
    case kCarriageReturn: out.DoorNewLine(); break;
    default: {
      std::string text = out.ColorSeq(colour_code);
      text.push_back(static_cast<char>(ch));
      out.DoorWrite(text);
      break;
    }
  }
}

void SysOpControls::SysOpChat() {
  DoorOutput& out = door_.Output();
  SerialLine& line = door_.Line();
  pc::Console& console = door_.Console();
  const std::string sysop_name = door_.Config().Get(gamedata::GameConfig::kSysOpName);

  if (door_.flags.AnsiOn) out.DoorClearScreen();
  const bool saved_local_silent = door_.flags.LocalSilent;
  door_.flags.LocalSilent = false;
  out.DoorNewLine();
  out.DoorNewLine();
  bool leave = false;
  out.DoorWrite(out.ColorSeq(34) + sysop_name + " has entered chat...");
  Local(15, " \xF9 ");
  LocalLine(11, "Hit Alt-H For Online-SysOp Help");
  out.DoorNewLine();

  for (;;) {
    if (console.KeyPressed()) {
      const pc::Key key = console.ReadKey();
      if (!key.IsExtended()) {
        EchoChatChar(key.Char(), kSysOpChatColour);
      } else {
        const HotKey* hot_key = FindHotKey(key.Scan());
        if (hot_key != nullptr && GuardHolds(hot_key->chat_guard) &&
            RunCommand(hot_key->command, Context::kChat)) {
          leave = true;
        }
      }
      continue;
    }
    if (!door_.flags.LocalOnly && !line.CarrierPresent()) {
      door_.Input().LeaveLimbo();
      line.ReturnToBbs();
      door_.EndProgram();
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
  out.DoorWriteLine(out.ColorSeq(34) + sysop_name + " has exited chat.");
  out.DoorNewLine();
  PressEnterPrompt();
  out.DoorNewLine();
  door_.TimeoutMinute = 0;
  out.DoorNewLine();
  door_.flags.LocalSilent = saved_local_silent;
}

void SysOpControls::PressEnterPrompt() {
  DoorOutput& out = door_.Output();
  out.DoorWrite(out.ColorSeq(44) + "Press Enter or Space Bar - ");
  for (;;) {
    const std::uint8_t key = door_.Input().GetKey();
    if (key == kCarriageReturn || key == kSpace) return;  // capitals change neither
  }
}

void SysOpControls::ShowSysOpHelp() {
  pc::Console& console = door_.Console();
  console.ClearScreen();
  LocalLine(10, "");
  Local(10, "Zorvane");
  Local(2, "/");
  LocalLine(10, "Version 4_7");
  LocalLine(1, "");
  console.WriteLine("Online SysOp Commands");
  console.WriteLine();

  const auto entry = [this](char key, std::string_view text) {
    Local(11, std::string(" Alt\xFA") + key + " ");
    Local(15, kBullet);
    Local(9, text);
  };
  std::vector<HelpLine> lines(kHelpLines.begin(), kHelpLines.end());
  if (door_.Config().Get(gamedata::GameConfig::kTimeKeysOn) == "Yes") lines.push_back(kTimeKeysHelpLine);
  for (const HelpLine& line : lines) {
    entry(line.left_key, line.left_text);
    entry(line.right_key, line.right_text);
    console.WriteLine();
  }
  console.WriteLine();
  door_.SetLocalColor(15);
}

}  // namespace door
