#include "pc/base/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string Utf8(char32_t cp) {
  std::string out;
  pc::AppendUtf8(out, cp);
  return out;
}

// Every byte has one Unicode form and comes back from it: no two bytes share a
// character, so a host name never maps onto the wrong DOS name.
TEST(Cp437, EveryByteRoundTrips) {
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = pc::Cp437ToUtf8(byte);
    EXPECT_TRUE(seen.insert(utf8).second) << "byte " << b << " shares its character";
    EXPECT_EQ(pc::Utf8ToCp437(utf8), byte) << "byte " << b;
  }
}

TEST(Cp437, KnownCharacters) {
  const struct {
    std::uint8_t byte;
    char32_t text;
  } cases[] = {
      {0x41, U'A'},      {0x80, U'\u00C7'}, {0x82, U'\u00E9'}, {0x90, U'\u00C9'}, {0x9E, U'\u20A7'},
      {0xB0, U'\u2591'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::Cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), Utf8(c.text)) << int{c.byte};
    EXPECT_EQ(pc::Cp437Glyph(c.byte), c.text) << int{c.byte};
  }
}

TEST(Cp437, ControlBytesAreTextButDrawAsGlyphs) {
  const std::string text("\x01\x0D\x1B\x7F", 4);
  EXPECT_EQ(pc::Cp437ToUtf8(text), text);
  EXPECT_EQ(pc::Cp437GlyphsToUtf8(text), Utf8(U'\u263A') + Utf8(U'\u266A') + Utf8(U'\u2190') + Utf8(U'\u2302'));
  EXPECT_EQ(pc::Cp437Glyph(0x00), U' ');
}

TEST(Cp437, RejectsWhatHasNoCp437Form) {
  for (const std::string& bad : {
           std::string("\xE6\x97\xA5"),          // a character outside the code page
           std::string("ok\xE2\x82\xAC"),        // the euro sign
           std::string("\x80"),                  // a lone continuation byte
           std::string("\xC3"),                  // cut short
           std::string("\xC0\xAF"),              // overlong
           std::string("\xED\xA0\x80"),          // a surrogate
           std::string("\xF4\x90\x80\x80"),      // beyond U+10FFFF
       }) {
    EXPECT_EQ(pc::Utf8ToCp437(bad), std::nullopt) << bad;
  }
}

TEST(Cp437, AppendUtf8CoversEveryLength) {
  EXPECT_EQ(Utf8(U'\u007F'), "\x7F");
  EXPECT_EQ(Utf8(U'\u00E9'), "\xC3\xA9");
  EXPECT_EQ(Utf8(U'\u2591'), "\xE2\x96\x91");
  EXPECT_EQ(Utf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

}  // namespace
