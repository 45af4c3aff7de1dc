// The local keyboard: host key bytes become the keys a PC BIOS delivers.
//
// A PC key is one byte (an ASCII or CP437 character, Enter 0Dh, Backspace
// 08h, Tab 09h, Esc 1Bh) or an extended key: 00h followed by its scan code.
// A raw terminal sends escape sequences for function and cursor keys and an
// ESC prefix (or, on some terminals, the meta bit) for Alt; KeyDecoder turns
// them into PC keys through HostKeyTable. Piped input is taken byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pc {

inline constexpr std::uint8_t kKeyEnter = 0x0D;
inline constexpr std::uint8_t kKeyBackspace = 0x08;
inline constexpr std::uint8_t kKeyTab = 0x09;
inline constexpr std::uint8_t kKeyEscape = 0x1B;
inline constexpr std::uint8_t kExtendedKeyPrefix = 0x00;

// PC scan codes of the extended keys the kit meets.
enum class ScanCode : std::uint8_t {
  kCtrlAt = 0x03,
  kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F,
  kF6 = 0x40, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44,
  kHome = 0x47, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
  kEnd = 0x4F, kDown = 0x50, kPageDown = 0x51, kInsert = 0x52, kDelete = 0x53,
  kAlt1 = 0x78,  // Alt-1 … Alt-9 follow, then Alt-0 at 81h
  kAlt0 = 0x81,
  kAltMinus = 0x82,
  kAltEquals = 0x83,
  kF11 = 0x85, kF12 = 0x86,
};

// One escape sequence a terminal sends for a key, and the key's scan code.
struct HostKeySequence {
  std::string_view host;
  ScanCode scan;
};

// Every escape sequence the decoder knows (xterm, tmux/screen, the Linux
// console, rxvt), in normal cursor-key mode; the keypad is never switched to
// application mode, but its SS3 forms are listed too since some terminals send
// them regardless.
std::span<const HostKeySequence> HostKeyTable();

// The scan code of Alt with this key (letters in either case, digits, "-",
// "=" and their shifted forms "_" and "+"); nullopt for any other byte.
std::optional<std::uint8_t> AltScanCode(std::uint8_t key);

// Turns bytes from a raw terminal into PC keys. State carries across Feed
// calls, so a sequence split over several reads decodes the same.
class KeyDecoder {
 public:
  // An ESC with nothing after it for this long is the Esc key.
  static constexpr int kEscapePauseMs = 60;
  static constexpr std::size_t kMaxSequenceBytes = 16;

  // Appends the PC key bytes of every complete key to keys.
  void Feed(std::string_view bytes, std::string& keys);
  // True while bytes wait for the rest of a sequence (or for the pause that
  // makes a lone ESC the Esc key).
  bool Pending() const { return !pending_.empty(); }
  // The pause has passed without more bytes: what waits is taken as it stands.
  void Expire(std::string& keys);

 private:
  // Decodes from the front of pending_ as far as it can.
  void Decode(std::string& keys);
  // Decodes one key at the front; false when it needs more bytes.
  bool DecodeOne(std::string& keys);
  bool DecodeCsi(std::string& keys);
  bool DecodeUtf8(std::string& keys);
  // The meta bit form of Alt: a byte that is no UTF-8 character.
  void DecodeMeta(std::uint8_t byte, std::string& keys);

  std::string pending_;
  bool discarding_ = false;  // inside an over-long sequence
};

// Piped input: every byte is a key, except that LF and CR both give Enter and
// CR LF counts once (also when the two arrive in separate reads).
class PipedKeyDecoder {
 public:
  void Feed(std::string_view bytes, std::string& keys);

 private:
  bool after_cr_ = false;
};

}  // namespace pc
