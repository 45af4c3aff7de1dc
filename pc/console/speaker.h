// The PC speaker and the BIOS beep, as the screen code uses them. The
// console is one; tests and tools that want silence or a log have their own.
#pragma once

namespace pc {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Sound(int frequency_hz) = 0;
  virtual void NoSound() = 0;
  // BIOS teletype output of 07h.
  virtual void BiosBeep() = 0;
};

}  // namespace pc
