/*
 * Sends door text to the caller's line and the local screen, and turns colour codes into the
 * sequences that travel inside that text. Callers ask ColorSeq for a sequence and pass it to
 * DoorWrite, through which the line, new-line and clear-screen helpers go as well. Both read the
 * same door flags at each call, so a change of colour mode or of silence takes effect with the
 * next text.
 */
#include "door/output.h"

#include <algorithm>
#include <array>
#include <span>


namespace door {
namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::size_t kUpperTextLimit = 80;

// 16h 01h: the AVATAR command that sets the attribute.
constexpr char kAvatarCommand = 0x16;
constexpr char kAvatarSetAttr = 0x01;

struct ColourRow {
  std::uint8_t code;
  std::string_view ansi;   // always 10 bytes
  std::uint8_t avatar;     // PC text attribute
};

constexpr std::array<ColourRow, 16> kColourTable{{
    {ColourCode::kBlack, "\x1b[0;30;40m", 0x00},
    {ColourCode::kRed, "\x1b[0;31;40m", 0x04},
    {ColourCode::kGreen, "\x1b[0;32;40m", 0x02},
    {ColourCode::kBrown, "\x1b[0;33;40m", 0x06},
    {ColourCode::kBlue, "\x1b[0;34;40m", 0x01},
    {ColourCode::kMagenta, "\x1b[0;35;40m", 0x05},
    {ColourCode::kCyan, "\x1b[0;36;40m", 0x03},
    {ColourCode::kLightGrey, "\x1b[0;37;40m", 0x07},
    {ColourCode::kDarkGrey, "\x1b[1;30;40m", 0x08},
    {ColourCode::kLightRed, "\x1b[1;31;40m", 0x0C},
    {ColourCode::kLightGreen, "\x1b[1;32;40m", 0x0A},
    {ColourCode::kYellow, "\x1b[1;33;40m", 0x0E},
    {ColourCode::kLightBlue, "\x1b[1;34;40m", 0x09},
    {ColourCode::kLightMagenta, "\x1b[1;35;40m", 0x0D},
    {ColourCode::kLightCyan, "\x1b[1;36;40m", 0x0B},
    {ColourCode::kWhite, "\x1b[1;37;40m", 0x0F},
}};

const ColourRow* FindColour(std::uint8_t code) {
  const auto row = std::find_if(kColourTable.begin(), kColourTable.end(),
                                [code](const ColourRow& r) { return r.code == code; });
  return row == kColourTable.end() ? nullptr : &*row;
}

}  // namespace

std::string DoorOutput::ColorSeq(std::uint8_t colour_code) {
  // Must come before the flags are read, since the rule can switch AnsiOn off; tested first, a
  // stale flag would let one more sequence out.
  colour_rule_.Apply();
  if (!flags_.AnsiOn) return {};
  const ColourRow* row = FindColour(colour_code);
  if (row == nullptr) return {};
  // AVATAR is looked at only while AnsiOn is set, so AvatarOn alone gives no colour. For kRed the
  // AVATAR form is the three bytes 16h 01h 04h.
  if (!flags_.AvatarOn) return std::string(row->ansi);
  return {kAvatarCommand, kAvatarSetAttr, static_cast<char>(row->avatar)};
}

void DoorOutput::DoorWrite(std::string_view text) {
  // A local copy, because the LocalOnly path replaces NULs in place and the caller's text must
  // stay as it was.
  std::array<std::uint8_t, kMaxTextLength> copy;
  const std::size_t length = std::min(text.size(), kMaxTextLength);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), length, copy.begin());
  const std::span<std::uint8_t> bytes(copy.data(), length);

  if (!flags_.AnsiOn) console_.SetTextColor(kPlainLocalColour);

  if (flags_.LocalOnly) {
    if (flags_.LocalSilent) return;
    std::replace(bytes.begin(), bytes.end(), kNul, kBlank);
    screen_.Write(bytes);
    return;
  }
  // A caller is on line: one byte at a time, the line first, so a send held
  // by flow control holds the local screen back too.
  for (const std::uint8_t ch : bytes) {
    line_.SendByte(ch);
    // Only the screen gets a blank for a NUL; the line has already been sent the byte unchanged.
    if (!flags_.LocalSilent) screen_.ScreenPutChar(ch == kNul ? kBlank : ch);
  }
}

void DoorOutput::DoorWriteLine(std::string_view text) {
  DoorWrite(text);
  DoorWrite("\r\n");
}

void DoorOutput::DoorNewLine() { DoorWrite("\n\r"); }

void DoorOutput::DoorClearScreen() { DoorWrite("\x1b[2J"); }

std::string NumText(std::int32_t value) { return std::to_string(value); }

std::string UpperText(std::string_view text) {
  std::string upper(text.substr(0, kUpperTextLimit));
  for (char& ch : upper) {
    // Plain ASCII ranges, independent of the locale, so accented CP437 letters pass through as
    // they are.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return upper;
}

}  // namespace door
