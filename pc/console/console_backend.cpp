/*
 * Implements both ends of a console: key sources that turn descriptor bytes or a given string into
 * the key stream, and displays that send the screen model to a terminal or write it as a
 * transcript. FdKeySource reads bytes, feeds the decoder that fits the input and appends the keys
 * to the caller's string. Displays gather text and send it through OutputFd, which keeps the first
 * errno and then writes no more. The factories near the end choose the classes; a terminal that
 * cannot address its cursor gets the transcript display.
 */
#include "pc/console/console_backend.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <unordered_map>
#include <vector>

#include "pc/base/cp437.h"
#include "pc/console/keyboard.h"
#include "pc/console/transcript.h"

namespace pc {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A host descriptor the picture or the reports go to. A write that fails (a
// full disk, a pipe nobody reads, a hung-up terminal) is remembered and loses
// the rest rather than stopping the program; the descriptor is written no
// more, so what it holds is all that came before the failure.
class OutputFd {
 public:
  explicit OutputFd(int fd) : fd_(fd) {}

  void Write(std::string_view text) {
    // A negative descriptor swallows everything and its error stays 0, which is how a display runs
    // without a report descriptor.
    if (fd_ < 0 || error_ != 0 || text.empty()) return;
    error_ = WriteAllTo(fd_, text);
  }
  int Fd() const { return fd_; }
  int Error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

int MsUntil(SteadyClock::time_point deadline) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  // Both clamps keep the result fit for poll: a past deadline gives 0 rather than a negative
  // number, which poll takes as no limit, and a distant one stops at 1 << 30 ms.
  return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

class FdKeySource final : public KeySource {
 public:
  FdKeySource(int fd, bool raw_terminal, int wake_fd) : fd_(fd), raw_terminal_(raw_terminal), wake_fd_(wake_fd) {}

  void Poll(std::string& keys) override {
    pollfd entry{fd_, POLLIN, 0};
    // A timeout of 0 makes poll return at once. ExpireEscape follows even when no byte came,
    // because a lone ESC becomes a key by the passing of time alone.
    if (!ended_ && poll(&entry, 1, 0) > 0) ReadInto(keys);
    ExpireEscape(keys);
  }

  WaitOutcome Wait(int timeout_ms, std::span<const int> extra_fds, std::string& keys) override {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      ExpireEscape(keys);
      // Keys left in the string by the caller or by an earlier round end the wait before anything
      // is polled.
      if (!keys.empty()) return WaitOutcome::kKey;
      if (ended_ && extra_fds.empty()) return WaitOutcome::kEnded;  // a resize alone brings no key
      std::vector<pollfd> entries;
      // The order matters to the indexes below: the key descriptor first while input lasts, then
      // the extras, and the wake descriptor last.
      if (!ended_) entries.push_back({fd_, POLLIN, 0});
      for (const int fd : extra_fds) entries.push_back({fd, POLLIN, 0});
      if (wake_fd_ >= 0) entries.push_back({wake_fd_, POLLIN, 0});
      int wait_ms = timeout_ms < 0 ? -1 : MsUntil(deadline);
      // MsUntil drops fractions of a millisecond, so 1 is added; otherwise poll could wake just
      // short of the pause and go round again for nothing.
      if (decoder_.Pending()) {
        // Until the pause that makes a lone ESC the Esc key (which may run a
        // little past the deadline: the key is due either way).
        wait_ms = MsUntil(last_byte_ + std::chrono::milliseconds(KeyDecoder::kEscapePauseMs)) + 1;
      }
      const int ready = poll(entries.data(), entries.size(), wait_ms);
      if (ready < 0) {
        if (errno == EINTR) return WaitOutcome::kInterrupted;
        return WaitOutcome::kEnded;  // cannot wait on these descriptors at all
      }
      // Looked at before the keys and extras, so a resize is reported first. The wake descriptor
      // must be drained, or the next poll would return at once.
      if (wake_fd_ >= 0 && entries.back().revents != 0) {
        TerminalGuard::DrainWake(wake_fd_);
        return WaitOutcome::kInterrupted;
      }
      // Once input has ended the key descriptor is not in the list, and the extras begin at 0.
      const std::size_t first_extra = ended_ ? 0 : 1;
      for (std::size_t i = first_extra; i < first_extra + extra_fds.size(); ++i) {
        // When extras and key bytes are ready together the extra wins; the bytes stay unread until
        // a later call.
        if (entries[i].revents != 0) return WaitOutcome::kExtraFd;
      }
      // A hang-up also sets revents, and ReadInto then finds the end of input. The loop goes round
      // because the bytes may be only part of a sequence and give no key yet.
      if (!ended_ && entries[0].revents != 0) {
        ReadInto(keys);
        continue;
      }
      // MsUntil is already 0 within the last millisecond, so a timeout may be reported slightly
      // early.
      if (timeout_ms >= 0 && MsUntil(deadline) == 0 && !decoder_.Pending()) {
        return keys.empty() ? WaitOutcome::kTimeout : WaitOutcome::kKey;
      }
    }
  }

 private:
  void ReadInto(std::string& keys) {
    char buffer[512];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    // Nothing could be read just now; neither case ends the input.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // End of file and every other error end the input for good. Bytes the decoder still holds are
    // released as keys, since nothing can follow to complete them.
    if (n <= 0) {
      ended_ = true;
      std::string rest;
      decoder_.Expire(rest);
      keys += rest;
      return;
    }
    // Restarts the pause that ExpireEscape measures.
    last_byte_ = SteadyClock::now();
    const std::string_view bytes(buffer, static_cast<std::size_t>(n));
    if (raw_terminal_) {
      decoder_.Feed(bytes, keys);
    } else {
      piped_.Feed(bytes, keys);
    }
  }

  void ExpireEscape(std::string& keys) {
    if (decoder_.Pending() &&
        SteadyClock::now() - last_byte_ >= std::chrono::milliseconds(KeyDecoder::kEscapePauseMs)) {
      decoder_.Expire(keys);
    }
  }

  int fd_;
  bool raw_terminal_;
  int wake_fd_;
  bool ended_ = false;
  // Just one of the two decoders is fed, chosen by raw_terminal_.
  KeyDecoder decoder_;
  PipedKeyDecoder piped_;
  SteadyClock::time_point last_byte_{};
};

class StringKeySource final : public KeySource {
 public:
  // The whole input is decoded here, so bytes_ holds finished keys rather than the given bytes.
  explicit StringKeySource(std::string bytes) { PipedKeyDecoder().Feed(bytes, bytes_); }

  void Poll(std::string& keys) override {
    keys += bytes_;
    bytes_.clear();
  }

  WaitOutcome Wait(int timeout_ms, std::span<const int> extra_fds, std::string& keys) override {
    // The first call hands over all keys; later waits can only end or watch the extras.
    Poll(keys);
    if (!keys.empty()) return WaitOutcome::kKey;
    if (extra_fds.empty()) return WaitOutcome::kEnded;
    std::vector<pollfd> entries;
    for (const int fd : extra_fds) entries.push_back({fd, POLLIN, 0});
    const int ready = poll(entries.data(), entries.size(), timeout_ms);
    if (ready < 0) return errno == EINTR ? WaitOutcome::kInterrupted : WaitOutcome::kTimeout;
    return ready > 0 ? WaitOutcome::kExtraFd : WaitOutcome::kTimeout;
  }

 private:
  std::string bytes_;
};

// Long output is shown at least this often, even before the program waits.
constexpr auto kBusyShowInterval = std::chrono::milliseconds(50);

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(int fd, TerminalCapabilities capabilities, TerminalGuard* guard)
      : fd_(fd), presenter_(std::move(capabilities), ScreenModel::kRows, ScreenModel::kColumns), guard_(guard) {
    const auto [rows, columns] = WindowSize();
    // Whatever Resize puts in out_ waits there until the first Show.
    presenter_.Resize(rows, columns, out_);
  }

  void Attach(ScreenModel& model) override { model_ = &model; }

  void Show() override {
    if (finished_ || model_ == nullptr) return;
    // The new size reaches the presenter before Render, so that this picture is drawn for the new
    // window.
    if (guard_ != nullptr && guard_->TakeResize()) {
      const auto [rows, columns] = WindowSize();
      presenter_.Resize(rows, columns, out_);
    }
    presenter_.Render(*model_, out_);
    fd_.Write(out_);
    out_.clear();
    last_show_ = SteadyClock::now();
  }

  void ScreenBusy() override {
    if (SteadyClock::now() - last_show_ >= kBusyShowInterval) Show();
  }

  // Queued in out_, so it is sent with the next Show or Finish.
  void Bell() override { presenter_.Bell(out_); }

  void Finish() override {
    if (finished_ || model_ == nullptr) return;
    presenter_.End(*model_, out_);
    fd_.Write(out_);
    out_.clear();
    // From here on Show returns at once, so a model written after Close no longer reaches the
    // restored terminal.
    finished_ = true;
  }

  Viewer PictureViewer() const override { return Viewer::kPerson; }
  int PictureWriteError() const override { return fd_.Error(); }

 private:
  std::pair<int, int> WindowSize() const {
    winsize size{};
    // A terminal that gives no size, or zero rows or columns, is taken to be as large as the
    // model.
    if (ioctl(fd_.Fd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      return {size.ws_row, size.ws_col};
    }
    return {ScreenModel::kRows, ScreenModel::kColumns};
  }

  OutputFd fd_;
  TerminalPresenter presenter_;
  TerminalGuard* guard_;
  ScreenModel* model_ = nullptr;
  std::string out_;
  SteadyClock::time_point last_show_{};
  bool finished_ = false;
};

// The transcript's UTF-8 glyphs as a terminal without UTF-8 is sent them.
class GlyphTranslator {
 public:
  explicit GlyphTranslator(const std::array<std::string, 256>& glyphs) : glyphs_(glyphs) {
    // Downwards, so that a glyph two bytes share (the blank) takes the lower.
    for (int byte = 255; byte >= 0; --byte) byte_of_[Cp437Glyph(static_cast<std::uint8_t>(byte))] = byte;
  }

  std::string Translate(std::string_view utf8) const {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      // The lead byte gives the length and the first bits, and each following byte adds six. For
      // E2 96 88 the length is 3 and the code point grows from 2h to 96h to 2588h.
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
      for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
        code_point = code_point << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      }
      i += length;
      // Line ends are passed through before the lookup, which would give a glyph or "?" in their
      // place.
      if (code_point == U'\n') {
        out += '\n';
        continue;
      }
      const auto found = byte_of_.find(code_point);
      out += found == byte_of_.end() ? std::string("?") : glyphs_[static_cast<std::size_t>(found->second)];
    }
    return out;
  }

 private:
  // A copy, because the capabilities it is taken from last only as long as MakeTerminalDisplay
  // runs.
  std::array<std::string, 256> glyphs_;
  std::unordered_map<char32_t, int> byte_of_;
};

// fd < 0 keeps the whole transcript in memory instead. With glyphs, the text
// goes out in the terminal's own glyphs rather than UTF-8.
class TranscriptDisplay final : public Display {
 public:
  TranscriptDisplay(int fd, int report_fd, Viewer viewer, std::optional<GlyphTranslator> glyphs = std::nullopt)
      : out_(fd), report_(report_fd), viewer_(viewer), glyphs_(std::move(glyphs)) {}

  void Attach(ScreenModel& model) override { model_ = &model; }
  void LeavingRow(int row) override {
    if (model_ != nullptr && !finished_) writer_.LeavingRow(*model_, row);
  }
  void ClearingWindow() override {
    if (model_ != nullptr && !finished_) writer_.ClearingWindow(*model_);
  }
  // Sends only the text the writer already holds; Show has the writer flush the model first.
  void ScreenBusy() override { Emit(); }
  void Show() override {
    if (model_ == nullptr || finished_) return;
    writer_.Flush(*model_);
    Emit();
  }
  void Bell() override {}
  void Finish() override {
    if (model_ == nullptr || finished_) return;
    writer_.Finish(*model_);
    Emit();
    finished_ = true;
  }
  void BeginReport() override {
    if (model_ != nullptr && !finished_) writer_.BeginWholeLine(*model_);
  }
  void EndReport(std::string_view cp437) override {
    if (model_ != nullptr && !finished_) {
      writer_.EndWholeLine(Cp437GlyphsToUtf8(cp437));
      Emit();
    }
    // The report copy goes out even without a model or after Finish, and uses Cp437ToUtf8 where
    // the transcript uses Cp437GlyphsToUtf8.
    report_.Write(Cp437ToUtf8(cp437) + "\n");
  }
  void LogLine(std::string_view utf8) override {
    if (viewer_ == Viewer::kLog) report_.Write(std::string(utf8) + "\n");
  }
  Viewer PictureViewer() const override { return viewer_; }
  int PictureWriteError() const override { return out_.Error(); }
  int ReportWriteError() const override { return report_.Error(); }
  std::string Transcript() const override { return writer_.Text(); }

 private:
  void Emit() {
    // Without a descriptor the text must stay in the writer, where Transcript() reads it; TakeText
    // would take it away.
    if (out_.Fd() < 0) return;
    const std::string text = writer_.TakeText();
    out_.Write(glyphs_ ? glyphs_->Translate(text) : text);
  }

  OutputFd out_;
  OutputFd report_;
  Viewer viewer_;
  std::optional<GlyphTranslator> glyphs_;
  ScreenModel* model_ = nullptr;
  TranscriptWriter writer_;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<KeySource> MakeFdKeySource(int fd, bool raw_terminal, int wake_fd) {
  return std::make_unique<FdKeySource>(fd, raw_terminal, wake_fd);
}

std::unique_ptr<KeySource> MakeStringKeySource(std::string bytes) {
  return std::make_unique<StringKeySource>(std::move(bytes));
}

std::unique_ptr<Display> MakeTerminalDisplay(int fd, TerminalCapabilities capabilities, TerminalGuard* guard) {
  if (!capabilities.CanAddress()) {
    // Plain text; in ASCII when the terminal has no UTF-8.
    if (!capabilities.utf8) {
      // Both changes have to come before the translator copies capabilities.glyph.
      capabilities.enter_line_drawing.clear();
      capabilities.UseSingleByteGlyphs("");
      return std::make_unique<TranscriptDisplay>(fd, -1, Viewer::kPerson, GlyphTranslator(capabilities.glyph));
    }
    // No report descriptor is needed: the person at this terminal sees the end report in the text
    // itself.
    return std::make_unique<TranscriptDisplay>(fd, -1, Viewer::kPerson);
  }
  return std::make_unique<TerminalDisplay>(fd, std::move(capabilities), guard);
}

std::unique_ptr<Display> MakeTranscriptDisplay(int fd, int report_fd) {
  return std::make_unique<TranscriptDisplay>(fd, report_fd, Viewer::kLog);
}

std::unique_ptr<Display> MakeMemoryTranscriptDisplay(Viewer viewer) {
  return std::make_unique<TranscriptDisplay>(-1, -1, viewer);
}

int WriteAllTo(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever started the program: wait
      // as a blocking write would.
      pollfd writable{fd, POLLOUT, 0};
      // The result can be ignored, because the write that follows meets any lasting error itself.
      static_cast<void>(poll(&writable, 1, -1));
      continue;
    }
    if (n < 0) return errno;
    if (n == 0) return EIO;  // nothing taken and no reason given
    // A write may take only part: if 3 of 10 bytes went, the next round offers the other 7.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace pc
