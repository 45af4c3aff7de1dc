// Door output: every line the door shows goes to the caller's line and the
// local screen, byte for byte; colour travels inside the text as sequences
// made by ColorSeq.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

class Door;

class DoorOutput {
 public:
  explicit DoorOutput(Door& door) : door_(door) {}

  // The colour-change sequence for a colour code (30-37 normal, 40-47
  // bright): ANSI, AVATAR or nothing, by the door flags.
  std::string ColorSeq(std::uint8_t colour_code);
  // Writes the text (CP437, at most 255 characters) to the line, then to the
  // local screen.
  void DoorWrite(std::string_view text);
  void DoorWriteLine(std::string_view text);  // then CR LF
  void DoorNewLine();                         // LF CR
  void DoorClearScreen();                     // ESC "[2J"

 private:
  Door& door_;
};

// Decimal text of a 32-bit value.
std::string NumText(std::int32_t value);
// A copy cut to 80 characters with a-z in capitals.
std::string UpperText(std::string_view text);

}  // namespace door
