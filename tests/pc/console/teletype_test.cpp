#include "pc/console/teletype.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "pc/console/screen_model.h"
#include "pc/console/speaker.h"

namespace {

// Logs what the screen's observer hears and where the cursor stands at each
// beep, in one list, so the order of notes and beeps is compared too.
class Log final : public pc::ScreenObserver, public pc::Speaker {
 public:
  explicit Log(const pc::ScreenModel& screen) : screen_(screen) {}
  void ScreenBusy() override { events.push_back("busy"); }
  void LeavingRow(int row) override { events.push_back("leaving " + std::to_string(row)); }
  void Sound(int) override {}
  void NoSound() override {}
  void BiosBeep() override { events.push_back("beep at " + std::to_string(screen_.BiosCursor())); }

  std::vector<std::string> events;

 private:
  const pc::ScreenModel& screen_;
};

struct Rig {
  Rig() {
    screen.SetObserver(&log);
    screen.SetTextAttr(0x1E);
  }
  pc::ScreenModel screen;
  Log log{screen};
  pc::Teletype teletype{screen, log};
};

// Whole writes take the glyph-run path; Put takes one byte at a time. Both
// must leave the same cells and cursor and tell the observer the same things
// in the same order: wraps at the right edge, scrolls at the bottom, the busy
// note once per 4096 glyphs, BS stopping at the left edge, control bytes other
// than BEL, BS, LF and CR drawn as glyphs.
TEST(Teletype, WriteLeavesWhatPutLeavesByteByByte) {
  std::string text = "\x1b[1m\x01\tabc\b\bX\rY\n";
  for (int line = 0; line < 30; ++line) {
    text += "line " + std::to_string(line) + " \x07" + std::string(line * 7, '=') + "\r\n";
  }
  text += std::string(5000, '#') + "\b\b\b\b" + "\r\b\b" + std::string(100, '.');

  Rig whole;
  whole.teletype.Write(text);
  Rig bytewise;
  for (const char ch : text) bytewise.teletype.Put(static_cast<std::uint8_t>(ch));

  EXPECT_EQ(whole.screen.Video(), bytewise.screen.Video());
  EXPECT_EQ(whole.screen.BiosCursor(), bytewise.screen.BiosCursor());
  EXPECT_EQ(whole.screen.HardwareCursor(), bytewise.screen.HardwareCursor());
  EXPECT_EQ(whole.log.events, bytewise.log.events);
  // The text really wrapped, scrolled and beeped, and its 8386 glyphs were
  // busy twice.
  const auto count = [&](std::string_view event) {
    return std::count_if(whole.log.events.begin(), whole.log.events.end(),
                         [&](const std::string& e) { return e.starts_with(event); });
  };
  EXPECT_EQ(count("busy"), 2);
  EXPECT_EQ(count("beep"), 30);
  EXPECT_GT(count("leaving 24"), 30);
  EXPECT_EQ(whole.screen.CursorColumn(), 20);
  EXPECT_EQ(whole.screen.CharAt(0, 24), '.');
  EXPECT_EQ(whole.screen.AttrAt(0, 24), 0x1E);
}

// A program that beeps shows its picture meanwhile: the cursor must already
// stand after the text written before the bell.
TEST(Teletype, TheCursorIsInPlaceWhenTheBellRings) {
  Rig rig;
  rig.teletype.Write("ab\x07" "c");
  EXPECT_EQ(rig.log.events, std::vector<std::string>{"beep at 2"});
  EXPECT_EQ(rig.screen.CursorColumn(), 3);
}

}  // namespace
