// One game lock for every kit program.
//
// A program that changes the game holds an exclusive lock on every folder it
// changes for its whole run; a program that only reads holds a shared one,
// so it never sees half a change and two changes never mix. The lock of a
// folder is an open-file-description lock (fcntl F_OFD_SETLK) on the file
// ".zorvane-lock" in it, which exists only while some kit program holds it:
// the last holder to leave removes it. A killed holder's lock goes with its
// process; the file it leaves is taken over and removed by the next.
#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

namespace pc {

enum class LockMode { kShared, kExclusive };

// How long a program waits for another kit program to let go of the game
// before it refuses; the setting ZORVANE_LOCK_WAIT (seconds) changes it.
std::chrono::milliseconds GameLockWait();

class GameLock {
 public:
  static constexpr const char* kFileName = ".zorvane-lock";

  GameLock() = default;
  GameLock(GameLock&& other) noexcept;
  GameLock& operator=(GameLock&& other) noexcept;
  GameLock(const GameLock&) = delete;
  GameLock& operator=(const GameLock&) = delete;
  ~GameLock();  // lets go of every folder

  // Locks each folder (a host path; one already held, or not there, is
  // passed over) in this lock's mode, waiting up to `wait` for other
  // holders; then throws Refusal naming the processes that hold it. A
  // folder where a reader may not create the lock file is read unlocked.
  void Cover(const std::vector<std::filesystem::path>& folders, LockMode mode,
             std::chrono::milliseconds wait);
  // Makes every held lock exclusive (waiting as Cover does) or shared again.
  void Change(LockMode mode, std::chrono::milliseconds wait);

  bool Holds(const std::filesystem::path& folder) const;

 private:
  struct Held {
    std::filesystem::path folder;
    int fd = -1;
  };
  void Release() noexcept;

  std::vector<Held> held_;
};

}  // namespace pc
