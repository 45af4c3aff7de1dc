// Helpers for the serial tests: a pty whose slave end is a COM port's wire
// and whose master end plays the caller, and a bounded wait for a condition.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "pc/machine/machine_lock.h"
#include "pc/machine/serial_wire.h"

namespace serial_test {

// Polls pred every millisecond until it holds or bound runs out.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What read() returns, read with the machine's lock held, as a chip's state
// is read beside the machine's threads.
template <typename Read>
auto UnderLock(pc::MachineLock& lock, Read read) {
  auto held = lock.Hold();
  return read();
}

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pty");
    }
    slave_path_ = ptsname(master_);
  }
  ~Pty() { CloseMaster(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // The slave end as a wire for a UART.
  std::unique_ptr<pc::SerialWire> SlaveWire() const { return pc::SerialWire::OpenTty(slave_path_); }

  void Write(std::string_view bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto put = write(master_, bytes.data() + done, bytes.size() - done);
      if (put <= 0) throw std::runtime_error("pty write failed");
      done += static_cast<std::size_t>(put);
    }
  }

  // Reads until count bytes came or bound passed.
  std::string Read(std::size_t count,
                   std::chrono::milliseconds bound = std::chrono::seconds(5)) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (got.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd entry{master_, POLLIN, 0};
      if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[256];
      const auto n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace serial_test
