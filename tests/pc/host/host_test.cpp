#include "pc/host/host.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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

}  // namespace
