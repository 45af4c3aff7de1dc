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

#include "door/eternal_limbo.h"
#include "pc/console/keyboard.h"

namespace door {

namespace {

constexpr std::uint8_t kCtrlX = 0x18;
constexpr std::uint8_t kSpace = 0x20;
// Ctrl-X wipes a whole 79-column line of the chat.
constexpr int kChatLineWipe = 79;

// Colour codes of the two sides of a chat.
constexpr std::uint8_t kSysOpChatColour = ColourCode::kLightGreen;
constexpr std::uint8_t kCallerChatColour = ColourCode::kCyan;

constexpr std::string_view kBullet = "\xF9 ";

using pc::ScanCode;

// The two guards of a row are the key wait's and the chat's, in that order. They differ where a
// key changes its meaning: Alt-C needs a caller to start a chat but nothing to leave one, Alt-A
// works only inside chat, and the time keys drop the TimeKeysOn test there. The array size must
// match the rows: a row left out would become a default HotKey, which is an unguarded kHelp on
// scan code zero.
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

// These letters are not derived from kHotKeys, so a changed key has to be changed in both tables.
// Alt-A has no entry here.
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

// Scans from the front, so the first row would win if a scan code were listed twice. The pointer
// leads into a constant table with static storage and stays valid for the whole run.
const HotKey* FindHotKey(pc::ScanCode scan_code) {
  const auto it = std::find_if(kHotKeys.begin(), kHotKeys.end(),
                               [scan_code](const HotKey& key) { return key.scan_code == scan_code; });
  return it == kHotKeys.end() ? nullptr : &*it;
}

// Writes straight to the console instead of through DoorOutput, which keeps SysOp text off the
// caller's line. The colour stays set afterwards, and later plain WriteLine calls rely on that.
void SysOpControls::Local(int colour, std::string_view text) {
  parts_.console.SetTextColor(colour);
  parts_.console.Write(text);
}

void SysOpControls::LocalLine(int colour, std::string_view text) {
  parts_.console.SetTextColor(colour);
  parts_.console.WriteLine(text);
}

bool SysOpControls::NameCheck() const {
  const auto& player = parts_.player;
  return player.Record().Get(gamedata::PlayerRecord::kPlayerName) == player.CurrentPlayerName();
}

// The slot is tested first, so the names are compared only when a player slot is in use.
bool SysOpControls::PlayerCheck() const { return parts_.player.PlayerSlot() > 0 && NameCheck(); }

// Conditions are read afresh at each key press, so switching SysOp access with Alt-S already
// counts for the next Alt-E.
bool SysOpControls::GuardHolds(HotKeyGuard guard) const {
  switch (guard) {
    case HotKeyGuard::kNone: return true;
    case HotKeyGuard::kPlayerCheck: return PlayerCheck();
    case HotKeyGuard::kSysOpAccessAndName:
      return parts_.player.Record().Get(gamedata::PlayerRecord::kSysOpAccess) && NameCheck();
    case HotKeyGuard::kNameCheck: return NameCheck();
    case HotKeyGuard::kCallerOnLine: return !parts_.flags.LocalOnly;
    case HotKeyGuard::kTimeKeysAndPlayer:
      return parts_.config.Get(gamedata::GameConfig::kTimeKeysOn) == "Yes" && PlayerCheck();
    case HotKeyGuard::kNever: return false;
  }
  // Reached only by a value outside the enumeration, which is refused like a failed guard.
  return false;
}

void SysOpControls::HotKeyDispatch(pc::ScanCode scan_code) {
  // Set before the lookup, so even a key that does nothing leaves the console in light blue.
  parts_.console.SetTextColor(LocalColour::kLightBlue);
  const HotKey* key = FindHotKey(scan_code);
  if (key == nullptr || !GuardHolds(key->dispatch_guard)) return;
  RunCommand(key->command, Context::kKeyWait);
}

// Does not look at guards; both callers must have passed GuardHolds with the guard for their own
// context. Only kChat inside chat gives true. The other commands that return give false, so a chat
// goes on after, for example, the help screen or a pager switch.
bool SysOpControls::RunCommand(HotKeyCommand command, Context context) {
  switch (command) {
    case HotKeyCommand::kHelp: ShowSysOpHelp(); break;
    // No break is needed because HangUp never returns; if it ever did, control would fall into the
    // player screens.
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
  // Must not return, since HangUp is declared noreturn and RunCommand depends on it.
  parts_.visit.ReturnToBbsAndEnd();
}

void SysOpControls::ToggleSysOpAccess() {
  auto& record = parts_.player.Record();
  if (record.Get(gamedata::PlayerRecord::kSysOpAccess)) {
    parts_.console.SetTextColor(LocalColour::kLightRed);
    record.Set(gamedata::PlayerRecord::kSysOpAccess, false);
    parts_.console.WriteLine("Player/User now does not have SysOp Access.");
  } else {
    LocalLine(LocalColour::kLightGreen, "Player/User now has full SysOp Access.");
    record.Set(gamedata::PlayerRecord::kSysOpAccess, true);
  }
}

void SysOpControls::TogglePager() {
  // pager_on is a reference held in Parts, so the change reaches the door's own flag and not a
  // copy.
  if (parts_.pager_on) {
    LocalLine(LocalColour::kLightRed, "Pager is now off.");
    parts_.pager_on = false;
  } else {
    LocalLine(LocalColour::kLightGreen, "Pager is now on.");
    parts_.pager_on = true;
  }
}

// Moves the limit as a clock time without a date, so it wraps at midnight: 23:58 gives minute 63,
// which becomes 3, and hour 24, which becomes 0, for a limit of 00:03. One correction is enough as
// long as the stored minute is below 60.
void SysOpControls::AddFiveMinutes() {
  LocalLine(LocalColour::kLightGreen, "Adding 5 Minutes");
  auto& player = parts_.player;
  int hour = player.TimeLimitHour();
  int minute = player.TimeLimitMinute() + 5;
  if (minute >= 60) {
    minute -= 60;
    if (++hour == 24) hour = 0;
  }
  player.SetTimeLimit(static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute));
}

void SysOpControls::SubtractFiveMinutes() {
  LocalLine(LocalColour::kLightRed, "Subtracing 5 Minutes");
  auto& player = parts_.player;
  int hour = player.TimeLimitHour();
  // Worked out in int so that it can go below zero before the cast to 16 bits unsigned. From 00:02
  // the minute is -3, which becomes 57, and the hour -1 becomes 23, for a limit of 23:57.
  int minute = player.TimeLimitMinute() - 5;
  if (minute < 0) {
    minute += 60;
    if (--hour < 0) hour = 23;
  }
  player.SetTimeLimit(static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute));
}

void SysOpControls::ToggleAnsi() {
  if (!parts_.flags.AnsiOn) {
    parts_.flags.AnsiOn = true;
    // Comes after AnsiOn is set, so the configured graphics mode has the last word on the flags.
    KeepColourOffIfNoColourMode(parts_.flags, parts_.config.Get(gamedata::GameConfig::kGraphicsMode));
    LocalLine(LocalColour::kLightGreen, "ANSI is now on.");
  } else {
    LocalLine(LocalColour::kLightRed, "ANSI is now off.");
    parts_.flags.AnsiOn = false;
    parts_.console.SetTextColor(LocalColour::kLightBlue);
  }
}

void SysOpControls::EchoChatChar(std::uint8_t ch, std::uint8_t colour_code) {
  DoorOutput& out = parts_.output;
  switch (ch) {
    case kSpace: out.DoorWrite(" "); break;
    case pc::kKeyBackspace: out.DoorWrite("\b \b"); break;
    case kCtrlX:
      // The typed length is not tracked, so a full line's worth of erasures is sent however little
      // was typed. Each one steps back, blanks the cell and steps back again.
      for (int i = 0; i < kChatLineWipe; ++i) out.DoorWrite("\b \b");
      break;
    case pc::kKeyEnter: out.DoorNewLine(); break;
    default: {
      // The colour goes out with each character because both sides may type in turn on the same
      // line, and the last colour sent may be the other side's.
      std::string text = out.ColorSeq(colour_code);
      text.push_back(static_cast<char>(ch));
      out.DoorWrite(text);
      break;
    }
  }
}

// Runs the whole chat in this call, from a key wait's Alt-C to the closing prompt. Local keys,
// carrier and line are polled in one loop; hot keys pass through the same table and RunCommand as
// in a key wait, but with chat_guard and Context::kChat. A carrier loss or Alt-D leaves through
// the end of the visit, so the code after the loop does not run then.
void SysOpControls::SysOpChat() {
  DoorOutput& out = parts_.output;
  Line& line = parts_.line;
  pc::Console& console = parts_.console;
  const std::string sysop_name = parts_.config.Get(gamedata::GameConfig::kSysOpName);

  if (parts_.flags.AnsiOn) out.DoorClearScreen();
  const bool saved_local_silent = parts_.flags.LocalSilent;
  // The SysOp must see the chat even if local display was silenced; the saved value goes back on
  // the last line of the method.
  parts_.flags.LocalSilent = false;
  out.DoorNewLine();
  out.DoorNewLine();
  bool leave = false;
  out.DoorWrite(out.ColorSeq(ColourCode::kBlue) + sysop_name + " has entered chat...");
  Local(LocalColour::kWhite, " \xF9 ");
  LocalLine(LocalColour::kLightCyan, "Hit Alt-H For Online-SysOp Help");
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
      // Goes back for further local keys before anything else, so a burst of typing is emptied
      // first. After Alt-C, keys already waiting are therefore still echoed before leave is looked
      // at.
      continue;
    }
    if (!parts_.flags.LocalOnly && !line.CarrierPresent()) {
      LeaveLimbo(parts_.player.Record(), parts_.config);
      parts_.visit.ReturnToBbsAndEnd();
    }
    bool line_said_no = true;
    bool took_line_byte = false;
    // The keyboard is asked again so that a key pressed since the top of the pass goes ahead of
    // the caller's byte, which stays waiting.
    if (!console.KeyPressed() && line.ByteWaiting()) {
      line_said_no = false;
      const std::uint8_t ch = line.ReadByte();
      // A zero byte is dropped without an echo. It still clears line_said_no, so a line with a
      // receive event is asked again at once, while a line without one goes into the timed wait.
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
    // With an event, the loop sleeps only if no byte was found, because more may already be
    // buffered behind the one just read. Without one, an echoed byte skips the sleep, so a run of
    // caller text is not slowed to one character per 100 ms.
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
  PressEnterPrompt();
  out.DoorNewLine();
  // Clears the deadline through the reference in Parts, after the closing prompt has finished with
  // the key input.
  parts_.timeout_minute = 0;
  out.DoorNewLine();
  parts_.flags.LocalSilent = saved_local_silent;
}

void SysOpControls::PressEnterPrompt() {
  DoorOutput& out = parts_.output;
  out.DoorWrite(out.ColorSeq(ColourCode::kLightBlue) + "Press Enter or Space Bar - ");
  for (;;) {
    const std::uint8_t key = parts_.input.GetKey();
    if (key == pc::kKeyEnter || key == kSpace) return;  // capitals change neither
  }
}

void SysOpControls::ShowSysOpHelp() {
  pc::Console& console = parts_.console;
  console.ClearScreen();
  LocalLine(LocalColour::kLightGreen, "");
  Local(LocalColour::kLightGreen, "Zorvane");
  Local(LocalColour::kGreen, "/");
  LocalLine(LocalColour::kLightGreen, "Version 4_7");
  // Besides the blank row, this leaves the console blue for the heading below, which sets no
  // colour itself.
  LocalLine(LocalColour::kBlue, "");
  console.WriteLine("Online SysOp Commands");
  console.WriteLine();

  const auto entry = [this](char key, std::string_view text) {
    Local(LocalColour::kLightCyan, std::string(" Alt\xFA") + key + " ");
    Local(LocalColour::kWhite, kBullet);
    Local(LocalColour::kLightBlue, text);
  };
  // A copy, so that the time-key row can be added when TimeKeysOn is "Yes", the same test that
  // guards those keys in a key wait.
  std::vector<HelpLine> lines(kHelpLines.begin(), kHelpLines.end());
  if (parts_.config.Get(gamedata::GameConfig::kTimeKeysOn) == "Yes") lines.push_back(kTimeKeysHelpLine);
  // A left half is 7 characters of key label, 2 of bullet and 30 of padded text, 39 in all, so the
  // right half starts in column 40. Its longest text has 29 characters, which ends the row at
  // column 77, short of an 80-column edge.
  for (const HelpLine& line : lines) {
    entry(line.left_key, line.left_text);
    entry(line.right_key, line.right_text);
    console.WriteLine();
  }
  console.WriteLine();
  parts_.console.SetTextColor(LocalColour::kWhite);
}

}  // namespace door
