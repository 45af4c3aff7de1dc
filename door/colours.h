// The door's colours by name: the colour codes its texts carry (turned into
// sequences by DoorOutput::ColorSeq) and the PC text colours of the local
// console (0-15, foreground).
#pragma once

#include <cstdint>

namespace door {

// Colour codes: 30-37 the normal colours, 40-47 the bright ones.
struct ColourCode {
  static constexpr std::uint8_t kBlack = 30;
  static constexpr std::uint8_t kRed = 31;
  static constexpr std::uint8_t kGreen = 32;
  static constexpr std::uint8_t kBrown = 33;
  static constexpr std::uint8_t kBlue = 34;
  static constexpr std::uint8_t kMagenta = 35;
  static constexpr std::uint8_t kCyan = 36;
  static constexpr std::uint8_t kLightGrey = 37;
  static constexpr std::uint8_t kDarkGrey = 40;
  static constexpr std::uint8_t kLightRed = 41;
  static constexpr std::uint8_t kLightGreen = 42;
  static constexpr std::uint8_t kYellow = 43;
  static constexpr std::uint8_t kLightBlue = 44;
  static constexpr std::uint8_t kLightMagenta = 45;
  static constexpr std::uint8_t kLightCyan = 46;
  static constexpr std::uint8_t kWhite = 47;
};

// PC text colours of the local console.
struct LocalColour {
  static constexpr int kBlue = 1;
  static constexpr int kGreen = 2;
  static constexpr int kCyan = 3;
  static constexpr int kLightBlue = 9;
  static constexpr int kLightGreen = 10;
  static constexpr int kLightCyan = 11;
  static constexpr int kLightRed = 12;
  static constexpr int kWhite = 15;
};

}  // namespace door
