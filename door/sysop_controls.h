// The SysOp's live controls while the door waits for a key: the hot keys,
// chat, the help screen, the player screens, the system report and the
// online SysOp functions. All but the chat show on the local console only.
//
// Uses: the console and clock, the door flags, the configuration, the player
// on line, the output, the line and the key input (chat and prompts), the
// end of the visit, and the door's pager flag, key-wait deadline and
// activity counts.
//
// The hot keys are one table (scan code, command, the guard that must hold
// when the key reaches HotKeyDispatch from a key wait, and the guard that
// must hold inside chat); a key whose guard fails, or that is not in the
// table, does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "door/door_flags.h"
#include "door/key_input.h"
#include "door/line.h"
#include "door/output.h"
#include "door/visit.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/console/keyboard.h"

namespace door {

// Activity since the SysOp's last local logon, kept by the host program for
// the system report.
struct ActivityCounts {
  std::int16_t TotalCalls = 0;
  std::int16_t NewCalls = 0;
  std::int16_t NewPosts = 0;
  std::int16_t NewPlayers = 0;
};

enum class HotKeyCommand : std::uint8_t {
  kHelp,
  kHangUp,
  kPlayerStats,
  kMiscItems,
  kPersonalStats,
  kSystemReport,
  kSysOpFunctions,
  kChat,  // enter chat from a key wait, leave it inside chat
  kSysOpAccess,
  kPager,
  kAddTime,
  kSubtractTime,
  kAnsi,
};

enum class HotKeyGuard : std::uint8_t {
  kNone,
  kPlayerCheck,         // PlayerSlot > 0 and the name check
  kSysOpAccessAndName,  // SysOpAccess of the record and the name check
  kNameCheck,           // PlayerName equals CurrentPlayerName
  kCallerOnLine,        // LocalOnly false
  kTimeKeysAndPlayer,   // TimeKeysOn exactly "Yes" and the player check
  kNever,               // not a command here
};

struct HotKey {
  pc::ScanCode scan_code{};
  HotKeyCommand command = HotKeyCommand::kHelp;
  HotKeyGuard dispatch_guard = HotKeyGuard::kNone;
  HotKeyGuard chat_guard = HotKeyGuard::kNone;
};

// Month names of the SysOp's screens, January first.
inline constexpr std::array<std::string_view, 12> kMonthNames{
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Every hot key, in the order of the help screen.
std::span<const HotKey> HotKeyTable();
// The row of a scan code; nullptr when the key is not a hot key.
const HotKey* FindHotKey(pc::ScanCode scan_code);

// The number typed at "New Calls Left Today", by the kit's whole-number rule
// (decimal, or "$" and hexadecimal digits); a value beyond 16 bits signed
// gives 0, like anything the rule refuses.
std::int16_t CallsLeftFromText(std::string_view text);

class SysOpControls {
 public:
  // How long an idle chat blocks before it looks at the carrier again.
  static constexpr int kChatIdleWaitMs = 100;

  struct Parts {
    pc::Console& console;
    pc::Clock& clock;
    DoorFlags& flags;
    const gamedata::GameConfig& config;
    gamedata::PlayerOnLine& player;
    DoorOutput& output;
    Line& line;
    KeyInput& input;
    Visit& visit;
    bool& pager_on;
    std::int16_t& timeout_minute;  // the key wait's deadline, moved by a chat
    const ActivityCounts& activity;
  };

  explicit SysOpControls(const Parts& parts) : parts_(parts) {}

  // Runs the hot key with this scan code when its guard holds.
  void HotKeyDispatch(pc::ScanCode scan_code);
  void SysOpChat();
  void PressEnterPrompt();
  void ShowSysOpHelp();
  void ShowPlayerStats();
  void ShowPersonalStats();
  void ShowMiscItems();
  void ShowSystemReport();
  void OnlineSysOpFunctions();

 private:
  enum class Context : std::uint8_t { kKeyWait, kChat };

  bool NameCheck() const;
  bool PlayerCheck() const;
  bool GuardHolds(HotKeyGuard guard) const;
  // Carries out a command; true when it asks the chat to end (Alt-C in chat).
  bool RunCommand(HotKeyCommand command, Context context);
  void ToggleSysOpAccess();
  void TogglePager();
  void AddFiveMinutes();
  void SubtractFiveMinutes();
  void ToggleAnsi();
  [[noreturn]] void HangUp();

  // A chat character from one side, echoed to both sides.
  void EchoChatChar(std::uint8_t ch, std::uint8_t colour_code);
  // The SysOp functions' exit that goes back to the caller.
  void RestoreCallerFlags();
  void ContinueToCaller();
  void DrawSysOpMenu();
  void ChangeCallsLeft();
  [[noreturn]] void ParkInEternalLimbo();

  // Local console output in a PC text colour.
  void Local(int colour, std::string_view text);
  void LocalLine(int colour, std::string_view text);

  Parts parts_;
  // The caller's door flags while the online SysOp functions hold the line
  // for the local console; a hang-up from inside them gives them back first.
  std::optional<DoorFlags> caller_flags_;
};

}  // namespace door
