#include "screen/html_page.h"

#include <array>
#include <cstdint>

#include "pc/base/clock.h"
#include "pc/base/cp437.h"
#include "pc/console/speaker.h"
#include "screen/ansi_screen.h"

namespace screen {
namespace {

constexpr int kColumns = pc::ScreenModel::kColumns;
constexpr int kRows = pc::ScreenModel::kRows;

// The VGA's text palette, by colour number (6 is brown, not dark yellow).
constexpr std::array<std::string_view, 16> kPalette{
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

constexpr std::uint8_t kForegroundMask = 0x0F;
constexpr std::uint8_t kBackgroundMask = 0x70;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr char kHexDigits[] = "0123456789abcdef";

// Runs are inline blocks exactly one row high, so the backgrounds of
// neighbouring rows meet with no gap or overlap whatever the font's own
// ascent and descent; a cell is one advance of the monospace font wide. The page's own background is a grey that is none of the sixteen, so
// the screen's edge shows. A blinking cell shows its background in the
// second half of each cycle of 32 frames at 70 Hz, as the VGA blinks.
constexpr std::string_view kStyle =
    "body{margin:0;padding:24px;background:#1c1c1c}"
    "pre{display:inline-block;margin:0;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\","
    "\"Courier New\",monospace;font-size:16px;line-height:19px;font-kerning:none;"
    "font-variant-ligatures:none;text-rendering:optimizeSpeed}"
    "pre span{display:inline-block;vertical-align:top;height:19px}"
    ".k{animation:blink .457s step-end infinite}"
    "@keyframes blink{50%{color:transparent}}";

std::string PaletteStyle() {
  std::string css;
  for (std::size_t colour = 0; colour < kPalette.size(); ++colour) {
    css += ".f";
    css += kHexDigits[colour];
    css += "{color:";
    css += kPalette[colour];
    css += '}';
  }
  for (std::size_t colour = 0; colour < 8; ++colour) {
    css += ".b";
    css += kHexDigits[colour];
    css += "{background:";
    css += kPalette[colour];
    css += '}';
  }
  return css;
}

void AppendEscaped(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// "f7 b0", "fe b1 k": the classes of an attribute.
std::string Classes(std::uint8_t attr) {
  std::string classes{'f', kHexDigits[attr & kForegroundMask], ' ', 'b',
                      kHexDigits[(attr & kBackgroundMask) >> 4]};
  if (attr & kBlinkBit) classes += " k";
  return classes;
}

class SilentSpeaker final : public pc::Speaker {
 public:
  void Sound(int) override {}
  void NoSound() override {}
  void BiosBeep() override {}
};

}  // namespace

std::string HtmlPage(const pc::ScreenModel& model, std::string_view title) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
  AppendEscaped(page, title);
  page += "</title>\n<style>";
  page += kStyle;
  page += PaletteStyle();
  page += "</style>\n</head>\n<body>\n<pre>";
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns;) {
      const std::uint8_t attr = model.AttrAt(col, row);
      page += "<span class=\"" + Classes(attr) + "\">";
      std::string text;
      for (; col < kColumns && model.AttrAt(col, row) == attr; ++col) {
        pc::AppendUtf8(text, pc::Cp437Glyph(model.CharAt(col, row)));
      }
      AppendEscaped(page, text);
      page += "</span>";
    }
    page += '\n';
  }
  page += "</pre>\n</body>\n</html>\n";
  return page;
}

void DrawSilently(std::string_view bytes, pc::ScreenModel& model) {
  SilentSpeaker speaker;
  pc::ManualClock clock;
  AnsiScreen interp(model, speaker, clock);
  interp.ScreenInit();
  interp.Write(bytes);
}

}  // namespace screen
