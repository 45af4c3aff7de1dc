#include "pc/host/host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include "pc/host/program.h"

namespace {

// Sets ZORVANE_DRIVES for one test and puts the old value back.
class DrivesSetting {
 public:
  explicit DrivesSetting(const char* value) {
    if (const char* old = ::getenv("ZORVANE_DRIVES")) old_ = old;
    ::setenv("ZORVANE_DRIVES", value, 1);
  }
  ~DrivesSetting() {
    if (old_) ::setenv("ZORVANE_DRIVES", old_->c_str(), 1);
    else ::unsetenv("ZORVANE_DRIVES");
  }

 private:
  std::optional<std::string> old_;
};

TEST(RunOnHost, APlatformThatCannotBeBuiltRunsNothing) {
  const DrivesSetting setting("not a drive table");
  bool ran = false;
  testing::internal::CaptureStderr();
  const int status = pc::RunOnHost("setup", [&](pc::HostPlatform&) {
    ran = true;
    return 0;
  });
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ran);
  EXPECT_EQ(status, pc::kUnexpectedEndStatus);
  EXPECT_EQ(message.rfind("setup: ZORVANE_DRIVES=", 0), 0u) << message;
}

TEST(RunOnHost, WorkingDirectoryOnNoMappedDriveRunsNothing) {
  const DrivesSetting setting("D=/nonexistent-zorvane-drive");
  bool ran = false;
  testing::internal::CaptureStderr();
  const int status = pc::RunOnHost("reroll", [&](pc::HostPlatform&) {
    ran = true;
    return 0;
  });
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ran);
  EXPECT_EQ(status, pc::kUnexpectedEndStatus);
}

// What a program finds on its standard descriptors when it was started
// with those in `closed` closed: run in a child whose other standard
// descriptors are on /dev/null (no terminal is touched), with the program's
// findings as the child's exit status: 0 when each closed one is /dev/null,
// input reads as its end, output and error take bytes, and a file the
// program opens gets none of their numbers.
int ProgramFindingsWithClosed(std::initializer_list<int> closed) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) ::dup2(null, fd);
    if (null > STDERR_FILENO) ::close(null);
    for (const int fd : closed) ::close(fd);
    ::_exit(pc::RunOnHost("test", [&](pc::HostPlatform&) {
      for (const int fd : closed) {
        std::error_code ec;
        if (std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec) != "/dev/null") return 10 + fd;
      }
      char byte = 0;
      if (::read(STDIN_FILENO, &byte, 1) != 0) return 20;
      for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (::write(fd, "x", 1) != 1) return 30 + fd;
      }
      const int later = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      return later > STDERR_FILENO ? 0 : 40 + later;
    }));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 1x: that descriptor is not /dev/null; 20: input does not read as its
// end; 3x: that descriptor takes no bytes; 4x: a file got that number.
TEST(RunOnHost, ClosedStandardDescriptorsAreOpenedOnDevNullFirst) {
  EXPECT_EQ(ProgramFindingsWithClosed({STDIN_FILENO}), 0);
  EXPECT_EQ(ProgramFindingsWithClosed({STDERR_FILENO}), 0);
  EXPECT_EQ(ProgramFindingsWithClosed({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}), 0);
}

}  // namespace
