// The PC's colour text screen as the programs see it: 80×25 cells of video
// memory at B800h, the BIOS cursor word at 0040h:0050h, the CRT controller's
// cursor registers, the current text attribute and the text window. Every
// program writes into this one model; a presenter mirrors it onto a terminal.
// Text goes in through the teletype (teletype.h), which tells the observer
// what a presenter or a transcript needs to know.
//
// Nothing is ever written outside the 4000 bytes of video memory: every
// operation that takes a position keeps it on the screen.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

// Video memory as programs see it: 4000 bytes, the cell of (col,row) the word
// at row*160 + col*2, low byte the character, high byte the attribute. A view
// into the model, good until the model next scrolls the whole screen.
template <typename Byte>
class VideoView {
 public:
  static constexpr std::size_t kSize = 80 * 25 * 2;

  explicit VideoView(Byte* bytes) : bytes_(bytes) {}
  Byte& operator[](std::size_t i) const { return bytes_[i]; }
  Byte* data() const { return bytes_; }
  Byte* begin() const { return bytes_; }
  Byte* end() const { return bytes_ + kSize; }
  static constexpr std::size_t size() { return kSize; }
  friend bool operator==(VideoView a, VideoView b) { return std::equal(a.begin(), a.end(), b.begin()); }

 private:
  Byte* bytes_;
};

struct TextWindow {
  std::uint8_t left = 0;
  std::uint8_t top = 0;
  std::uint8_t right = 79;
  std::uint8_t bottom = 24;
};

// Watches the model for a presenter or a transcript.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  // Much has been drawn since the last call: a chance to show it during long
  // output without a flush per byte.
  virtual void ScreenBusy() {}
  // A line feed is about to move the cursor off this row (before any scroll):
  // the row's text is complete, as far as a transcript is concerned.
  virtual void LeavingRow(int /*row*/) {}
  // The window is about to be cleared: whatever a transcript has not taken
  // from it yet is taken now or lost.
  virtual void ClearingWindow() {}
};

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kVideoBytes = kColumns * kRows * 2;
  static constexpr std::uint16_t kVideoSegment = 0xB800;
  static constexpr std::uint16_t kCrtIndexPort = 0x3D4;  // colour adapter
  static constexpr std::uint8_t kCrtCursorHigh = 0x0E;
  static constexpr std::uint8_t kCrtCursorLow = 0x0F;
  static constexpr std::uint8_t kBlank = 0x20;

  ScreenModel();

  // Video memory: the cell of (col,row) is the word at row*160 + col*2, low
  // byte the character, high byte the attribute.
  VideoView<std::uint8_t> Video() { return VideoView<std::uint8_t>(Cells()); }
  VideoView<const std::uint8_t> Video() const { return VideoView<const std::uint8_t>(Cells()); }
  std::uint8_t CharAt(int col, int row) const { return Cells()[Offset(col, row)]; }
  std::uint8_t AttrAt(int col, int row) const { return Cells()[Offset(col, row) + 1]; }
  // Stores a cell; positions off the screen are clamped onto it.
  void PutCell(int col, int row, std::uint8_t ch, std::uint8_t attr);

  // The BIOS cursor word of page 0 (low byte column, high byte row, 0-based).
  std::uint16_t BiosCursor() const { return bios_cursor_; }
  int CursorColumn() const { return bios_cursor_ & 0xFF; }
  int CursorRow() const { return bios_cursor_ >> 8; }
  // The word at 0040h:0063h: the CRT controller's index port.
  std::uint16_t CrtPort() const { return kCrtIndexPort; }

  // Port access to the CRT controller (index port, then data port).
  void OutCrt(std::uint16_t port, std::uint8_t value);
  std::uint8_t InCrt(std::uint16_t port) const;
  // Linear position held in cursor registers 0Eh/0Fh.
  std::uint16_t HardwareCursor() const;

  // Stores a cursor position (0-based, clamped onto the screen) in the BIOS
  // word and programs the CRT controller's cursor registers with it, as the
  // BIOS does: index 0Eh, high byte, index 0Fh, low byte (the index is left
  // at 0Fh).
  void SetCursor(int col, int row) {
    col = ClampColumn(col);
    row = ClampRow(row);
    bios_cursor_ = static_cast<std::uint16_t>(row << 8 | col);
    const int linear = row * kColumns + col;
    crt_registers_[kCrtCursorHigh] = static_cast<std::uint8_t>(linear >> 8);
    crt_registers_[kCrtCursorLow] = static_cast<std::uint8_t>(linear & 0xFF);
    crt_index_ = kCrtCursorLow;
  }

  // The current text attribute (bit 7 blink, 6-4 background, 3 intensity,
  // 2-0 foreground).
  std::uint8_t TextAttr() const { return text_attr_; }
  void SetTextAttr(std::uint8_t attr) { text_attr_ = attr; }
  // Sets the foreground colour 0-15, keeping the background; a value above
  // 15 also sets blink (its low four bits are the colour), as the PC
  // console's colour call does.
  void SetForeground(int colour);

  const TextWindow& Window() const { return window_; }

  // BIOS INT 10h function 06h: scroll the window up by lines, filling the
  // new bottom lines with blanks in fill_attr; 0 lines clears the window.
  void ScrollUp(const TextWindow& window, int lines, std::uint8_t fill_attr);
  // Clears the window with the text attribute and homes the cursor.
  void ClearWindow();
  // Clears from (col,row) to the window's right edge with the text attribute.
  void ClearToEndOfLine(int col, int row);
  // Inserts a blank line at row; the rows below move down inside the window.
  void InsertLine(int row);
  // Deletes row; the rows below move up and a blank line enters at the bottom.
  void DeleteLine(int row);

  void SetObserver(ScreenObserver* observer) { observer_ = observer; }

  static int Offset(int col, int row) { return (ClampRow(row) * kColumns + ClampColumn(col)) * 2; }
  static int ClampColumn(int col) { return col < 0 ? 0 : col >= kColumns ? kColumns - 1 : col; }
  static int ClampRow(int row) { return row < 0 ? 0 : row >= kRows ? kRows - 1 : row; }

 private:
  // Text reaches the screen through the teletype, the one drawing path that
  // gives the observer its notes.
  friend class Teletype;

  static constexpr int kDrawnPerNote = 4096;

  // Told by the teletype the number of characters just drawn; tells the
  // observer once per few thousand characters.
  void NoteDrawn(int count) {
    drawn_since_note_ += count;
    while (drawn_since_note_ >= kDrawnPerNote) {
      drawn_since_note_ -= kDrawnPerNote;
      if (observer_ != nullptr) observer_->ScreenBusy();
    }
  }
  // Told by the teletype before every line feed.
  void NoteLineFeed(int row) {
    if (observer_ != nullptr) observer_->LeavingRow(row);
  }

  static constexpr int kRowBytes = kColumns * 2;
  // Rows moved by one memmove when a full-width window scrolls. One move of
  // all 24 rows measured about three times slower than two of 12: the C
  // library copies an overlapping block over 2 KB with a string instruction
  // that is slow when source and destination lie this close.
  static constexpr int kRowsPerMove = 12;
  // The screen lies in a longer buffer: scrolling the whole screen moves its
  // start one row on instead of moving 24 rows, and only when the buffer's
  // end is reached is the screen copied back to the start, once per this
  // many rows scrolled.
  static constexpr int kSpareRows = 100;
  static_assert(kSpareRows * kRowBytes >= kVideoBytes);
  static_assert(VideoView<std::uint8_t>::kSize == kVideoBytes);

  std::uint8_t* Cells() { return &buffer_[start_]; }
  const std::uint8_t* Cells() const { return &buffer_[start_]; }
  // Scrolls the whole screen up by lines (1 to 24) by moving its start.
  void ScrollScreen(int lines, std::uint8_t fill_attr);

  // Stores count blank cells in attr from cell on.
  static void FillCells(std::uint8_t* cell, int count, std::uint8_t attr);
  void FillRow(int row, int from_col, int to_col, std::uint8_t attr);
  void CopyRow(int from_row, int to_row, int left, int right);

  std::array<std::uint8_t, kVideoBytes + kSpareRows * kRowBytes> buffer_{};
  int start_ = 0;  // where the screen begins in buffer_
  std::uint16_t bios_cursor_ = 0;
  std::uint8_t crt_index_ = 0;
  std::array<std::uint8_t, 0x12> crt_registers_{};
  std::uint8_t text_attr_ = 0x07;
  TextWindow window_{};
  int drawn_since_note_ = 0;
  ScreenObserver* observer_ = nullptr;
};

}  // namespace pc
