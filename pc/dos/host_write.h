// Writing a whole block to a host descriptor, as the DOS layer's writers
// do, and reading one as far as the file goes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pc {

// Writes every byte of block to fd, going on after a partial write or an
// interrupted call: 0 when all is written, else the host errno (ENOSPC when
// the host takes nothing).
inline int WriteAllToHost(int fd, std::span<const std::uint8_t> block) {
  std::size_t done = 0;
  while (done < block.size()) {
    const ssize_t put = ::write(fd, block.data() + done, block.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

// Fills buffer from fd, going on after a short or interrupted read, as far
// as the file goes: the count read, or -1 with errno set.
inline ssize_t ReadFullFromHost(int fd, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace pc
