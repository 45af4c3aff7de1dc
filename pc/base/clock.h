// The kit's one source of date and time, replaceable so tests can set it.
#pragma once

#include <chrono>
#include <cstdint>

namespace pc {

struct DateTime {
  int year = 1980;
  int month = 1;        // 1-12
  int day = 1;          // 1-31
  int day_of_week = 2;  // 0 = Sunday … 6 = Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time of day, to hundredths.
  virtual DateTime Now() = 0;
  // Waits the given number of milliseconds (the program's DOS-style delay).
  virtual void SleepMs(int delay_ms) = 0;
  // Milliseconds until Now() next shows a different second; an idle wait
  // blocks at most this long so that it sees every clock second.
  virtual int MsUntilNextSecond() = 0;
};

// The host's local time.
class SystemClock final : public Clock {
 public:
  DateTime Now() override;
  void SleepMs(int delay_ms) override;
  int MsUntilNextSecond() override;
};

// A clock that only moves when told to: Set, Advance, or a SleepMs.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(DateTime start = {}) : now_(start) {}
  DateTime Now() override { return now_; }
  void SleepMs(int delay_ms) override;
  int MsUntilNextSecond() override { return 0; }

  void Set(const DateTime& now) { now_ = now; }
  // Moves the time of day forward; the day rolls over at midnight.
  void AdvanceMs(std::int64_t delay_ms);
  // Total of all SleepMs calls, so tests can check a program's waits.
  std::int64_t SleptMs() const { return slept_ms_; }

 private:
  DateTime now_;
  std::int64_t slept_ms_ = 0;
};

}  // namespace pc
