// Arbitrary bytes from the keyboard, decoded as from a raw terminal
// (KeyDecoder) and as piped input (PipedKeyDecoder).
//
// Invariants checked on every input:
//   - the keys do not depend on how the bytes are split into reads: all at
//     once, one at a time, or in pieces whose lengths come from the data;
//   - once the Esc pause has passed nothing is pending, and the keys are
//     well formed: every 00h is followed by a scan code the kit knows (a
//     table key, an Alt key or Ctrl-@);
//   - printable ASCII alone comes through unchanged;
//   - piped input is the bytes themselves, with CR, LF and CR LF each one
//     Enter (0Dh).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/console/keyboard.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

std::array<bool, 256> KnownScanCodes() {
  std::array<bool, 256> known{};
  for (const pc::HostKeySequence& key : pc::HostKeyTable()) known[static_cast<std::uint8_t>(key.scan)] = true;
  for (int byte = 0; byte < 256; ++byte) {
    const auto scan = pc::AltScanCode(static_cast<std::uint8_t>(byte));
    if (scan) known[static_cast<std::uint8_t>(*scan)] = true;
  }
  known[static_cast<std::uint8_t>(pc::ScanCode::kCtrlAt)] = true;
  return known;
}

// Feeds the pieces (lengths from the data when split, else one byte each or
// all at once) to a fresh decoder and lets the Esc pause pass at the end.
template <typename Decoder, typename Finish>
std::string Decode(std::string_view bytes, int how, Finish finish) {
  Decoder decoder;
  std::string keys;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t length = bytes.size();
    if (how == 1) length = 1;
    if (how == 2) length = 1 + static_cast<std::uint8_t>(bytes[at]) % 7;
    const std::string_view piece = bytes.substr(at, length);
    decoder.Feed(piece, keys);
    at += piece.size();
  }
  finish(decoder, keys);
  return keys;
}

std::string PipedReference(std::string_view bytes) {
  std::string keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r') continue;
    keys += bytes[i] == '\n' ? '\r' : bytes[i];
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::array<bool, 256> kKnown = KnownScanCodes();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const auto expire = [](pc::KeyDecoder& decoder, std::string& keys) {
    decoder.Expire(keys);
    Require(!decoder.Pending());
  };
  const std::string keys = Decode<pc::KeyDecoder>(bytes, 0, expire);
  Require(Decode<pc::KeyDecoder>(bytes, 1, expire) == keys);
  Require(Decode<pc::KeyDecoder>(bytes, 2, expire) == keys);
  std::string stream = keys;
  while (const auto key = pc::TakeKey(stream)) {
    if (key->IsExtended()) Require(kKnown[static_cast<std::uint8_t>(key->Scan())]);
  }
  Require(stream.empty());  // no extended key lacks its scan code
  bool printable = true;
  for (const char c : bytes) printable = printable && c >= 0x20 && c <= 0x7E;
  if (printable) Require(keys == bytes);

  const auto nothing = [](pc::PipedKeyDecoder&, std::string&) {};
  const std::string piped = Decode<pc::PipedKeyDecoder>(bytes, 0, nothing);
  Require(piped == PipedReference(bytes));
  Require(Decode<pc::PipedKeyDecoder>(bytes, 1, nothing) == piped);
  Require(Decode<pc::PipedKeyDecoder>(bytes, 2, nothing) == piped);
  return 0;
}
