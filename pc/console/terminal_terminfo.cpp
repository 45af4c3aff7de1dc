// The terminfo side of TerminalCapabilities, kept apart because <term.h>
// defines a macro for every capability name (bell, columns, lines …).
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "pc/console/terminal_presenter.h"

// Last, so that its capability macros meet no declarations of ours.
#include <curses.h>
#include <term.h>
#undef bell  // a capability macro; here it is our member

namespace pc {

namespace {

bool Present(const char* value) { return value != nullptr && value != reinterpret_cast<const char*>(-1); }

// tputs hands its output to a plain function, one character at a time.
std::string* g_tputs_sink = nullptr;

int AppendToSink(int c) {
  g_tputs_sink->push_back(static_cast<char>(c));
  return c;
}

// A capability string as terminfo's output routine sends it: padding done
// the terminal's way ($<5> is a delay, never text).
std::string Output(const char* value) {
  std::string sent;
  if (!Present(value)) return sent;
  g_tputs_sink = &sent;
  tputs(value, 1, AppendToSink);
  g_tputs_sink = nullptr;
  return sent;
}

// A string capability, ready to send; empty when the terminal lacks it.
std::string Capability(const char* name) { return Output(tigetstr(name)); }

// True when the user's locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8.
bool LocaleIsUtf8() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  freelocale(locale);
  return utf8;
}

// NO_COLOR set to anything but the empty text: the user wants no colour.
bool ColourRefused() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color != nullptr && *no_color != '\0';
}

TerminalCapabilities ReadTerminfo(int fd) {
  TerminalCapabilities caps = TerminalCapabilities::Ansi();
  const bool utf8 = LocaleIsUtf8();
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) {
    if (!utf8) caps.UseSingleByteGlyphs("");
    return caps;
  }

  constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  caps.reset = Capability("sgr0");
  caps.clear = Capability("clear");
  caps.hide_cursor = Capability("civis");
  caps.show_cursor = Capability("cnorm");
  caps.bell = Capability("bel");
  caps.bold = Capability("bold");
  caps.blink = Capability("blink");
  caps.reverse = Capability("rev");
  const char* setaf = tigetstr("setaf");
  const char* setab = tigetstr("setab");
  const int colours = tigetnum("colors");
  caps.foreground = {};
  caps.background = {};
  caps.sixteen_colours = false;
  if (Present(setaf) && Present(setab) && colours >= 8) {
    caps.sixteen_colours = colours >= 16;
    for (int colour = 0; colour < 16; ++colour) {
      const int ansi = kAnsiOfPc[colour & 7];
      if (colour < 8 || caps.sixteen_colours) {
        caps.foreground[colour] = Output(tiparm(setaf, colour >= 8 ? ansi + 8 : ansi));
      }
    }
    for (int colour = 0; colour < 8; ++colour) caps.background[colour] = Output(tiparm(setab, kAnsiOfPc[colour]));
  }
  caps.enable_line_drawing = Capability("enacs");
  caps.enter_line_drawing = Capability("smacs");
  caps.leave_line_drawing = Capability("rmacs");
  if (caps.leave_line_drawing.empty()) caps.enter_line_drawing.clear();  // no way back from the set
  if (!utf8) {
    const char* acsc = tigetstr("acsc");
    caps.UseSingleByteGlyphs(Present(acsc) ? acsc : "");
  } else {
    // UTF-8 has every glyph: the line-drawing set is never needed.
    caps.enable_line_drawing.clear();
    caps.enter_line_drawing.clear();
    caps.leave_line_drawing.clear();
  }
  const char* cup = tigetstr("cup");
  if (Present(cup)) {
    for (int cell = 0; cell < static_cast<int>(caps.move_to.size()); ++cell) {
      caps.move_to[cell] = Output(tiparm(cup, cell / ScreenModel::kColumns, cell % ScreenModel::kColumns));
    }
  } else {
    caps.move_to.clear();
  }
  caps.back_colour_erase = tigetflag("bce") == 1;
  caps.last_cell_scrolls = tigetflag("am") == 1 && tigetflag("xenl") != 1;
  caps.margins_off = Capability("rmam");
  caps.margins_on = Capability("smam");
  caps.insert_blank = Capability("ich1");
  if (const char* ich = tigetstr("ich"); caps.insert_blank.empty() && Present(ich)) {
    caps.insert_blank = Output(tiparm(ich, 1));
  }
  caps.insert_on = Capability("smir");
  caps.insert_off = Capability("rmir");
  del_curterm(cur_term);
  return caps;
}

}  // namespace

TerminalCapabilities TerminalCapabilities::FromTerminfo(int fd) {
  TerminalCapabilities caps = ReadTerminfo(fd);
  if (ColourRefused()) caps.DropColours();
  return caps;
}

}  // namespace pc
