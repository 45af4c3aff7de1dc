#include "pc/dos/game_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "pc/base/io_error.h"
#include "pc/dos/dos.h"
#include "pc/dos/open_elsewhere.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kDefaultWait{5000};
constexpr milliseconds kRetryPause{50};

// One try at the lock of the whole file: true when taken, false when
// another open file description holds it.
bool TryLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw std::system_error(errno, std::generic_category(), "fcntl(F_OFD_SETLK)");
  }
}

short LockType(LockMode mode) { return mode == LockMode::kExclusive ? F_WRLCK : F_RDLCK; }

// Whether fd is still the file that bears the lock file's name: a holder
// that left may have removed it between our open and our lock.
bool StillNamed(int fd, const fs::path& file) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::lstat(file.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

[[noreturn]] void RefuseHeld(const fs::path& lock_file) {
  std::vector<std::string> lines{"Refused, nothing changed: another kit program is using the game in " +
                                 lock_file.parent_path().string()};
  const fs::path files[] = {lock_file};
  for (const FileHolder& holder : ProcessesHolding(files)) {
    lines.push_back("held by process " + std::to_string(holder.pid) + " (" + holder.command + ")");
  }
  lines.push_back("Run this again when it has finished.");
  throw Refusal(std::move(lines));
}

}  // namespace

milliseconds GameLockWait() {
  const char* setting = std::getenv("ZORVANE_LOCK_WAIT");
  if (setting == nullptr || *setting == '\0') return kDefaultWait;
  char* end = nullptr;
  const double seconds = std::strtod(setting, &end);
  if (end == setting || *end != '\0' || !(seconds >= 0) || seconds > 86400) return kDefaultWait;
  return milliseconds(static_cast<long long>(seconds * 1000));
}

GameLock::GameLock(GameLock&& other) noexcept : held_(std::exchange(other.held_, {})) {}

GameLock& GameLock::operator=(GameLock&& other) noexcept {
  if (this != &other) {
    Release();
    held_ = std::exchange(other.held_, {});
  }
  return *this;
}

GameLock::~GameLock() { Release(); }

bool GameLock::Holds(const fs::path& folder) const {
  std::error_code ec;
  for (const Held& held : held_) {
    if (fs::equivalent(held.folder, folder, ec)) return true;
  }
  return false;
}

void GameLock::Cover(const std::vector<fs::path>& folders, LockMode mode, milliseconds wait) {
  for (const fs::path& folder : folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || Holds(folder)) continue;
    const fs::path file = folder / kFileName;
    const auto deadline = steady_clock::now() + wait;
    for (;;) {
      const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
      if (fd < 0) {
        const int error = errno;
        // A reader in a folder it may not write: nobody it could race with
        // here could write either, through this user.
        if (mode == LockMode::kShared && (error == EACCES || error == EROFS || error == EPERM)) break;
        throw IoError(DosErrorFromErrno(error, DosError::kAccessDenied), file.string(), file.string(),
                      std::string("the game lock cannot be taken: ") + std::strerror(error));
      }
      if (TryLock(fd, LockType(mode))) {
        if (StillNamed(fd, file)) {
          held_.push_back({folder, fd});
          break;
        }
        ::close(fd);  // removed by a holder that left: take the new one
        continue;
      }
      ::close(fd);
      if (steady_clock::now() >= deadline) {
        Release();
        RefuseHeld(file);
      }
      std::this_thread::sleep_for(kRetryPause);
    }
  }
}

void GameLock::Change(LockMode mode, milliseconds wait) {
  const auto deadline = steady_clock::now() + wait;
  for (const Held& held : held_) {
    while (!TryLock(held.fd, LockType(mode))) {
      if (steady_clock::now() >= deadline) {
        const fs::path file = held.folder / kFileName;
        Release();
        RefuseHeld(file);
      }
      std::this_thread::sleep_for(kRetryPause);
    }
  }
}

void GameLock::Release() noexcept {
  for (const Held& held : held_) {
    // The last holder removes the file: while it holds the lock alone,
    // nobody else can be using it, and a program that opened it meanwhile
    // finds it unnamed and opens the next one.
    try {
      if (TryLock(held.fd, F_WRLCK) && StillNamed(held.fd, held.folder / kFileName)) {
        ::unlink((held.folder / kFileName).c_str());
      }
    } catch (...) {
    }
    ::close(held.fd);
  }
  held_.clear();
}

}  // namespace pc
