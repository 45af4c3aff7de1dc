// The local ANSI/AVATAR interpreter against libvterm (80×25 with a screen
// attached) and against a floor: a loop that only looks each byte up in a
// 256-entry table and adds the result up, the least any byte-wise
// interpreter can do.
//
// Two streams, each repeated to about 4 MB and fed in 4 KB pieces:
//   art    the sample art (up to its SAUCE record) with lines of coloured
//          door text between the pictures;
//   plain  lines of plain text ending in CR LF, nothing else, so it scrolls
//          at every line.
//
// First the comparison: several rounds, each timing every contestant once on
// the same stream in turn (the order turns from round to round), keeping each
// round's ratios; the median ratio and its spread are printed. Times are the
// thread's CPU time, so a run that is descheduled on a busy machine does not
// count the wait; only the ratios of one run mean anything. Then the Google
// Benchmark cases below run as usual (bytes per second of each alone).
//
//   screen_bench [--ratio_rounds=N] [--ratio_only] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <vterm.h>
}

#include "pc/base/clock.h"
#include "pc/console/screen_model.h"
#include "pc/console/speaker.h"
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

std::string Repeat(const std::string& block) {
  std::string out;
  while (out.size() < kStreamBytes) out += block;
  return out;
}

const std::string& ArtStream() {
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
    return Repeat(block);
  }();
  return stream;
}

// Lines of 20 to 79 characters, as a door's prose and lists would send.
const std::string& PlainStream() {
  static const std::string stream = [] {
    const std::string_view words =
        "The caravan reached the well at dusk and the traders counted what was left of the "
        "water, the salt and the silk; three of the camels had gone lame on the pass. ";
    std::string block;
    for (std::size_t line = 0; line < 97; ++line) {
      const std::size_t length = 20 + line * 37 % 60;
      const std::size_t start = line * 13 % (words.size() - length);
      block += words.substr(start, length);
      block += "\r\n";
    }
    return Repeat(block);
  }();
  return stream;
}

class SilentSpeaker final : public pc::Speaker {
 public:
  void Sound(int) override {}
  void NoSound() override {}
  void BiosBeep() override {}
};

// The interpreter with its own screen, as the console runs it.
struct Interpreter {
  pc::ScreenModel model;
  SilentSpeaker speaker;
  pc::ManualClock clock;
  screen::AnsiScreen interp{model, speaker, clock};

  Interpreter() { interp.ScreenInit(); }
  void Feed(const std::string& stream) {
    FeedInPieces(stream, [&](const char* data, std::size_t size) { interp.Write(std::string_view(data, size)); });
    benchmark::DoNotOptimize(model.Video().data());
  }
};

// libvterm with a screen attached; utf8 false reads bytes as 8-bit
// characters (the art is CP437, not UTF-8), true is libvterm's default.
class LibVterm {
 public:
  explicit LibVterm(bool utf8) : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    vterm_screen_reset(vterm_obtain_screen(vt_), 1);
  }
  ~LibVterm() { vterm_free(vt_); }
  LibVterm(const LibVterm&) = delete;
  LibVterm& operator=(const LibVterm&) = delete;

  void Feed(const std::string& stream) {
    FeedInPieces(stream, [&](const char* data, std::size_t size) { vterm_input_write(vt_, data, size); });
  }

 private:
  VTerm* vt_;
};

// The floor: one lookup per byte in a 256-entry table, summed.
class LookupFloor {
 public:
  LookupFloor() {
    for (std::size_t b = 0; b < table_.size(); ++b) table_[b] = static_cast<std::uint32_t>(b * 2654435761u >> 7);
  }
  void Feed(const std::string& stream) {
    std::uint64_t sum = 0;
    FeedInPieces(stream, [&](const char* data, std::size_t size) {
      for (std::size_t i = 0; i < size; ++i) sum += table_[static_cast<std::uint8_t>(data[i])];
    });
    benchmark::DoNotOptimize(sum);
  }

 private:
  std::array<std::uint32_t, 256> table_{};
};

// ---- The interleaved comparison ----

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double TimeOnce(const std::function<void()>& run) {
  const double start = ThreadSeconds();
  run();
  return ThreadSeconds() - start;
}

struct Spread {
  double median, q1, q3, min, max;
};

// Quartiles by linear interpolation between the sorted samples.
Spread SpreadOf(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    const double pos = q * static_cast<double>(samples.size() - 1);
    const auto lo = static_cast<std::size_t>(pos);
    const std::size_t hi = std::min(lo + 1, samples.size() - 1);
    return samples[lo] + (samples[hi] - samples[lo]) * (pos - static_cast<double>(lo));
  };
  return {at(0.5), at(0.25), at(0.75), samples.front(), samples.back()};
}

void CompareOn(const char* name, const std::string& stream, int rounds) {
  Interpreter ours;
  LibVterm vterm8(false);
  LibVterm vterm_utf8(true);
  LookupFloor floor;
  struct Contestant {
    const char* name;
    std::function<void()> run;
    std::vector<double> seconds;
  };
  std::vector<Contestant> contestants = {
      {"interpreter", [&] { ours.Feed(stream); }, {}},
      {"libvterm 8-bit", [&] { vterm8.Feed(stream); }, {}},
      {"libvterm UTF-8", [&] { vterm_utf8.Feed(stream); }, {}},
      {"lookup floor", [&] { floor.Feed(stream); }, {}},
  };
  for (auto& c : contestants) c.run();  // warm up: tables, caches, pages
  const std::size_t n = contestants.size();
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < n; ++k) {
      Contestant& c = contestants[(k + static_cast<std::size_t>(round)) % n];
      c.seconds.push_back(TimeOnce(c.run));
    }
  }

  const double mb = static_cast<double>(stream.size()) / 1e6;
  std::printf("%s stream: %.1f MB in %zu-byte pieces, %d rounds\n", name, mb, kPieceBytes, rounds);
  for (const auto& c : contestants) {
    std::printf("  %-16s median %8.1f MB/s\n", c.name, mb / SpreadOf(c.seconds).median);
  }
  // Per round: how many times faster the interpreter is than the other.
  auto print_ratio = [&](const char* label, const Contestant& other) {
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) ratios.push_back(other.seconds[r] / contestants[0].seconds[r]);
    const Spread s = SpreadOf(ratios);
    std::printf("  %-34s median %6.3f  IQR %6.3f-%6.3f  min %6.3f  max %6.3f\n", label, s.median, s.q1, s.q3, s.min,
                s.max);
  };
  print_ratio("speed / libvterm 8-bit (x)", contestants[1]);
  print_ratio("speed / libvterm UTF-8 (x)", contestants[2]);
  print_ratio("fraction of lookup floor", contestants[3]);
}

// ---- Google Benchmark cases: each contestant alone ----

const std::string& StreamOf(const benchmark::State& state) {
  return state.range(0) == 0 ? ArtStream() : PlainStream();
}

template <typename Contestant>
void RunAlone(benchmark::State& state, Contestant& contestant) {
  const std::string& stream = StreamOf(state);
  for (auto _ : state) contestant.Feed(stream);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_AnsiScreenWrite(benchmark::State& state) {
  Interpreter ours;
  RunAlone(state, ours);
}
BENCHMARK(BM_AnsiScreenWrite)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One ScreenPutChar per byte, as the door's output calls it.
void BM_AnsiScreenPutChar(benchmark::State& state) {
  const std::string& stream = ArtStream();
  Interpreter ours;
  for (auto _ : state) {
    for (char ch : stream) ours.interp.ScreenPutChar(static_cast<std::uint8_t>(ch));
    benchmark::DoNotOptimize(ours.model.Video().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_AnsiScreenPutChar)->Unit(benchmark::kMillisecond);

// Arguments: stream (0 art, 1 plain), UTF-8 decoding off or on.
void BM_LibVterm(benchmark::State& state) {
  LibVterm vterm(state.range(1) != 0);
  RunAlone(state, vterm);
}
BENCHMARK(BM_LibVterm)->ArgNames({"plain", "utf8"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_LookupFloor(benchmark::State& state) {
  LookupFloor floor;
  RunAlone(state, floor);
}
BENCHMARK(BM_LookupFloor)->ArgName("plain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void PrintHelp() {
  std::printf(
      "screen_bench [--ratio_rounds=N] [--ratio_only] [Google Benchmark flags]\n"
      "  First the interpreter, libvterm and a table-lookup loop in N alternating\n"
      "  rounds (default 21) on an art and a plain-text stream: median ratio and\n"
      "  spread. Then, without --ratio_only, each alone under Google Benchmark:\n\n");
  benchmark::PrintDefaultHelp();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 21;
  bool ratio_only = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--ratio_rounds=")) {
      rounds = std::atoi(argv[i] + std::strlen("--ratio_rounds="));
      if (rounds < 1) {
        std::fprintf(stderr, "screen_bench: --ratio_rounds wants a positive count\n");
        return 2;
      }
    } else if (arg == "--ratio_only") {
      ratio_only = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data(), PrintHelp);
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 2;

  CompareOn("art", ArtStream(), rounds);
  CompareOn("plain", PlainStream(), rounds);
  std::fflush(stdout);
  if (!ratio_only) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
