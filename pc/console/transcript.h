// The console as plain text, for when standard output is not a terminal.
//
// One UTF-8 line per screen line, no escape sequences. A row goes out when a
// line feed moves the cursor off it (the screen model's LeavingRow), and on a
// flush the rows up to the cursor that have not gone out yet follow, the
// cursor's own row as far as it is written (so a prompt shows before the
// program waits for its answer); when that row later goes out, only what was
// added to it is written. Cells show as their glyphs; trailing blanks are
// dropped. A line given whole (a report of why the program ends, which the
// screen wraps at column 80) replaces the rows the screen draws it on, so a
// log holds each such message on one line.
#pragma once

#include <string>
#include <string_view>

#include "pc/console/screen_model.h"

namespace pc {

class TranscriptWriter {
 public:
  // The model's observer hooks.
  void LeavingRow(const ScreenModel& model, int row);
  void ClearingWindow(const ScreenModel& model);
  // The rows up to the cursor; the cursor's row without its line end.
  void Flush(const ScreenModel& model);
  // As Flush, but the cursor's row is ended too (when it holds anything).
  void Finish(const ScreenModel& model);
  // A whole line begins at the cursor's row (in its first column): what
  // comes before it is written, and the rows the screen draws until
  // EndWholeLine are not.
  void BeginWholeLine(const ScreenModel& model);
  // The whole line (UTF-8), with its line end, in place of those rows.
  void EndWholeLine(std::string_view utf8);

  // Text produced since the last TakeText.
  std::string TakeText();
  const std::string& Text() const { return text_; }

  // The glyphs of one row, trailing blanks dropped.
  static std::string RowText(const ScreenModel& model, int row);

 private:
  void EmitRow(const ScreenModel& model, int row, bool complete);
  void EmitRowsBefore(const ScreenModel& model, int row);

  std::string text_;
  int first_unwritten_row_ = 0;
  int partial_row_ = -1;         // the row written without its line end
  std::string partial_text_;     // what of it was written
  bool whole_line_ = false;      // between BeginWholeLine and EndWholeLine
};

}  // namespace pc
