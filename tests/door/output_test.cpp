// Door output: the colour table, the order in which the line and the local
// screen get each byte, and the flags that leave one of them out. The line
// has no machine behind it: it tells the test each byte it is sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "door/line_fixture.h"

namespace {

using door_test::OutputRig;

struct ColourCase {
  std::uint8_t code;
  std::string ansi;
  std::uint8_t avatar;
};

const std::vector<ColourCase> kColourCases = {
    {30, "\x1b[0;30;40m", 0x00}, {31, "\x1b[0;31;40m", 0x04}, {32, "\x1b[0;32;40m", 0x02},
    {33, "\x1b[0;33;40m", 0x06}, {34, "\x1b[0;34;40m", 0x01}, {35, "\x1b[0;35;40m", 0x05},
    {36, "\x1b[0;36;40m", 0x03}, {37, "\x1b[0;37;40m", 0x07}, {40, "\x1b[1;30;40m", 0x08},
    {41, "\x1b[1;31;40m", 0x0C}, {42, "\x1b[1;32;40m", 0x0A}, {43, "\x1b[1;33;40m", 0x0E},
    {44, "\x1b[1;34;40m", 0x09}, {45, "\x1b[1;35;40m", 0x0D}, {46, "\x1b[1;36;40m", 0x0B},
    {47, "\x1b[1;37;40m", 0x0F},
};

TEST(ColorSeq, AnsiAndAvatarFormsOfEveryCode) {
  OutputRig rig;
  for (const ColourCase& c : kColourCases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    rig.state.SetColour(true, false);
    const std::string ansi = rig.output.ColorSeq(c.code);
    EXPECT_EQ(ansi, c.ansi);
    EXPECT_EQ(ansi.size(), 10u);
    rig.state.SetColour(true, true);
    EXPECT_EQ(rig.output.ColorSeq(c.code), std::string({'\x16', '\x01', static_cast<char>(c.avatar)}));
  }
}

// The two forms must paint the same colour: each ANSI sequence, drawn from
// a grey-on-black start, leaves the attribute its AVATAR form names.
TEST(ColorSeq, AnsiFormDrawsTheAvatarAttribute) {
  OutputRig rig;
  rig.state.SetColour(true, false);
  rig.state.SetCallerOnLine(false);
  for (const ColourCase& c : kColourCases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    rig.Screen().SetTextAttr(0x07);
    rig.output.DoorWrite(rig.output.ColorSeq(c.code));
    EXPECT_EQ(rig.Screen().TextAttr(), c.avatar);
  }
}

TEST(ColorSeq, NothingWithoutColourOrForUnknownCodes) {
  OutputRig rig;
  rig.state.SetColour(false, false);
  EXPECT_EQ(rig.output.ColorSeq(41), "");
  rig.state.SetColour(true, false);
  for (const int code : {0, 29, 38, 39, 48, 255}) {
    EXPECT_EQ(rig.output.ColorSeq(static_cast<std::uint8_t>(code)), "") << code;
  }
}

// GraphicsMode "N" switches colour off for good: every ColorSeq turns
// AnsiOn and AvatarOn off before it looks at them, so colour a toggle turned
// back on lasts only until the next call. Any other mode leaves the flags.
TEST(ColorSeq, GraphicsModeNTurnsColourOffOnEveryCall) {
  for (const char mode : {'N', 'Y', 'A', '\0'}) {
    SCOPED_TRACE(mode);
    OutputRig rig;
    rig.config.Set(gamedata::GameConfig::kGraphicsMode, mode);
    const bool colour_stays = mode != 'N';
    for (int call = 1; call <= 2; ++call) {
      SCOPED_TRACE(call);
      rig.state.SetColour(true, true);
      EXPECT_EQ(rig.output.ColorSeq(41), colour_stays ? std::string({'\x16', '\x01', '\x0C'}) : "");
      EXPECT_EQ(rig.state.Flags().AnsiOn, colour_stays);
      EXPECT_EQ(rig.state.Flags().AvatarOn, colour_stays);
    }
  }
}

// A caller on line: every byte the line is sent is recorded together with
// how far the local screen had got at that moment.
class DoorWriteTest : public ::testing::Test {
 protected:
  struct Sent {
    std::uint8_t byte;
    int screen_column;  // the local cursor column when the line got it
  };

  void SetUp() override {
    rig_.state.SetCallerOnLine(true);
    rig_.line.on_send = [this](std::uint8_t ch) {
      sent_.push_back({ch, rig_.Screen().CursorColumn()});
    };
  }

  std::string SentBytes() const {
    std::string bytes;
    for (const Sent& s : sent_) bytes += static_cast<char>(s.byte);
    return bytes;
  }

  OutputRig rig_;
  std::vector<Sent> sent_;
};

TEST_F(DoorWriteTest, LineGetsEachByteBeforeTheScreen) {
  rig_.output.DoorWrite("ABC");
  ASSERT_EQ(sent_.size(), 3u);
  for (std::size_t i = 0; i < sent_.size(); ++i) {
    EXPECT_EQ(sent_[i].byte, "ABC"[i]);
    EXPECT_EQ(sent_[i].screen_column, static_cast<int>(i)) << "byte " << i;
  }
  EXPECT_EQ(rig_.Row(0).substr(0, 4), "ABC ");
}

TEST_F(DoorWriteTest, NulGoesToTheLineAndShowsAsBlank) {
  rig_.Screen().PutCell(1, 0, 'x', 0x07);
  rig_.output.DoorWrite(std::string("A\0B", 3));
  EXPECT_EQ(SentBytes(), std::string("A\0B", 3));
  EXPECT_EQ(rig_.Row(0).substr(0, 3), "A B");
}

TEST_F(DoorWriteTest, LineEndingsAndClearScreen) {
  rig_.output.DoorWriteLine("");
  EXPECT_EQ(SentBytes(), "\r\n");
  sent_.clear();
  rig_.output.DoorNewLine();
  EXPECT_EQ(SentBytes(), "\n\r");
  sent_.clear();
  rig_.state.SetColour(false, false);
  rig_.Screen().PutCell(5, 5, 'x', 0x07);
  rig_.output.DoorClearScreen();
  EXPECT_EQ(SentBytes(), "\x1b[2J");
  EXPECT_EQ(rig_.Screen().CharAt(5, 5), ' ');
}

TEST_F(DoorWriteTest, LocalSilentSendsButLeavesTheScreen) {
  rig_.state.SetLocalSilent(true);
  rig_.state.SetColour(false, false);
  rig_.Screen().SetTextAttr(0x1E);
  rig_.output.DoorWrite("Hi");
  EXPECT_EQ(SentBytes(), "Hi");
  EXPECT_EQ(rig_.Row(0).substr(0, 2), "  ");
  EXPECT_EQ(rig_.Screen().TextAttr(), 0x19);  // the colour still changes
}

TEST_F(DoorWriteTest, LocalOnlySendsNothing) {
  rig_.state.SetCallerOnLine(false);
  rig_.output.DoorWrite(std::string("Hi\0!", 4));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(rig_.Row(0).substr(0, 4), "Hi !");
}

TEST_F(DoorWriteTest, TextIsCutTo255Characters) {
  rig_.output.DoorWrite(std::string(300, '.'));
  EXPECT_EQ(sent_.size(), 255u);
}

TEST(DoorWriteLocal, WithoutColourEveryWriteIsLightBlueKeepingTheBackground) {
  OutputRig rig;
  rig.state.SetCallerOnLine(false);
  rig.state.SetColour(false, false);
  rig.Screen().SetTextAttr(0xC4);  // blink, red on red
  rig.output.DoorWrite("");
  EXPECT_EQ(rig.Screen().TextAttr(), 0x49);

  rig.Screen().SetTextAttr(0x07);
  rig.output.DoorWrite(rig.output.ColorSeq(41) + "WARNING!");
  EXPECT_EQ(rig.Row(0).substr(0, 9), "WARNING! ");
  for (int col = 0; col < 8; ++col) EXPECT_EQ(rig.Screen().AttrAt(col, 0), 0x09) << col;
}

TEST(DoorWriteLocal, WithColourTheAttributeIsLeftToTheText) {
  OutputRig rig;
  rig.state.SetCallerOnLine(false);
  rig.state.SetColour(true, false);
  rig.Screen().SetTextAttr(0x1E);
  rig.output.DoorWrite("x");
  EXPECT_EQ(rig.Screen().AttrAt(0, 0), 0x1E);
}

TEST(NumText, Values) {
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {20, "20"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(door::NumText(value), text);
}

TEST(UpperText, CapitalsOnlyForAsciiLettersAndAtMost80) {
  EXPECT_EQ(door::UpperText(""), "");
  EXPECT_EQ(door::UpperText("azAZ09 {`}@[\x81\xE1"), "AZAZ09 {`}@[\x81\xE1");
  const std::string long_text = std::string(80, 'q') + "r";
  EXPECT_EQ(door::UpperText(long_text), std::string(80, 'Q'));
  EXPECT_EQ(door::UpperText(std::string("a\0b", 3)), std::string("A\0B", 3));
}

}  // namespace
