// The local keyboard: host key bytes become the keys a PC BIOS delivers.
//
// A PC key is a character (ASCII or CP437, Enter 0Dh, Backspace 08h, Tab
// 09h, Esc 1Bh) or an extended key, known by its scan code. The BIOS's key
// stream holds a character as its byte and an extended key as 00h followed
// by its scan code; that stream is what the decoders below write, what the
// console buffers and what piped input and tests give. The console reads it
// through TakeKey alone, so above the console every key is a Key.
//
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

// PC scan codes of the extended keys the kit meets. Alt with a letter gives
// the scan code of the letter's key.
enum class ScanCode : std::uint8_t {
  kCtrlAt = 0x03,
  kAltQ = 0x10, kAltW = 0x11, kAltE = 0x12, kAltR = 0x13, kAltT = 0x14,
  kAltY = 0x15, kAltU = 0x16, kAltI = 0x17, kAltO = 0x18, kAltP = 0x19,
  kAltA = 0x1E, kAltS = 0x1F, kAltD = 0x20, kAltF = 0x21, kAltG = 0x22,
  kAltH = 0x23, kAltJ = 0x24, kAltK = 0x25, kAltL = 0x26,
  kAltZ = 0x2C, kAltX = 0x2D, kAltC = 0x2E, kAltV = 0x2F, kAltB = 0x30,
  kAltN = 0x31, kAltM = 0x32,
  kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F,
  kF6 = 0x40, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44,
  kHome = 0x47, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
  kEnd = 0x4F, kDown = 0x50, kPageDown = 0x51, kInsert = 0x52, kDelete = 0x53,
  kShiftF1 = 0x54, kShiftF2 = 0x55, kShiftF3 = 0x56, kShiftF4 = 0x57, kShiftF5 = 0x58,
  kShiftF6 = 0x59, kShiftF7 = 0x5A, kShiftF8 = 0x5B, kShiftF9 = 0x5C, kShiftF10 = 0x5D,
  kAlt1 = 0x78,  // Alt-1 … Alt-9 follow, then Alt-0 at 81h
  kAlt0 = 0x81,
  kAltMinus = 0x82,
  kAltEquals = 0x83,
  kF11 = 0x85, kF12 = 0x86,
};

// One PC key: a character (any byte but 00h, which in the stream starts an
// extended key), or an extended key with its scan code.
class Key {
 public:
  static constexpr Key Character(std::uint8_t character) { return Key(character, ScanCode{}, false); }
  static constexpr Key Extended(ScanCode scan) { return Key(0, scan, true); }

  constexpr bool IsExtended() const { return extended_; }
  // The character; 0 for an extended key, which has none, so that no scan
  // code can pass for a letter (Shift-F6 sends 00h 59h, 59h being "Y").
  constexpr std::uint8_t Char() const { return character_; }
  // The scan code of an extended key; ScanCode{} (0) for a character.
  constexpr ScanCode Scan() const { return scan_; }

  friend constexpr bool operator==(const Key&, const Key&) = default;

 private:
  constexpr Key(std::uint8_t character, ScanCode scan, bool extended)
      : character_(character), scan_(scan), extended_(extended) {}

  std::uint8_t character_ = 0;
  ScanCode scan_{};
  bool extended_ = false;
};

// Appends a key to a BIOS key stream: a character as its byte, an extended
// key as 00h and its scan code.
void AppendKey(std::string& stream, Key key);
// A key as its bytes in the stream (what a test or a pipe types for it).
std::string KeyBytes(Key key);
// Takes the first key off the front of a BIOS key stream; nullopt while the
// stream holds no whole key (it is empty, or 00h waits for its scan code).
std::optional<Key> TakeKey(std::string& stream);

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
std::optional<ScanCode> AltScanCode(std::uint8_t key);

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
