// Mirrors the screen model onto a host terminal.
//
// The terminal's control strings come from its terminfo entry (ncurses'
// terminfo layer), looked up once; the drawing itself is a cell-by-cell diff
// of video memory against what the terminal was last sent, so a flush sends
// only the cells that changed, with as few cursor moves and colour changes as
// the order of the cells allows. The picture is drawn in the terminal's
// normal screen (never the alternate one), so it stays after the program ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/console/screen_model.h"

namespace pc {

// The control strings of one terminal, rendered for the 80×25 screen.
struct TerminalCapabilities {
  std::string reset;        // all attributes off (sgr0)
  std::string clear;        // clear the screen and home the cursor
  std::string hide_cursor;  // civis
  std::string show_cursor;  // cnorm
  std::string bell;
  // The colour change for each PC attribute, starting from reset.
  std::array<std::string, 256> attribute;
  // Cursor moves to each cell, row * 80 + column.
  std::vector<std::string> move_to;
  // Writing the terminal's bottom-right cell scrolls it (auto margins without
  // the VT100 delayed wrap): that cell is left alone.
  bool last_cell_scrolls = false;

  // The terminal named by TERM, from terminfo; Ansi() when it has no entry.
  static TerminalCapabilities FromTerminfo(int fd);
  // Plain ANSI/VT100 strings with 16 colours.
  static TerminalCapabilities Ansi();
};

class TerminalPresenter {
 public:
  TerminalPresenter(TerminalCapabilities capabilities, int rows, int columns);

  // Clears the terminal; the next Render paints every cell.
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

  // Text that puts the terminal's modes back as far as a signal handler can.
  std::string EmergencyText() const;

 private:
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

  void MoveTo(int cell, std::string& out);
  void Forget();

  TerminalCapabilities capabilities_;
  int rows_ = ScreenModel::kRows;
  int columns_ = ScreenModel::kColumns;
  std::array<std::uint32_t, ScreenModel::kRows * ScreenModel::kColumns> shown_{};
  int cursor_cell_ = -1;    // where the terminal's cursor is; -1 unknown
  int attribute_ = -1;      // the attribute the terminal draws in; -1 unknown
  bool cursor_hidden_ = false;
};

}  // namespace pc
