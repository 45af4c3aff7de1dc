// What a driver reaches of a COM port besides its registers: the host's
// buffer behind the wire, which stands in for a resident driver's receive
// buffer.
#pragma once

namespace pc {

class ReceiveBuffer {
 public:
  // Throws away the received byte and whatever has arrived and not been read.
  virtual void DiscardReceived() = 0;

 protected:
  ~ReceiveBuffer() = default;
};

}  // namespace pc
