// Key input from the local keyboard and the caller, with the caller's
// three-minute inactivity time-out, hidden line input, and the time log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

class Door;

class KeyInput {
 public:
  explicit KeyInput(Door& door) : door_(door) {}

  // An ordinary key from either side; never 0 or 243. May end the program
  // (time-out, carrier loss, a hot key that ends the visit).
  std::uint8_t GetKey();
  // A hidden line, echoed with the configured mask character.
  std::string ReadMasked();
  // Appends an entry to Time.Log and trims it.
  void TimeLogAdd(std::string_view entry);
  // Takes the player on line out of Eternal Limbo.
  void LeaveLimbo();

 private:
  Door& door_;
};

}  // namespace door
