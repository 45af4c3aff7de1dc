// The SysOp's hot keys: one table (scan code, command, the guard that must
// hold when the key comes from a key wait, and the guard that must hold
// inside chat) and the dispatcher that runs each command. A key whose guard
// fails, or that is not in the table, does nothing.
//
// The commands are separate parts: the chat, the online SysOp functions,
// the local screens, and the small toggles and time keys here. The
// dispatcher is built after the chat and the functions and before the key
// wait; the key wait hands itself in as the keys of the command it starts.
//
// Uses: the console, the door state (a const view: LocalOnly for Alt-C, the
// activity counts for the report) and its toggles, the configuration, the
// player on line, the end of the call (the hang-up), the chat and the
// SysOp functions.
#pragma once

#include <cstdint>
#include <span>

#include "door/call_end.h"
#include "door/door_state.h"
#include "door/key_source.h"
#include "door/sysop_chat.h"
#include "door/sysop_functions.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/console/console.h"
#include "pc/console/keyboard.h"

namespace door {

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

// Every hot key, in the order of the help screen.
std::span<const HotKey> HotKeyTable();
// The row of a scan code; nullptr when the key is not a hot key.
const HotKey* FindHotKey(pc::ScanCode scan_code);

class HotKeys {
 public:
  struct Parts {
    pc::Console& console;
    const DoorState& state;
    HotKeyToggles toggles;
    const gamedata::GameConfig& config;
    gamedata::PlayerOnLine& player;
    CallEnd& call_end;
    SysOpChat& chat;
    SysOpFunctions& functions;
  };

  explicit HotKeys(const Parts& parts) : parts_(parts) {}

  // A key from a key wait: its command when the key-wait guard holds. keys
  // are the key wait itself, for the commands that read keys.
  void Dispatch(pc::ScanCode scan_code, KeySource& keys);

 private:
  enum class Context : std::uint8_t { kKeyWait, kChat };

  // A key inside chat; true when it ends the chat (Alt-C).
  bool DispatchInChat(pc::ScanCode scan_code, KeySource& keys);
  bool NameCheck() const;
  bool PlayerCheck() const;
  bool GuardHolds(HotKeyGuard guard) const;
  // Carries out a command; true when it asks the chat to end.
  bool RunCommand(HotKeyCommand command, Context context, KeySource& keys);
  void ToggleSysOpAccess();
  void TogglePager();
  void AddFiveMinutes();
  void SubtractFiveMinutes();
  void ToggleAnsi();

  Parts parts_;
};

}  // namespace door
