// The local ANSI/AVATAR interpreter against libvterm (80×25 with a screen
// attached) on one stream: the sample art (up to its SAUCE record) with lines
// of coloured door text between the pictures, repeated to about 4 MB. Both
// report bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

extern "C" {
#include <vterm.h>
}

#include "pc/base/clock.h"
#include "pc/console/screen_model.h"
#include "screen/ansi_screen.h"

namespace {

constexpr std::size_t kStreamBytes = 4 << 20;
constexpr std::size_t kPieceBytes = 4096;

// Calls feed(data, size) for each piece of the stream.
template <typename Feed>
void FeedInPieces(const std::string& stream, Feed feed) {
  for (std::size_t at = 0; at < stream.size(); at += kPieceBytes) {
    feed(stream.data() + at, std::min(kPieceBytes, stream.size() - at));
  }
}

std::string ReadArt(const std::string& name) {
  const std::string path = std::string(ZORVANE_SOURCE_DIR) + "/tests/ansiview/art/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return bytes.substr(0, bytes.find('\x1a'));
}

const std::string& Stream() {
  static const std::string stream = [] {
    std::string block;
    for (const char* name : {"bs-alove.ans", "bs-ansilove.ans", "cl!-al02.ans", "cl!-al05.ans", "n-silove.ans"}) {
      block += ReadArt(name);
      block += "\x1b[0m\r\n";
      for (int line = 0; line < 20; ++line) {
        block += "\x1b[1;33;40mPlayer \x1b[0;36m#" + std::to_string(line) +
                 "\x1b[1;37m: The quick brown fox jumps over the lazy dog.\x1b[0m\r\n";
      }
    }
    std::string out;
    while (out.size() < kStreamBytes) out += block;
    return out;
  }();
  return stream;
}

class SilentSpeaker final : public pc::Speaker {
 public:
  void Sound(int) override {}
  void NoSound() override {}
  void BiosBeep() override {}
};

void BM_AnsiScreenWrite(benchmark::State& state) {
  const std::string& stream = Stream();
  pc::ScreenModel model;
  SilentSpeaker speaker;
  pc::ManualClock clock;
  screen::AnsiScreen interp(model, speaker, clock);
  interp.ScreenInit();
  for (auto _ : state) {
    FeedInPieces(stream, [&](const char* data, std::size_t size) { interp.Write(std::string_view(data, size)); });
    benchmark::DoNotOptimize(model.Video().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_AnsiScreenWrite)->Unit(benchmark::kMillisecond);

// One ScreenPutChar per byte, as the door's output calls it.
void BM_AnsiScreenPutChar(benchmark::State& state) {
  const std::string& stream = Stream();
  pc::ScreenModel model;
  SilentSpeaker speaker;
  pc::ManualClock clock;
  screen::AnsiScreen interp(model, speaker, clock);
  interp.ScreenInit();
  for (auto _ : state) {
    for (char ch : stream) interp.ScreenPutChar(static_cast<std::uint8_t>(ch));
    benchmark::DoNotOptimize(model.Video().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_AnsiScreenPutChar)->Unit(benchmark::kMillisecond);

// libvterm with a screen attached: argument 0 in 8-bit mode (the art is
// CP437, not UTF-8), 1 with UTF-8 decoding on, libvterm's default.
void BM_LibVterm(benchmark::State& state) {
  const std::string& stream = Stream();
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, static_cast<int>(state.range(0)));
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    FeedInPieces(stream, [&](const char* data, std::size_t size) { vterm_input_write(vt, data, size); });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  vterm_free(vt);
}
BENCHMARK(BM_LibVterm)->ArgName("utf8")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
