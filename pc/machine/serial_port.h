// A COM port's connection to the host: the wire behind a UART, and the thread
// that moves bytes and line levels between the two.
//
// The thread places the next byte from the wire in RBR only once the program
// has read the previous one, so the host's buffer stands in for the modem's
// and no byte is overrun; it hands the byte in THR to the wire when the wire
// can take it, and THR shows empty again only then. A byte written while
// nobody is on the line (no wire, or its far side gone) is taken at once.
// The modem lines are looked at whenever MSR is read and at least every
// 50 ms, so carrier and CTS changes raise their interrupt without a read.
//
// The port is the host side of the machine: it touches its wire and its
// UART only under the machine's one lock.
//
// No wire: no carrier, no data, CTS low.
#pragma once

#include <memory>
#include <thread>

#include "pc/base/event_fd.h"
#include "pc/machine/machine_lock.h"
#include "pc/machine/receive_buffer.h"
#include "pc/machine/serial_wire.h"
#include "pc/machine/uart8250.h"

namespace pc {

class SerialPort final : public ReceiveBuffer {
 public:
  // The UART and the lock must outlive the port.
  SerialPort(Uart8250& uart, MachineLock& lock);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Connects a wire (replacing any other). MCR's DTR and RTS take the levels
  // the host left on it, as the BBS left the modem up.
  void Attach(std::unique_ptr<SerialWire> wire);
  // Disconnects and returns the wire (null when none).
  std::unique_ptr<SerialWire> Detach();

  void DiscardReceived() override;

  // The UART's serial-side outputs, wired by the machine: each runs after
  // the machine's lock is released and takes it again.
  void OnTransmit();
  void OnReceiverFree() const { wake_.Signal(); }
  void OnModemControl();
  // The UART's request before an MSR read: runs with the lock held.
  void SampleModemInputs();

 private:
  void IoLoop();

  Uart8250& uart_;
  MachineLock& lock_;
  std::unique_ptr<SerialWire> wire_;
  bool stop_io_ = false;
  EventFd wake_;
  std::thread io_thread_;
};

}  // namespace pc
