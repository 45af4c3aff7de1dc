// The machine's one lock: outputs posted under it run after it is released,
// in order, and an output that takes the lock again and posts more has those
// run after itself, never inside it.
#include <string>

#include <gtest/gtest.h>

#include "pc/machine/machine_lock.h"

namespace {

TEST(MachineLock, PostedOutputsRunAfterTheReleaseInTheOrderPosted) {
  pc::MachineLock lock;
  std::string trace;
  {
    auto held = lock.Hold();
    lock.Post([&] {
      trace += "a";
      auto again = lock.Hold();  // the lock is free while an output runs
      lock.Post([&] { trace += "c"; });
      trace += "A";
    });
    lock.Post([&] { trace += "b"; });
    trace += "-";
  }
  EXPECT_EQ(trace, "-aAbc");
}

}  // namespace
