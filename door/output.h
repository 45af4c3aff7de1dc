// Door output: every line the door shows goes to the caller's line and the
// local screen, byte for byte; colour travels inside the text as sequences
// made by ColorSeq.
//
// The line always gets a byte before the local screen sees it. When nothing
// goes to the line (LocalOnly) the whole text is handed to the interpreter in
// one call, which draws runs of plain characters in a tight loop; the result
// on the screen is the same as byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

class Door;

class DoorOutput {
 public:
  // Texts are length-prefixed strings: a longer text is cut to this length.
  static constexpr std::size_t kMaxTextLength = 255;
  // The local colour of every write while colour is off (light blue).
  static constexpr int kPlainLocalColour = 9;

  explicit DoorOutput(Door& door) : door_(door) {}

  // The colour-change sequence for a colour code (30-37 normal, 40-47
  // bright): ANSI, AVATAR or nothing, by the door flags. GraphicsMode "N"
  // switches AnsiOn and AvatarOn off for good. Other codes give nothing.
  std::string ColorSeq(std::uint8_t colour_code);
  // Writes the text (CP437, at most 255 characters) to the line, then to the
  // local screen, where a NUL shows as a blank.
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
