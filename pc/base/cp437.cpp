/*
 * Maps bytes to Unicode through two tables, and back by searching one of them. Text conversion
 * keeps bytes below 80h as they are, while glyph conversion first swaps control bytes and 7Fh for
 * their pictures; both then share the high table and AppendUtf8. Going back, Utf8ToCp437 takes one
 * code point at a time from DecodeUtf8 and knows only the text form, so the pictures of control
 * bytes do not return. The ASCII fallback uses two strings of its own.
 */
#include "pc/base/cp437.h"

#include <array>

namespace pc {

namespace {

// Glyphs of 00h-1Fh as the video adapter draws them.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t kHouseGlyph = U'\u2302';  // 7Fh

// 80h-FFh.
constexpr std::array<char32_t, 128> kHighHalf = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 80
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',  // 88
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 90
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',  // 98
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // A0
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',  // A8
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // B0
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',  // B8
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // C0
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',  // C8
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // D0
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // D8
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // E0
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',  // E8
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // F0
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',  // F8
};

char32_t TextCodePoint(std::uint8_t byte) {
  // 84h, for instance, takes entry 4, U+00E4.
  return byte < 0x80 ? char32_t{byte} : kHighHalf[byte - 0x80];
}

// Decodes one UTF-8 sequence at text[i]; advances i. Returns nullopt when the
// bytes are not well-formed UTF-8.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i) {
  // The caller must keep i inside text, since the lead byte is read before the length test. i
  // moves only on success; after nullopt it still points at the failing lead byte.
  const auto lead = static_cast<unsigned char>(text[i]);
  int length = 0;
  char32_t cp = 0;
  if (lead < 0x80) { ++i; return lead; }
  // The lead byte's high bits give the length and its low bits the first part of the code point;
  // each continuation byte then adds six bits. E2 95 94 builds 2h, 95h, then 2554h, which is
  // U+2554.
  if ((lead & 0xE0) == 0xC0) { length = 2; cp = lead & 0x1F; }
  else if ((lead & 0xF0) == 0xE0) { length = 3; cp = lead & 0x0F; }
  else if ((lead & 0xF8) == 0xF0) { length = 4; cp = lead & 0x07; }
  else return std::nullopt;
  if (i + length > text.size()) return std::nullopt;
  for (int k = 1; k < length; ++k) {
    const auto cont = static_cast<unsigned char>(text[i + k]);
    if ((cont & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (cont & 0x3F);
  }
  // Indexed by length: the least code point that needs that many bytes. C1 81 decodes to 41h,
  // below 80h, and is refused as an overlong form, so a character has one accepted spelling.
  // Surrogates and values past 10FFFFh are refused too.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += length;
  return cp;
}

// The nearest ASCII character to each CP437 glyph: 00h-1Fh, then 7Fh-FFh.
constexpr std::string_view kAsciiLow = " oov****oooo+dd*><|!PS_|^v><L-^v";
constexpr std::string_view kAsciiHigh =
    "^"
    "CueaaaaceeeiiiAA" "EaAooouuyOUcLYPf" "aiounNao?--%%!<>"
    "###|++++++|+++++" "++++-++++++++=++" "+++++++++++#####"
    "aBGpSsutFOOd8oen" "=+><()/~o..vn2# ";
// Cp437NearestAscii indexes both strings by byte value alone, so a lost or added character must
// stop the build.
static_assert(kAsciiLow.size() == 0x20 && kAsciiHigh.size() == 0x100 - 0x7F);

}  // namespace

char32_t Cp437Glyph(std::uint8_t byte) {
  if (byte < 0x20) return kControlGlyphs[byte];
  if (byte == 0x7F) return kHouseGlyph;
  return TextCodePoint(byte);
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // The trailing byte carries six bits: U+00E4 leaves 3 above and 24h below, giving C3 A4.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(out, TextCodePoint(static_cast<std::uint8_t>(c)));
  return out;
}

std::string Cp437GlyphsToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(out, Cp437Glyph(static_cast<std::uint8_t>(c)));
  return out;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto cp = DecodeUtf8(utf8, i);
    if (!cp) return std::nullopt;
    if (*cp < 0x80) {
      out += static_cast<char>(*cp);
      continue;
    }
    // U+2554 stops the search at k = 49h and becomes C9h; k at the table's end means no match, and
    // the whole text is refused rather than shortened.
    std::size_t k = 0;
    while (k < kHighHalf.size() && kHighHalf[k] != *cp) ++k;
    if (k == kHighHalf.size()) return std::nullopt;
    out += static_cast<char>(0x80 + k);
  }
  return out;
}

char Cp437NearestAscii(std::uint8_t byte) {
  if (byte < 0x20) return kAsciiLow[byte];
  // The string starts at 7Fh, so E1h takes index 62h, 'B'.
  if (byte >= 0x7F) return kAsciiHigh[byte - 0x7F];
  return static_cast<char>(byte);
}

}  // namespace pc
