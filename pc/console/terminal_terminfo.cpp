// The terminfo side of TerminalCapabilities, kept apart because <term.h>
// defines a macro for every capability name (bell, columns, lines …).
#include "pc/console/terminal_presenter.h"

// Last, so that its capability macros meet no declarations of ours.
#include <curses.h>
#include <term.h>
#undef bell  // a capability macro; here it is our member

namespace pc {

namespace {

// A string capability, or the fallback when the terminal lacks it.
std::string Capability(const char* name, const std::string& fallback) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return fallback;
  return value;
}

}  // namespace

TerminalCapabilities TerminalCapabilities::FromTerminfo(int fd) {
  TerminalCapabilities caps = Ansi();
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return caps;

  constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  caps.reset = Capability("sgr0", caps.reset);
  caps.clear = Capability("clear", caps.clear);
  caps.hide_cursor = Capability("civis", "");
  caps.show_cursor = Capability("cnorm", "");
  caps.bell = Capability("bel", caps.bell);
  const std::string blink = Capability("blink", "");
  const std::string bold = Capability("bold", "");
  const char* setaf = tigetstr("setaf");
  const char* setab = tigetstr("setab");
  const bool has_colour = setaf != nullptr && setaf != reinterpret_cast<const char*>(-1) &&
                          setab != nullptr && setab != reinterpret_cast<const char*>(-1);
  const int colours = tigetnum("colors");
  for (int attr = 0; attr < 256; ++attr) {
    const int fg = kAnsiOfPc[attr & 0x07];
    const int bg = kAnsiOfPc[(attr >> 4) & 0x07];
    const bool bright = (attr & 0x08) != 0;
    std::string& s = caps.attribute[attr];
    s = caps.reset;
    if ((attr & 0x80) != 0) s += blink;
    if (!has_colour) {
      if (bright) s += bold;
      continue;
    }
    // With only eight colours the bright half is drawn bold, as on a VT.
    if (bright && colours < 16) s += bold;
    s += tiparm(setaf, bright && colours >= 16 ? fg + 8 : fg);
    s += tiparm(setab, bg);
  }
  const char* cup = tigetstr("cup");
  if (cup != nullptr && cup != reinterpret_cast<const char*>(-1)) {
    for (int cell = 0; cell < static_cast<int>(caps.move_to.size()); ++cell) {
      caps.move_to[cell] = tiparm(cup, cell / pc::ScreenModel::kColumns, cell % pc::ScreenModel::kColumns);
    }
  }
  caps.last_cell_scrolls = tigetflag("am") == 1 && tigetflag("xenl") != 1;
  del_curterm(cur_term);
  return caps;
}

}  // namespace pc
