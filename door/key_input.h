// Key input from the local keyboard and the caller, with the caller's
// three-minute inactivity time-out, hidden line input, and the time log.
//
// GetKey keeps the door's polling loop (clock, local keys, carrier, line)
// but never spins: between passes it blocks on the local keyboard, the
// line's receive event and a timeout that ends at the next clock second, so
// every second of the deadline is still seen and keys are taken the moment
// they arrive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

class Door;

class KeyInput {
 public:
  // The byte that is never returned as a key (it is dropped from either side).
  static constexpr std::uint8_t kDroppedKey = 243;
  // The longest line ReadMasked keeps; printable keys beyond it are ignored.
  static constexpr std::size_t kMaskedLineLimit = 255;
  // Time.Log's slots and the time log's trim step.
  static constexpr int kTimeLogSlots = 400;
  static constexpr int kTimeLogTrim = 25;

  explicit KeyInput(Door& door) : door_(door) {}

  // An ordinary key from either side; never 0 or 243. May end the program
  // (time-out, carrier loss, a hot key that ends the visit).
  std::uint8_t GetKey();
  // A hidden line, echoed with the configured mask character.
  std::string ReadMasked();
  // Appends an entry to Time.Log and trims it. The configured maximum is
  // taken within 25 to 400 (a value outside is treated as the nearer
  // bound), so the trim never addresses a slot outside 1 to 400.
  void TimeLogAdd(std::string_view entry);
  // Takes the player on line out of Eternal Limbo.
  void LeaveLimbo();

  // The maximum TimeLogAdd works with for a configured TimeLogMax.
  static int EffectiveTimeLogMax(std::int16_t configured);

 private:
  [[noreturn]] void KeyboardTimeout();
  [[noreturn]] void CarrierLost();
  // Blocks until a local key or a line byte may be waiting, or until the
  // next clock second when the deadline is watched.
  void WaitForActivity();

  Door& door_;
};

}  // namespace door
