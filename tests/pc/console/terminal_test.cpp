// The presenter on terminals of every kind and size: what it sends for each
// attribute change, what it takes from terminfo, which part of the PC screen
// a small terminal shows, and the same in real terminals (tmux).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "pc/console/screen_model.h"
#include "pc/console/terminal_presenter.h"
#include "support/tmux_session.h"

namespace {

// ANSI strings with eight colours (bright by bold) or none (monochrome).
pc::TerminalCapabilities EightColours() {
  pc::TerminalCapabilities caps = pc::TerminalCapabilities::Ansi();
  caps.sixteen_colours = false;
  for (int colour = 8; colour < 16; ++colour) caps.foreground[colour].clear();
  return caps;
}

pc::TerminalCapabilities Monochrome() {
  pc::TerminalCapabilities caps = pc::TerminalCapabilities::Ansi();
  caps.sixteen_colours = false;
  caps.foreground = {};
  caps.background = {};
  return caps;
}

// One attribute change: the cell after a cell drawn in `from` is drawn in
// `to`; `sent` is what goes between the two glyphs.
struct LookChange {
  const char* terminal;
  std::uint8_t from;
  std::uint8_t to;
  const char* sent;
};

TEST(PresenterLooks, AnAttributeChangeSendsOneSequenceWithOnlyWhatChanged) {
  const LookChange changes[] = {
      {"16 colours", 0x1C, 0x1E, "\x1b[93m"},          // foreground only
      {"16 colours", 0x1E, 0x4E, "\x1b[41m"},          // background only
      {"16 colours", 0x1E, 0x4C, "\x1b[91;41m"},       // both
      {"16 colours", 0x9C, 0x1C, "\x1b[0;91;44m"},     // blink off: from all off
      {"16 colours", 0x1C, 0x9C, "\x1b[5m"},           // blink on
      {"16 colours", 0x07, 0x07, ""},
      {"8 colours", 0x02, 0x0A, "\x1b[1m"},            // bright is bold
      {"8 colours", 0x0A, 0x02, "\x1b[0;32;40m"},      // and bold has no off
      {"8 colours", 0x0A, 0x0C, "\x1b[31m"},
      {"mono", 0x07, 0x0F, "\x1b[1m"},
      {"mono", 0x07, 0x70, "\x1b[7m"},                 // light background: reverse
      {"mono", 0x70, 0x1F, "\x1b[0;1m"},               // white on blue is not reversed
      {"mono", 0x07, 0x02, ""},                        // colours alone change nothing
      {"mono", 0x07, 0x00, ""},                        // black on black is no light background
      {"mono", 0x70, 0x77, "\x1b[0m"},                 // nor is one as light as the text
      {"no colour", 0x07, 0x1E, "\x1b[1m"},            // NO_COLOR: as on a monochrome terminal
      {"no colour", 0x1C, 0x4E, ""},
      {"no colour", 0x1E, 0x70, "\x1b[0;7m"},
  };
  for (const LookChange& change : changes) {
    const std::string terminal = change.terminal;
    pc::TerminalCapabilities caps = terminal == "mono"        ? Monochrome()
                                    : terminal == "8 colours" ? EightColours()
                                                              : pc::TerminalCapabilities::Ansi();
    if (terminal == "no colour") caps.DropColours();
    pc::TerminalPresenter presenter(std::move(caps), 25, 80);
    pc::ScreenModel screen;
    screen.SetCursor(0, 1);
    std::string out;
    presenter.Render(screen, out);  // the whole screen, blank
    screen.PutCell(0, 0, 'a', change.from);
    presenter.Render(screen, out);
    screen.PutCell(1, 0, 'b', change.to);
    out.clear();
    presenter.Render(screen, out);
    const auto glyph = out.find('b');
    ASSERT_NE(glyph, std::string::npos) << out;
    EXPECT_EQ(out.substr(0, glyph), std::string("\x1b[1;2H") + change.sent)
        << change.terminal << " " << int(change.from) << " -> " << int(change.to);
  }
}

// Sets environment variables for one scope and puts them back after.
class ScopedEnvironment {
 public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::vector<std::string> AllStrings(const pc::TerminalCapabilities& caps) {
  std::vector<std::string> all = {caps.reset, caps.clear, caps.hide_cursor, caps.show_cursor, caps.bell,
                                  caps.bold,  caps.blink, caps.reverse};
  all.insert(all.end(), caps.foreground.begin(), caps.foreground.end());
  all.insert(all.end(), caps.background.begin(), caps.background.end());
  all.insert(all.end(), caps.move_to.begin(), caps.move_to.end());
  return all;
}

struct TerminfoCase {
  const char* term;
  bool colours;       // has colours at all
  bool sixteen;       // bright colours of its own
  bool hides_cursor;
  bool addresses;     // can move its cursor
};

TEST(Terminfo, EveryTerminalGetsItsOwnStringsWithPaddingDone) {
  const TerminfoCase cases[] = {
      {"xterm-256color", true, true, true, true}, {"xterm", true, false, true, true},
      {"linux", true, false, true, true},         {"screen", true, false, true, true},
      {"vt100", false, false, false, true},       {"vt220", false, false, true, true},
      {"ansi", true, false, false, true},         {"xterm-mono", false, false, false, true},
      {"dumb", false, false, false, false},
  };
  ScopedEnvironment environment;
  environment.Set("LC_ALL", nullptr);
  environment.Set("LC_CTYPE", nullptr);
  environment.Set("LANG", "C.UTF-8");
  for (const TerminfoCase& c : cases) {
    SCOPED_TRACE(c.term);
    environment.Set("TERM", c.term);
    const pc::TerminalCapabilities caps = pc::TerminalCapabilities::FromTerminfo(-1);
    for (const std::string& text : AllStrings(caps)) EXPECT_EQ(text.find("$<"), std::string::npos) << text;
    EXPECT_EQ(!caps.background[0].empty(), c.colours);
    EXPECT_EQ(caps.sixteen_colours, c.sixteen);
    EXPECT_EQ(!caps.hide_cursor.empty(), c.hides_cursor);
    EXPECT_EQ(caps.CanAddress(), c.addresses);
    EXPECT_EQ(caps.glyph[0xC4], "\u2500");
  }
  environment.Set("TERM", "vt100");
  const pc::TerminalCapabilities vt100 = pc::TerminalCapabilities::FromTerminfo(-1);
  EXPECT_EQ(vt100.move_to[2 * 80 + 4], "\x1b[3;5H");  // cup=\E[%i%p1%d;%p2%dH$<5>
  EXPECT_EQ(vt100.bold, "\x1b[1m");
}

TEST(Terminfo, WithoutUtf8GlyphsAreLineDrawingOrAscii) {
  ScopedEnvironment environment;
  environment.Set("LC_ALL", nullptr);
  environment.Set("LC_CTYPE", nullptr);
  environment.Set("LANG", "C");
  environment.Set("TERM", "xterm");
  const pc::TerminalCapabilities xterm = pc::TerminalCapabilities::FromTerminfo(-1);
  EXPECT_EQ(xterm.glyph[0xC4], "q");  // ─ from the line-drawing set
  EXPECT_TRUE(xterm.line_drawing[0xC4]);
  EXPECT_EQ(xterm.glyph[0xCD], "q");  // ═ drawn single
  EXPECT_EQ(xterm.glyph[0x82], "e");  // é
  EXPECT_FALSE(xterm.line_drawing[0x82]);
  EXPECT_EQ(xterm.glyph['A'], "A");

  pc::TerminalCapabilities plain = pc::TerminalCapabilities::Ansi();
  plain.UseSingleByteGlyphs("");  // a terminal without a line-drawing set
  for (int byte = 0; byte < 256; ++byte) {
    ASSERT_EQ(plain.glyph[byte].size(), 1u) << byte;
    const char c = plain.glyph[byte][0];
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << byte;
  }
  EXPECT_EQ(plain.glyph[0xDA], "+");
  EXPECT_EQ(plain.glyph[0xC4], "-");
  EXPECT_EQ(plain.glyph[0xB3], "|");
  EXPECT_EQ(plain.glyph[0xDB], "#");
}

// NO_COLOR set and not empty takes the colours of any terminal away, and
// keeps what a monochrome terminal draws with.
TEST(Terminfo, NoColorDrawsAsOnAMonochromeTerminal) {
  ScopedEnvironment environment;
  environment.Set("LANG", "C.UTF-8");
  environment.Set("TERM", "xterm-256color");
  struct Case {
    const char* no_color;
    bool colours;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"1", false}, Case{"no", false}}) {
    SCOPED_TRACE(c.no_color ? std::string("NO_COLOR=") + c.no_color : "NO_COLOR unset");
    environment.Set("NO_COLOR", c.no_color);
    const pc::TerminalCapabilities caps = pc::TerminalCapabilities::FromTerminfo(-1);
    EXPECT_EQ(caps.sixteen_colours, c.colours);
    for (const std::string& colour : caps.foreground) EXPECT_EQ(colour.empty(), !c.colours);
    for (const std::string& colour : caps.background) EXPECT_EQ(colour.empty(), !c.colours);
    EXPECT_FALSE(caps.bold.empty());
    EXPECT_FALSE(caps.reverse.empty());
  }
  // A terminal without an entry gets plain ANSI, and no colour either.
  environment.Set("TERM", "zorvane-no-such-terminal");
  environment.Set("NO_COLOR", "1");
  EXPECT_TRUE(pc::TerminalCapabilities::FromTerminfo(-1).background[0].empty());
}

// A terminfo entry of our own, compiled with tic into a scratch folder that
// TERMINFO names for as long as the object lives.
class ScratchTerminfo {
 public:
  explicit ScratchTerminfo(const std::string& source) {
    char pattern[] = "/tmp/zorvane-terminfo-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    const std::string source_path = folder_ + "/entry.src";
    FILE* file = std::fopen(source_path.c_str(), "w");
    if (file == nullptr) return;
    std::fputs(source.c_str(), file);
    std::fclose(file);
    const std::string command = "tic -x -o '" + folder_ + "' '" + source_path + "' 2>/dev/null";
    compiled_ = std::system(command.c_str()) == 0;
    environment_.Set("TERMINFO", folder_.c_str());
  }
  ~ScratchTerminfo() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  bool Compiled() const { return compiled_; }

 private:
  std::string folder_;
  bool compiled_ = false;
  ScopedEnvironment environment_;
};

// A terminal that can enter its line-drawing set but has no string to leave
// it: the set is never used, since every later glyph would be drawn from it.
TEST(Terminfo, ALineDrawingSetWithNoWayBackIsNeverEntered) {
  const ScratchTerminfo terminfo(
      "zrvtest-smacs|a terminal that enters the line-drawing set and cannot leave it,\n"
      "\tam, xenl, cols#80, lines#25,\n"
      "\tacsc=``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~,\n"
      "\tbold=\\E[1m, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH, rev=\\E[7m, sgr0=\\E[m,\n"
      "\tsmacs=\\E(0,\n");
  if (!terminfo.Compiled()) GTEST_SKIP() << "tic cannot compile a terminfo entry here";
  ScopedEnvironment environment;
  environment.Set("LC_ALL", nullptr);
  environment.Set("LC_CTYPE", nullptr);
  environment.Set("LANG", "C");
  environment.Set("TERM", "zrvtest-smacs");
  pc::TerminalCapabilities caps = pc::TerminalCapabilities::FromTerminfo(-1);
  ASSERT_TRUE(caps.CanAddress());
  EXPECT_EQ(caps.enter_line_drawing, "");
  EXPECT_TRUE(caps.line_drawing.none());
  EXPECT_EQ(caps.glyph[0xC4], "-");  // ─ as ASCII

  pc::TerminalPresenter presenter(std::move(caps), 25, 80);
  pc::ScreenModel screen;
  screen.PutCell(0, 0, 0xC4, 0x07);
  screen.PutCell(1, 0, 'A', 0x07);
  std::string out;
  presenter.Render(screen, out);
  EXPECT_EQ(out.find("\x1b(0"), std::string::npos);
  EXPECT_NE(out.find("-A"), std::string::npos);
}

// The terminal's bottom-right cell is always drawn and never scrolls the
// terminal. With the VT100 delayed wrap (xenl) it is written as any other,
// and the cursor is then moved before anything else is written; with auto
// margins alone, the margins are turned off around it, or it is written one
// cell to the left and pushed into place by inserting its neighbour.
struct CornerCase {
  const char* terminal;
  bool last_cell_scrolls;
  const char* margins_off;
  const char* insert_blank;
  bool insert_mode;
  const char* sent;  // from the move to row 25, column 79 or 80, to the end of the corner's drawing
};

TEST(PresenterCorner, TheBottomRightCellIsDrawnWithoutScrolling) {
  const CornerCase cases[] = {
      {"xenl", false, "", "", false, "\x1b[25;79HLR"},
      {"margins off", true, "\x1b[?7l", "", false, "\x1b[25;79HL\x1b[?7lR\x1b[?7h"},
      // L is drawn in its place, then over by the corner's glyph.
      {"insert a blank", true, "", "\x1b[1@", false, "\x1b[25;79HL\x1b[25;79HR\x1b[25;79H\x1b[1@L"},
      {"insert mode", true, "", "", true, "\x1b[25;79HL\x1b[25;79HR\x1b[25;79H\x1b[4hL\x1b[4l"},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.terminal);
    pc::TerminalCapabilities caps = pc::TerminalCapabilities::Ansi();
    caps.last_cell_scrolls = c.last_cell_scrolls;
    caps.margins_off = c.margins_off;
    caps.margins_on = *c.margins_off != '\0' ? "\x1b[?7h" : "";
    caps.insert_blank = c.insert_blank;
    caps.insert_on = c.insert_mode ? "\x1b[4h" : "";
    caps.insert_off = c.insert_mode ? "\x1b[4l" : "";
    pc::TerminalPresenter presenter(std::move(caps), 25, 80);
    pc::ScreenModel screen;
    screen.SetCursor(0, 0);
    std::string out;
    presenter.Render(screen, out);
    screen.PutCell(78, 24, 'L', 0x07);
    screen.PutCell(79, 24, 'R', 0x07);
    out.clear();
    presenter.Render(screen, out);
    // Then the cursor goes home by a move of its own.
    EXPECT_EQ(out, std::string(c.sent) + "\x1b[1;1H");
    // Nothing changed: nothing more is sent.
    out.clear();
    presenter.Render(screen, out);
    EXPECT_EQ(out, "");
  }
  // A terminal with neither way leaves that one cell alone rather than scroll.
  pc::TerminalCapabilities caps = pc::TerminalCapabilities::Ansi();
  caps.last_cell_scrolls = true;
  pc::TerminalPresenter presenter(std::move(caps), 25, 80);
  pc::ScreenModel screen;
  screen.PutCell(79, 24, 'R', 0x07);
  std::string out;
  presenter.Render(screen, out);
  EXPECT_EQ(out.find('R'), std::string::npos);
}

TEST(Terminfo, TheBottomRightCellTakesWhatTheTerminalHas) {
  ScopedEnvironment environment;
  environment.Set("LANG", "C.UTF-8");
  struct Case {
    const char* term;
    bool last_cell_scrolls;
    const char* margins_off;
    const char* insert_blank;
  };
  for (const Case& c : {Case{"xterm", false, "\x1b[?7l", "\x1b[1@"}, Case{"linux", false, "\x1b[?7l", "\x1b[@"}, Case{"ansi", true, "", "\x1b[1@"},
                        Case{"vt100", false, "\x1b[?7l", ""}}) {
    SCOPED_TRACE(c.term);
    environment.Set("TERM", c.term);
    const pc::TerminalCapabilities caps = pc::TerminalCapabilities::FromTerminfo(-1);
    EXPECT_EQ(caps.last_cell_scrolls, c.last_cell_scrolls);
    EXPECT_EQ(caps.margins_off, c.margins_off);
    EXPECT_EQ(caps.insert_blank, c.insert_blank);
  }
}

// The last picture ends with every attribute off, after its last glyph, so
// the shell's prompt never comes in the program's colours.
TEST(PresenterEnd, AttributesGoOffAfterTheLastGlyph) {
  for (const bool shown_before : {false, true}) {
    SCOPED_TRACE(shown_before ? "picture shown before the end" : "first picture at the end");
    pc::TerminalPresenter presenter(pc::TerminalCapabilities::Ansi(), 25, 80);
    pc::ScreenModel screen;
    screen.PutCell(0, 2, 'Q', 0x4E);  // yellow on red
    screen.SetCursor(1, 2);
    std::string out;
    if (shown_before) presenter.Render(screen, out);
    out.clear();
    presenter.End(screen, out);
    const std::size_t last_glyph = out.rfind('Q');
    const std::size_t reset = out.rfind("\x1b[0m");
    ASSERT_NE(reset, std::string::npos) << out;
    if (last_glyph != std::string::npos) {
      EXPECT_GT(reset, last_glyph) << out;
    }
    EXPECT_EQ(out.find("\x1b[", reset + 1), out.find("\x1b[?25h")) << out;  // no colour after it
  }
}

// A terminal of rows × columns shows the part of the screen with the cursor.
struct ViewCase {
  int rows, columns;
  int cursor_column, cursor_row;
  int top, left;
};

TEST(PresenterView, ASmallTerminalFollowsTheCursor) {
  const ViewCase cases[] = {
      {24, 80, 0, 24, 1, 0},  {24, 80, 0, 3, 0, 0},   {20, 60, 69, 24, 5, 10},
      {20, 60, 79, 0, 0, 20}, {30, 100, 79, 24, 0, 0},
  };
  for (const ViewCase& c : cases) {
    pc::TerminalPresenter presenter(pc::TerminalCapabilities::Ansi(), c.rows, c.columns);
    pc::ScreenModel screen;
    screen.SetCursor(c.cursor_column, c.cursor_row);
    std::string out;
    presenter.Render(screen, out);
    EXPECT_EQ(presenter.ViewTop(), c.top) << c.rows << "x" << c.columns;
    EXPECT_EQ(presenter.ViewLeft(), c.left) << c.rows << "x" << c.columns;
  }
  // The view moves back only as far as the cursor asks.
  pc::TerminalPresenter presenter(pc::TerminalCapabilities::Ansi(), 20, 80);
  pc::ScreenModel screen;
  std::string out;
  screen.SetCursor(0, 24);
  presenter.Render(screen, out);
  screen.SetCursor(0, 10);
  presenter.Render(screen, out);
  EXPECT_EQ(presenter.ViewTop(), 5);
  screen.SetCursor(0, 2);
  presenter.Render(screen, out);
  EXPECT_EQ(presenter.ViewTop(), 2);
}

TEST(PresenterView, TheShellGoesOnBelowTheCursorRowInTheView) {
  pc::TerminalPresenter presenter(pc::TerminalCapabilities::Ansi(), 24, 80);
  pc::ScreenModel screen;
  screen.PutCell(0, 23, 'x', 0x07);
  screen.SetCursor(0, 24);
  std::string out;
  presenter.End(screen, out);
  EXPECT_TRUE(out.ends_with("\x1b[24;1H")) << out;  // the PC's row 25 is the terminal's 24
  EXPECT_NE(out.find("\x1b[23;1H"), std::string::npos);  // row 24 of the PC is drawn on 23

  pc::TerminalPresenter wide(pc::TerminalCapabilities::Ansi(), 24, 80);
  screen.SetCursor(1, 24);
  out.clear();
  wide.End(screen, out);
  EXPECT_TRUE(out.ends_with("\x1b[24;1H\r\n")) << out;
}

// In tmux: the scrolling demo in panes of several sizes.
std::string DemoProgram() { return std::string(ZORVANE_BINARY_DIR) + "/tests/console_demo"; }

std::vector<std::string> Rows(const std::string& capture) {
  std::vector<std::string> rows;
  std::istringstream in(capture);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  return rows;
}

// The demo's screen (console_demo scroll) as text: while it waits, "Line 7"
// … "Line 30" on rows 0-23 and the prompt on row 24; at the end two lines
// further on, the last line on row 23 and the cursor on row 24.
std::string DemoLine(int line) {
  std::string text = "Line " + std::to_string(line);
  text.resize(40, ' ');
  text += "mid " + std::to_string(line);
  text.resize(70, ' ');
  return text + "end " + std::to_string(line);
}

const std::string kPrompt = std::string(64, '.') + "Key?";

std::vector<std::string> DemoScreen(bool ended) {
  std::vector<std::string> rows;
  const int first = ended ? 9 : 7;
  for (int line = first; line <= 30; ++line) rows.push_back(DemoLine(line));
  rows.push_back(ended ? kPrompt + " Key" : kPrompt);
  if (ended) rows.push_back("End of the demo.");
  rows.resize(25);
  return rows;
}

// What a pane of rows × columns shows of the screen from (top, left).
std::vector<std::string> PaneView(const std::vector<std::string>& screen, int top, int left, int columns,
                                  int rows) {
  std::vector<std::string> view;
  for (int row = 0; row < rows; ++row) {
    std::string text;
    if (top + row < 25 && left < static_cast<int>(screen[top + row].size())) {
      text = screen[top + row].substr(left, std::min(columns, 80));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    view.push_back(text);
  }
  return view;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  return text;
}

struct PaneCase {
  int columns, rows;
  int top, left;  // the view's origin while the demo waits
};

TEST(PresenterInTmux, EveryPaneSizeShowsTheCursorRowAndTheShellLineBelowThePicture) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const PaneCase cases[] = {{80, 25, 0, 0}, {80, 24, 1, 0}, {100, 30, 0, 0}, {60, 20, 5, 10}};
  for (const PaneCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    testsupport::TmuxSession session({DemoProgram(), "scroll"}, {}, {c.columns, c.rows, true});
    ASSERT_TRUE(session.WaitForText("Key?")) << session.Capture();
    EXPECT_EQ(Joined(Rows(session.Capture())), Joined(PaneView(DemoScreen(false), c.top, c.left, c.columns, c.rows)));
    const int cursor_row = 24 - c.top;
    EXPECT_EQ(session.Cursor(), std::make_pair(69 - c.left, cursor_row));

    session.SendKeys({"x"});
    ASSERT_TRUE(session.WaitForExit().has_value());
    ASSERT_TRUE(session.WaitForText("EXIT=0")) << session.Capture();
    // The picture, then the shell's line on the cursor's row below the last
    // line: nothing written over.
    std::vector<std::string> expected = PaneView(DemoScreen(true), c.top, 0, c.columns, c.rows);
    expected[cursor_row] = "EXIT=0";
    EXPECT_EQ(Joined(Rows(session.Capture())), Joined(expected));
  }
}

// The bottom-right cell in a real terminal, for each way of drawing it: the
// xenl write (xterm), the insert of ansi, which has auto margins alone; the
// picture does not move.
TEST(PresenterInTmux, TheBottomRightCellIsShownAndNothingScrolls) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  for (const char* term : {"xterm", "ansi", "vt100"}) {
    SCOPED_TRACE(term);
    testsupport::TmuxSession session({DemoProgram(), "corner"}, {std::string("TERM=") + term});
    ASSERT_TRUE(session.WaitForText("LR")) << session.Capture();
    const std::vector<std::string> rows = Rows(session.Capture());
    ASSERT_EQ(rows.size(), 25u) << session.Capture();
    EXPECT_EQ(rows[0], "Top row");
    EXPECT_EQ(rows[24], std::string(78, ' ') + "LR");
    session.SendKeys({"x"});
    ASSERT_TRUE(session.WaitForExit().has_value());
  }
}

TEST(PresenterInTmux, AResizeRedrawsThePictureForTheNewSize) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TmuxSession session({DemoProgram(), "scroll"});
  ASSERT_TRUE(session.WaitForText("Key?")) << session.Capture();
  const PaneCase sizes[] = {{60, 20, 5, 10}, {100, 30, 0, 0}, {80, 24, 1, 0}};
  for (const PaneCase& c : sizes) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    session.Resize(c.columns, c.rows);
    const std::string expected = Joined(PaneView(DemoScreen(false), c.top, c.left, c.columns, c.rows));
    EXPECT_TRUE(session.WaitForCapture([&](const std::string& capture) { return Joined(Rows(capture)) == expected; }))
        << session.Capture();
    EXPECT_EQ(session.Cursor(), std::make_pair(69 - c.left, 24 - c.top));
  }
}

}  // namespace

namespace {

// A pane of 81 columns captured with its attributes (capture-pane -e) as
// one entry per cell of its first 80 columns: the glyph and the background it
// shows on, and for a glyph that is not blank its foreground and attributes
// too (a blank shows no foreground). tmux leaves out a row's trailing blanks,
// whatever their background, so every row ends with a mark in column 81;
// it writes only the attribute changes, carried from row to row.
std::vector<std::string> ShownCells(const std::string& capture) {
  std::vector<std::string> cells;
  std::string foreground = "39", background = "49", bold, blink, reverse;
  std::size_t column = 0;
  for (std::size_t i = 0; i < capture.size();) {
    const char c = capture[i];
    if (c == '\n') {
      EXPECT_EQ(column, 81u) << "row " << cells.size() / 80 << " is not 80 cells and the mark";
      column = 0;
      ++i;
    } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      const std::size_t end = capture.find_first_not_of("0123456789;", i + 2);
      std::vector<std::string> codes;
      std::istringstream parameters(capture.substr(i + 2, end - i - 2));
      for (std::string code; std::getline(parameters, code, ';');) codes.push_back(code.empty() ? "0" : code);
      if (codes.empty()) codes.push_back("0");
      for (std::size_t k = 0; k < codes.size(); ++k) {
        const int n = std::stoi(codes[k]);
        if (n == 0) foreground = "39", background = "49", bold = blink = reverse = "";
        else if (n == 1) bold = "b";
        else if (n == 5) blink = "f";
        else if (n == 7) reverse = "r";
        else if ((n == 38 || n == 48) && k + 2 < codes.size()) {  // 38;5;n and 48;5;n as one word
          (n == 38 ? foreground : background) = codes[k] + ":" + codes[k + 1] + ":" + codes[k + 2];
          k += 2;
        } else if ((n >= 30 && n <= 37) || n == 39 || (n >= 90 && n <= 97)) foreground = codes[k];
        else if ((n >= 40 && n <= 47) || n == 49 || (n >= 100 && n <= 107)) background = codes[k];
      }
      i = end + 1;
    } else {
      std::size_t length = 1;  // one UTF-8 character
      while (i + length < capture.size() && (capture[i + length] & 0xC0) == 0x80) ++length;
      const std::string glyph = capture.substr(i, length);
      std::string cell = glyph + (reverse.empty() ? " on " + background : " reversed on " + foreground);
      if (glyph != " " || !reverse.empty()) cell += " in " + foreground + bold + blink + reverse + background;
      if (column < 80) cells.push_back(cell);
      ++column;
      i += length;
    }
  }
  return cells;
}

// What a pane shows after the bytes are written into it: every cell, and
// where its cursor is then.
struct ShownPane {
  std::vector<std::string> cells;
  std::pair<int, int> cursor;
};

ShownPane ShowInTmux(const std::string& bytes) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("presenter-redraw-" + std::to_string(::getpid()) + ".bin");
  auto show = [&](const std::string& shown, int columns) {
    std::ofstream(file, std::ios::binary) << shown;
    auto session = std::make_unique<testsupport::TmuxSession>(std::vector<std::string>{"cat", file.string()},
                                                              std::vector<std::string>{},
                                                              testsupport::PaneLayout{columns, 25, false});
    EXPECT_TRUE(session->WaitForExit().has_value());
    return session;
  };
  ShownPane pane;
  pane.cursor = show(bytes, 80)->Cursor();
  std::string marked = bytes + "\x1b[0m";
  for (int row = 1; row <= 25; ++row) marked += "\x1b[" + std::to_string(row) + ";81H|";
  pane.cells = ShownCells(show(marked, 81)->CaptureWithAttributes());
  std::filesystem::remove(file);
  return pane;
}

// A full redraw of a mostly blank screen leaves out the blanks the clear
// already shows: far fewer bytes, and in a real terminal every cell and the
// cursor exactly as when every cell is sent. Blanks in another attribute (a
// blue band, a red blank at a row's end) are still painted.
TEST(PresenterInTmux, ARedrawSkipsTheClearedBlanksAndShowsTheSameScreen) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  pc::ScreenModel screen;
  for (int column = 0; column < 11; ++column) screen.PutCell(column + 2, 1, "Title here:"[column], 0x0E);
  for (int column = 20; column < 60; ++column) screen.PutCell(column, 10, ' ', 0x17);  // a blue band
  screen.PutCell(79, 10, ' ', 0x47);    // a red blank at the row's end
  screen.PutCell(40, 12, ' ', 0x87);    // blinking grey on black: looks like the cleared blank
  screen.PutCell(41, 12, 0xDB, 0x07);   // a full block in the cleared attribute
  screen.PutCell(0, 24, 'z', 0x07);
  screen.SetCursor(5, 15);              // far from anything drawn

  pc::TerminalCapabilities without_bce = pc::TerminalCapabilities::Ansi();
  without_bce.back_colour_erase = false;  // every cell is sent, as before
  std::string skipping, whole;
  pc::TerminalPresenter presenter(pc::TerminalCapabilities::Ansi(), 25, 80);
  presenter.Begin(skipping);
  presenter.Render(screen, skipping);
  pc::TerminalPresenter every_cell(without_bce, 25, 80);
  every_cell.Begin(whole);
  every_cell.Render(screen, whole);
  EXPECT_GT(whole.size(), 2000u);
  EXPECT_LT(skipping.size() * 10, whole.size()) << skipping.size() << " bytes against " << whole.size();
  RecordProperty("bytes_skipping_blanks", static_cast<int>(skipping.size()));
  RecordProperty("bytes_every_cell", static_cast<int>(whole.size()));

  const ShownPane shown = ShowInTmux(skipping);
  const ShownPane expected = ShowInTmux(whole);
  ASSERT_EQ(shown.cells.size(), 2000u);
  ASSERT_EQ(expected.cells.size(), 2000u);
  for (std::size_t cell = 0; cell < shown.cells.size(); ++cell) {
    EXPECT_EQ(shown.cells[cell], expected.cells[cell]) << "row " << cell / 80 << " column " << cell % 80;
  }
  EXPECT_EQ(shown.cursor, expected.cursor);
  EXPECT_EQ(shown.cursor, std::make_pair(5, 15));
}

}  // namespace
