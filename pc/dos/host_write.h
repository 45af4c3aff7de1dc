// Writing a whole block to a host descriptor, as the DOS layer's writers do.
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

}  // namespace pc
