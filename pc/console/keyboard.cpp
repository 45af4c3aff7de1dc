#include "pc/console/keyboard.h"

#include <array>

#include "pc/base/cp437.h"

namespace pc {

namespace {

// In the BIOS key stream, the byte before an extended key's scan code.
constexpr std::uint8_t kExtendedKeyPrefix = 0x00;

constexpr HostKeySequence kHostKeys[] = {
    // Cursor keys: CSI and SS3 forms.
    {"\x1b[A", ScanCode::kUp},        {"\x1bOA", ScanCode::kUp},
    {"\x1b[B", ScanCode::kDown},      {"\x1bOB", ScanCode::kDown},
    {"\x1b[C", ScanCode::kRight},     {"\x1bOC", ScanCode::kRight},
    {"\x1b[D", ScanCode::kLeft},      {"\x1bOD", ScanCode::kLeft},
    // Home and End: xterm, SS3, VT220 and rxvt forms.
    {"\x1b[H", ScanCode::kHome},      {"\x1bOH", ScanCode::kHome},
    {"\x1b[1~", ScanCode::kHome},     {"\x1b[7~", ScanCode::kHome},
    {"\x1b[F", ScanCode::kEnd},       {"\x1bOF", ScanCode::kEnd},
    {"\x1b[4~", ScanCode::kEnd},      {"\x1b[8~", ScanCode::kEnd},
    // The editing block.
    {"\x1b[2~", ScanCode::kInsert},   {"\x1b[3~", ScanCode::kDelete},
    {"\x1b[5~", ScanCode::kPageUp},   {"\x1b[6~", ScanCode::kPageDown},
    // F1-F4: xterm (SS3), rxvt/VT220 (CSI n ~), Linux console (CSI [ letter).
    {"\x1bOP", ScanCode::kF1},        {"\x1b[11~", ScanCode::kF1},   {"\x1b[[A", ScanCode::kF1},
    {"\x1bOQ", ScanCode::kF2},        {"\x1b[12~", ScanCode::kF2},   {"\x1b[[B", ScanCode::kF2},
    {"\x1bOR", ScanCode::kF3},        {"\x1b[13~", ScanCode::kF3},   {"\x1b[[C", ScanCode::kF3},
    {"\x1bOS", ScanCode::kF4},        {"\x1b[14~", ScanCode::kF4},   {"\x1b[[D", ScanCode::kF4},
    {"\x1b[1P", ScanCode::kF1},       {"\x1b[1Q", ScanCode::kF2},
    {"\x1b[1R", ScanCode::kF3},       {"\x1b[1S", ScanCode::kF4},
    // F5-F12.
    {"\x1b[15~", ScanCode::kF5},      {"\x1b[[E", ScanCode::kF5},
    {"\x1b[17~", ScanCode::kF6},      {"\x1b[18~", ScanCode::kF7},
    {"\x1b[19~", ScanCode::kF8},      {"\x1b[20~", ScanCode::kF9},
    {"\x1b[21~", ScanCode::kF10},     {"\x1b[23~", ScanCode::kF11},
    {"\x1b[24~", ScanCode::kF12},
    // Keypad in application mode, sent by some terminals regardless.
    {"\x1bOw", ScanCode::kHome},      {"\x1bOq", ScanCode::kEnd},
    {"\x1bOy", ScanCode::kPageUp},    {"\x1bOs", ScanCode::kPageDown},
    {"\x1bOp", ScanCode::kInsert},    {"\x1bOn", ScanCode::kDelete},
    {"\x1bOx", ScanCode::kUp},        {"\x1bOr", ScanCode::kDown},
    {"\x1bOv", ScanCode::kRight},     {"\x1bOt", ScanCode::kLeft},
};

// Alt with a letter: the scan code of the letter's key, A to Z.
constexpr std::array<ScanCode, 26> kAltLetterScan = {
    ScanCode::kAltA, ScanCode::kAltB, ScanCode::kAltC, ScanCode::kAltD, ScanCode::kAltE,
    ScanCode::kAltF, ScanCode::kAltG, ScanCode::kAltH, ScanCode::kAltI, ScanCode::kAltJ,
    ScanCode::kAltK, ScanCode::kAltL, ScanCode::kAltM, ScanCode::kAltN, ScanCode::kAltO,
    ScanCode::kAltP, ScanCode::kAltQ, ScanCode::kAltR, ScanCode::kAltS, ScanCode::kAltT,
    ScanCode::kAltU, ScanCode::kAltV, ScanCode::kAltW, ScanCode::kAltX, ScanCode::kAltY,
    ScanCode::kAltZ,
};

void AppendExtended(std::string& keys, ScanCode scan) { AppendKey(keys, Key::Extended(scan)); }

// A single byte below 80h from the terminal as the PC key it stands for.
void AppendPlainKey(std::uint8_t byte, std::string& keys) {
  switch (byte) {
    case 0x0A:
    case 0x0D: keys += static_cast<char>(kKeyEnter); break;
    case 0x7F:
    case 0x08: keys += static_cast<char>(kKeyBackspace); break;
    // Ctrl-@ (Ctrl-Space) is an extended key on the PC; passing 00h alone
    // would swallow the next key as its scan code.
    case 0x00: AppendExtended(keys, ScanCode::kCtrlAt); break;
    default: keys += static_cast<char>(byte); break;
  }
}

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence this byte starts; 0 when it starts none.
std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void AppendKey(std::string& stream, Key key) {
  if (key.IsExtended()) {
    stream += static_cast<char>(kExtendedKeyPrefix);
    stream += static_cast<char>(key.Scan());
  } else {
    stream += static_cast<char>(key.Char());
  }
}

std::string KeyBytes(Key key) {
  std::string bytes;
  AppendKey(bytes, key);
  return bytes;
}

std::optional<Key> TakeKey(std::string& stream) {
  if (stream.empty()) return std::nullopt;
  const auto lead = static_cast<std::uint8_t>(stream[0]);
  if (lead != kExtendedKeyPrefix) {
    stream.erase(0, 1);
    return Key::Character(lead);
  }
  if (stream.size() < 2) return std::nullopt;
  const auto scan = static_cast<ScanCode>(static_cast<std::uint8_t>(stream[1]));
  stream.erase(0, 2);
  return Key::Extended(scan);
}

std::span<const HostKeySequence> HostKeyTable() { return kHostKeys; }

std::optional<ScanCode> AltScanCode(std::uint8_t key) {
  if (key >= 'a' && key <= 'z') return kAltLetterScan[key - 'a'];
  if (key >= 'A' && key <= 'Z') return kAltLetterScan[key - 'A'];
  if (key >= '1' && key <= '9') return static_cast<ScanCode>(static_cast<int>(ScanCode::kAlt1) + key - '1');
  switch (key) {
    case '0': return ScanCode::kAlt0;
    case '-':
    case '_': return ScanCode::kAltMinus;
    case '=':
    case '+': return ScanCode::kAltEquals;
    default: return std::nullopt;
  }
}

void KeyDecoder::Feed(std::string_view bytes, std::string& keys) {
  pending_.append(bytes);
  Decode(keys);
}

void KeyDecoder::Decode(std::string& keys) {
  while (!pending_.empty() && DecodeOne(keys)) {
  }
}

bool KeyDecoder::DecodeOne(std::string& keys) {
  const auto lead = static_cast<std::uint8_t>(pending_[0]);
  if (discarding_) {
    if (lead < 0x20 || lead > 0x7E) {
      discarding_ = false;  // not part of the sequence: a key of its own
    } else {
      if (lead >= 0x40) discarding_ = false;  // the final byte
      pending_.erase(0, 1);
      return true;
    }
  }
  if (lead >= 0x80) return DecodeUtf8(keys);
  if (lead != kKeyEscape) {
    AppendPlainKey(lead, keys);
    pending_.erase(0, 1);
    return true;
  }
  if (pending_.size() < 2) return false;
  const auto second = static_cast<std::uint8_t>(pending_[1]);
  if (second == '[') return DecodeCsi(keys);
  if (second == 'O') {
    if (pending_.size() < 3) return false;
    for (const auto& entry : kHostKeys) {
      if (pending_.compare(0, 3, entry.host) == 0) {
        AppendExtended(keys, entry.scan);
        break;
      }
    }
    pending_.erase(0, 3);  // an SS3 key the table lacks is dropped
    return true;
  }
  if (const auto alt = AltScanCode(second)) {
    AppendExtended(keys, *alt);
    pending_.erase(0, 2);
    return true;
  }
  // ESC before anything else (another ESC included) is the Esc key itself.
  keys += static_cast<char>(kKeyEscape);
  pending_.erase(0, 1);
  return true;
}

// ESC [ parameters intermediates final, or the Linux console's ESC [ [ letter.
bool KeyDecoder::DecodeCsi(std::string& keys) {
  std::size_t end = 0;
  if (pending_.size() >= 3 && pending_[2] == '[') {
    if (pending_.size() < 4) return false;
    end = 4;
  } else {
    for (std::size_t i = 2; i < pending_.size() && i < kMaxSequenceBytes && end == 0; ++i) {
      const auto byte = static_cast<std::uint8_t>(pending_[i]);
      if (byte >= 0x40 && byte <= 0x7E) {
        end = i + 1;
      } else if (byte < 0x20 || byte > 0x3F) {
        // Not a sequence after all: drop what came before this byte.
        pending_.erase(0, i);
        return true;
      }
    }
    if (end == 0) {
      if (pending_.size() < kMaxSequenceBytes) return false;
      // Too long for any key: noise, dropped up to its final byte.
      pending_.erase(0, kMaxSequenceBytes);
      discarding_ = true;
      return true;
    }
  }
  const std::string_view sequence(pending_.data(), end);
  for (const auto& entry : kHostKeys) {
    if (entry.host == sequence) {
      AppendExtended(keys, entry.scan);
      break;
    }
  }
  pending_.erase(0, end);  // keys the table lacks (modified arrows, mouse) are dropped
  return true;
}

bool KeyDecoder::DecodeUtf8(std::string& keys) {
  const auto lead = static_cast<std::uint8_t>(pending_[0]);
  const std::size_t length = Utf8Length(lead);
  for (std::size_t i = 1; i < length && i < pending_.size(); ++i) {
    if (!IsContinuation(static_cast<std::uint8_t>(pending_[i]))) {
      DecodeMeta(lead, keys);
      pending_.erase(0, 1);
      return true;
    }
  }
  if (length == 0) {
    DecodeMeta(lead, keys);
    pending_.erase(0, 1);
    return true;
  }
  if (pending_.size() < length) return false;
  if (const auto cp437 = Utf8ToCp437(std::string_view(pending_.data(), length));
      cp437 && cp437->size() == 1) {
    keys += *cp437;
  }  // a character with no CP437 form cannot be typed on the PC: dropped
  pending_.erase(0, length);
  return true;
}

void KeyDecoder::DecodeMeta(std::uint8_t byte, std::string& keys) {
  if (const auto alt = AltScanCode(static_cast<std::uint8_t>(byte & 0x7F))) AppendExtended(keys, *alt);
}

void KeyDecoder::Expire(std::string& keys) {
  discarding_ = false;
  while (!pending_.empty()) {
    const auto lead = static_cast<std::uint8_t>(pending_[0]);
    if (lead >= 0x80) {
      // An unfinished UTF-8 lead was a meta key after all.
      DecodeMeta(lead, keys);
      pending_.erase(0, 1);
    } else if (pending_ == "\x1b") {
      keys += static_cast<char>(kKeyEscape);
      pending_.clear();
    } else if (pending_ == "\x1bO") {
      AppendExtended(keys, *AltScanCode('O'));
      pending_.clear();
    } else if (pending_ == "\x1b[") {
      keys += static_cast<char>(kKeyEscape);
      keys += '[';
      pending_.clear();
    } else {
      pending_.clear();  // an unfinished sequence carries no key
    }
    Decode(keys);
  }
}

void PipedKeyDecoder::Feed(std::string_view bytes, std::string& keys) {
  for (const char c : bytes) {
    if (c == '\r') {
      keys += static_cast<char>(kKeyEnter);
      after_cr_ = true;
      continue;
    }
    if (c == '\n') {
      if (!after_cr_) keys += static_cast<char>(kKeyEnter);
    } else {
      keys += c;
    }
    after_cr_ = false;
  }
}

}  // namespace pc
