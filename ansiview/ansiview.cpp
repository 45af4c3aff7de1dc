/*
 * Turns the bytes of art files into a finished 80×25 screen, as a text dump, a web page or a
 * picture on the live console. ParseArgs settles the options, then ArtBody trims each file, and
 * the caller joins the pieces before handing them to one of the drawing functions. The dump and
 * the page are made from the final ScreenModel, so nothing that was overwritten on the way shows
 * in them. No state outlives a call.
 */
#include "ansiview/ansiview.h"

#include <algorithm>

#include <cstdio>

#include "pc/base/clock.h"
#include "pc/base/cp437.h"
#include "pc/console/speaker.h"
#include "screen/ansi_screen.h"
#include "screen/html_page.h"

namespace ansiview {

namespace {

constexpr char kSub = '\x1A';

// Dumps are for scripts: no sound, no waits.
class SilentSpeaker final : public pc::Speaker {
 public:
  void Sound(int) override {}
  void NoSound() override {}
  void BiosBeep() override {}
};

}  // namespace

std::optional<Options> ParseArgs(const std::vector<std::string>& args, std::string& error) {
  Options options;
  bool only_files = false;
  for (const std::string& arg : args) {
    // After "--" this test takes everything, so {"--dump", "--", "--html"} sets dump and names a
    // file "--html". A lone "-" and an empty argument count as files too.
    if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "--dump") {
      options.dump = true;
    } else if (arg == "--html") {
      options.html = true;
    } else if (arg == "--all") {
      options.stop_at_sub = false;
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  if (options.dump && options.html) {
    error = "--dump and --html cannot go together";
    return std::nullopt;
  }
  return options;
}

std::size_t SauceBlockStart(std::string_view file) {
  constexpr std::size_t kRecordSize = 128;
  constexpr std::size_t kCommentsAt = 104;  // the number of comment lines
  constexpr std::string_view kRecordId = "SAUCE00";
  constexpr std::string_view kCommentId = "COMNT";
  constexpr std::size_t kCommentLineSize = 64;
  // The size test comes first because the subtraction is unsigned and would wrap for a file
  // shorter than the record.
  if (file.size() < kRecordSize || file.substr(file.size() - kRecordSize, kRecordId.size()) != kRecordId) {
    return file.size();
  }
  std::size_t start = file.size() - kRecordSize;
  const auto comments = static_cast<unsigned char>(file[start + kCommentsAt]);
  const std::size_t comment_block = kCommentId.size() + comments * kCommentLineSize;
  // A count whose block does not fit or lacks its identifier is ignored, and just the record is
  // cut. With 1000 bytes of art, a 1Ah, two comment lines and the record (1262 bytes), start goes
  // from 1134 by 133 to 1001, then by the 1Ah to 1000.
  if (comments > 0 && start >= comment_block &&
      file.substr(start - comment_block, kCommentId.size()) == kCommentId) {
    start -= comment_block;
  }
  if (start > 0 && file[start - 1] == kSub) --start;
  return start;
}

std::string_view ArtBody(std::string_view file, bool stop_at_sub) {
  if (!stop_at_sub) return file;
  const std::string_view art = file.substr(0, SauceBlockStart(file));
  // A 1Ah inside a command (an AVATAR repeat count, a locate row) is part of
  // it; only one met between commands ends the art.
  pc::ScreenModel scratch;
  SilentSpeaker speaker;
  pc::ManualClock clock;
  screen::AnsiScreen interp(scratch, speaker, clock);
  interp.ScreenInit();
  for (std::size_t pos = 0;;) {
    const std::size_t sub = art.find(kSub, pos);
    if (sub == std::string_view::npos) return art;
    interp.Write(art.substr(pos, sub - pos));
    // The interpreter keeps its state from one piece to the next, so ground here means that this
    // 1Ah stands between commands. Otherwise it is fed in as the command's own byte and the search
    // goes on behind it.
    if (interp.State() == screen::InterpState::kGround) return art.substr(0, sub);
    interp.ScreenPutChar(static_cast<std::uint8_t>(kSub));
    pos = sub + 1;
  }
}

std::string DumpScreen(const pc::ScreenModel& model) {
  constexpr int kColumns = pc::ScreenModel::kColumns;
  constexpr int kRows = pc::ScreenModel::kRows;
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) pc::AppendUtf8(out, pc::Cp437Glyph(model.CharAt(col, row)));
    out.push_back('\n');
  }
  char hex[3];
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      std::snprintf(hex, sizeof hex, "%02X", model.AttrAt(col, row));
      out += hex;
    }
    out.push_back('\n');
  }
  char last[48];
  std::snprintf(last, sizeof last, "cursor %d %d attr %02X\n", model.CursorColumn() + 1, model.CursorRow() + 1,
                model.TextAttr());
  out += last;
  return out;
}

std::string RenderDump(std::string_view bytes) {
  pc::ScreenModel model;
  screen::DrawSilently(bytes, model);
  return DumpScreen(model);
}

std::string RenderHtml(std::string_view bytes, std::string_view title) {
  pc::ScreenModel model;
  screen::DrawSilently(bytes, model);
  return screen::HtmlPage(model, title);
}

int LowestPictureRow(const pc::ScreenModel& model) {
  for (int row = pc::ScreenModel::kRows - 1; row >= 0; --row) {
    for (int col = 0; col < pc::ScreenModel::kColumns; ++col) {
      const std::uint8_t ch = model.CharAt(col, row);
      // The mask below leaves out the blink bit: a space with attribute 1Eh counts (10h remains),
      // one with 8Fh does not.
      const bool blank = ch == ' ' || ch == 0x00 || ch == 0xFF;
      if (!blank || (model.AttrAt(col, row) & 0x70) != 0) return row;  // a glyph or a coloured background
    }
  }
  return -1;
}

void ShowOn(pc::Console& console, std::string_view bytes) {
  pc::ScreenModel& model = console.Screen();
  screen::AnsiScreen interp(model, console, console.GetClock());
  interp.ScreenInit();
  interp.Write(bytes);
  // The shell goes on below the picture and below the cursor: the console
  // starts it on the line under the cursor's row when the cursor is not in
  // column 1, so the cursor ends in column 2 of the lower of the two rows.
  const int last_row = std::max(LowestPictureRow(model), model.CursorRow());
  // SetCursor counts from 0. On a blank screen LowestPictureRow gives -1, so the cursor's own row
  // wins the max.
  model.SetCursor(1, last_row);
  console.Flush();
}

}  // namespace ansiview
