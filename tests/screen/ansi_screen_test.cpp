/*
 * Feeds byte strings to the terminal interpreter and checks the screen, cursor, attribute, sounds
 * and waits that come out. Each test builds at least one Rig, sends bytes to interp through Write
 * or ScreenPutChar, or calls it directly, then reads the outcome from the interpreter or from the
 * model, speaker log or clock it drives. A table holds byte strings with their expected end state;
 * the tests after it cover what end states cannot show, such as the state between two bytes, time
 * slept and busy notices. Interpreter positions are 1-based and model queries zero-based, so the
 * helpers take one off on the way.
 */
#include "screen/ansi_screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pc/console/speaker.h"

namespace screen {
namespace {

// Turns each speaker call into a line of text in call order, so a whole run of sounds can be
// compared as one vector, with frequency and order both covered.
class RecordingSpeaker final : public pc::Speaker {
 public:
  void Sound(int frequency_hz) override { log.push_back("sound " + std::to_string(frequency_hz)); }
  void NoSound() override { log.push_back("nosound"); }
  void BiosBeep() override { log.push_back("beep"); }
  std::vector<std::string> log;
};

// One model, speaker and clock with the interpreter on them, as at program start.
struct Rig {
  Rig() { interp.ScreenInit(); }
  pc::ScreenModel model;
  RecordingSpeaker speaker;
  pc::ManualClock clock;
  // Declared last because it is built from the three members above, and members are initialised in
  // declaration order. The constructor body then calls ScreenInit once all four exist.
  AnsiScreen interp{model, speaker, clock};

  // Row text (1-based), trailing blanks removed.
  std::string Row(int row) const {
    std::string text;
    for (int col = 0; col < pc::ScreenModel::kColumns; ++col) {
      text.push_back(static_cast<char>(model.CharAt(col, row - 1)));
    }
    // Only the blank is trimmed, so a drawn NUL stays in the text. On an all-blank row the search
    // gives npos, and npos + 1 wraps to 0, which yields an empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

// Both positions are 1-based like the expected cursor; ExpectCase takes one off before asking the
// model.
struct Cell {
  int column;
  int row;
  std::uint8_t attr;
};

struct Case {
  const char* name;
  // A plain literal converted to std::string ends at its first NUL, so cases with a 00h byte carry
  // the s suffix to keep it and what follows. A hex escape also swallows every hex digit after it,
  // which is why 16h and the letter A stand in two adjoining literals.
  std::string bytes;
  int column;          // expected cursor, 1-based
  int row;
  std::uint8_t attr;   // expected ScreenAttr
  // Only the rows listed are compared, so a case that lists none says nothing about the screen
  // text.
  std::vector<std::pair<int, std::string>> rows = {};  // row number → text
  std::optional<Cell> cell = std::nullopt;              // one cell's attribute
  std::vector<std::string> sounds = {};
};

using namespace std::string_literals;
const std::string kTone[] = {"sound 500", "nosound"};

// Each case starts at column 1, row 1 with attribute 07h. Some expected values come from wrapping:
// parameter 65541 keeps 16 bits, 65541 - 65536 = 5, which is blink, so 1Eh becomes 9Eh. Likewise
// 40000 becomes -25536, so moving up by it goes down and stops at row 25. Position 257;258 is cut
// to a byte each, giving row 1, column 2. Reversal swaps the attribute's halves: 1Eh shows as E1h,
// and red set while reversed turns the underlying 1Eh into 1Ch, shown as C1h.
const Case kCases[] = {
    // Colour
    {"sgr_reset_red_on_black", "\x1b[0;31;40m", 1, 1, 0x04},
    {"sgr_bold_red_after_it", "\x1b[0;31;40m\x1b[1;31;40m", 1, 1, 0x0C},
    {"avatar_attribute_drops_blink", "\x16\x01\x8f", 1, 1, 0x0F},
    {"sgr_reverse_swaps_halves", "\x16\x01\x1e\x1b[7m", 1, 1, 0xE1},
    {"sgr_reset_clears_reverse", "\x16\x01\x1e\x1b[7m\x1b[0m", 1, 1, 0x07},
    {"sgr_colour_while_reversed", "\x16\x01\x1e\x1b[7;31m", 1, 1, 0xC1},
    {"sgr_27_unswaps", "\x16\x01\x1e\x1b[7m\x1b[27m", 1, 1, 0x1E},
    {"sgr_sixth_parameter_joins_fifth", "\x1b[1;2;3;4;5;6m", 1, 1, 0x01},
    {"sgr_background_keeps_blink", "\x1b[5;44m", 1, 1, 0x97},
    {"sgr_intensity_survives_colour", "\x1b[1m\x1b[32m", 1, 1, 0x0A},
    {"sgr_underline_is_blue", "\x1b[4m", 1, 1, 0x01},
    {"sgr_empty_is_reset", "\x16\x01\x1e\x1b[m", 1, 1, 0x07},
    {"sgr_unknown_changes_nothing", "\x16\x01\x1e\x1b[38;99;48m", 1, 1, 0x1E},
    {"sgr_wrapped_negative_changes_nothing", "\x16\x01\x1e\x1b[40000m", 1, 1, 0x1E},
    {"sgr_parameter_wraps_at_16_bits", "\x16\x01\x1e\x1b[65541m", 1, 1, 0x9E},
    {"avatar_blink", "\x16\x02", 1, 1, 0x87},
    {"drawn_in_current_attribute", "\x1b[1;33;44mA", 2, 1, 0x1E, {{1, "A"}}, Cell{1, 1, 0x1E}},
    // Cursor addressing
    {"home", "\x1b[5;10H\x1b[H", 1, 1, 0x07},
    {"position", "\x1b[5;10H", 10, 5, 0x07},
    {"position_f", "\x1b[5;10f", 10, 5, 0x07},
    {"up_two", "\x1b[10;10H\x1b[2A", 10, 8, 0x07},
    {"up_zero_is_one", "\x1b[10;10H\x1b[0A", 10, 9, 0x07},
    {"up_default_one", "\x1b[10;10H\x1b[A", 10, 9, 0x07},
    {"down", "\x1b[10;10H\x1b[3B", 10, 13, 0x07},
    {"right", "\x1b[10;10H\x1b[3C", 13, 10, 0x07},
    {"left", "\x1b[10;10H\x1b[3D", 7, 10, 0x07},
    {"avatar_locate", "\x16\x08\x05\x0a", 10, 5, 0x07},
    {"avatar_moves", "\x1b[10;10H\x16\x03\x16\x03\x16\x04\x16\x05\x16\x05\x16\x06", 9, 9, 0x07},
    {"save_restore", "\x1b[5;20H\x1b[s\x1b[H\x1b[u", 20, 5, 0x07},
    {"avatar_locate_row_is_restored", "\x1b[5;20H\x1b[s\x16\x08\x03\x04\x1b[u", 20, 3, 0x07},
    {"parameter_kept_to_16_bits", "\x1b[65536;2H", 2, 1, 0x07},
    // Positions off the screen stop at its edge
    {"up_from_row_one", "\x1b[A", 1, 1, 0x07},
    {"avatar_left_from_column_one", "\x16\x05", 1, 1, 0x07},
    {"down_past_bottom", "\x1b[99B\x1b[99C", 80, 25, 0x07},
    {"left_huge", "\x1b[5;5H\x1b[32767D", 1, 5, 0x07},
    {"position_beyond_screen", "\x1b[99;99H", 80, 25, 0x07},
    {"position_taken_as_byte", "\x1b[257;258H", 2, 1, 0x07},
    {"position_zero", "\x1b[7;7H\x1b[0;0H", 1, 1, 0x07},
    {"avatar_locate_zero", "\x1b[7;7H\x16\x08\x00\x00"s, 1, 1, 0x07},
    {"restore_before_save", "\x1b[7;7H\x1b[u", 1, 1, 0x07},
    {"negative_after_wrap", "\x1b[5;5H\x1b[40000A", 5, 25, 0x07},
    // Erasing and lines
    {"erase_display_1_does_nothing", "AB\x1b[1J", 3, 1, 0x07, {{1, "AB"}}},
    {"erase_display_2_clears", "AB\x1b[5;5H\x1b[44m\x1b[2J", 1, 1, 0x17, {{1, ""}}, Cell{80, 25, 0x17}},
    {"form_feed_clears", "AB\x1b[5;5H\x0c", 1, 1, 0x07, {{1, ""}}},
    {"erase_line_2_does_nothing", "ABC\x1b[2D\x1b[2K", 2, 1, 0x07, {{1, "ABC"}}},
    {"erase_line_to_end", "ABC\x1b[2D\x1b[41m\x1b[K", 2, 1, 0x47, {{1, "A"}}, Cell{80, 1, 0x47}},
    {"avatar_clear_to_end", "ABC\x1b[2D\x16\x07", 2, 1, 0x07, {{1, "A"}}},
    {"insert_one_line_whatever_parameter", "A\r\nB\r\nC\x1b[2;1H\x1b[5L", 1, 2, 0x07,
     {{1, "A"}, {2, ""}, {3, "B"}, {4, "C"}, {5, ""}}},
    {"delete_line", "A\r\nB\r\nC\x1b[2;1H\x1b[5M", 1, 2, 0x07, {{1, "A"}, {2, "C"}, {3, ""}}},
    // Sequences that end early or are not sequences
    {"private_mode_ends_at_question_mark", "\x1b[?25h", 4, 1, 0x07, {{1, "25h"}}},
    {"unknown_final_not_drawn", "\x1b[5hX", 2, 1, 0x07, {{1, "X"}}},
    {"esc_letter_draws_letter", "\x1bx", 2, 1, 0x07, {{1, "x"}}},
    {"esc_esc_draws_glyph_then_bracket", "\x1b\x1b[", 3, 1, 0x07, {{1, "\x1b["}}},
    {"esc_then_control_is_control", "\x1b\x16\x01\x1e", 1, 1, 0x1E},
    // AVATAR repeat
    {"repeat_five", "\x19*\x05", 6, 1, 0x07, {{1, "*****"}}},
    {"repeat_none", "\x19*\x00X"s, 2, 1, 0x07, {{1, "X"}}},
    {"repeat_bell_beeps_through_bios", "\x19\x07\x03", 1, 1, 0x07, {}, std::nullopt, {"beep", "beep", "beep"}},
    {"repeat_wraps", "\x1b[1;79H\x19-\x04", 3, 2, 0x07, {{1, std::string(78, ' ') + "--"}, {2, "--"}}},
    // AVATAR command state stays until a command arrives
    {"avatar_other_byte_then_command", "XYZ\r\x16" "A\x07", 2, 1, 0x07, {{1, "A"}}},
    {"avatar_other_control_draws_esc", "\x16\x1b[5m", 5, 1, 0x07, {{1, "\x1b[5m"}}},
    {"avatar_state_takes_form_feed", "AB\x16Z\x0c\x16\x02", 1, 1, 0x87, {{1, ""}}},
    // Teletype rules
    {"crlf", "AB\r\nC", 2, 2, 0x07, {{1, "AB"}, {2, "C"}}},
    {"line_feed_keeps_column", "AB\nC", 4, 2, 0x07, {{2, "  C"}}},
    {"wrap_at_column_80", "\x1b[1;80HX", 1, 2, 0x07, {{1, std::string(79, ' ') + "X"}}},
    {"scroll_at_row_25", "TOP\x1b[25;80H\x1b[44mX", 1, 25, 0x17,
     {{1, ""}, {24, std::string(79, ' ') + "X"}, {25, ""}}, Cell{1, 25, 0x17}},
    {"line_feed_on_row_25_scrolls", "TOP\x1b[25;3H\n", 3, 25, 0x07, {{1, ""}}},
    {"line_feed_on_row_24_does_not_scroll", "TOP\x1b[24;3H\n", 3, 25, 0x07, {{1, "TOP"}}},
    {"wrap_from_row_24_does_not_scroll", "TOP\x1b[24;80HX", 1, 25, 0x07,
     {{1, "TOP"}, {24, std::string(79, ' ') + "X"}, {25, ""}}},
    {"backspace_in_column_1", "\b", 1, 1, 0x07},
    {"backspace_moves_without_erasing", "AB\b", 2, 1, 0x07, {{1, "AB"}}},
    {"null_is_drawn", "\x00"s, 2, 1, 0x07, {{1, "\x00"s}}},
    {"high_bytes_drawn", "\xdb\xb1", 3, 1, 0x07, {{1, "\xdb\xb1"}}},
    // Tab stops at 9, 17, …, 73
    {"tab_from_1", "\t", 9, 1, 0x07},
    {"tab_from_9", "\x1b[1;9H\t", 17, 1, 0x07},
    {"tab_from_70", "\x1b[1;70H\t", 73, 1, 0x07},
    {"tab_from_71", "\x1b[1;71H\t", 71, 1, 0x07},
    {"tab_from_80", "\x1b[1;80H\t", 80, 1, 0x07},
    {"tab_writes_nothing", "ABCDEFGHIJ\r\tX", 10, 1, 0x07, {{1, "ABCDEFGHXJ"}}},
    // Bell
    {"bell_is_a_tone", "\x07", 1, 1, 0x07, {}, std::nullopt, {kTone[0], kTone[1]}},
};

void ExpectCase(const Case& c, const Rig& rig, const std::string& how) {
  SCOPED_TRACE(std::string(c.name) + " fed " + how);
  EXPECT_EQ(rig.interp.ScreenColumn(), c.column);
  EXPECT_EQ(rig.interp.ScreenRow(), c.row);
  EXPECT_EQ(rig.model.TextAttr(), c.attr);
  for (const auto& [row, text] : c.rows) EXPECT_EQ(rig.Row(row), text) << "row " << row;
  if (c.cell) {
    EXPECT_EQ(rig.model.AttrAt(c.cell->column - 1, c.cell->row - 1), c.cell->attr);
  }
  // Compared as a whole, so a case that lists no sounds also proves that its bytes made none.
  EXPECT_EQ(rig.speaker.log, c.sounds);
  // The hardware cursor always agrees with the BIOS word.
  EXPECT_EQ(rig.model.HardwareCursor(), (c.row - 1) * 80 + (c.column - 1));
}

// Every case must come out the same whether the bytes arrive in one call,
// one byte at a time, or split in two anywhere.
TEST(AnsiScreenTable, EachCaseWholeByteByByteAndSplit) {
  for (const Case& c : kCases) {
    {
      Rig rig;
      rig.interp.Write(c.bytes);
      ExpectCase(c, rig, "whole");
    }
    {
      Rig rig;
      // Where char is signed, the byte DBh reads as -37; the cast makes it 219 again.
      for (char ch : c.bytes) rig.interp.ScreenPutChar(static_cast<std::uint8_t>(ch));
      ExpectCase(c, rig, "byte by byte");
    }
    // Both parts hold at least one byte, so a one-byte case has no split. A cut inside an escape
    // sequence makes the second call go on from the state the first one left.
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      Rig rig;
      rig.interp.Write(std::string_view(c.bytes).substr(0, split));
      rig.interp.Write(std::string_view(c.bytes).substr(split));
      ExpectCase(c, rig, "split at " + std::to_string(split));
    }
  }
}

TEST(AnsiScreen, BellToneWaitsFiftyMsThenFiftyMsSilence) {
  Rig rig;
  rig.interp.ScreenPutChar(0x07);
  // SleptMs is a running total, so the same 100 after the repeated bells shows that they added no
  // sleep.
  EXPECT_EQ(rig.clock.SleptMs(), 100);
  rig.interp.Write("\x19\x07\x02");  // BIOS beeps: no waits of ours
  EXPECT_EQ(rig.clock.SleptMs(), 100);
}

TEST(AnsiScreen, AvatarAttributePrefixSetsCyanAtOnce) {
  Rig rig;
  rig.interp.Write("\x16\x01");
  // Read between the two bytes, because the attribute byte replaces this 03h and a check after the
  // whole sequence would see only 1Eh.
  EXPECT_EQ(rig.model.TextAttr(), 0x03);
  EXPECT_EQ(rig.interp.State(), InterpState::kAvatarAttr);
  rig.interp.Write("\x1e");
  EXPECT_EQ(rig.model.TextAttr(), 0x1E);
  EXPECT_EQ(rig.interp.State(), InterpState::kGround);
}

// An AVATAR command byte outside 01h-08h keeps the interpreter in the command
// state (intended: the door's real behaviour), 16h keeps it there, 19h leaves
// for the repeat.
TEST(AnsiScreen, AvatarCommandStateIsSticky) {
  Rig rig;
  // Q and R are no commands, so they are drawn and the state holds. The second 16h draws nothing,
  // and S is then drawn in the same way.
  rig.interp.Write("\x16QR\x16S");
  EXPECT_EQ(rig.interp.State(), InterpState::kAvatarCommand);
  EXPECT_EQ(rig.Row(1), "QRS");
  rig.interp.Write("\x19");
  EXPECT_EQ(rig.interp.State(), InterpState::kRepeatChar);
  // The repeat takes the glyph first and its count second, so # and 02h add two cells.
  rig.interp.Write("#\x02");
  EXPECT_EQ(rig.interp.State(), InterpState::kGround);
  EXPECT_EQ(rig.Row(1), "QRS##");
}

TEST(AnsiScreen, ScreenInitResetsInterpreterState) {
  Rig rig;
  // Leaves two things to clear: reversal switched on, and a sequence broken off inside its
  // parameter.
  rig.interp.Write("\x1b[7m\x1b[12");
  // Without this check the later EXPECT_FALSE would also pass if reversal had never been set.
  ASSERT_TRUE(rig.interp.Reversed());
  rig.interp.ScreenInit();
  EXPECT_EQ(rig.interp.VideoSegment(), 0xB800);
  EXPECT_EQ(rig.interp.State(), InterpState::kGround);
  EXPECT_FALSE(rig.interp.Reversed());
  rig.interp.Write("\x1b[u");
  EXPECT_EQ(rig.interp.ScreenColumn(), 1);
}

TEST(AnsiScreen, MoveToClampsAnyInteger) {
  Rig rig;
  rig.interp.ScreenMoveTo(INT32_MIN, INT32_MAX);
  EXPECT_EQ(rig.interp.ScreenColumn(), 1);
  EXPECT_EQ(rig.interp.ScreenRow(), 25);
  rig.interp.ScreenMoveTo(40, 12);
  // The BIOS word is zero-based, with the row in the high byte and the column in the low one:
  // column 40, row 12 becomes 39 and 11, or 0B27h.
  EXPECT_EQ(rig.model.BiosCursor(), (11 << 8) | 39);
}

class BusyCounter final : public pc::ScreenObserver {
 public:
  void ScreenBusy() override { ++calls; }
  int calls = 0;
};

// The observer hears once per 4096 cells drawn, counted across glyph runs,
// line wraps and single bytes alike.
TEST(AnsiScreen, BusyNoticeEveryFourThousandNinetySixCells) {
  Rig rig;
  BusyCounter busy;
  rig.model.SetObserver(&busy);
  // The total of drawn cells runs 4095, 4096, 8196, 12287 and 12288 through the steps below, so
  // notices fall due at 4096, 8192 and 12288.
  rig.interp.Write(std::string(4095, 'x'));
  EXPECT_EQ(busy.calls, 0);
  // Only the x is a drawn cell here. If CR LF counted as two more, the total would reach 12289 two
  // writes later and the expected 2 there would fail.
  rig.interp.Write("\x1b[1mx\r\n");
  EXPECT_EQ(busy.calls, 1);
  rig.interp.Write(std::string(4100, 'x'));  // crosses 8192 inside a run; the 4 past it count on
  EXPECT_EQ(busy.calls, 2);
  rig.interp.Write(std::string(4091, 'x'));
  EXPECT_EQ(busy.calls, 2);
  rig.interp.ScreenPutChar('x');
  EXPECT_EQ(busy.calls, 3);
}

// A file that cannot be opened gives an empty string rather than an error, so the caller has to
// check the size. Binary mode keeps the control bytes as stored.
std::string ReadArt(const char* name) {
  std::ifstream in(std::string(ZORVANE_SOURCE_DIR) + "/tests/ansiview/art/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text fast path of Write must leave exactly what ScreenPutChar leaves,
// on real art with every kind of sequence in it.
TEST(AnsiScreen, WriteMatchesByteByByteOnRealArt) {
  for (const char* name : {"bs-alove.ans", "cl!-al02.ans", "cl!-al05.ans", "n-silove.ans"}) {
    SCOPED_TRACE(name);
    const std::string art = ReadArt(name);
    // Two untouched screens would compare equal, so missing art must stop the test here.
    ASSERT_GT(art.size(), 1000u);
    Rig whole;
    Rig bytewise;
    whole.interp.Write(art);
    for (char ch : art) bytewise.interp.ScreenPutChar(static_cast<std::uint8_t>(ch));
    // The whole video memory is compared, then cursor, attribute and state, since a difference in
    // state alone would show only with later bytes.
    EXPECT_EQ(whole.model.Video(), bytewise.model.Video());
    EXPECT_EQ(whole.model.BiosCursor(), bytewise.model.BiosCursor());
    EXPECT_EQ(whole.model.TextAttr(), bytewise.model.TextAttr());
    EXPECT_EQ(whole.interp.State(), bytewise.interp.State());
  }
}

}  // namespace
}  // namespace screen
