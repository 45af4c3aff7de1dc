// A process that holds a file open, as the game in its DOS emulator does:
// it opens the file for reading and writing, says so, and waits; told to,
// it writes a record in place and ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace testsupport {

class FileHolder {
 public:
  explicit FileHolder(const std::filesystem::path& file) {
    int ready[2];
    int orders[2];
    if (::pipe(ready) != 0 || ::pipe(orders) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // Only calls that are safe after fork in a threaded process.
      ::close(ready[0]);
      ::close(orders[1]);
      const int fd = ::open(file.c_str(), O_RDWR);
      const char state = fd >= 0 ? 'r' : 'e';
      if (::write(ready[1], &state, 1) != 1 || fd < 0) ::_exit(1);
      char order[64];
      const ssize_t got = ::read(orders[0], order, sizeof order);
      if (got > 8) {  // "offset" as 8 bytes, then the bytes to write there
        off_t offset = 0;
        for (int i = 0; i < 8; ++i) offset |= static_cast<off_t>(static_cast<unsigned char>(order[i])) << (8 * i);
        if (::pwrite(fd, order + 8, static_cast<std::size_t>(got - 8), offset) != got - 8) ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(orders[0]);
    orders_ = orders[1];
    char state = 0;
    const bool opened = ::read(ready[0], &state, 1) == 1 && state == 'r';
    ::close(ready[0]);
    if (!opened) {
      Stop();
      throw std::runtime_error("the holder could not open " + file.string());
    }
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  ~FileHolder() { Stop(); }

  int Pid() const { return static_cast<int>(pid_); }

  // Writes bytes at offset through the held descriptor, then ends; true when
  // it did so.
  bool WriteAndEnd(off_t offset, std::span<const char> bytes) {
    std::string order(8, '\0');
    for (int i = 0; i < 8; ++i) order[static_cast<std::size_t>(i)] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    order.append(bytes.begin(), bytes.end());
    const bool sent = ::write(orders_, order.data(), order.size()) == static_cast<ssize_t>(order.size());
    return sent && Wait() == 0;
  }

 private:
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (orders_ >= 0) ::close(orders_);
    orders_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Stop() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    Wait();
  }

  pid_t pid_ = -1;
  int orders_ = -1;
};

}  // namespace testsupport
