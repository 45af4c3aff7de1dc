// The 8250 UART of a PC COM port.
//
// Registers (offsets from the base port):
//   +0 RBR (read) / THR (write); with LCR bit 7 (DLAB) the divisor latch low
//   +1 IER; with DLAB the divisor latch high
//   +2 IIR (read only)
//   +3 LCR   +4 MCR   +5 LSR   +6 MSR   +7 scratch
// No FIFO, as on the 8250 and 16450. The interrupt output is gated on OUT2
// (MCR bit 3), as the PC wires it, and recomputed after every change.
//
// The far side is a SerialWire (none: no carrier, no data, CTS low). A thread
// of the UART moves bytes between the wire and the registers: it places the
// next arriving byte in RBR only once the program has read the previous one,
// so the host's buffer stands in for the modem's and no byte is overrun; and
// it hands a byte written to THR to the wire, THR showing empty again once the
// wire has taken it. A wire whose other side stops reading therefore keeps THR
// full, which the program's bounded waits see.
//
// Loopback mode (MCR bit 4) is stored but not modelled.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "pc/machine/io_bus.h"
#include "pc/machine/serial_wire.h"

namespace pc {

// Register offsets.
struct UartRegister {
  static constexpr std::uint16_t kData = 0;             // RBR / THR / DLL
  static constexpr std::uint16_t kInterruptEnable = 1;  // IER / DLM
  static constexpr std::uint16_t kInterruptId = 2;      // IIR
  static constexpr std::uint16_t kLineControl = 3;      // LCR
  static constexpr std::uint16_t kModemControl = 4;     // MCR
  static constexpr std::uint16_t kLineStatus = 5;       // LSR
  static constexpr std::uint16_t kModemStatus = 6;      // MSR
  static constexpr std::uint16_t kScratch = 7;
  static constexpr std::uint16_t kCount = 8;
};

// Interrupt enable register bits.
struct Ier {
  static constexpr std::uint8_t kReceivedData = 0x01;
  static constexpr std::uint8_t kTransmitterEmpty = 0x02;
  static constexpr std::uint8_t kLineStatus = 0x04;
  static constexpr std::uint8_t kModemStatus = 0x08;
  static constexpr std::uint8_t kAll = 0x0F;
};

// Interrupt identification values, highest priority first.
struct Iir {
  static constexpr std::uint8_t kLineStatus = 0x06;
  static constexpr std::uint8_t kReceivedData = 0x04;
  static constexpr std::uint8_t kTransmitterEmpty = 0x02;
  static constexpr std::uint8_t kModemStatus = 0x00;
  static constexpr std::uint8_t kNonePending = 0x01;
};

struct Lcr {
  static constexpr std::uint8_t kDivisorLatchAccess = 0x80;
};

struct Mcr {
  static constexpr std::uint8_t kDtr = 0x01;
  static constexpr std::uint8_t kRts = 0x02;
  static constexpr std::uint8_t kOut1 = 0x04;
  static constexpr std::uint8_t kOut2 = 0x08;  // gates the interrupt output
  static constexpr std::uint8_t kLoopback = 0x10;
  static constexpr std::uint8_t kAll = 0x1F;
};

struct Lsr {
  static constexpr std::uint8_t kDataReady = 0x01;
  static constexpr std::uint8_t kOverrun = 0x02;
  static constexpr std::uint8_t kTransmitterHoldingEmpty = 0x20;
  static constexpr std::uint8_t kTransmitterEmpty = 0x40;
};

struct Msr {
  static constexpr std::uint8_t kDeltaCts = 0x01;
  static constexpr std::uint8_t kDeltaDsr = 0x02;
  static constexpr std::uint8_t kTrailingEdgeRing = 0x04;
  static constexpr std::uint8_t kDeltaCarrier = 0x08;
  static constexpr std::uint8_t kCts = 0x10;
  static constexpr std::uint8_t kDsr = 0x20;
  static constexpr std::uint8_t kRing = 0x40;
  static constexpr std::uint8_t kCarrier = 0x80;
};

class Uart8250 final : public IoDevice {
 public:
  Uart8250();
  ~Uart8250() override;
  Uart8250(const Uart8250&) = delete;
  Uart8250& operator=(const Uart8250&) = delete;

  std::uint8_t Read(std::uint16_t offset) override;
  void Write(std::uint16_t offset, std::uint8_t value) override;
  void WaitForChange(std::chrono::steady_clock::time_point deadline) override;

  // The interrupt output, wired by the machine to an interrupt controller
  // input. Called with the new level whenever it changes.
  void SetInterruptOutput(std::function<void(bool high)> output);
  bool InterruptOutput() const;
  // Called (under the UART's lock: keep it short) whenever a byte from the
  // wire lands in RBR.
  void SetReceiveNotify(std::function<void()> notify);

  // Connects a wire (replacing any other). MCR's DTR and RTS take the levels
  // the host left on it, as the BBS left the modem up.
  void Attach(std::unique_ptr<SerialWire> wire);
  // Disconnects and returns the wire (null when none).
  std::unique_ptr<SerialWire> Detach();
  // The wire, for looking at its recorded DTR changes; null when none.
  const SerialWire* Wire() const;

  // Drops the received byte and whatever the wire holds unread (a driver's
  // input purge); not a register access.
  void DiscardReceived();

 private:
  std::uint8_t InterruptIdLocked() const;
  std::uint8_t ModemStatusLocked();
  void RefreshModemInputsLocked();
  void UpdateInterruptLocked();
  void ChangedLocked();
  void Poke();
  void StopIoThread(std::unique_lock<std::mutex>& lock);
  void IoLoop();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;

  std::uint8_t rbr_ = 0;
  bool data_ready_ = false;
  bool overrun_ = false;
  std::uint8_t thr_ = 0;
  bool thr_full_ = false;
  bool transmitter_interrupt_ = false;  // THR-empty interrupt not yet acknowledged
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t scratch_ = 0;
  std::uint16_t divisor_ = 0x000C;  // 9600 bit/s
  ModemInputs inputs_{};
  std::uint8_t msr_deltas_ = 0;
  bool output_high_ = false;
  std::function<void(bool)> output_;
  std::function<void()> receive_notify_;

  std::unique_ptr<SerialWire> wire_;
  bool stop_io_ = false;
  int wake_fd_ = -1;
  std::thread io_thread_;
};

}  // namespace pc
