/*
 * Reads the host clock into DOS-style date fields for running programs, and keeps a hand-moved
 * clock whose sleeps cost no real time. SystemClock asks the host afresh on each call, while
 * ManualClock changes only its stored fields.
 */
#include "pc/base/clock.h"

#include <ctime>
#include <thread>

namespace pc {

DateTime SystemClock::Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                  local.tm_hour,        local.tm_min,     local.tm_sec,  static_cast<int>(ms / 10)};
}

void SystemClock::SleepMs(int delay_ms) {
  if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
}

int SystemClock::MsUntilNextSecond() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() % 1000;
  // Runs from 1 to 1000: at 250 ms past the second it gives 750, and exactly on the second a full
  // 1000, so the wait is not zero there.
  return static_cast<int>(1000 - ms);
}

void ManualClock::SleepMs(int delay_ms) {
  if (delay_ms <= 0) return;
  slept_ms_ += delay_ms;
  AdvanceMs(delay_ms);
}

void ManualClock::AdvanceMs(std::int64_t delay_ms) {
  std::int64_t ms = ((now_.hour * 60 + now_.minute) * 60 + now_.second) * 1000LL +
                    now_.hundredths * 10LL + delay_ms;
  constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
  // From 23:59:59.50, 700 ms more makes 86,400,200 ms: one day is carried and 200 ms are left, so
  // the time reads 00:00:00.20.
  if (ms >= kDayMs) {
    // Moving the date is rare in tests; keep the weekday in step.
    const std::int64_t days = ms / kDayMs;
    now_.day_of_week = static_cast<int>((now_.day_of_week + days) % 7);
    now_.day += static_cast<int>(days);
    ms %= kDayMs;
  }
  now_.hundredths = static_cast<int>(ms % 1000 / 10);
  now_.second = static_cast<int>(ms / 1000 % 60);
  now_.minute = static_cast<int>(ms / 60000 % 60);
  now_.hour = static_cast<int>(ms / 3600000);
}

}  // namespace pc
