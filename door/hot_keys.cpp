// The hot-key table, its dispatcher, the small commands (SysOp access,
// pager, time keys, ANSI, hang-up) and the help screen.
#include "door/hot_keys.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "door/colours.h"
#include "door/local_screens.h"

namespace door {

namespace {

using pc::ScanCode;

// The third column is the guard for a key wait, the fourth the guard inside chat. They differ
// where a command makes sense on one side only: Alt-C needs a caller on line to start a chat but
// nothing to leave one, and Alt-A is refused at a key wait and free in chat. Each scan code stands
// in one row, because the search stops at the first match.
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

constexpr std::string_view kBullet = "\xF9 ";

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

// The comparison is exact, so "yes" or "YES" leaves the time keys off. The key-wait guard and the
// help screen both ask here, which keeps the help line in step with what the keys do at a key
// wait.
bool TimeKeysOn(const gamedata::GameConfig& config) {
  return config.Get(gamedata::GameConfig::kTimeKeysOn) == "Yes";
}

}  // namespace

std::span<const HotKey> HotKeyTable() { return kHotKeys; }

// The pointer leads into the constant table, so it stays valid for the whole run and nobody has to
// free it.
const HotKey* FindHotKey(pc::ScanCode scan_code) {
  const auto it = std::find_if(kHotKeys.begin(), kHotKeys.end(),
                               [scan_code](const HotKey& key) { return key.scan_code == scan_code; });
  return it == kHotKeys.end() ? nullptr : &*it;
}

// Holds only while the record in memory carries the name of the current player, which keeps
// guarded commands from showing or changing a record that belongs to somebody else.
bool HotKeys::NameCheck() const {
  const auto& player = parts_.player;
  return player.Record().Get(gamedata::PlayerRecord::kPlayerName) == player.CurrentPlayerName();
}

// A slot of 0 or below fails at once, and the names are then not compared.
bool HotKeys::PlayerCheck() const { return parts_.player.PlayerSlot() > 0 && NameCheck(); }

bool HotKeys::GuardHolds(HotKeyGuard guard) const {
  switch (guard) {
    case HotKeyGuard::kNone: return true;
    case HotKeyGuard::kPlayerCheck: return PlayerCheck();
    case HotKeyGuard::kSysOpAccessAndName:
      return parts_.player.Record().Get(gamedata::PlayerRecord::kSysOpAccess) && NameCheck();
    case HotKeyGuard::kNameCheck: return NameCheck();
    case HotKeyGuard::kCallerOnLine: return !parts_.state.Flags().LocalOnly;
    case HotKeyGuard::kTimeKeysAndPlayer: return TimeKeysOn(parts_.config) && PlayerCheck();
    case HotKeyGuard::kNever: return false;
  }
  // Reached only by a value outside the enumeration, which is refused like a guard that fails.
  return false;
}

// The colour is set before the lookup, so even an unknown or refused key leaves the console in
// light blue. RunCommand's result is dropped because it can be true only in the chat context. A
// command that reads through keys still has the hot keys live, so one command can start another
// before it has finished.
void HotKeys::Dispatch(pc::ScanCode scan_code, KeySource& keys) {
  parts_.console.SetTextColor(LocalColour::kLightBlue);
  const HotKey* key = FindHotKey(scan_code);
  if (key == nullptr || !GuardHolds(key->dispatch_guard)) return;
  RunCommand(key->command, Context::kKeyWait, keys);
}

// An unknown or refused key returns false, the same answer as a finished command, so the chat
// simply goes on.
bool HotKeys::DispatchInChat(pc::ScanCode scan_code, KeySource& keys) {
  const HotKey* key = FindHotKey(scan_code);
  if (key == nullptr || !GuardHolds(key->chat_guard)) return false;
  return RunCommand(key->command, Context::kChat, keys);
}

bool HotKeys::RunCommand(HotKeyCommand command, Context context, KeySource& keys) {
  pc::Console& console = parts_.console;
  const gamedata::PlayerOnLine& player = parts_.player;
  switch (command) {
    case HotKeyCommand::kHelp: ShowSysOpHelp(console, parts_.config); break;
    case HotKeyCommand::kHangUp: parts_.call_end.HangUp();
    case HotKeyCommand::kPlayerStats: ShowPlayerStats(console, player, parts_.config); break;
    case HotKeyCommand::kMiscItems: ShowMiscItems(console, player, parts_.config); break;
    case HotKeyCommand::kPersonalStats: ShowPersonalStats(console, player, parts_.config); break;
    case HotKeyCommand::kSystemReport: ShowSystemReport(console, player, parts_.state.Activity()); break;
    case HotKeyCommand::kSysOpFunctions: parts_.functions.Run(keys); break;
    case HotKeyCommand::kChat:
      // Inside chat the same key means leave: true travels back through DispatchInChat to the
      // running chat, and no second chat is started within the first.
      if (context == Context::kChat) return true;
      // Built now, for this chat: its keys run through the chat column.
      parts_.chat.Run(keys, [this, &keys](pc::ScanCode scan_code) { return DispatchInChat(scan_code, keys); });
      break;
    case HotKeyCommand::kSysOpAccess: ToggleSysOpAccess(); break;
    case HotKeyCommand::kPager: TogglePager(); break;
    case HotKeyCommand::kAddTime: AddFiveMinutes(); break;
    case HotKeyCommand::kSubtractTime: SubtractFiveMinutes(); break;
    case HotKeyCommand::kAnsi: ToggleAnsi(); break;
  }
  return false;
}

// Flips the flag in the record itself. The guard of the SysOp functions reads that same flag, so
// switching it off here closes Alt-E from the next key on.
void HotKeys::ToggleSysOpAccess() {
  pc::Console& console = parts_.console;
  auto& record = parts_.player.Record();
  if (record.Get(gamedata::PlayerRecord::kSysOpAccess)) {
    console.SetTextColor(LocalColour::kLightRed);
    record.Set(gamedata::PlayerRecord::kSysOpAccess, false);
    console.WriteLine("Player/User now does not have SysOp Access.");
  } else {
    LocalLine(console, LocalColour::kLightGreen, "Player/User now has full SysOp Access.");
    record.Set(gamedata::PlayerRecord::kSysOpAccess, true);
  }
}

void HotKeys::TogglePager() {
  // The state is read before the toggle at the end, so a pager found on is reported as now off.
  // Toggling first would turn both messages round.
  if (parts_.state.PagerOn()) {
    LocalLine(parts_.console, LocalColour::kLightRed, "Pager is now off.");
  } else {
    LocalLine(parts_.console, LocalColour::kLightGreen, "Pager is now on.");
  }
  parts_.toggles.TogglePager();
}

// The limit is a time of day, not a length, so five minutes are carried through the hour and past
// midnight. From 23:57 the minute becomes 62, then 2, the hour becomes 24, then 0, and the new
// limit is 00:02.
void HotKeys::AddFiveMinutes() {
  LocalLine(parts_.console, LocalColour::kLightGreen, "Adding 5 Minutes");
  auto& player = parts_.player;
  int hour = player.TimeLimitHour();
  int minute = player.TimeLimitMinute() + 5;
  if (minute >= 60) {
    minute -= 60;
    if (++hour == 24) hour = 0;
  }
  player.SetTimeLimit(static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute));
}

// Borrows an hour where the addition carries one. From 00:03 the minute becomes -2, then 58, the
// hour becomes -1, then 23, and the new limit is 23:58. The sums stay in int so they can drop
// below zero, and are narrowed to unsigned only once back in range.
void HotKeys::SubtractFiveMinutes() {
  LocalLine(parts_.console, LocalColour::kLightRed, "Subtracing 5 Minutes");
  auto& player = parts_.player;
  int hour = player.TimeLimitHour();
  int minute = player.TimeLimitMinute() - 5;
  if (minute < 0) {
    minute += 60;
    if (--hour < 0) hour = 23;
  }
  player.SetTimeLimit(static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute));
}

// A plain toggle: under GraphicsMode "N" the next colour sequence turns
// AnsiOn off again, so "on" lasts until the chat next shows a character.
void HotKeys::ToggleAnsi() {
  // The return value is taken as the new state, so the toggle comes first here, unlike the pager,
  // whose old state is read beforehand.
  if (parts_.toggles.ToggleAnsi()) {
    LocalLine(parts_.console, LocalColour::kLightGreen, "ANSI is now on.");
  } else {
    LocalLine(parts_.console, LocalColour::kLightRed, "ANSI is now off.");
    // Light blue is also the colour DoorWrite sets for local text while AnsiOn is off.
    parts_.console.SetTextColor(LocalColour::kLightBlue);
  }
}

void ShowSysOpHelp(pc::Console& console, const gamedata::GameConfig& config) {
  console.ClearScreen();
  LocalLine(console, LocalColour::kLightGreen, "");
  Local(console, LocalColour::kLightGreen, "Zorvane");
  Local(console, LocalColour::kGreen, "/");
  LocalLine(console, LocalColour::kLightGreen, "Version 4_7");
  // The empty line also sets the colour: the heading below is written without one of its own and
  // comes out in blue.
  LocalLine(console, LocalColour::kBlue, "");
  console.WriteLine("Online SysOp Commands");
  console.WriteLine();

  // The std::string is needed for the joining: a bare literal plus a char would move a pointer
  // instead of adding the key. An entry takes 9 columns before its text, so a left text filled to
  // 30 puts the right-hand key at column 40 on each line.
  const auto entry = [&console](char key, std::string_view text) {
    Local(console, LocalColour::kLightCyan, std::string(" Alt\xFA") + key + " ");
    Local(console, LocalColour::kWhite, kBullet);
    Local(console, LocalColour::kLightBlue, text);
  };
  // The fixed table is copied so that the line for the time keys can be added at the end when they
  // are on.
  std::vector<HelpLine> lines(kHelpLines.begin(), kHelpLines.end());
  if (TimeKeysOn(config)) lines.push_back(kTimeKeysHelpLine);
  for (const HelpLine& line : lines) {
    entry(line.left_key, line.left_text);
    entry(line.right_key, line.right_text);
    console.WriteLine();
  }
  console.WriteLine();
  console.SetTextColor(LocalColour::kWhite);
}

}  // namespace door
