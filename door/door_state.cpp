/*
 * Changes the door's flags, deadline and pager by fixed rules. Colour may be switched on in
 * several ways, but mode 'N' takes it off again in KeepColourOffInNoColourMode. Holds of the line
 * nest: HoldLineForConsole returns the flags it found, and they go back through ReleaseLine,
 * innermost first.
 */
#include "door/door_state.h"

namespace door {
namespace {

constexpr char kNoColourMode = 'N';
constexpr char kAnsiMode = 'A';
constexpr char kColourMode = 'Y';
constexpr int kMinutesPerHour = 60;

}  // namespace

void DoorState::StartLocal() {
  flags_.AnsiOn = false;
  flags_.LocalOnly = true;
  flags_.LocalSilent = false;
}

void DoorState::ApplyGraphicsMode(const gamedata::GameConfig& config) {
  const char mode = config.Get(gamedata::GameConfig::kGraphicsMode);
  if (mode == kAnsiMode || mode == kColourMode) flags_.AnsiOn = true;
}

void DoorState::SetColour(bool ansi_on, bool avatar_on) {
  flags_.AnsiOn = ansi_on;
  flags_.AvatarOn = avatar_on;
}

void DoorState::KeepColourOffInNoColourMode(const gamedata::GameConfig& config) {
  if (config.Get(gamedata::GameConfig::kGraphicsMode) != kNoColourMode) return;
  flags_.AnsiOn = false;
  flags_.AvatarOn = false;
}

void DoorState::ExtendDeadline(int now_minute) {
  // Wraps at the hour: a wait begun at minute 58 times out at (58 + 3) % 60 = 1.
  deadline_minute_ = static_cast<std::int16_t>((now_minute + kKeyWaitMinutes) % kMinutesPerHour);
}

bool DoorState::ShowLocally() {
  const bool found = flags_.LocalSilent;
  flags_.LocalSilent = false;
  return found;
}

bool DoorState::ToggleAnsi() {
  flags_.AnsiOn = !flags_.AnsiOn;
  return flags_.AnsiOn;
}

bool DoorState::TogglePager() {
  pager_on_ = !pager_on_;
  return pager_on_;
}

DoorFlags DoorState::HoldLineForConsole() {
  const DoorFlags found = flags_;
  // A nested hold finds LocalOnly already on, so only the outermost one may save the caller's
  // flags.
  if (line_holds_++ == 0) caller_flags_ = found;
  flags_.LocalSilent = false;
  flags_.LocalOnly = true;
  return found;
}

void DoorState::ReleaseLine(const DoorFlags& found) {
  flags_.LocalOnly = found.LocalOnly;
  flags_.LocalSilent = found.LocalSilent;
  if (line_holds_ > 0 && --line_holds_ == 0) caller_flags_.reset();
}

void DoorState::GiveLineBackToCaller() {
  if (!caller_flags_) return;
  // Just the two flags a hold changes are put back, so a colour toggle made meanwhile stays.
  flags_.LocalOnly = caller_flags_->LocalOnly;
  flags_.LocalSilent = caller_flags_->LocalSilent;
}

}  // namespace door
