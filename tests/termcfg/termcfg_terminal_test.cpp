// termcfg in real terminals of every kind a SysOp may sit at (tmux with TERM
// set): the pane holds the screen's text and nothing else, in the colours or
// attributes the terminal has.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../setup/program_test_support.h"
#include "support/tmux_session.h"

namespace termcfg {
namespace {

namespace fs = std::filesystem;

std::string TermcfgProgram() { return std::string(ZORVANE_BINARY_DIR) + "/termcfg/termcfg"; }

// How a terminal shows the PC's colours.
enum class Kind { kSixteenColours, kEightColours, kMonochrome, kPlainText };

// What tmux holds for a cell: colours as SGR numbers (-1 the default).
struct Look {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const Look&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Look& look) {
  return out << "fg " << look.foreground << " bg " << look.background << (look.bold ? " bold" : "")
             << (look.reverse ? " reverse" : "");
}

// The look tmux has for a PC attribute drawn on a terminal of this kind.
Look Expected(Kind kind, int attribute) {
  constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int foreground = kAnsiOfPc[attribute & 7];
  const int background = kAnsiOfPc[(attribute >> 4) & 7];
  const bool bright = (attribute & 0x08) != 0;
  switch (kind) {
    case Kind::kSixteenColours: return {bright ? 90 + foreground : 30 + foreground, 40 + background, false, false};
    case Kind::kEightColours: return {30 + foreground, 40 + background, bright, false};
    case Kind::kMonochrome: return {-1, -1, bright, false};
    case Kind::kPlainText: return {};
  }
  return {};
}

// A pane captured with its attributes (capture-pane -e): the text, and the
// look of each of its bytes.
struct AttributedPane {
  std::string text;
  std::vector<Look> looks;
  bool line_drawing_used = false;  // SO/SI around a glyph

  explicit AttributedPane(const std::string& capture) {
    Look look;
    for (std::size_t i = 0; i < capture.size(); ++i) {
      const char c = capture[i];
      if (c == '\x0e' || c == '\x0f') {
        line_drawing_used = true;
        continue;
      }
      if (c != '\x1b' || i + 1 >= capture.size() || capture[i + 1] != '[') {
        text += c;
        looks.push_back(look);
        continue;
      }
      const std::size_t end = capture.find('m', i);
      std::vector<int> parameters;
      std::string number;
      for (std::size_t k = i + 2; k <= end; ++k) {
        if (capture[k] == ';' || capture[k] == 'm') {
          parameters.push_back(number.empty() ? 0 : std::stoi(number));
          number.clear();
        } else {
          number += capture[k];
        }
      }
      for (std::size_t p = 0; p < parameters.size(); ++p) {
        const int n = parameters[p];
        if (n == 0) look = Look{};
        else if (n == 1) look.bold = true;
        else if (n == 22) look.bold = false;
        else if (n == 7) look.reverse = true;
        else if (n == 27) look.reverse = false;
        else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) look.foreground = n;
        else if (n == 39) look.foreground = -1;
        else if (n >= 40 && n <= 47) look.background = n;
        else if (n == 49) look.background = -1;
        else if ((n == 38 || n == 48) && p + 2 < parameters.size()) p += 2;  // 256 colours: not ours
      }
      i = end;
    }
  }

  Look LookOf(const std::string& what) const {
    const auto at = text.find(what);
    return at == std::string::npos ? Look{-2, -2, false, false} : looks[at];
  }
};

struct TerminalCase {
  const char* term;
  const char* lang;
  Kind kind;
  const char* dot;  // how the pane shows the menu's ∙ (CP437 F9h)
  const char* no_color = nullptr;  // NO_COLOR's value; unset when null
};

// The model's text: termcfg's transcript, from a run with the same key.
std::vector<std::string> ModelText(const fs::path& folder) {
  const program_test::HostRun run = program_test::RunHostProgram(TermcfgProgram(), {}, folder, "\r");
  return program_test::Lines(run.output);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(TermcfgInEveryTerminal, TextAndColoursAsTheTerminalCanShowThem) {
  if (!testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(fs::exists(TermcfgProgram())) << "build the termcfg target first";
  const TerminalCase cases[] = {
      {"xterm-256color", "C.UTF-8", Kind::kSixteenColours, "\u2219"},
      {"tmux-256color", "C.UTF-8", Kind::kSixteenColours, "\u2219"},
      {"xterm", "C.UTF-8", Kind::kEightColours, "\u2219"},
      {"linux", "C.UTF-8", Kind::kEightColours, "\u2219"},
      {"screen", "C.UTF-8", Kind::kEightColours, "\u2219"},
      {"ansi", "C.UTF-8", Kind::kEightColours, "\u2219"},
      {"vt100", "C.UTF-8", Kind::kMonochrome, "\u2219"},
      {"vt220", "C.UTF-8", Kind::kMonochrome, "\u2219"},
      {"xterm-mono", "C.UTF-8", Kind::kMonochrome, "\u2219"},
      {"dumb", "C.UTF-8", Kind::kPlainText, "\u2219"},
      // Without UTF-8: the line-drawing set's bullet, or plain ASCII.
      {"xterm", "C", Kind::kEightColours, "~"},
      {"dumb", "C", Kind::kPlainText, "."},
      // NO_COLOR (set and not empty): as on a monochrome terminal.
      {"xterm-256color", "C.UTF-8", Kind::kMonochrome, "\u2219", "1"},
      {"linux", "C.UTF-8", Kind::kMonochrome, "\u2219", "yes"},
      {"xterm-256color", "C.UTF-8", Kind::kSixteenColours, "\u2219", ""},
  };
  program_test::TempFolder model_folder;
  const std::vector<std::string> model = ModelText(model_folder.Path());
  ASSERT_EQ(model.size(), 8u);
  // The menu's colours (PC attributes), where each text begins.
  const std::map<std::string, int> colours = {
      {"Zorvane Ansi/Avatar Term Configuration", 0x0A}, {"  [", 0x01}, {"A]", 0x0B},
      {" Com Port  ", 0x03}, {"Com Port 1", 0x0B}, {"Zrv Term Config", 0x01}};

  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " LANG=" + c.lang + (c.no_color ? std::string(" NO_COLOR=") + c.no_color : ""));
    program_test::TempFolder folder;
    std::vector<std::string> environment = {std::string("TERM=") + c.term, std::string("LANG=") + c.lang};
    if (c.no_color != nullptr) environment.push_back(std::string("NO_COLOR=") + c.no_color);
    testsupport::TmuxSession session(
        {"sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", folder.Path().string(), TermcfgProgram()}, environment);
    ASSERT_TRUE(session.WaitForText("Zrv Term Config ")) << session.Capture();
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitForExit().has_value()) << session.Capture();

    const std::vector<std::string> pane = program_test::Lines(session.Capture());
    ASSERT_GE(pane.size(), model.size());
    for (std::size_t row = 0; row < pane.size(); ++row) {
      std::string expected = row < model.size() ? Replaced(model[row], "\u2219", c.dot) : "";
      std::string shown = pane[row];
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      EXPECT_EQ(shown, expected) << "row " << row;
    }

    const std::string attributed_capture = session.CaptureWithAttributes();
    const AttributedPane attributed(attributed_capture);
    if (c.kind == Kind::kPlainText) {
      EXPECT_EQ(attributed_capture.find('\x1b'), std::string::npos) << attributed_capture;
    }
    for (const auto& [text, attribute] : colours) {
      EXPECT_EQ(attributed.LookOf(text), Expected(c.kind, attribute)) << text;
    }
    EXPECT_EQ(attributed.line_drawing_used, std::string(c.dot) == "~");
  }
}

}  // namespace
}  // namespace termcfg
