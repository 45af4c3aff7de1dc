// Door output: every line the door shows goes to the caller's line and the
// local screen, byte for byte; colour travels inside the text as sequences
// made by ColorSeq.
//
// Uses: the door flags (colour and which side sees the text) with the one
// change ColorSeq makes to them (the GraphicsMode "N" rule), the line, the
// local interpreter and the console's text colour.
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

#include "door/colours.h"
#include "door/door_flags.h"
#include "door/door_state.h"
#include "line/line.h"
#include "pc/console/console.h"
#include "screen/ansi_screen.h"

namespace door {

class DoorOutput {
 public:
  // Texts are length-prefixed strings: a longer text is cut to this length.
  static constexpr std::size_t kMaxTextLength = 255;
  // The local colour of every write while colour is off (light blue).
  static constexpr int kPlainLocalColour = LocalColour::kLightBlue;

  DoorOutput(const DoorFlags& flags, ColourRule colour_rule, line::Line& line, screen::AnsiScreen& screen,
             pc::Console& console)
      : flags_(flags), colour_rule_(colour_rule), line_(line), screen_(screen), console_(console) {}

  // The colour-change sequence for a colour code (30-37 normal, 40-47
  // bright): ANSI, AVATAR or nothing, by the door flags. Other codes give
  // nothing. Under GraphicsMode "N" it first turns AnsiOn and AvatarOn off,
  // so a SysOp's toggle of AnsiOn lasts only until the next call.
  std::string ColorSeq(std::uint8_t colour_code);
  // Writes the text (CP437, at most 255 characters) to the line, then to the
  // local screen, where a NUL shows as a blank.
  void DoorWrite(std::string_view text);
  void DoorWriteLine(std::string_view text);  // then CR LF
  void DoorNewLine();                         // LF CR
  void DoorClearScreen();                     // ESC "[2J"

 private:
  const DoorFlags& flags_;
  ColourRule colour_rule_;
  line::Line& line_;
  screen::AnsiScreen& screen_;
  pc::Console& console_;
};

// Decimal text of a 32-bit value.
std::string NumText(std::int32_t value);
// A copy cut to 80 characters with a-z in capitals.
std::string UpperText(std::string_view text);

}  // namespace door
