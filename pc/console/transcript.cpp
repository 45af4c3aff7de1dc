/*
 * Turns screen rows into UTF-8 text collected in text_ until TakeText. LeavingRow, Flush and
 * Finish write through EmitRow; first_unwritten_row_ marks where the next catch-up starts, and
 * partial_row_ with partial_text_ remember a row sent without its line end. Cells are read from
 * the model during the call, so the hooks must run before those cells are cleared or scrolled
 * away.
 */
#include "pc/console/transcript.h"

#include <algorithm>

#include "pc/base/cp437.h"

namespace pc {

std::string TranscriptWriter::RowText(const ScreenModel& model, int row) {
  std::string text;
  // A 0 cell is dropped only at the end of the row; between other characters it becomes a glyph
  // like the rest.
  int end = ScreenModel::kColumns;
  while (end > 0 && (model.CharAt(end - 1, row) == ' ' || model.CharAt(end - 1, row) == 0)) --end;
  for (int col = 0; col < end; ++col) AppendUtf8(text, Cp437Glyph(model.CharAt(col, row)));
  return text;
}

void TranscriptWriter::EmitRow(const ScreenModel& model, int row, bool complete) {
  const std::string text = RowText(model, row);
  if (partial_row_ == row && text.starts_with(partial_text_)) {
    // After a flush wrote "Name?", the row "Name? Bob" adds just " Bob".
    text_.append(text, partial_text_.size());
  } else {
    // The row written in part has changed or was left for another: end it.
    if (partial_row_ >= 0) text_ += '\n';
    text_ += text;
  }
  partial_row_ = -1;
  partial_text_.clear();
  if (complete) {
    text_ += '\n';
  } else if (!text.empty()) {
    partial_row_ = row;
    partial_text_ = text;
  }
}

void TranscriptWriter::EmitRowsBefore(const ScreenModel& model, int row) {
  for (int r = first_unwritten_row_; r < row; ++r) EmitRow(model, r, true);
  // The maximum keeps a cursor that moved up from reopening rows already written.
  first_unwritten_row_ = std::max(first_unwritten_row_, row);
}

void TranscriptWriter::LeavingRow(const ScreenModel& model, int row) {
  if (whole_line_) {
    // A row of the whole line: it goes out as one line at its end.
    first_unwritten_row_ = std::min(row + 1, int{model.Window().bottom});
    return;
  }
  EmitRowsBefore(model, row);
  EmitRow(model, row, true);
  // A line feed off the window's bottom row scrolls: the new bottom row is
  // still to be written.
  first_unwritten_row_ = std::min(row + 1, int{model.Window().bottom});
}

void TranscriptWriter::ClearingWindow(const ScreenModel& model) {
  if (whole_line_) {
    first_unwritten_row_ = model.Window().top;
    return;
  }
  // Finish works from the old mark, so the reset to the window's top comes after it.
  Finish(model);
  first_unwritten_row_ = model.Window().top;
}

void TranscriptWriter::Flush(const ScreenModel& model) {
  if (whole_line_) return;
  const int row = model.CursorRow();
  if (row < first_unwritten_row_) return;
  EmitRowsBefore(model, row);
  const std::string text = RowText(model, row);
  if (partial_row_ == row && text == partial_text_) return;
  // A row blanked since its partial write still goes to EmitRow, which ends the old line.
  if (!text.empty() || partial_row_ >= 0) EmitRow(model, row, false);
}

void TranscriptWriter::Finish(const ScreenModel& model) {
  if (whole_line_) return;
  const int row = model.CursorRow();
  if (row >= first_unwritten_row_) {
    EmitRowsBefore(model, row);
    if (partial_row_ >= 0 || !RowText(model, row).empty()) {
      EmitRow(model, row, true);
      first_unwritten_row_ = std::min(row + 1, int{model.Window().bottom});
    }
  } else if (partial_row_ >= 0) {
    // The cursor now stands above the mark, so the pending row only gets its line end.
    text_ += '\n';
    partial_row_ = -1;
    partial_text_.clear();
  }
}

void TranscriptWriter::BeginWholeLine(const ScreenModel& model) {
  if (whole_line_) return;
  const int row = model.CursorRow();
  if (row >= first_unwritten_row_) EmitRowsBefore(model, row);
  if (partial_row_ >= 0) {
    text_ += '\n';
    partial_row_ = -1;
    partial_text_.clear();
  }
  whole_line_ = true;
}

void TranscriptWriter::EndWholeLine(std::string_view utf8) {
  // Without a BeginWholeLine before it, the text is dropped.
  if (!whole_line_) return;
  text_ += utf8;
  text_ += '\n';
  whole_line_ = false;
}

std::string TranscriptWriter::TakeText() {
  std::string taken;
  // The partial row's state stays, so later additions continue the line already taken.
  taken.swap(text_);
  return taken;
}

}  // namespace pc
