/*
 * Keeps an 80×25 text screen inside a longer buffer, along with the cursor registers that port
 * reads and writes reach. Cell access goes through Cells(), which adds start_, so a whole-screen
 * scroll can slide the start instead of moving rows. Partial windows are moved in place, by long
 * blocks at full width and row by row otherwise. Clearing is a scroll that keeps no rows.
 */
#include "pc/console/screen_model.h"

#include <algorithm>
#include <cstring>

namespace pc {

// The spare rows beyond the screen stay zero here; ScrollScreen blanks each one as it comes into
// view.
ScreenModel::ScreenModel() {
  FillCells(Cells(), kColumns * kRows, 0x07);
}

void ScreenModel::PutCell(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  const int offset = Offset(col, row);
  Cells()[offset] = ch;
  Cells()[offset + 1] = attr;
}

void ScreenModel::OutCrt(std::uint16_t port, std::uint8_t value) {
  if (port == kCrtIndexPort) {
    crt_index_ = value;
  } else if (port == kCrtIndexPort + 1 && crt_index_ < crt_registers_.size()) {
    // Data for an index past 11h is dropped, and a write to 0Eh or 0Fh leaves the BIOS cursor word
    // unchanged.
    crt_registers_[crt_index_] = value;
  }
}

std::uint8_t ScreenModel::InCrt(std::uint16_t port) const {
  if (port == kCrtIndexPort) return crt_index_;
  if (port == kCrtIndexPort + 1 && crt_index_ < crt_registers_.size()) return crt_registers_[crt_index_];
  return 0xFF;
}

std::uint16_t ScreenModel::HardwareCursor() const {
  return static_cast<std::uint16_t>(crt_registers_[kCrtCursorHigh] << 8 | crt_registers_[kCrtCursorLow]);
}

void ScreenModel::SetForeground(int colour) {
  constexpr int kBlink = 0x80;
  constexpr int kBackground = 0x70;
  // Colours 0-15 clear an earlier blink. With attribute 1Eh, colour 20 gives 10h | 04h | 80h =
  // 94h.
  const int blink = (colour < 0 || colour > 15) ? kBlink : 0;
  text_attr_ = static_cast<std::uint8_t>((text_attr_ & kBackground) | (colour & 0x0F) | blink);
}

void ScreenModel::FillCells(std::uint8_t* cell, int count, std::uint8_t attr) {
  for (int i = 0; i < count; ++i) {
    cell[2 * i] = kBlank;
    cell[2 * i + 1] = attr;
  }
}

void ScreenModel::FillRow(int row, int from_col, int to_col, std::uint8_t attr) {
  from_col = ClampColumn(from_col);
  to_col = ClampColumn(to_col);
  FillCells(&Cells()[Offset(from_col, row)], to_col - from_col + 1, attr);
}

void ScreenModel::CopyRow(int from_row, int to_row, int left, int right) {
  const int width = (right - left + 1) * 2;
  std::memmove(&Cells()[Offset(left, to_row)], &Cells()[Offset(left, from_row)], width);
}

void ScreenModel::ScrollUp(const TextWindow& window, int lines, std::uint8_t fill_attr) {
  const int height = window.bottom - window.top + 1;
  if (lines <= 0 || lines > height) lines = height;
  const bool full_width = window.left == 0 && window.right == kColumns - 1;
  // A full clear must not take this path: ScrollScreen needs at least one row to keep.
  if (full_width && window.top == 0 && window.bottom == kRows - 1 && lines < height) {
    ScrollScreen(lines, fill_attr);
    return;
  }
  if (full_width && window.top <= window.bottom && window.bottom < kRows) {
    // Full-width rows lie one after another in video memory: the rows kept
    // move up in a few long pieces and the new ones are filled in one.
    std::uint8_t* top = &Cells()[window.top * kRowBytes];
    const int kept_rows = height - lines;
    // Pieces go top down, so none overwrites rows a later piece still has to read. Rows 0-23
    // scrolled by one keep 23 rows, moved as 12 and 11.
    for (int row = 0; row < kept_rows; row += kRowsPerMove) {
      const int rows = std::min(kRowsPerMove, kept_rows - row);
      std::memmove(top + row * kRowBytes, top + (row + lines) * kRowBytes, rows * kRowBytes);
    }
    FillCells(top + kept_rows * kRowBytes, lines * kColumns, fill_attr);
    return;
  }
  for (int row = window.top; row + lines <= window.bottom; ++row) {
    CopyRow(row + lines, row, window.left, window.right);
  }
  for (int row = window.bottom - lines + 1; row <= window.bottom; ++row) {
    FillRow(row, window.left, window.right, fill_attr);
  }
}

void ScreenModel::ScrollScreen(int lines, std::uint8_t fill_attr) {
  const int kept_bytes = kVideoBytes - lines * kRowBytes;
  // With one-line scrolls start_ reaches 16000 after 100 of them, and the next one copies back.
  if (start_ + kVideoBytes + lines * kRowBytes > static_cast<int>(buffer_.size())) {
    // Back to the start with the rows kept; the spare rows are at least as
    // long as the screen, so the two never overlap.
    std::memcpy(buffer_.data(), Cells() + lines * kRowBytes, kept_bytes);
    start_ = 0;
  } else {
    start_ += lines * kRowBytes;
  }
  // Cells() now starts at the new start_, so the blanks land below the kept rows.
  FillCells(Cells() + kept_bytes, lines * kColumns, fill_attr);
}

void ScreenModel::ClearWindow() {
  // The observer must be called first, while the old text is still in the cells.
  if (observer_ != nullptr) observer_->ClearingWindow();
  ScrollUp(window_, 0, text_attr_);
  SetCursor(window_.left, window_.top);
}

void ScreenModel::ClearToEndOfLine(int col, int row) {
  // A column right of the window gives a count of zero or less, and FillCells then stores nothing.
  FillRow(ClampRow(row), std::max(ClampColumn(col), int{window_.left}), window_.right, text_attr_);
}

void ScreenModel::InsertLine(int row) {
  row = std::clamp(row, int{window_.top}, int{window_.bottom});
  // Runs bottom up so each row is copied before it is overwritten; DeleteLine runs top down for
  // the same reason.
  for (int r = window_.bottom; r > row; --r) CopyRow(r - 1, r, window_.left, window_.right);
  FillRow(row, window_.left, window_.right, text_attr_);
}

void ScreenModel::DeleteLine(int row) {
  row = std::clamp(row, int{window_.top}, int{window_.bottom});
  for (int r = row; r < window_.bottom; ++r) CopyRow(r + 1, r, window_.left, window_.right);
  FillRow(window_.bottom, window_.left, window_.right, text_attr_);
}

}  // namespace pc
