/*
 * Splits text into glyph runs and control bytes, carrying the cursor in local variables and
 * storing it in the model before beeps and at the end.
 */
#include "pc/console/teletype.h"

#include <algorithm>

namespace pc {

void Teletype::Write(std::span<const std::uint8_t> bytes) {
  int col = screen_.CursorColumn();
  int row = screen_.CursorRow();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t ch = bytes[i];
    if (kGlyphs[ch]) {
      i += DrawRun(bytes.subspan(i), kGlyphs, col, row);
      continue;
    }
    ++i;
    if (ch == kBell) {
      screen_.SetCursor(col, row);
      speaker_.BiosBeep();
    } else {
      Move(ch, col, row);
    }
  }
  screen_.SetCursor(col, row);
}

void Teletype::Write(std::string_view cp437) {
  Write(std::span(reinterpret_cast<const std::uint8_t*>(cp437.data()), cp437.size()));
}

void Teletype::LineFeed(int& row) {
  const TextWindow& window = screen_.Window();
  screen_.NoteLineFeed(row);
  // A cursor already below the window also lands on its bottom row and scrolls it: row 20 with
  // bottom 10 becomes 10.
  if (++row > window.bottom) {
    row = window.bottom;
    screen_.ScrollUp(window, 1, screen_.TextAttr());
  }
}

}  // namespace pc
