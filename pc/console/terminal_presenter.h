// Mirrors the screen model onto a host terminal.
//
// The terminal's control strings come from its terminfo entry (ncurses'
// terminfo layer), looked up once and passed through terminfo's output
// routine then, so padding is done the terminal's way and never shows as
// text. The drawing itself is a cell-by-cell diff of video memory against
// what the terminal was last sent, so a flush sends only the cells that
// changed, with as few cursor moves and attribute changes as the order of the
// cells allows; an attribute change sends only what differs, in one SGR
// sequence where the terminal's strings are SGR. The picture is drawn in the
// terminal's normal screen (never the alternate one), so it stays after the
// program ends.
//
// A terminal smaller than 80×25 shows the part of the PC screen that holds
// the cursor (the view follows it); a larger one shows the picture at its top
// left and the rest is left alone.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/console/screen_model.h"

namespace pc {

// The control strings of one terminal, ready to send.
struct TerminalCapabilities {
  std::string reset;        // all attributes off (sgr0)
  std::string clear;        // clear the screen and home the cursor
  std::string hide_cursor;  // civis
  std::string show_cursor;  // cnorm
  std::string bell;
  std::string bold;
  std::string blink;
  std::string reverse;
  // Colours by PC colour number (blue is 1); empty on a monochrome terminal.
  // With only eight colours, foreground 8-15 are 0-7 drawn bold.
  std::array<std::string, 16> foreground;
  std::array<std::string, 8> background;
  bool sixteen_colours = false;
  // Clearing fills the screen with the current background colour (bce);
  // otherwise with the terminal's own default one.
  bool back_colour_erase = false;
  // The line-drawing set: enabled once, entered and left around its glyphs.
  std::string enable_line_drawing;
  std::string enter_line_drawing;
  std::string leave_line_drawing;
  // What each CP437 byte is sent as (UTF-8 unless utf8 is false);
  // line_drawing marks those sent in the line-drawing set.
  bool utf8 = true;
  std::array<std::string, 256> glyph;
  std::bitset<256> line_drawing;
  // Cursor moves to each terminal cell of the top-left 80×25, row * 80 +
  // column; empty when the terminal cannot move its cursor (dumb), which then
  // gets plain text.
  std::vector<std::string> move_to;
  // Writing the terminal's bottom-right cell scrolls it (auto margins without
  // the VT100 delayed wrap). That cell is then drawn with the margins turned
  // off around it; or drawn in the cell to its left and pushed into place by
  // inserting its neighbour's glyph there. A terminal that has neither way
  // leaves that one cell alone.
  bool last_cell_scrolls = false;
  std::string margins_off;   // rmam
  std::string margins_on;    // smam
  std::string insert_blank;  // one blank inserted at the cursor (ich1, or ich 1)
  std::string insert_on;     // insert mode (smir, rmir)
  std::string insert_off;

  bool CanAddress() const { return !move_to.empty(); }

  // The terminal named by TERM, from terminfo, for the locale's character
  // set; Ansi() when it has no entry. NO_COLOR set and not empty
  // (no-color.org) takes the colours away: the terminal is drawn on as a
  // monochrome one (bold, blink, reverse video where it has them).
  static TerminalCapabilities FromTerminfo(int fd);
  // Takes every colour away, keeping bold, blink and reverse video.
  void DropColours();
  // Plain ANSI/VT100 strings with 16 colours and UTF-8 glyphs.
  static TerminalCapabilities Ansi();
  // The glyph table for a terminal without UTF-8: the terminal's line-drawing
  // characters (terminfo's acsc pairs) where it has them, else the nearest
  // ASCII character.
  void UseSingleByteGlyphs(const std::string& acsc);
};

// What the terminal draws a PC attribute with.
struct TerminalLook {
  int foreground = -1;  // index into TerminalCapabilities::foreground; -1 none
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const TerminalLook&) const = default;
};

class TerminalPresenter {
 public:
  TerminalPresenter(TerminalCapabilities capabilities, int rows, int columns);

  // Clears the terminal; the next Render paints every cell but the blanks
  // the clear already shows (spaces in light grey on black, when the
  // terminal can clear to that look).
  void Begin(std::string& out);
  // Appends what differs between the model and the terminal, then places
  // the hardware cursor (hidden when the CRT registers put it off the screen).
  void Render(const ScreenModel& model, std::string& out);
  // The terminal changed size: clears it and repaints everything next time.
  void Resize(int rows, int columns, std::string& out);
  // The last picture, then attributes off, the cursor shown and put at the
  // start of the line below the model's cursor (the start of the cursor's own
  // line when the cursor is in column 1), where the shell goes on.
  void End(const ScreenModel& model, std::string& out);
  void Bell(std::string& out) const { out += capabilities_.bell; }

  // The PC screen's row and column shown in the terminal's top-left cell.
  int ViewTop() const { return top_; }
  int ViewLeft() const { return left_; }

  // How the terminal draws a PC attribute.
  TerminalLook LookOf(std::uint8_t attribute) const;

 private:
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
  static constexpr std::uint8_t kClearedAttribute = 0x07;  // the PC's own clear
  enum class Charset { kUnknown, kNormal, kLineDrawing };

  void MoveTo(int row, int column, std::string& out);
  void ChangeLook(const TerminalLook& look, std::string& out);
  // True when a clear leaves every cell looking like a space in attribute
  // kClearedAttribute (its background, where there are colours).
  bool ClearShowsBlanks() const;
  // A PC cell's glyph in its look, at the cursor.
  void PutGlyph(std::uint8_t ch, std::uint8_t attribute, std::string& out);
  // The terminal's bottom-right cell, where a plain write would scroll:
  // false when the terminal has no way to draw it.
  bool DrawScrollingCorner(int row, int column, const ScreenModel& model, std::string& out);
  std::uint32_t ModelWord(const ScreenModel& model, int row, int column) const;
  void FollowCursor(int row, int column);
  void Forget();

  TerminalCapabilities capabilities_;
  int rows_ = ScreenModel::kRows;        // the terminal's size
  int columns_ = ScreenModel::kColumns;
  int top_ = 0;                          // the view's origin on the PC screen
  int left_ = 0;
  std::array<std::uint32_t, ScreenModel::kRows * ScreenModel::kColumns> shown_{};
  int cursor_cell_ = -1;    // the terminal's cursor, row * 80 + column; -1 unknown
  bool look_known_ = false;
  TerminalLook look_;       // what the terminal draws in
  Charset charset_ = Charset::kUnknown;
  bool cursor_hidden_ = false;
};

}  // namespace pc
