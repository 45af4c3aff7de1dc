// A COM port's connection to the host: the wire behind a UART, the host's
// buffers both ways, and the thread that moves bytes and line levels between
// them.
//
// Transmit: a byte written to THR leaves it at once for the host's transmit
// buffer (kTransmitBuffer bytes, more than a 16550's FIFO), so THR shows
// empty as soon as the byte has gone there; the thread writes the buffer to
// the wire in batches, the first byte of a batch waiting up to
// kTransmitGather for the ones the program sends after it. Only a full
// buffer keeps THR full (and goes to the wire at once), so a far side that
// stops taking bytes still stops the program's bounded waits. LSR's
// transmitter-empty bit stays low until the buffer has reached the wire. A
// byte written while nobody is on the line (no wire, or its far side gone)
// is taken at once and dropped.
//
// Receive: the thread reads what the wire has, in batches, into the host's
// receive buffer, which stands in for the modem's; the next byte is placed
// in RBR as soon as the program has read the previous one, so no byte is
// overrun.
//
// The modem lines are looked at whenever MSR is read and at least every
// 50 ms, so carrier and CTS changes raise their interrupt without a read.
//
// The port is the host side of the machine: it touches its wire, its
// buffers and its UART only under the machine's one lock.
//
// No wire: no carrier, no data, CTS low.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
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
  static constexpr std::size_t kTransmitBuffer = 256;
  static constexpr std::size_t kReceiveBuffer = 4096;
  // A program sends a byte at a time, and a wake-up and a write() per byte
  // cost far more than the byte: half a millisecond (six bytes' time on a
  // 115200 line, nothing a caller can see) gathers a batch.
  static constexpr std::chrono::microseconds kTransmitGather{500};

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
  void OnReceiverFree();
  void OnModemControl();
  // The UART's request before an MSR read: runs with the lock held.
  void SampleModemInputs();

 private:
  // With the lock held.
  void TakeFromThr();
  void FeedRbr();
  void DropTransmit();

  void IoLoop();

  Uart8250& uart_;
  MachineLock& lock_;
  std::unique_ptr<SerialWire> wire_;
  bool peer_gone_ = false;  // as last seen; the thread looks again each round
  bool stop_io_ = false;
  EventFd wake_;
  std::thread io_thread_;

  std::array<std::uint8_t, kTransmitBuffer> transmit_{};
  std::size_t transmit_size_ = 0;
  std::chrono::steady_clock::time_point transmit_since_;  // of the batch's first byte
  std::array<std::uint8_t, kReceiveBuffer> receive_{};
  std::size_t receive_start_ = 0;  // bytes before it were placed in RBR
  std::size_t receive_end_ = 0;
};

}  // namespace pc
