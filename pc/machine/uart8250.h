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
// The chip alone: plain state, with no lock and no thread of its own. It
// knows neither its base address nor what is wired to it. Its serial side is
// a set of inputs (a received byte, the modem status lines, "the far side
// took the byte in THR") and outputs (UartOutputs: the interrupt line, "a
// byte landed in RBR", "THR was loaded", "RBR is free again", DTR and RTS),
// as the pins of the real part. Whoever connects it (a SerialPort, a test)
// decides when a byte arrives and when a byte written to THR has gone: THR
// shows full from the write until then.
//
// In a machine every call is made with the machine's one lock held
// (machine_lock.h). The outputs are called after the call's change is made,
// in the order the changes happened, one at a time: an output may call back
// into the chip (a routine reading IIR), and what that call changes is
// handed on after the output returns, never inside it. The interrupt line's
// edges are all handed on, none merged away.
//
// The modem status lines are read at the moment MSR is read: the chip asks
// its far side to bring them up to date first (sample_modem_inputs, called
// at once, not queued), as a real chip shows the pins' levels of that
// instant.
//
// Departures from the part: a received byte that finds RBR still full
// replaces it and sets the overrun bit; the port that moves bytes from a wire
// waits for RBR to be free, so the host's buffer stands in for the modem's
// and nothing is lost. Loopback mode (MCR bit 4) is stored but not modelled.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "pc/machine/io_bus.h"
#include "pc/machine/modem_lines.h"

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

// The byte a program loaded into THR, and which load it was: a byte written
// over a full THR is a new load, and the far side ends only the load it took.
struct HeldByte {
  std::uint8_t value = 0;
  std::uint32_t load = 0;
};

// The chip's outputs (see the file comment). Each may be empty.
struct UartOutputs {
  // The interrupt output, wired by the machine to an interrupt controller
  // input: called with the new level on every edge.
  std::function<void(bool high)> interrupt;
  // A received byte landed in RBR.
  std::function<void()> received;
  // THR was loaded: a byte waits for the far side (TransmitHolding).
  std::function<void()> transmit;
  // RBR was read: there is room for the next received byte.
  std::function<void()> receiver_free;
  // DTR or RTS changed (MCR): the levels of that change.
  std::function<void(bool dtr, bool rts)> modem_control;
  // Not an output but the one request of the chip: MSR is about to be read,
  // bring the modem inputs up to date now (SetModemInputs). Called at once.
  std::function<void()> sample_modem_inputs;
};

class Uart8250 final : public IoDevice {
 public:
  Uart8250() = default;
  Uart8250(const Uart8250&) = delete;
  Uart8250& operator=(const Uart8250&) = delete;

  // The program's side: register reads and writes (offsets of UartRegister).
  std::uint8_t Read(std::uint16_t offset) override;
  void Write(std::uint16_t offset, std::uint8_t value) override;
  std::uint64_t ChangeCount() const override { return change_count_; }

  // Set before the chip is used.
  void SetOutputs(UartOutputs outputs) { outputs_ = std::move(outputs); }

  // Inputs from the serial side.
  // A byte arrived (see the file comment for a byte that finds RBR full).
  void ReceiveByte(std::uint8_t byte);
  // Whether RBR is free for the next byte.
  bool CanReceive() const { return !data_ready_; }
  // The modem status lines now; a change sets its MSR delta bit (the same
  // levels again are no change).
  void SetModemInputs(const ModemInputs& lines);
  // The byte waiting in THR, if any.
  std::optional<HeldByte> TransmitHolding() const;
  // The far side took the byte of that load, or there is nobody to take it:
  // THR shows empty and the THR-empty interrupt is raised. A load the
  // program has since written over is not ended by this.
  void TransmitTaken(std::uint32_t load);
  // Bytes taken from THR have not all left the far side yet (its buffer
  // stands in for the shift register): LSR's transmitter-empty bit stays
  // low until they have.
  void SetTransmitterBusy(bool busy);
  // A line is connected: DTR and RTS take the levels the host left on it
  // (as the BBS left the modem up) without a modem_control call, and its
  // modem inputs are the starting point, not a change.
  void Connect(bool dtr, bool rts, const ModemInputs& lines);
  // The line is gone: RBR and THR are emptied and every modem input falls.
  void Disconnect();
  // Drops the received byte (a driver's input purge); no receiver_free call,
  // the caller drops the rest itself.
  void DiscardReceived();

  // Outputs as they stand.
  bool InterruptOutput() const { return output_high_; }
  // DTR and RTS as MCR has them.
  std::pair<bool, bool> ModemControl() const;

 private:
  enum class OutputKind : std::uint8_t { kInterrupt, kReceived, kTransmit, kReceiverFree, kModemControl };
  struct PendingOutput {
    OutputKind kind = OutputKind::kInterrupt;
    bool first = false;  // the interrupt level, or DTR
    bool second = false;  // RTS
  };

  std::uint8_t InterruptId() const;
  std::uint8_t TakeModemStatus();
  void ApplyModemInputs(const ModemInputs& lines);
  // After a change: the interrupt line follows, and waiters see a new count.
  void Changed();
  void Queue(OutputKind kind, bool first = false, bool second = false);
  // Hands the queued outputs on, in order; a call made from inside an output
  // leaves its own to the loop already running.
  void DeliverOutputs();

  std::uint64_t change_count_ = 0;
  std::uint8_t rbr_ = 0;
  bool data_ready_ = false;
  bool overrun_ = false;
  std::uint8_t thr_ = 0;
  bool thr_full_ = false;
  bool transmitter_busy_ = false;
  std::uint32_t thr_load_ = 0;
  bool transmitter_interrupt_ = false;  // THR-empty interrupt not yet acknowledged
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t scratch_ = 0;
  std::uint16_t divisor_ = 0x000C;  // 9600 bit/s
  ModemInputs inputs_{};
  std::uint8_t msr_deltas_ = 0;
  bool output_high_ = false;

  std::deque<PendingOutput> pending_;
  bool delivering_ = false;
  UartOutputs outputs_;
};

}  // namespace pc
