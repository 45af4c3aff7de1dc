#include "zrvdata/text_output.h"

#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "pc/base/cp437.h"

namespace zrvdata {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';
constexpr unsigned char kDelete = 0x7F;

// How many bytes a UTF-8 sequence starting with lead has in all; 0 for a
// byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The code point of a whole sequence, or U+FFFD for an overlong form, a
// surrogate or a code point past U+10FFFF.
char32_t Decoded(const unsigned char* bytes, std::size_t length) {
  char32_t code = bytes[0] & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (bytes[i] & 0x3F);
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
  return code;
}

void AppendSingle(unsigned char byte, std::string& out) {
  if (byte < 0x20 || byte == kDelete) {
    pc::AppendUtf8(out, pc::Cp437Glyph(byte));
  } else if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else {
    pc::AppendUtf8(out, kReplacement);
  }
}

}  // namespace

std::string GlyphText(std::string_view cp437) { return pc::Cp437GlyphsToUtf8(cp437); }

std::string PrintableText(std::string_view utf8) {
  std::ostringstream out;
  {
    PrintableBuffer buffer(out);
    std::ostream printable(&buffer);
    printable << utf8;
    buffer.Finish();
  }
  return out.str();
}

PrintableBuffer::~PrintableBuffer() { Finish(); }

void PrintableBuffer::Finish() {
  std::string out;
  FlushPending(out);
  target_ << out;
}

// A sequence that will not be completed: a lone CR shows as its glyph, a cut
// UTF-8 sequence as U+FFFD.
void PrintableBuffer::FlushPending(std::string& out) {
  if (pending_size_ == 0) return;
  if (pending_needed_ == 0) {
    AppendSingle(pending_[0], out);  // the CR
  } else {
    pc::AppendUtf8(out, kReplacement);
  }
  pending_size_ = 0;
  pending_needed_ = 0;
}

void PrintableBuffer::Put(unsigned char byte, std::string& out) {
  if (pending_size_ > 0 && pending_needed_ == 0) {  // a CR waits for its LF
    pending_size_ = 0;
    if (byte == '\n') {
      out += "\r\n";
      return;
    }
    AppendSingle('\r', out);
  }
  if (pending_needed_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      pending_[pending_size_++] = byte;
      if (pending_size_ < pending_needed_) return;
      const char32_t code = Decoded(pending_.data(), pending_size_);
      // C1 control characters (U+0080 to U+009F) are controls all the same.
      if (code == kReplacement || (code >= 0x80 && code <= 0x9F)) {
        pc::AppendUtf8(out, kReplacement);
      } else {
        out.append(reinterpret_cast<const char*>(pending_.data()), pending_size_);
      }
      pending_size_ = 0;
      pending_needed_ = 0;
      return;
    }
    FlushPending(out);  // cut short: the byte starts afresh
  }
  if (byte == '\n') {
    out += '\n';
  } else if (byte == '\r') {
    pending_[0] = byte;
    pending_size_ = 1;
    pending_needed_ = 0;
  } else if (const std::size_t length = SequenceLength(byte); length > 0) {
    pending_[0] = byte;
    pending_size_ = 1;
    pending_needed_ = length;
  } else {
    AppendSingle(byte, out);
  }
}

int PrintableBuffer::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  std::string out;
  Put(static_cast<unsigned char>(c), out);
  target_ << out;
  return target_ ? c : traits_type::eof();
}

std::streamsize PrintableBuffer::xsputn(const char* text, std::streamsize count) {
  std::string out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::streamsize i = 0; i < count; ++i) Put(static_cast<unsigned char>(text[i]), out);
  target_ << out;
  return target_ ? count : 0;
}

int PrintableBuffer::sync() {
  target_.flush();
  return target_ ? 0 : -1;
}

DescriptorBuffer::~DescriptorBuffer() { WriteOut(); }

bool DescriptorBuffer::WriteOut() {
  const char* next = pbase();
  const char* const end = pptr();
  // After a failure nothing more goes out: a later write must not land
  // where the lost text should have been.
  while (failure_errno_ == 0 && next < end) {
    const ssize_t written = ::write(fd_, next, static_cast<std::size_t>(end - next));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) failure_errno_ = errno;
    else next += written;
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return failure_errno_ == 0;
}

int DescriptorBuffer::overflow(int c) {
  if (!WriteOut()) return traits_type::eof();
  if (c != traits_type::eof()) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() { return WriteOut() ? 0 : -1; }

}  // namespace zrvdata
