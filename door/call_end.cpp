/*
 * Ends a call in four ways with one common tail, Visit::ReturnToBbsAndEnd, which does not come
 * back, so whatever must be said, logged or changed in the player record is done before it. The
 * time-out and both carrier losses also pass through LeaveLimbo; the hang-up does not.
 */
#include "door/call_end.h"

#include <string>
#include <string_view>

#include "door/colours.h"
#include "door/eternal_limbo.h"

namespace door {
namespace {

constexpr std::uint8_t kTimeoutColour = ColourCode::kLightRed;
constexpr std::string_view kTimeoutMessage = "Three Minute Keyboard Timeout - Logging Off.";
constexpr std::string_view kTimeoutLogEntry = "  - Keyboard TimeOut/Logoff";

}  // namespace

void CallEnd::KeyboardTimeout() {
  DoorOutput& output = parts_.output;
  output.DoorNewLine();
  output.DoorNewLine();
  output.DoorWriteLine(output.ColorSeq(kTimeoutColour) + std::string(kTimeoutMessage));
  LeaveLimbo(parts_.player.Record(), parts_.config);
  parts_.time_log.TimeLogAdd(kTimeoutLogEntry);
  parts_.visit.ReturnToBbsAndEnd();
}

void CallEnd::CarrierLost() {
  // Cleared first, so LeaveLimbo gets a record whose mark is already 0.
  parts_.player.Record().Set(gamedata::PlayerRecord::kEternalLimboFlag, std::uint8_t{0});
  CarrierLostInChat();
}

void CallEnd::CarrierLostInChat() {
  LeaveLimbo(parts_.player.Record(), parts_.config);
  parts_.visit.ReturnToBbsAndEnd();
}

void CallEnd::HangUp() {
  parts_.line_hold.GiveBackToCaller();
  parts_.visit.ReturnToBbsAndEnd();
}

}  // namespace door
