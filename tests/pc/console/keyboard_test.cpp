/*
 * Feeds raw terminal bytes to the decoders and compares the PC keys they append to a string. In
 * that string an ordinary key is one byte and an extended key is a zero byte followed by its scan
 * code, the same form AppendKey writes and TakeKey reads. A KeyDecoder keeps an unfinished
 * sequence between Feed calls until more bytes or Expire settle it. So some tests call Expire to
 * get the final result, and others leave it out to prove that a key needs no pause.
 */
#include "pc/console/keyboard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The zero byte is built by count, because a string made from the literal "\0" would be empty.
// Extended(0x23) is the two bytes 00 23.
std::string Extended(std::uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

std::string Decode(std::string_view bytes) {
  pc::KeyDecoder decoder;
  std::string keys;
  decoder.Feed(bytes, keys);
  decoder.Expire(keys);  // as if the pause after the last byte had passed
  return keys;
}

TEST(KeyStream, KeysGoInAndComeOutWhole) {
  using pc::Key;
  const Key keys[] = {Key::Character('a'), Key::Character(0xF9), Key::Character('\r'),
                      Key::Extended(pc::ScanCode::kAltH), Key::Extended(pc::ScanCode::kF1)};
  std::string stream;
  for (const Key key : keys) pc::AppendKey(stream, key);
  // The explicit length keeps the text from ending at its first zero byte: three one-byte keys and
  // two two-byte keys make 7.
  EXPECT_EQ(stream, std::string("a\xF9\r\0\x23\0\x3B", 7));
  for (const Key key : keys) EXPECT_EQ(pc::TakeKey(stream), key);
  EXPECT_EQ(pc::TakeKey(stream), std::nullopt);
}

TEST(KeyStream, AnExtendedKeyIsNotTakenBeforeItsScanCode) {
  std::string stream(1, '\0');
  EXPECT_EQ(pc::TakeKey(stream), std::nullopt);
  // The failed take must leave the zero byte in the stream. If it were consumed, the 3Bh that
  // arrives next would be read as the character ';'.
  EXPECT_EQ(stream.size(), 1u);
  stream += '\x3B';
  const auto key = pc::TakeKey(stream);
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(key->IsExtended());
  EXPECT_EQ(key->Scan(), pc::ScanCode::kF1);
  EXPECT_EQ(key->Char(), 0);  // no character: a scan code never passes for one
  EXPECT_TRUE(stream.empty());
}

TEST(KeyDecoderTable, EverySequenceGivesItsExtendedKey) {
  for (const auto& entry : pc::HostKeyTable()) {
    // The whole decoder is run on each table entry, so a new entry is covered without a change
    // here. The message replaces the first byte with the word ESC, which keeps a failure from
    // sending a live escape sequence to the terminal.
    EXPECT_EQ(Decode(entry.host), Extended(static_cast<std::uint8_t>(entry.scan)))
        << "sequence ESC" << entry.host.substr(1);
  }
}

TEST(KeyDecoderTable, NoSequenceIsListedTwice) {
  std::set<std::string_view> seen;
  for (const auto& entry : pc::HostKeyTable()) EXPECT_TRUE(seen.insert(entry.host).second) << entry.host.substr(1);
}

// Both byte fields are std::string because some cases hold zero bytes, which would cut a C string
// short.
struct DecodeCase {
  const char* name;
  std::string host;
  std::string pc;
};

TEST(KeyDecoder, TurnsHostBytesIntoPcKeys) {
  // Literals such as "\x1b" "d" are split because a hex escape swallows every hex digit after it.
  // A meta-bit key is the character plus 80h: 'h' is 68h, so E8h is Alt-H. E8h can also start a
  // UTF-8 character, so that case depends on the Expire in Decode.
  const DecodeCase cases[] = {
      {"printable", "aZ~", "aZ~"},
      {"Enter as CR", "\r", "\r"},
      {"Enter as LF", "\n", "\r"},
      {"Backspace as DEL", "\x7f", "\b"},
      {"Backspace as BS", "\b", "\b"},
      {"Tab", "\t", "\t"},
      {"Esc alone", "\x1b", "\x1b"},
      {"Esc twice", "\x1b\x1b", "\x1b\x1b"},
      {"Ctrl-@ is extended", std::string(1, '\0'), Extended(0x03)},
      {"Alt-H", "\x1bh", Extended(0x23)},
      {"Alt-H shifted", "\x1bH", Extended(0x23)},
      {"Alt-D", "\x1b" "d", Extended(0x20)},
      {"Alt-P", "\x1bp", Extended(0x19)},
      {"Alt-M", "\x1bm", Extended(0x32)},
      {"Alt-V", "\x1bv", Extended(0x2F)},
      {"Alt-R", "\x1br", Extended(0x13)},
      {"Alt-E", "\x1b" "e", Extended(0x12)},
      {"Alt-C", "\x1b" "c", Extended(0x2E)},
      {"Alt-S", "\x1bs", Extended(0x1F)},
      {"Alt-L", "\x1bl", Extended(0x26)},
      {"Alt-A", "\x1b" "a", Extended(0x1E)},
      {"Alt-Z", "\x1bz", Extended(0x2C)},
      {"Alt-1", "\x1b" "1", Extended(0x78)},
      {"Alt-9", "\x1b" "9", Extended(0x80)},
      {"Alt-0", "\x1b" "0", Extended(0x81)},
      {"Alt-=", "\x1b=", Extended(0x83)},
      {"Alt-+", "\x1b+", Extended(0x83)},
      {"Alt--", "\x1b-", Extended(0x82)},
      {"meta bit Alt-h", "\xe8", Extended(0x23)},
      {"meta bit Alt-=", "\xbd", Extended(0x83)},
      {"meta bit Alt-1", "\xb1", Extended(0x78)},
      {"ESC O alone is Alt-O", "\x1bO", Extended(0x18)},
      {"ESC [ alone is Esc and [", "\x1b[", "\x1b["},
      {"Esc then another key", "\x1b.", "\x1b."},
      {"UTF-8 letter to CP437", "\xc3\xa9", "\x82"},
      {"UTF-8 line drawing to CP437", "\xe2\x95\x90", "\xcd"},
      {"UTF-8 with no CP437 form dropped", "\xe2\x82\xac" "x", "x"},
      {"unknown CSI dropped", "\x1b[1;5Ax", "x"},
      {"unknown SS3 dropped", "\x1bOzx", "x"},
      {"broken CSI keeps what follows", "\x1b[1\rq", "\rq"},
      {"over-long CSI dropped", "\x1b[1111111111111111111111Ax", "x"},
      // "@" (40h) is the lowest final byte: it ends a sequence, long or short.
      {"over-long CSI ending in @ keeps the next key", "\x1b[1111111111111111111111@x", "x"},
      {"CSI ending in @ dropped", "\x1b[1@x", "x"},
      {"keys in a row", "\x1b[A\x1bOPq\r", Extended(0x48) + Extended(0x3B) + "q\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.host), c.pc) << c.name;
}

TEST(KeyDecoder, SequenceSplitAcrossReadsDecodesTheSame) {
  // Nine bytes make three keys: F10 in five, Alt-H in two and a UTF-8 letter in two. Splits 1 to 8
  // therefore cut inside each of them and also between them.
  const std::string bytes = "\x1b[21~\x1bh\xc3\xa9";
  for (std::size_t split = 1; split < bytes.size(); ++split) {
    pc::KeyDecoder decoder;
    std::string keys;
    decoder.Feed(bytes.substr(0, split), keys);
    decoder.Feed(bytes.substr(split), keys);
    // Expire is not called, so the last byte of each sequence has to complete its key.
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(keys, Extended(0x44) + Extended(0x23) + "\x82") << "split at " << split;
  }
}

TEST(KeyDecoder, OverLongSequenceByteByByteIsDroppedWhole) {
  pc::KeyDecoder decoder;
  std::string keys;
  // With one byte per Feed, the decoder must remember across calls that it is discarding, up to
  // the final 'A'. Otherwise some of the digits or the 'A' would come out as keys.
  for (const char c : std::string("\x1b[") + std::string(40, '1') + "Ax") decoder.Feed(std::string(1, c), keys);
  EXPECT_EQ(keys, "x");
}

TEST(KeyDecoder, LoneEscWaitsForThePause) {
  pc::KeyDecoder decoder;
  std::string keys;
  decoder.Feed("\x1b", keys);
  // ESC may still open a longer sequence, so no key is given until Expire says that nothing
  // followed.
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Expire(keys);
  EXPECT_EQ(keys, "\x1b");
  EXPECT_FALSE(decoder.Pending());
}

// A byte that can start no UTF-8 character (C0h, C1h: they would spell an
// ASCII character the long way; F5h and above) is a meta key at once: it
// waits for no continuation and no pause.
TEST(KeyDecoder, AMetaByteThatStartsNoCharacterIsAKeyAtOnce) {
  // Without the meta bit C1h is 'A' (41h), F8h is 'x' (78h) and C0h is '@' (40h).
  const DecodeCase cases[] = {
      {"C1h is Alt-A", "\xc1", Extended(0x1E)},
      {"C1h then a continuation byte", "\xc1\x81", Extended(0x1E)},
      {"F8h is Alt-x", "\xf8", Extended(0x2D)},
      {"C0h (@ with the meta bit) has no Alt key", "\xc0", ""},
  };
  for (const DecodeCase& c : cases) {
    pc::KeyDecoder decoder;
    std::string keys;
    decoder.Feed(c.host, keys);
    EXPECT_EQ(keys, c.pc) << c.name;
    EXPECT_FALSE(decoder.Pending()) << c.name;
  }
  // A lead that may start a character waits for the rest, then the pause.
  pc::KeyDecoder decoder;
  std::string keys;
  decoder.Feed("\xe8", keys);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(keys, "");
}

TEST(PipedKeyDecoder, BytesAreKeysAndEveryLineEndIsOneEnter) {
  // An LF right after a CR is swallowed, while a CR after an LF is a second Enter. Everything else
  // passes through unchanged, including ESC and zero bytes, so no Expire is needed.
  const DecodeCase cases[] = {
      {"LF", "y\n", "y\r"},
      {"CR", "y\r", "y\r"},
      {"CR LF once", "1\r\n2", "1\r2"},
      {"LF CR twice", "\n\r", "\r\r"},
      {"empty lines", "\n\n", "\r\r"},
      {"extended key as bytes", std::string("\0\x23", 2), std::string("\0\x23", 2)},
      {"high bytes as they are", "\xf9\x1b", "\xf9\x1b"},
  };
  for (const auto& c : cases) {
    pc::PipedKeyDecoder decoder;
    std::string keys;
    decoder.Feed(c.host, keys);
    EXPECT_EQ(keys, c.pc) << c.name;
  }
  // CR and LF in separate reads still count once.
  pc::PipedKeyDecoder decoder;
  std::string keys;
  decoder.Feed("a\r", keys);
  // The decoder has to remember the CR from the previous call, or this would give "a\r\rb".
  decoder.Feed("\nb", keys);
  EXPECT_EQ(keys, "a\rb");
}

}  // namespace
