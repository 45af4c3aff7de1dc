/*
 * Ends a visit: ReturnToBbs writes the goodbye first, then gives the line back, and sends the
 * modem commands only if GiveBack returns true.
 */
#include "door/visit.h"

#include <string>
#include <string_view>

#include "door/end_program.h"

namespace door {

// Blocks for 2 x (3 x 58 + 445) = 1238 ms of pauses before DTR drops.
void Visit::HayesHangUp() {
  output_.DoorNewLine();
  for (int plus = 0; plus < 3; ++plus) {
    output_.DoorWrite("+");
    console_.Delay(kHayesCharWaitMs);
  }
  output_.DoorWrite("\r");
  console_.Delay(kHayesCommandWaitMs);
  output_.DoorNewLine();
  for (const char letter : std::string_view("ATH")) {
    output_.DoorWrite(std::string_view(&letter, 1));
    console_.Delay(kHayesCharWaitMs);
  }
  output_.DoorWrite("\r");
  console_.Delay(kHayesCommandWaitMs);
  line_.DropDtr();
}

void Visit::ReturnToBbs() {
  const bool hang_up = config_.Get(gamedata::GameConfig::kHangUpOnExit);
  if (flags_.AnsiOn) console_.SetTextColor(kEndLocalColour);
  if (!hang_up && !flags_.LocalOnly) {
    output_.DoorClearScreen();
    output_.DoorWriteLine(output_.ColorSeq(ColourCode::kLightGreen) + "Returning to BBS Program " +
                          output_.ColorSeq(ColourCode::kWhite) + "\xF9 " +
                          output_.ColorSeq(ColourCode::kLightRed) + "Please Wait...");
  }
  // LocalOnly overrides HangUpOnExit: the argument is then false, just as the goodbye above is
  // skipped.
  if (line_.GiveBack(hang_up && !flags_.LocalOnly)) HayesHangUp();
}

void Visit::ReturnToBbsAndEnd() {
  ReturnToBbs();
  EndProgram(console_);
}

}  // namespace door
