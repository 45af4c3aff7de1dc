// The text zrvdata writes for people and scripts, and the streams it goes
// through on the host.
//
// Whatever a game file, a host name, a backup's manifest or a command line
// holds, the terminal of the SysOp never receives a control byte from it: a
// name holding ESC ]52;…BEL would set the clipboard, ESC P… send a device
// control string. Every byte of standard output and standard error passes a
// PrintableBuffer, which lets the line ends through and shows every other
// control character as the PC screen draws it.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace zrvdata {

// A game text (CP437) as the screen draws it, in UTF-8: every byte its
// glyph, control bytes as their pictures (01h ☺, 1Bh ←), 00h a blank.
std::string GlyphText(std::string_view cp437);

// Host text (UTF-8) made safe to print: C0 control characters and DEL as
// their CP437 glyphs, as GlyphText shows them; C1 control characters and
// bytes that are not UTF-8 as U+FFFD. Line feeds stay, and a carriage
// return stays only right before a line feed (a CSV line end).
std::string PrintableText(std::string_view utf8);

// A stream buffer that passes what is written to target as PrintableText
// does; a sequence cut between two writes is joined first. Flushing it
// flushes target and fails when target has failed.
class PrintableBuffer final : public std::streambuf {
 public:
  explicit PrintableBuffer(std::ostream& target) : target_(target) {}
  ~PrintableBuffer() override;
  PrintableBuffer(const PrintableBuffer&) = delete;
  PrintableBuffer& operator=(const PrintableBuffer&) = delete;

  // Writes out a sequence still waiting for its end (at the end of a run).
  void Finish();

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  void Put(unsigned char byte, std::string& out);
  void FlushPending(std::string& out);

  std::ostream& target_;
  std::array<unsigned char, 4> pending_{};  // a UTF-8 sequence, or a CR
  std::size_t pending_size_ = 0;
  std::size_t pending_needed_ = 0;  // bytes the sequence in pending_ has in all
};

// A stream buffer over a host file descriptor (standard output or error)
// that keeps the host's reason for the first write that failed.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // The errno of the first failed write; 0 while every write succeeded.
  int FailureErrno() const { return failure_errno_; }

 protected:
  int overflow(int c) override;
  int sync() override;

 private:
  bool WriteOut();

  int fd_;
  int failure_errno_ = 0;
  std::array<char, 64 * 1024> buffer_{};
};

}  // namespace zrvdata
