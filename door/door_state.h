// The door's state: the door flags, the key wait's deadline, the last hot
// key, the SysOp's pager, the activity counts and the line held for the
// local console. One DoorState per door; it changes only through the named
// operations below.
//
// The host program (and a test, which plays one) holds the DoorState and may
// call every operation. A part of the door gets a const view of it and,
// when it changes something, a small handle (ColourRule, KeyWaitMarks,
// ChatMarks, HotKeyToggles, ConsoleLineHold) that offers only what that part
// does; the view's flags are the part's `const DoorFlags&`.
#pragma once

#include <cstdint>
#include <optional>

#include "door/door_flags.h"
#include "gamedata/game_config.h"
#include "line/line_choice.h"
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

class DoorState {
 public:
  // The key wait times out this many minutes after it starts.
  static constexpr int kKeyWaitMinutes = 3;

  DoorState() = default;
  DoorState(const DoorState&) = delete;
  DoorState& operator=(const DoorState&) = delete;

  // --- The view every part may read.
  const DoorFlags& Flags() const { return flags_; }
  // Clock minute at which the running key wait times out (0 after a chat).
  std::int16_t DeadlineMinute() const { return deadline_minute_; }
  // Scan code of the last extended local key.
  pc::ScanCode LastHotKey() const { return last_hot_key_; }
  bool PagerOn() const { return pager_on_; }
  const ActivityCounts& Activity() const { return activity_; }

  // --- The host program's operations.
  // A program's start: no caller, colour off, shown on the local screen.
  void StartLocal();
  // Colour on when GraphicsMode asks for it ("A" or "Y"), as a program does
  // once ZORVANE.CFG is loaded. Any other mode leaves the flags.
  void ApplyGraphicsMode(const gamedata::GameConfig& config);
  // A caller on line (LocalOnly off) or none (on).
  void SetCallerOnLine(bool on_line) { flags_.LocalOnly = !on_line; }
  void SetLocalSilent(bool silent) { flags_.LocalSilent = silent; }
  // Colour sequences on or off, and in which form.
  void SetColour(bool ansi_on, bool avatar_on);
  void SetActivity(const ActivityCounts& activity) { activity_ = activity; }
  // The line the serial line chose at the program's start (UseFossil).
  void ChooseLine(line::LineKind kind) { flags_.UseFossil = kind == line::LineKind::kFossil; }

  // --- What the parts change, each through its handle.
  // GraphicsMode "N" keeps colour off for good: every colour sequence asked
  // for turns AnsiOn and AvatarOn off again.
  void KeepColourOffInNoColourMode(const gamedata::GameConfig& config);
  // A key wait starts: it times out kKeyWaitMinutes after this minute.
  void ExtendDeadline(int now_minute);
  void ClearDeadline() { deadline_minute_ = 0; }
  void RecordHotKey(pc::ScanCode scan_code) { last_hot_key_ = scan_code; }
  // The chat shows on the local screen whatever LocalSilent says; the value
  // it found is given back to RestoreLocalSilent when the chat ends.
  bool ShowLocally();
  void RestoreLocalSilent(bool silent) { flags_.LocalSilent = silent; }
  // Each returns the new value.
  bool ToggleAnsi();
  bool TogglePager();
  // The online SysOp functions hold the line for the local console
  // (LocalOnly on, LocalSilent off); ReleaseLine puts back the two flags
  // that HoldLineForConsole returned. The caller's own flags are kept by the
  // outermost hold, so that a hang-up from inside (GiveLineBackToCaller)
  // still reaches the line.
  DoorFlags HoldLineForConsole();
  void ReleaseLine(const DoorFlags& found);
  void GiveLineBackToCaller();

 private:
  DoorFlags flags_;
  std::int16_t deadline_minute_ = 0;
  pc::ScanCode last_hot_key_{};
  bool pager_on_ = false;
  ActivityCounts activity_;
  int line_holds_ = 0;
  std::optional<DoorFlags> caller_flags_;  // kept while the line is held
};

// Door output's handle: ColorSeq applies the "N" rule on every call.
class ColourRule {
 public:
  ColourRule(DoorState& state, const gamedata::GameConfig& config) : state_(state), config_(config) {}
  void Apply() { state_.KeepColourOffInNoColourMode(config_); }

 private:
  DoorState& state_;
  const gamedata::GameConfig& config_;
};

// The key wait's handle: its deadline and the hot key it hands on.
class KeyWaitMarks {
 public:
  explicit KeyWaitMarks(DoorState& state) : state_(state) {}
  void ExtendDeadline(int now_minute) { state_.ExtendDeadline(now_minute); }
  void RecordHotKey(pc::ScanCode scan_code) { state_.RecordHotKey(scan_code); }

 private:
  DoorState& state_;
};

// The chat's handle: shown locally while it runs, and the deadline it
// clears at its end.
class ChatMarks {
 public:
  explicit ChatMarks(DoorState& state) : state_(state) {}
  bool ShowLocally() { return state_.ShowLocally(); }
  void RestoreLocalSilent(bool silent) { state_.RestoreLocalSilent(silent); }
  void ClearDeadline() { state_.ClearDeadline(); }

 private:
  DoorState& state_;
};

// The hot keys' two toggles.
class HotKeyToggles {
 public:
  explicit HotKeyToggles(DoorState& state) : state_(state) {}
  bool ToggleAnsi() { return state_.ToggleAnsi(); }
  bool TogglePager() { return state_.TogglePager(); }

 private:
  DoorState& state_;
};

// The line held for the local console by the online SysOp functions, and
// given back to the caller by a hang-up from inside them.
class ConsoleLineHold {
 public:
  explicit ConsoleLineHold(DoorState& state) : state_(state) {}
  DoorFlags Hold() { return state_.HoldLineForConsole(); }
  void Release(const DoorFlags& found) { state_.ReleaseLine(found); }
  void GiveBackToCaller() { state_.GiveLineBackToCaller(); }

 private:
  DoorState& state_;
};

}  // namespace door
