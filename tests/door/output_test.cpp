// Door output: the colour table, the order in which the line and the local
// screen get each byte, and the flags that leave one of them out.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "door/door_rig_fixture.h"
#include "pc/machine/port_map.h"
#include "pc/machine/io_bus.h"

namespace {

using door_test::DoorRig;

constexpr std::uint16_t kCom1Data = pc::kComPorts[0].base;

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
  DoorRig rig;
  rig.door.flags.AnsiOn = true;
  for (const ColourCase& c : kColourCases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    rig.door.flags.AvatarOn = false;
    const std::string ansi = rig.Output().ColorSeq(c.code);
    EXPECT_EQ(ansi, c.ansi);
    EXPECT_EQ(ansi.size(), 10u);
    rig.door.flags.AvatarOn = true;
    EXPECT_EQ(rig.Output().ColorSeq(c.code), std::string({'\x16', '\x01', static_cast<char>(c.avatar)}));
  }
}

// The two forms must paint the same colour: each ANSI sequence, drawn from
// a grey-on-black start, leaves the attribute its AVATAR form names.
TEST(ColorSeq, AnsiFormDrawsTheAvatarAttribute) {
  DoorRig rig;
  rig.door.flags.AnsiOn = true;
  rig.door.flags.LocalOnly = true;
  for (const ColourCase& c : kColourCases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    rig.Screen().SetTextAttr(0x07);
    rig.Output().DoorWrite(rig.Output().ColorSeq(c.code));
    EXPECT_EQ(rig.Screen().TextAttr(), c.avatar);
  }
}

TEST(ColorSeq, NothingWithoutColourOrForUnknownCodes) {
  DoorRig rig;
  rig.door.flags.AnsiOn = false;
  EXPECT_EQ(rig.Output().ColorSeq(41), "");
  rig.door.flags.AnsiOn = true;
  for (const int code : {0, 29, 38, 39, 48, 255}) {
    EXPECT_EQ(rig.Output().ColorSeq(static_cast<std::uint8_t>(code)), "") << code;
  }
}

TEST(ColorSeq, GraphicsModeNSwitchesColourOffForGood) {
  DoorRig rig;
  rig.config.Set(gamedata::GameConfig::kGraphicsMode, 'N');
  rig.door.flags.AnsiOn = true;
  rig.door.flags.AvatarOn = true;
  EXPECT_EQ(rig.Output().ColorSeq(41), "");
  EXPECT_FALSE(rig.door.flags.AnsiOn);
  EXPECT_FALSE(rig.door.flags.AvatarOn);
  rig.door.flags.AnsiOn = true;  // a hot-key toggle lasts until the next call
  EXPECT_EQ(rig.Output().ColorSeq(47), "");
  EXPECT_FALSE(rig.door.flags.AnsiOn);
}

// A door whose line is COM1 with no wire behind it: every byte written to
// the transmit register is recorded together with how far the local screen
// had got at that moment.
class DoorWriteTest : public ::testing::Test {
 protected:
  struct Sent {
    std::uint8_t byte;
    int screen_column;  // the local cursor column when the line got it
  };

  void SetUp() override {
    rig_.door.flags.LocalOnly = false;
    rig_.door.flags.CtsHandshake = false;  // no modem: CTS never rises
    ASSERT_TRUE(rig_.Line().OpenComPort(1));
    rig_.serial.Bus().SetAccessHook([this](const pc::IoAccess& access) {
      if (access.direction == pc::IoDirection::kOut && access.port == kCom1Data) {
        sent_.push_back({access.value, rig_.Screen().CursorColumn()});
      }
    });
  }
  void TearDown() override { rig_.serial.Bus().SetAccessHook(nullptr); }

  std::string SentBytes() const {
    std::string bytes;
    for (const Sent& s : sent_) bytes += static_cast<char>(s.byte);
    return bytes;
  }

  DoorRig rig_;
  std::vector<Sent> sent_;
};

TEST_F(DoorWriteTest, LineGetsEachByteBeforeTheScreen) {
  rig_.Output().DoorWrite("ABC");
  ASSERT_EQ(sent_.size(), 3u);
  for (std::size_t i = 0; i < sent_.size(); ++i) {
    EXPECT_EQ(sent_[i].byte, "ABC"[i]);
    EXPECT_EQ(sent_[i].screen_column, static_cast<int>(i)) << "byte " << i;
  }
  EXPECT_EQ(rig_.Row(0).substr(0, 4), "ABC ");
}

TEST_F(DoorWriteTest, NulGoesToTheLineAndShowsAsBlank) {
  rig_.Screen().PutCell(1, 0, 'x', 0x07);
  rig_.Output().DoorWrite(std::string("A\0B", 3));
  EXPECT_EQ(SentBytes(), std::string("A\0B", 3));
  EXPECT_EQ(rig_.Row(0).substr(0, 3), "A B");
}

TEST_F(DoorWriteTest, LineEndingsAndClearScreen) {
  rig_.Output().DoorWriteLine("");
  EXPECT_EQ(SentBytes(), "\r\n");
  sent_.clear();
  rig_.Output().DoorNewLine();
  EXPECT_EQ(SentBytes(), "\n\r");
  sent_.clear();
  rig_.door.flags.AnsiOn = false;
  rig_.Screen().PutCell(5, 5, 'x', 0x07);
  rig_.Output().DoorClearScreen();
  EXPECT_EQ(SentBytes(), "\x1b[2J");
  EXPECT_EQ(rig_.Screen().CharAt(5, 5), ' ');
}

TEST_F(DoorWriteTest, LocalSilentSendsButLeavesTheScreen) {
  rig_.door.flags.LocalSilent = true;
  rig_.door.flags.AnsiOn = false;
  rig_.Screen().SetTextAttr(0x1E);
  rig_.Output().DoorWrite("Hi");
  EXPECT_EQ(SentBytes(), "Hi");
  EXPECT_EQ(rig_.Row(0).substr(0, 2), "  ");
  EXPECT_EQ(rig_.Screen().TextAttr(), 0x19);  // the colour still changes
}

TEST_F(DoorWriteTest, LocalOnlySendsNothing) {
  rig_.door.flags.LocalOnly = true;
  rig_.Output().DoorWrite(std::string("Hi\0!", 4));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(rig_.Row(0).substr(0, 4), "Hi !");
}

TEST_F(DoorWriteTest, TextIsCutTo255Characters) {
  rig_.Output().DoorWrite(std::string(300, '.'));
  EXPECT_EQ(sent_.size(), 255u);
}

TEST(DoorWriteLocal, WithoutColourEveryWriteIsLightBlueKeepingTheBackground) {
  DoorRig rig;
  rig.door.flags.LocalOnly = true;
  rig.door.flags.AnsiOn = false;
  rig.Screen().SetTextAttr(0xC4);  // blink, red on red
  rig.Output().DoorWrite("");
  EXPECT_EQ(rig.Screen().TextAttr(), 0x49);

  rig.Screen().SetTextAttr(0x07);
  rig.Output().DoorWrite(rig.Output().ColorSeq(41) + "WARNING!");
  EXPECT_EQ(rig.Row(0).substr(0, 9), "WARNING! ");
  for (int col = 0; col < 8; ++col) EXPECT_EQ(rig.Screen().AttrAt(col, 0), 0x09) << col;
}

TEST(DoorWriteLocal, WithColourTheAttributeIsLeftToTheText) {
  DoorRig rig;
  rig.door.flags.LocalOnly = true;
  rig.door.flags.AnsiOn = true;
  rig.Screen().SetTextAttr(0x1E);
  rig.Output().DoorWrite("x");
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
