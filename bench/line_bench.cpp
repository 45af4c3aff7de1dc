// The caller's line under load and at rest: door output through the UART
// line and through the FOSSIL line, to a pty and to a socket whose far end
// drains as fast as it can, beside the floor of a plain one-byte write() to
// the same kind of peer; then the key wait with the caller connected and
// nothing happening.
//
// One row per case:
//   LINE <uart|fossil> <pty|socket> bytes_per_s=N cpu_us_per_byte=X
//        switches_per_byte=Y floor_cpu_us_per_byte=Z idle_cpu_percent=W
// CPU and context switches are the whole process's (getrusage, every thread
// of the machine counted); the far end drains in a child process of its own,
// so its reads are not counted. Output is sent one SendByte per byte, as the
// door's output hands text to the line.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "door/door.h"
#include "door/key_input.h"
#include "line/serial_line.h"
#include "gamedata/game_config.h"
#include "gamedata/player_record.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/console/console_backend.h"
#include "pc/dos/dos.h"
#include "pc/machine/serial_machine.h"
#include "pc/machine/serial_wire.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto kSendTime = std::chrono::seconds(2);
constexpr auto kFloorTime = std::chrono::seconds(1);
constexpr auto kIdleTime = std::chrono::seconds(3);
constexpr int kChunk = 256;

enum class Path { kUart, kFossil };
enum class Peer { kPty, kSocket };

struct Usage {
  double cpu_seconds = 0;
  long switches = 0;
};

Usage ProcessUsage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

// Reads fd in a child process until the other end closes, as fast as it can,
// then writes the count of bytes it read to report; the child lets go of the
// near end so that closing it ends the child.
pid_t StartDrainer(int fd, int near, int report) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    close(near);
    static char sink[65536];
    long total = 0;
    for (;;) {
      const ssize_t got = read(fd, sink, sizeof sink);
      if (got <= 0) break;
      total += got;
    }
    [[maybe_unused]] const auto written = write(report, &total, sizeof total);
    _exit(0);
  }
  return child;
}

// The near end (for the machine, or for the floor's write()) of a peer whose
// far end a child drains.
struct PeerLink {
  explicit PeerLink(Peer peer) {
    int far = -1;
    if (peer == Peer::kPty) {
      far = posix_openpt(O_RDWR | O_NOCTTY);
      if (far < 0 || grantpt(far) != 0 || unlockpt(far) != 0) throw std::runtime_error("no pty");
      near = open(ptsname(far), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (near < 0) throw std::runtime_error("pty slave");
      termios raw{};
      tcgetattr(near, &raw);
      cfmakeraw(&raw);
      tcsetattr(near, TCSANOW, &raw);
    } else {
      int fds[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        throw std::runtime_error("socketpair");
      }
      near = fds[0];
      far = fds[1];
    }
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe");
    drainer = StartDrainer(far, near, report[1]);
    close(report[1]);
    report_fd = report[0];
    close(far);
  }
  // Once the near end is closed (by whoever owns it) the drainer ends: the
  // bytes that reached the far end.
  long Finish() {
    long total = -1;
    if (read(report_fd, &total, sizeof total) != sizeof total) total = -1;
    close(report_fd);
    int status = 0;
    waitpid(drainer, &status, 0);
    return total;
  }

  int near = -1;
  pid_t drainer = -1;
  int report_fd = -1;
};

double FloorCpuUsPerByte(Peer peer) {
  PeerLink link(peer);
  const Usage before = ProcessUsage();
  const auto end = SteadyClock::now() + kFloorTime;
  long bytes = 0;
  const char byte = 'x';
  while (SteadyClock::now() < end) {
    for (int i = 0; i < kChunk; ++i) {
      if (write(link.near, &byte, 1) == 1) ++bytes;
    }
  }
  const Usage after = ProcessUsage();
  close(link.near);
  if (link.Finish() != bytes) throw std::runtime_error("the floor's peer missed bytes");
  return 1e6 * (after.cpu_seconds - before.cpu_seconds) / static_cast<double>(bytes);
}

// A door with a caller on COM1 behind the chosen line, and a keyboard on a
// pipe.
struct LineDoor {
  LineDoor(Path path, Peer peer) : link(peer) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    key_read = fds[0];
    key_write = fds[1];
    auto backend = std::make_unique<pc::ConsoleBackend>();
    backend->keys = pc::MakeFdKeySource(key_read, false);
    backend->display = pc::MakeMemoryTranscriptDisplay();
    console = std::make_unique<pc::Console>(std::move(backend), clock);

    serial.AttachWire(1, peer == Peer::kPty ? pc::SerialWire::ForTty(link.near)
                                            : pc::SerialWire::ForSocket(link.near));
    config.Set(gamedata::GameConfig::kComPort, std::int16_t{1});
    door = std::make_unique<door::Door>(door::DoorPlatform{*console, clock, dos, serial}, config,
                                        *player);
    door->State().SetCallerOnLine(true);
    if (path == Path::kFossil) {
      serial.InstallFossilDriver();
      config.Set(gamedata::GameConfig::kCommType, std::int16_t{line::SerialLine::kFossilCommType});
      door->StartLine();
    } else if (!door->OpenComPort(1)) {
      throw std::runtime_error("COM1");
    }
  }
  ~LineDoor() {
    close(key_write);
    close(key_read);
  }
  // Ends the visit; the bytes the far end received.
  long Finish() {
    door.reset();
    serial.DetachWire(1);  // closes the near end: the drainer ends
    return link.Finish();
  }

  pc::SystemClock clock;
  PeerLink link;
  int key_read = -1;
  int key_write = -1;
  std::unique_ptr<pc::Console> console;
  pc::Dos dos = pc::Dos::FromHost();
  pc::SerialMachine serial;
  gamedata::GameConfig config;
  std::unique_ptr<gamedata::PlayerOnLine> player = std::make_unique<gamedata::PlayerOnLine>(dos);
  std::unique_ptr<door::Door> door;
};

struct Row {
  double bytes_per_s = 0;
  double cpu_us_per_byte = 0;
  double switches_per_byte = 0;
  double idle_cpu_percent = 0;
};

Row Measure(Path path, Peer peer) {
  LineDoor rig(path, peer);
  line::Line& line = rig.door->Line();
  Row row;

  for (int i = 0; i < kChunk; ++i) line.SendByte('w');  // warm up
  long sent = kChunk;
  const Usage before = ProcessUsage();
  const auto start = SteadyClock::now();
  const auto end = start + kSendTime;
  long bytes = 0;
  while (SteadyClock::now() < end) {
    for (int i = 0; i < kChunk; ++i) line.SendByte(static_cast<std::uint8_t>('a' + i % 26));
    bytes += kChunk;
  }
  sent += bytes;
  const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
  const Usage after = ProcessUsage();
  row.bytes_per_s = static_cast<double>(bytes) / wall;
  row.cpu_us_per_byte = 1e6 * (after.cpu_seconds - before.cpu_seconds) / static_cast<double>(bytes);
  row.switches_per_byte =
      static_cast<double>(after.switches - before.switches) / static_cast<double>(bytes);

  // Let the output settle before the quiet part.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::thread typist([&] {
    std::this_thread::sleep_for(kIdleTime);
    const char key = 'k';
    if (write(rig.key_write, &key, 1) != 1) std::abort();
  });
  const Usage idle_before = ProcessUsage();
  const auto idle_start = SteadyClock::now();
  rig.door->Input().GetKey();
  const double idle_wall = std::chrono::duration<double>(SteadyClock::now() - idle_start).count();
  const Usage idle_after = ProcessUsage();
  typist.join();
  row.idle_cpu_percent = 100.0 * (idle_after.cpu_seconds - idle_before.cpu_seconds) / idle_wall;

  // Every byte sent must have reached the far end, or the rate means nothing.
  const long received = rig.Finish();
  if (received != sent) {
    std::fprintf(stderr, "line_bench: %ld bytes sent, %ld reached the far end\n", sent, received);
    std::exit(1);
  }
  return row;
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  for (const Path path : {Path::kUart, Path::kFossil}) {
    for (const Peer peer : {Peer::kPty, Peer::kSocket}) {
      const double floor = FloorCpuUsPerByte(peer);
      const Row row = Measure(path, peer);
      std::printf(
          "LINE %s %s bytes_per_s=%.0f cpu_us_per_byte=%.2f switches_per_byte=%.2f "
          "floor_cpu_us_per_byte=%.2f idle_cpu_percent=%.2f\n",
          path == Path::kUart ? "uart" : "fossil", peer == Peer::kPty ? "pty" : "socket",
          row.bytes_per_s, row.cpu_us_per_byte, row.switches_per_byte, floor,
          row.idle_cpu_percent);
      std::fflush(stdout);
    }
  }
  return 0;
}
