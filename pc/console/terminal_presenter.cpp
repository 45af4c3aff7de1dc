#include "pc/console/terminal_presenter.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "pc/base/cp437.h"

namespace pc {

namespace {

constexpr int kCells = ScreenModel::kRows * ScreenModel::kColumns;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kIntensityBit = 0x08;

std::string Csi(const char* format, int a, int b = 0) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

TerminalCapabilities TerminalCapabilities::Ansi() {
  // The PC's colour order (blue first) against the terminal's (red first).
  constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  TerminalCapabilities caps;
  caps.reset = "\x1b[0m";
  caps.clear = "\x1b[H\x1b[2J";
  caps.hide_cursor = "\x1b[?25l";
  caps.show_cursor = "\x1b[?25h";
  caps.bell.assign(1, '\a');  // not = "\a": GCC 12 at -O3 reports a false overlap there
  for (int attr = 0; attr < 256; ++attr) {
    const int fg = attr & 0x07;
    const int bg = (attr >> 4) & 0x07;
    std::string& s = caps.attribute[attr];
    s = caps.reset;
    if (attr & kBlinkBit) s += "\x1b[5m";
    s += Csi("\x1b[%dm", ((attr & kIntensityBit) ? 90 : 30) + kAnsiOfPc[fg]);
    s += Csi("\x1b[%dm", 40 + kAnsiOfPc[bg]);
  }
  caps.move_to.resize(kCells);
  for (int cell = 0; cell < kCells; ++cell) {
    caps.move_to[cell] = Csi("\x1b[%d;%dH", cell / ScreenModel::kColumns + 1, cell % ScreenModel::kColumns + 1);
  }
  return caps;
}

TerminalPresenter::TerminalPresenter(TerminalCapabilities capabilities, int rows, int columns)
    : capabilities_(std::move(capabilities)), rows_(rows), columns_(columns) {
  Forget();
}

void TerminalPresenter::Forget() {
  shown_.fill(kUnknown);
  attribute_ = -1;
}

void TerminalPresenter::Begin(std::string& out) {
  out += capabilities_.reset;
  out += capabilities_.clear;
  Forget();
  cursor_cell_ = 0;
}

void TerminalPresenter::Resize(int rows, int columns, std::string& out) {
  rows_ = rows;
  columns_ = columns;
  Begin(out);
}

void TerminalPresenter::MoveTo(int cell, std::string& out) {
  if (cursor_cell_ != cell) out += capabilities_.move_to[cell];
  cursor_cell_ = cell;
}

void TerminalPresenter::Render(const ScreenModel& model, std::string& out) {
  const auto& video = model.Video();
  const int rows = std::min(rows_, ScreenModel::kRows);
  const int columns = std::min(columns_, ScreenModel::kColumns);
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      const int cell = row * ScreenModel::kColumns + col;
      const std::uint8_t ch = video[cell * 2];
      const std::uint8_t attr = video[cell * 2 + 1];
      const std::uint32_t word = static_cast<std::uint32_t>(attr << 8 | ch);
      if (shown_[cell] == word) continue;
      if (capabilities_.last_cell_scrolls && row == rows_ - 1 && col == columns_ - 1) continue;
      MoveTo(cell, out);
      if (attribute_ != attr) {
        out += capabilities_.attribute[attr];
        attribute_ = attr;
      }
      AppendUtf8(out, Cp437Glyph(ch));
      shown_[cell] = word;
      // After the terminal's last column the cursor waits to wrap: unknown.
      cursor_cell_ = col + 1 < columns_ && col + 1 < ScreenModel::kColumns ? cell + 1 : -1;
    }
  }
  const int cursor = model.HardwareCursor();
  const bool visible = cursor < kCells && cursor / ScreenModel::kColumns < rows &&
                       cursor % ScreenModel::kColumns < columns;
  if (visible) {
    MoveTo(cursor, out);
    if (cursor_hidden_) out += capabilities_.show_cursor;
  } else if (!cursor_hidden_) {
    out += capabilities_.hide_cursor;
  }
  cursor_hidden_ = !visible;
}

void TerminalPresenter::End(const ScreenModel& model, std::string& out) {
  Render(model, out);
  out += capabilities_.reset;
  out += capabilities_.show_cursor;
  cursor_hidden_ = false;
  attribute_ = -1;
  const int row = std::min(model.CursorRow(), std::min(rows_, ScreenModel::kRows) - 1);
  cursor_cell_ = -1;
  out += capabilities_.move_to[row * ScreenModel::kColumns];
  if (model.CursorColumn() != 0) out += "\r\n";
}

std::string TerminalPresenter::EmergencyText() const {
  return capabilities_.reset + capabilities_.show_cursor + "\r\n";
}

}  // namespace pc
