#include "pc/console/terminal_presenter.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "pc/base/cp437.h"

namespace pc {

namespace {

constexpr int kColumns = ScreenModel::kColumns;
constexpr int kCells = ScreenModel::kRows * ScreenModel::kColumns;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kIntensityBit = 0x08;

// The PC's colour order (blue first) against the terminal's (red first).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// How light each PC colour looks, for a terminal without colours: a
// background lighter than its text is drawn in reverse video.
constexpr int kLightness[8] = {0, 1, 4, 5, 2, 3, 6, 7};

std::string Csi(const char* format, int a, int b = 0) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The VT100 line-drawing character for CP437 glyphs that have one. Double
// lines are drawn single: the set has no others.
struct LineDrawingGlyph {
  std::uint8_t cp437;
  char vt100;
};
constexpr LineDrawingGlyph kLineDrawing[] = {
    {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'},
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD7, 'n'}, {0xD8, 'n'},
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'},
    {0xF8, 'f'}, {0xF1, 'g'}, {0xF9, '~'}, {0xFA, '~'}, {0x07, '~'}, {0x04, '`'},
    {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},
    {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','},
};

// Length of the SGR sequence (ESC [ digits and semicolons m) at the start of
// text; 0 when none starts there.
std::size_t SgrLength(std::string_view text) {
  if (text.size() < 3 || text[0] != '\x1b' || text[1] != '[') return 0;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'm') return i + 1;
    if ((c < '0' || c > '9') && c != ';') return 0;
  }
  return 0;
}

// Appends the pieces in order, with neighbouring SGR sequences merged into
// one (ESC [ 0 ; 1 ; 31 m for ESC [ m, ESC [ 1 m, ESC [ 31 m).
class SgrJoiner {
 public:
  explicit SgrJoiner(std::string& out) : out_(out) {}
  ~SgrJoiner() { Close(); }
  SgrJoiner(const SgrJoiner&) = delete;
  SgrJoiner& operator=(const SgrJoiner&) = delete;

  void Add(std::string_view piece) {
    while (!piece.empty()) {
      const std::size_t sgr = SgrLength(piece);
      if (sgr == 0) {
        Close();
        out_ += piece.front();
        piece.remove_prefix(1);
        continue;
      }
      std::string_view parameters = piece.substr(2, sgr - 3);
      out_ += open_ ? ";" : "\x1b[";
      open_ = true;
      if (parameters.empty()) parameters = "0";
      out_ += parameters;
      piece.remove_prefix(sgr);
    }
  }
  void Close() {
    if (open_) out_ += 'm';
    open_ = false;
  }

 private:
  std::string& out_;
  bool open_ = false;
};

}  // namespace

TerminalCapabilities TerminalCapabilities::Ansi() {
  TerminalCapabilities caps;
  caps.reset = "\x1b[0m";
  caps.clear = "\x1b[H\x1b[2J";
  caps.hide_cursor = "\x1b[?25l";
  caps.show_cursor = "\x1b[?25h";
  caps.bell.assign(1, '\a');  // not = "\a": GCC 12 at -O3 reports a false overlap there
  caps.bold = "\x1b[1m";
  caps.blink = "\x1b[5m";
  caps.reverse = "\x1b[7m";
  for (int colour = 0; colour < 16; ++colour) {
    caps.foreground[colour] = Csi("\x1b[%dm", (colour >= 8 ? 90 : 30) + kAnsiOfPc[colour & 7]);
  }
  for (int colour = 0; colour < 8; ++colour) caps.background[colour] = Csi("\x1b[%dm", 40 + kAnsiOfPc[colour]);
  caps.sixteen_colours = true;
  caps.back_colour_erase = true;
  for (int byte = 0; byte < 256; ++byte) {
    AppendUtf8(caps.glyph[byte], Cp437Glyph(static_cast<std::uint8_t>(byte)));
  }
  caps.move_to.resize(kCells);
  for (int cell = 0; cell < kCells; ++cell) {
    caps.move_to[cell] = Csi("\x1b[%d;%dH", cell / kColumns + 1, cell % kColumns + 1);
  }
  return caps;
}

void TerminalCapabilities::DropColours() {
  foreground = {};
  background = {};
  sixteen_colours = false;
}

void TerminalCapabilities::UseSingleByteGlyphs(const std::string& acsc) {
  utf8 = false;
  line_drawing.reset();
  for (int byte = 0; byte < 256; ++byte) {
    glyph[byte] = std::string(1, Cp437NearestAscii(static_cast<std::uint8_t>(byte)));
  }
  if (enter_line_drawing.empty()) return;
  for (const LineDrawingGlyph& entry : kLineDrawing) {
    // acsc pairs a VT100 line-drawing character with the terminal's own.
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
      if (acsc[i] != entry.vt100) continue;
      glyph[entry.cp437] = std::string(1, acsc[i + 1]);
      line_drawing.set(entry.cp437);
      break;
    }
  }
}

TerminalPresenter::TerminalPresenter(TerminalCapabilities capabilities, int rows, int columns)
    : capabilities_(std::move(capabilities)), rows_(rows), columns_(columns) {
  Forget();
}

TerminalLook TerminalPresenter::LookOf(std::uint8_t attribute) const {
  TerminalLook look;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool bright = (attribute & kIntensityBit) != 0;
  look.blink = (attribute & kBlinkBit) != 0 && !capabilities_.blink.empty();
  if (!capabilities_.background[0].empty()) {
    look.background = background;
    if (capabilities_.sixteen_colours) {
      look.foreground = foreground;
    } else {
      // With only eight colours the bright half is drawn bold, as on a VT.
      look.foreground = foreground & 0x07;
      look.bold = bright && !capabilities_.bold.empty();
    }
  } else {
    look.bold = bright && !capabilities_.bold.empty();
    look.reverse = kLightness[background] > kLightness[foreground & 0x07] && !capabilities_.reverse.empty();
  }
  return look;
}

void TerminalPresenter::Forget() {
  shown_.fill(kUnknown);
  look_known_ = false;
  charset_ = Charset::kUnknown;
}

bool TerminalPresenter::ClearShowsBlanks() const {
  if (capabilities_.clear.empty() || !capabilities_.CanAddress()) return false;
  // Without colours a blank in light grey on black is the terminal's own
  // blank; with colours the clear paints the black only under bce.
  const TerminalLook look = LookOf(kClearedAttribute);
  return look.background < 0 ? !look.reverse : capabilities_.back_colour_erase;
}

void TerminalPresenter::Begin(std::string& out) {
  Forget();
  const bool blanks = ClearShowsBlanks();
  if (blanks) {
    ChangeLook(LookOf(kClearedAttribute), out);  // attributes off first, then the clear's colours
  } else {
    out += capabilities_.reset;
  }
  out += capabilities_.enable_line_drawing;
  out += capabilities_.clear;
  cursor_cell_ = capabilities_.clear.empty() ? -1 : 0;
  // Those blanks are not sent again: on a mostly blank screen they are most
  // of a full redraw.
  if (blanks) shown_.fill(std::uint32_t{kClearedAttribute} << 8 | ' ');
}

void TerminalPresenter::Resize(int rows, int columns, std::string& out) {
  rows_ = rows;
  columns_ = columns;
  Begin(out);
}

void TerminalPresenter::MoveTo(int row, int column, std::string& out) {
  const int cell = row * kColumns + column;
  if (cursor_cell_ != cell) out += capabilities_.move_to[static_cast<std::size_t>(cell)];
  cursor_cell_ = cell;
}

void TerminalPresenter::ChangeLook(const TerminalLook& look, std::string& out) {
  if (look_known_ && look == look_) return;
  // Bold, blink and reverse have no "off" of their own: losing one starts
  // from all attributes off.
  TerminalLook from = look_;
  const bool reset = !look_known_ || (from.bold && !look.bold) || (from.blink && !look.blink) ||
                     (from.reverse && !look.reverse);
  SgrJoiner joined(out);
  if (reset) {
    joined.Add(capabilities_.reset);
    from = TerminalLook{};
    // Some terminals leave the line-drawing set with the attributes.
    charset_ = Charset::kUnknown;
  }
  if (look.bold && !from.bold) joined.Add(capabilities_.bold);
  if (look.blink && !from.blink) joined.Add(capabilities_.blink);
  if (look.reverse && !from.reverse) joined.Add(capabilities_.reverse);
  if (look.foreground >= 0 && look.foreground != from.foreground) {
    joined.Add(capabilities_.foreground[static_cast<std::size_t>(look.foreground)]);
  }
  if (look.background >= 0 && look.background != from.background) {
    joined.Add(capabilities_.background[static_cast<std::size_t>(look.background)]);
  }
  look_ = look;
  look_known_ = true;
}

void TerminalPresenter::FollowCursor(int row, int column) {
  const int view_rows = std::min(rows_, ScreenModel::kRows);
  const int view_columns = std::min(columns_, kColumns);
  int top = std::clamp(top_, 0, ScreenModel::kRows - view_rows);
  int left = std::clamp(left_, 0, kColumns - view_columns);
  if (row < top) top = row;
  if (row >= top + view_rows) top = row - view_rows + 1;
  if (column < left) left = column;
  if (column >= left + view_columns) left = column - view_columns + 1;
  if (top == top_ && left == left_) return;
  // Every cell of the terminal now shows another PC cell.
  top_ = top;
  left_ = left;
  shown_.fill(kUnknown);
}

std::uint32_t TerminalPresenter::ModelWord(const ScreenModel& model, int row, int column) const {
  const auto cell = static_cast<std::size_t>((top_ + row) * kColumns + left_ + column);
  const auto& video = model.Video();
  return static_cast<std::uint32_t>(video[cell * 2 + 1] << 8 | video[cell * 2]);
}

void TerminalPresenter::PutGlyph(std::uint8_t ch, std::uint8_t attribute, std::string& out) {
  ChangeLook(LookOf(attribute), out);
  const Charset charset = capabilities_.line_drawing[ch] ? Charset::kLineDrawing : Charset::kNormal;
  if (charset != charset_) {
    out += charset == Charset::kLineDrawing ? capabilities_.enter_line_drawing : capabilities_.leave_line_drawing;
    charset_ = charset;
  }
  out += capabilities_.glyph[ch];
}

bool TerminalPresenter::DrawScrollingCorner(int row, int column, const ScreenModel& model, std::string& out) {
  const std::uint32_t word = ModelWord(model, row, column);
  const auto ch = static_cast<std::uint8_t>(word & 0xFF);
  const auto attribute = static_cast<std::uint8_t>(word >> 8);
  const TerminalCapabilities& caps = capabilities_;
  if (!caps.margins_off.empty() && !caps.margins_on.empty()) {
    MoveTo(row, column, out);
    out += caps.margins_off;
    PutGlyph(ch, attribute, out);
    out += caps.margins_on;
  } else if (column > 0 && (!caps.insert_blank.empty() || (!caps.insert_on.empty() && !caps.insert_off.empty()))) {
    // The corner's glyph one cell to the left, then its neighbour's glyph
    // inserted before it, which pushes it into the corner: the line never
    // reaches the end that would scroll.
    const std::uint32_t left_word = ModelWord(model, row, column - 1);
    MoveTo(row, column - 1, out);
    PutGlyph(ch, attribute, out);
    cursor_cell_ = -1;
    MoveTo(row, column - 1, out);
    const auto left_ch = static_cast<std::uint8_t>(left_word & 0xFF);
    const auto left_attribute = static_cast<std::uint8_t>(left_word >> 8);
    if (!caps.insert_blank.empty()) {
      out += caps.insert_blank;
      PutGlyph(left_ch, left_attribute, out);
    } else {
      ChangeLook(LookOf(left_attribute), out);  // first, so that insert mode holds the glyph alone
      out += caps.insert_on;
      PutGlyph(left_ch, left_attribute, out);
      out += caps.insert_off;
    }
    shown_[static_cast<std::size_t>((top_ + row) * kColumns + left_ + column - 1)] = left_word;
  } else {
    return false;
  }
  cursor_cell_ = -1;
  return true;
}

void TerminalPresenter::Render(const ScreenModel& model, std::string& out) {
  const int hardware_cursor = model.HardwareCursor();
  const bool cursor_on_screen = hardware_cursor < kCells;
  if (cursor_on_screen) {
    FollowCursor(hardware_cursor / kColumns, hardware_cursor % kColumns);
  } else {
    FollowCursor(model.CursorRow(), model.CursorColumn());
  }
  const int view_rows = std::min(rows_, ScreenModel::kRows);
  const int view_columns = std::min(columns_, kColumns);
  for (int row = 0; row < view_rows; ++row) {
    for (int column = 0; column < view_columns; ++column) {
      const auto cell = static_cast<std::size_t>((top_ + row) * kColumns + left_ + column);
      const std::uint32_t word = ModelWord(model, row, column);
      if (shown_[cell] == word) continue;
      if (capabilities_.last_cell_scrolls && row == rows_ - 1 && column == columns_ - 1) {
        if (DrawScrollingCorner(row, column, model, out)) shown_[cell] = word;
        continue;
      }
      MoveTo(row, column, out);
      PutGlyph(static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8), out);
      shown_[cell] = word;
      // After the terminal's last column the cursor waits to wrap: unknown.
      cursor_cell_ = column + 1 < view_columns && column + 1 < columns_ ? row * kColumns + column + 1 : -1;
    }
  }
  const int cursor_row = hardware_cursor / kColumns - top_;
  const int cursor_column = hardware_cursor % kColumns - left_;
  const bool visible = cursor_on_screen && cursor_row >= 0 && cursor_row < view_rows && cursor_column >= 0 &&
                       cursor_column < view_columns;
  if (visible) {
    MoveTo(cursor_row, cursor_column, out);
    if (cursor_hidden_) out += capabilities_.show_cursor;
  } else if (!cursor_hidden_) {
    out += capabilities_.hide_cursor;
  }
  cursor_hidden_ = !visible;
}

void TerminalPresenter::End(const ScreenModel& model, std::string& out) {
  Render(model, out);
  out += capabilities_.reset;
  if (charset_ != Charset::kNormal) out += capabilities_.leave_line_drawing;
  out += capabilities_.show_cursor;
  cursor_hidden_ = false;
  look_known_ = false;
  charset_ = Charset::kUnknown;
  const int view_rows = std::min(rows_, ScreenModel::kRows);
  const int row = std::clamp(model.CursorRow() - top_, 0, view_rows - 1);
  cursor_cell_ = -1;
  MoveTo(row, 0, out);
  if (model.CursorColumn() != 0) out += "\r\n";
}

}  // namespace pc
