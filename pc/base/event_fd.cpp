/*
 * Builds a pollable wake-up on a Linux eventfd: writes add to its counter, and one nonblocking
 * read zeroes it, returning at once when already clear.
 */
#include "pc/base/event_fd.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace pc {

EventFd::EventFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

EventFd::~EventFd() {
  if (fd_ >= 0) close(fd_);
}

void EventFd::Signal() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(fd_, &one, sizeof one);
}

void EventFd::Drain() const {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto got = read(fd_, &count, sizeof count);
}

}  // namespace pc
