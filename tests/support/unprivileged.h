// Running a piece of a test as an unprivileged user. CI runs as root, which
// ignores file and folder modes; a test of "access denied" forks a child that
// drops to uid/gid 65534 and reports its result as the exit status.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

namespace testsupport {

// Runs body in a child process as uid/gid 65534 and gives its exit status
// (body's result, 0-199); nullopt when privileges cannot be dropped here.
template <typename Body>
std::optional<int> RunAsNobody(Body body) {
  constexpr int kCannotDrop = 200;
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(kCannotDrop);
    }
    if (::geteuid() == 0) ::_exit(kCannotDrop);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == kCannotDrop) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace testsupport
