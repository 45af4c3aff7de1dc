// The door's key wait while nobody types: the CPU it uses beside a literal
// busy-poll of the same wait (clock, keyboard, carrier, line in a tight
// loop), and how soon a key typed during the wait is returned.
//
// The door is set up as in a caller's visit, the most watchful case: a pty on
// COM1 (carrier present, the line's receive event watched), the host clock
// (the three-minute deadline watched by the second), and the local keyboard
// fed through a pipe. CPU is the whole process's user + system time
// (getrusage), so the serial machine's interrupt thread counts as well.
//
// Counters: cpu_percent = CPU time / wall time of the wait, in percent of one
// core; latency_ms_* = from the write of the key into the pipe (or of the
// byte into the pty) to GetKey's return.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "door/door.h"
#include "door/key_input.h"
#include "line/serial_line.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/console/console.h"
#include "pc/console/console_backend.h"
#include "pc/machine/serial_machine.h"
#include "pc/machine/serial_wire.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto kIdleWait = std::chrono::seconds(5);

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A door with a caller on a pty and a keyboard on a pipe.
struct IdleDoor {
  IdleDoor() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    key_read = fds[0];
    key_write = fds[1];
    auto backend = std::make_unique<pc::ConsoleBackend>();
    backend->keys = pc::MakeFdKeySource(key_read, false);
    backend->display = pc::MakeMemoryTranscriptDisplay();
    console = std::make_unique<pc::Console>(std::move(backend), clock);

    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pty");
    serial.AttachWire(1, pc::SerialWire::OpenTty(ptsname(master)));

    door = std::make_unique<door::Door>(door::DoorPlatform{*console, clock, dos, serial}, config, *player);
    door->State().SetCallerOnLine(true);
    if (!door->OpenComPort(1)) throw std::runtime_error("COM1");
  }
  ~IdleDoor() {
    door.reset();
    close(master);
    close(key_write);
    close(key_read);
  }

  void TypeKey(char key) const {
    if (write(key_write, &key, 1) != 1) throw std::runtime_error("key write");
  }
  void CallerTypes(char byte) const {
    if (write(master, &byte, 1) != 1) throw std::runtime_error("pty write");
  }

  pc::SystemClock clock;
  int key_read = -1;
  int key_write = -1;
  int master = -1;
  std::unique_ptr<pc::Console> console;
  pc::Dos dos = pc::Dos::FromHost();
  pc::SerialMachine serial;
  gamedata::GameConfig config;
  std::unique_ptr<gamedata::PlayerOnLine> player = std::make_unique<gamedata::PlayerOnLine>(dos);
  std::unique_ptr<door::Door> door;
};

// Runs wait() while a key comes after `after`; CPU percent of one core.
template <class Wait>
double CpuPercentOfWait(IdleDoor& rig, std::chrono::milliseconds after, Wait wait) {
  std::thread typist([&] {
    std::this_thread::sleep_for(after);
    rig.TypeKey('k');
  });
  const double cpu_before = ProcessCpuSeconds();
  const auto wall_before = SteadyClock::now();
  wait();
  const double wall = std::chrono::duration<double>(SteadyClock::now() - wall_before).count();
  const double cpu = ProcessCpuSeconds() - cpu_before;
  typist.join();
  return 100.0 * cpu / wall;
}

void BM_IdleKeyWait_GetKey(benchmark::State& state) {
  IdleDoor rig;
  double percent = 0;
  for (auto _ : state) {
    percent = CpuPercentOfWait(rig, kIdleWait, [&] { benchmark::DoNotOptimize(rig.door->Input().GetKey()); });
  }
  state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_IdleKeyWait_GetKey)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same wait as the door's loop without the blocking wait between passes.
void BM_IdleKeyWait_BusyPoll(benchmark::State& state) {
  IdleDoor rig;
  double percent = 0;
  for (auto _ : state) {
    percent = CpuPercentOfWait(rig, kIdleWait, [&] {
      line::Line& line = rig.door->Line();
      for (;;) {
        benchmark::DoNotOptimize(rig.clock.Now());
        if (rig.console->KeyPressed()) {
          benchmark::DoNotOptimize(rig.console->ReadKey());
          return;
        }
        if (line.CarrierPresent() && line.ByteWaiting()) benchmark::DoNotOptimize(line.ReadByte());
      }
    });
  }
  state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_IdleKeyWait_BusyPoll)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keys typed at varied moments during waits; latency from the write to the
// return of GetKey.
void KeyLatency(benchmark::State& state, bool from_line) {
  IdleDoor rig;
  std::vector<double> latencies_ms;
  for (auto _ : state) {
    for (int i = 0; i < 40; ++i) {
      const auto delay = std::chrono::milliseconds(20 + (i * 37) % 230);
      SteadyClock::time_point typed{};
      std::thread typist([&] {
        std::this_thread::sleep_for(delay);
        typed = SteadyClock::now();
        if (from_line) {
          rig.CallerTypes('c');
        } else {
          rig.TypeKey('k');
        }
      });
      rig.door->Input().GetKey();
      const auto returned = SteadyClock::now();
      typist.join();
      latencies_ms.push_back(std::chrono::duration<double, std::milli>(returned - typed).count());
    }
  }
  std::sort(latencies_ms.begin(), latencies_ms.end());
  state.counters["latency_ms_median"] = latencies_ms[latencies_ms.size() / 2];
  state.counters["latency_ms_max"] = latencies_ms.back();
}
void BM_KeyLatency_Local(benchmark::State& state) { KeyLatency(state, false); }
void BM_KeyLatency_Line(benchmark::State& state) { KeyLatency(state, true); }
BENCHMARK(BM_KeyLatency_Local)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyLatency_Line)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
