// The caller's line as the door's parts use it: bytes both ways, the
// carrier, the DTR drop, and the port given back at the end of a visit.
// SerialLine is the caller's line (the FOSSIL driver or the internal UART
// routines); a test gives output, chat or screens a line of its own, with no
// machine behind it.
#pragma once

#include <cstdint>

namespace line {

class Line {
 public:
  virtual ~Line() = default;

  // True when ReadByte may have a byte.
  virtual bool ByteWaiting() = 0;
  // The next byte, or 0 when there is none.
  virtual std::uint8_t ReadByte() = 0;
  virtual void SendByte(std::uint8_t ch) = 0;
  virtual void DropDtr() = 0;
  virtual bool CarrierPresent() = 0;
  // Readable once a byte has been stored since the last ByteWaiting() that
  // said no; -1 when the line gives no notice (poll with a short timeout).
  virtual int ReceiveEventFd() const = 0;
  // Gives the port back to the BBS. hang_up: the call is to be hung up. True
  // when the modem still has to be told (the Hayes escape and ATH through
  // the door output, then DropDtr).
  virtual bool GiveBack(bool hang_up) = 0;
};

}  // namespace line
