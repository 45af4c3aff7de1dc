// The BIOS teletype: text written at the cursor in the current attribute,
// onto the screen model. BEL beeps, BS steps left (never past the window's
// left edge), CR goes to the left edge, LF goes down a line and scrolls the
// window at its bottom; every other byte is drawn as its glyph, and a glyph
// drawn in the last column wraps to the next line. The console's text output
// and the ANSI/AVATAR interpreter's drawing both come here, and only here
// does the screen model's observer hear of glyphs drawn and rows left.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/console/screen_model.h"
#include "pc/console/speaker.h"

namespace pc {

class Teletype {
 public:
  // Bytes a caller draws as glyphs, one flag per byte value.
  using GlyphSet = std::array<bool, 256>;
  static constexpr std::uint8_t kBell = 0x07;
  static constexpr std::uint8_t kBackspace = 0x08;
  static constexpr std::uint8_t kLineFeed = 0x0A;
  static constexpr std::uint8_t kCarriageReturn = 0x0D;
  // The teletype's own glyphs: every byte but BEL, BS, LF and CR.
  static constexpr GlyphSet kGlyphs = [] {
    GlyphSet glyphs{};
    glyphs.fill(true);
    for (const std::uint8_t control : {kBell, kBackspace, kLineFeed, kCarriageReturn}) glyphs[control] = false;
    return glyphs;
  }();

  Teletype(ScreenModel& screen, Speaker& speaker) : screen_(screen), speaker_(speaker) {}

  // One byte. A beep leaves the cursor as it is; anything else stores it.
  void Put(std::uint8_t ch);
  // Put for each byte, with runs of glyphs drawn a row segment at a time. The
  // cursor is stored before each beep, so the picture shown meanwhile has it
  // in place, and at the end.
  void Write(std::span<const std::uint8_t> bytes);
  void Write(std::string_view cp437);
  // Draws the run of glyphs at the start of bytes as Put draws a glyph: the
  // first byte whatever it is, then each one after it that glyphs holds.
  // Returns the bytes used. The interpreter's text fast path.
  std::size_t DrawGlyphRun(std::span<const std::uint8_t> bytes, const GlyphSet& glyphs);

 private:
  // These hold the cursor in col and row; the caller stores it.
  // BS, CR or LF (anything else does nothing).
  void Move(std::uint8_t ch, int& col, int& row);
  std::size_t DrawRun(std::span<const std::uint8_t> bytes, const GlyphSet& glyphs, int& col, int& row);
  void LineFeed(int& row);

  ScreenModel& screen_;
  Speaker& speaker_;
};

// Inline, as the interpreter is built with them: a call more per line
// measured in its speed.
inline void Teletype::Put(std::uint8_t ch) {
  if (ch == kBell) {
    speaker_.BiosBeep();
    return;
  }
  int col = screen_.CursorColumn();
  int row = screen_.CursorRow();
  if (kGlyphs[ch]) {
    DrawRun(std::span(&ch, 1), kGlyphs, col, row);
  } else {
    Move(ch, col, row);
  }
  screen_.SetCursor(col, row);
}

inline void Teletype::Move(std::uint8_t ch, int& col, int& row) {
  const TextWindow& window = screen_.Window();
  switch (ch) {
    case kBackspace:
      if (col > window.left) --col;
      break;
    case kCarriageReturn: col = window.left; break;
    case kLineFeed: LineFeed(row); break;
    default: break;
  }
}

inline std::size_t Teletype::DrawGlyphRun(std::span<const std::uint8_t> bytes, const GlyphSet& glyphs) {
  int col = screen_.CursorColumn();
  int row = screen_.CursorRow();
  const std::size_t used = DrawRun(bytes, glyphs, col, row);
  screen_.SetCursor(col, row);
  return used;
}

// Cells are stored a row segment at a time, and the observer told once per
// segment.
inline std::size_t Teletype::DrawRun(std::span<const std::uint8_t> bytes, const GlyphSet& glyphs, int& col, int& row) {
  const TextWindow& window = screen_.Window();
  const std::uint8_t attr = screen_.TextAttr();
  const std::uint8_t* next = bytes.data();
  const std::uint8_t* const end = next + bytes.size();
  do {
    const std::ptrdiff_t room = std::max(1, window.right - col + 1);
    const std::uint8_t* const stop = next + std::min(room, end - next);
    const std::uint8_t* const first = next;
    std::uint8_t* cell = &screen_.Video()[ScreenModel::Offset(col, row)];  // moves as the screen scrolls
    do {
      *cell++ = *next++;
      *cell++ = attr;
    } while (next != stop && glyphs[*next]);
    const auto drawn = static_cast<int>(next - first);
    screen_.NoteDrawn(drawn);
    col += drawn;
    if (col > window.right) {
      col = window.left;
      LineFeed(row);
    }
  } while (next != end && glyphs[*next]);
  return static_cast<std::size_t>(next - bytes.data());
}

}  // namespace pc
