// ansiview: shows ANSI/AVATAR art through the local interpreter, as the SysOp
// would see a caller's screen, or dumps the final 80×25 screen as text.
//
// Dump format (--dump), UTF-8, 51 lines:
//   lines 1-25   the 80 cells of each row as CP437 glyphs (00h as a blank,
//                control bytes as their pictures: 01h is ☺);
//   lines 26-50  the 80 attributes of each row, two upper-case hex digits
//                per cell (high digit: blink and background, low: foreground);
//   line 51      "cursor C R attr HH": the 1-based cursor column and row and
//                the text attribute at the end.
//
// Web page format (--html): the same final screen as one self-contained HTML
// page (screen/html_page.h): its <pre> holds the dump's 25 glyph rows, each
// cell coloured as the dump's attributes say.
//
// Art files end with a SAUCE record (and its comment block) behind a 1Ah
// (SUB) byte; unless --all is given, ansiview draws neither, nor anything
// after a 1Ah met between commands. A 1Ah inside a command is the command's
// own byte (the count of an AVATAR repeat, a locate row) and is drawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/console/console.h"
#include "pc/console/screen_model.h"

namespace ansiview {

struct Options {
  bool dump = false;
  bool html = false;
  bool stop_at_sub = true;
  std::vector<std::string> files;  // empty: standard input
};

// The command line (without the program name); nullopt with a message in
// error for a bad one.
std::optional<Options> ParseArgs(const std::vector<std::string>& args, std::string& error);

// Where a file's SAUCE block begins (the 1Ah before it, its comment block,
// its 128-byte record); the file's size when it has none.
std::size_t SauceBlockStart(std::string_view file);

// The part of a file that is drawn. With stop_at_sub: the bytes before the
// SAUCE block, cut at the first 1Ah that the interpreter meets in its ground
// state (started from its start state). Without: the whole file.
std::string_view ArtBody(std::string_view file, bool stop_at_sub);

// The dump text of a screen (format above).
std::string DumpScreen(const pc::ScreenModel& model);

// Draws the bytes on a fresh 80×25 screen through the interpreter, with no
// sound and no waits, and returns its dump.
std::string RenderDump(std::string_view bytes);

// Draws the bytes on a fresh 80×25 screen as RenderDump does and returns the
// web page of the final screen, titled title.
std::string RenderHtml(std::string_view bytes, std::string_view title);

// The lowest row (from 0) that shows something of the picture: a glyph, or
// a background other than black; -1 when the screen is blank.
int LowestPictureRow(const pc::ScreenModel& model);

// Draws the bytes through the interpreter on the console's screen, with its
// speaker and clock (the 07h tone sounds and waits as for a caller). The
// console's end then puts the shell's line below both the lowest picture
// row and the cursor's row, never on the picture.
void ShowOn(pc::Console& console, std::string_view bytes);

}  // namespace ansiview
