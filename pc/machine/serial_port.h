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
// No wire: no carrier, no data, CTS low.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "pc/machine/receive_buffer.h"
#include "pc/machine/serial_wire.h"
#include "pc/machine/uart8250.h"

namespace pc {

class SerialPort final : public ReceiveBuffer {
 public:
  // Connects itself to the UART's serial side; the UART must outlive it.
  explicit SerialPort(Uart8250& uart);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Connects a wire (replacing any other). MCR's DTR and RTS take the levels
  // the host left on it, as the BBS left the modem up.
  void Attach(std::unique_ptr<SerialWire> wire);
  // Disconnects and returns the wire (null when none).
  std::unique_ptr<SerialWire> Detach();
  // The wire, for looking at its recorded DTR changes; null when none.
  const SerialWire* Wire() const;

  void DiscardReceived() override;

 private:
  // The UART's serial-side outputs.
  void OnTransmit();
  void OnModemControl();
  void OnSampleModemInputs();

  // Wakes the thread to look again.
  void Poke() const;
  void IoLoop();

  Uart8250& uart_;
  // Guards the wire. Taken before the UART's own lock, never after: the UART
  // calls out to here with none of its locks held.
  mutable std::mutex mutex_;
  std::unique_ptr<SerialWire> wire_;
  bool stop_io_ = false;
  int wake_fd_ = -1;
  std::thread io_thread_;
};

}  // namespace pc
