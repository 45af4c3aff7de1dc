/*
 * Keeps the UART's registers and turns each access, from the program or from the host side, into
 * state changes and outputs. A method changes state and queues what follows from it, then Changed
 * works out the interrupt line, and DeliverOutputs hands the queue on in order. No lock is taken
 * here: the caller holds the machine's. A sent byte waits in THR until the host side looks at it
 * with TransmitHolding and confirms it with TransmitTaken.
 */
#include "pc/machine/uart8250.h"

namespace pc {
namespace {

std::uint8_t LowByte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
std::uint8_t HighByte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }

std::uint8_t ModemLineBits(const ModemInputs& lines) {
  std::uint8_t bits = 0;
  if (lines.cts) bits |= Msr::kCts;
  if (lines.dsr) bits |= Msr::kDsr;
  if (lines.ring) bits |= Msr::kRing;
  if (lines.carrier) bits |= Msr::kCarrier;
  return bits;
}

}  // namespace

std::pair<bool, bool> Uart8250::ModemControl() const {
  return {(mcr_ & Mcr::kDtr) != 0, (mcr_ & Mcr::kRts) != 0};
}

// Names only the most urgent enabled cause, in the chip's fixed order. With an overrun and a
// received byte both pending it gives line status first, and received data once LSR has been read.
std::uint8_t Uart8250::InterruptId() const {
  if ((ier_ & Ier::kLineStatus) != 0 && overrun_) return Iir::kLineStatus;
  if ((ier_ & Ier::kReceivedData) != 0 && data_ready_) return Iir::kReceivedData;
  if ((ier_ & Ier::kTransmitterEmpty) != 0 && transmitter_interrupt_) {
    return Iir::kTransmitterEmpty;
  }
  if ((ier_ & Ier::kModemStatus) != 0 && msr_deltas_ != 0) return Iir::kModemStatus;
  return Iir::kNonePending;
}

// Must follow every change that can move the interrupt line. OUT2 gates the line as on the PC, so
// with OUT2 low a pending cause shows in IIR but raises no interrupt.
void Uart8250::Changed() {
  const bool high = (mcr_ & Mcr::kOut2) != 0 && InterruptId() != Iir::kNonePending;
  if (high != output_high_) {
    output_high_ = high;
    Queue(OutputKind::kInterrupt, high);
  }
  // Counts the change even when the line kept its level.
  ++change_count_;
}

// Only records the output; the caller must still run DeliverOutputs.
void Uart8250::Queue(OutputKind kind, bool first, bool second) {
  pending_.push_back({kind, first, second});
}

void Uart8250::DeliverOutputs() {
  // One loop at a time hands the outputs on, in the order they happened and
  // none merged away: a fall and a rise in quick succession must reach an
  // edge-triggered controller as a new request.
  if (delivering_) return;
  // A handler may call back into the UART: its nested call returns above, and this loop delivers
  // what it queued.
  delivering_ = true;
  while (!pending_.empty()) {
    // Copied and removed before the call, since a handler may add to the queue.
    const PendingOutput next = pending_.front();
    pending_.pop_front();
    switch (next.kind) {
      case OutputKind::kInterrupt:
        if (outputs_.interrupt) outputs_.interrupt(next.first);
        break;
      case OutputKind::kReceived:
        if (outputs_.received) outputs_.received();
        break;
      case OutputKind::kTransmit:
        if (outputs_.transmit) outputs_.transmit();
        break;
      case OutputKind::kReceiverFree:
        if (outputs_.receiver_free) outputs_.receiver_free();
        break;
      case OutputKind::kModemControl:
        if (outputs_.modem_control) outputs_.modem_control(next.first, next.second);
        break;
    }
  }
  delivering_ = false;
}

// Deltas pile up until MSR is read. If CTS falls and rises between two reads, its level looks
// unchanged but its delta bit is set. Ring counts only when it ends.
void Uart8250::ApplyModemInputs(const ModemInputs& lines) {
  if (lines.cts != inputs_.cts) msr_deltas_ |= Msr::kDeltaCts;
  if (lines.dsr != inputs_.dsr) msr_deltas_ |= Msr::kDeltaDsr;
  if (inputs_.ring && !lines.ring) msr_deltas_ |= Msr::kTrailingEdgeRing;
  if (lines.carrier != inputs_.carrier) msr_deltas_ |= Msr::kDeltaCarrier;
  inputs_ = lines;
}

std::uint8_t Uart8250::TakeModemStatus() {
  const auto value = static_cast<std::uint8_t>(ModemLineBits(inputs_) | msr_deltas_);
  msr_deltas_ = 0;
  return value;
}

std::uint8_t Uart8250::Read(std::uint16_t offset) {
  // Done first, so that levels and deltas below are those of this moment. The handler may come
  // back in through SetModemInputs.
  if (offset == UartRegister::kModemStatus && outputs_.sample_modem_inputs) {
    outputs_.sample_modem_inputs();
  }
  const bool dlab = (lcr_ & Lcr::kDivisorLatchAccess) != 0;
  bool changed = false;  // a read that clears nothing is no change: a waiter polling it sleeps
  std::uint8_t value = 0;
  switch (offset) {
    case UartRegister::kData:
      if (dlab) return LowByte(divisor_);
      value = rbr_;
      // Only the first read frees the register; reading again gives the same byte and asks for no
      // other.
      if (data_ready_) {
        data_ready_ = false;
        changed = true;
        Queue(OutputKind::kReceiverFree);
      }
      break;
    case UartRegister::kInterruptEnable:
      return dlab ? HighByte(divisor_) : ier_;
    case UartRegister::kInterruptId:
      value = InterruptId();
      // Reading the identification acknowledges a THR-empty interrupt.
      if (value == Iir::kTransmitterEmpty) {
        // Cleared only when it was the cause reported: one hidden behind a more urgent cause stays
        // pending.
        transmitter_interrupt_ = false;
        changed = true;
      }
      break;
    case UartRegister::kLineControl:
      return lcr_;
    case UartRegister::kModemControl:
      return mcr_;
    case UartRegister::kLineStatus:
      if (data_ready_) value |= Lsr::kDataReady;
      if (overrun_) value |= Lsr::kOverrun;
      if (!thr_full_) value |= Lsr::kTransmitterHoldingEmpty;
      // Once the port has taken a byte into its buffer, THR shows empty while this bit stays low
      // until the buffer is written out.
      if (!thr_full_ && !transmitter_busy_) value |= Lsr::kTransmitterEmpty;
      changed = overrun_;
      // Reading LSR clears the overrun; data ready stays until the byte itself is read.
      overrun_ = false;
      break;
    case UartRegister::kModemStatus:
      changed = msr_deltas_ != 0;
      value = TakeModemStatus();
      break;
    case UartRegister::kScratch:
      return scratch_;
    default:
      return 0xFF;
  }
  if (changed) Changed();
  DeliverOutputs();
  return value;
}

void Uart8250::Write(std::uint16_t offset, std::uint8_t value) {
  const bool dlab = (lcr_ & Lcr::kDivisorLatchAccess) != 0;
  switch (offset) {
    case UartRegister::kData:
      if (dlab) {
        // Each half of the divisor is replaced alone: 80h here and 01h at the next register make
        // 0180h. It is stored and read back, with no output.
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        return;
      }
      thr_ = value;  // a byte still waiting in THR is overwritten, as on the chip
      thr_full_ = true;
      // Gives each byte written a number, by which TransmitTaken knows it from one that overwrote
      // it.
      ++thr_load_;
      transmitter_interrupt_ = false;
      Queue(OutputKind::kTransmit);
      Changed();
      break;
    case UartRegister::kInterruptEnable:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        return;
      }
      ier_ = value & Ier::kAll;
      // Enabling the THR-empty interrupt while THR is empty raises it.
      if ((ier_ & Ier::kTransmitterEmpty) != 0 && !thr_full_) transmitter_interrupt_ = true;
      Changed();
      break;
    case UartRegister::kLineControl:
      lcr_ = value;
      return;
    case UartRegister::kModemControl: {
      constexpr std::uint8_t kLines = Mcr::kDtr | Mcr::kRts;
      const std::uint8_t before = mcr_;
      mcr_ = value & Mcr::kAll;
      // Only DTR and RTS reach the wire. A change of OUT2 alone acts through Changed, on the
      // interrupt line.
      if (((before ^ mcr_) & kLines) != 0) {
        Queue(OutputKind::kModemControl, (mcr_ & Mcr::kDtr) != 0, (mcr_ & Mcr::kRts) != 0);
      }
      Changed();
      break;
    }
    case UartRegister::kScratch:
      scratch_ = value;
      return;
    default:
      return;  // IIR, LSR and MSR are read-only
  }
  DeliverOutputs();
}

// A byte still unread is lost to the new one and marked as overrun, so the port asks CanReceive
// before it calls.
void Uart8250::ReceiveByte(std::uint8_t byte) {
  if (data_ready_) overrun_ = true;
  rbr_ = byte;
  data_ready_ = true;
  Queue(OutputKind::kReceived);
  Changed();
  DeliverOutputs();
}

void Uart8250::SetModemInputs(const ModemInputs& lines) {
  if (lines == inputs_) return;
  ApplyModemInputs(lines);
  Changed();
  DeliverOutputs();
}

std::optional<HeldByte> Uart8250::TransmitHolding() const {
  if (!thr_full_) return std::nullopt;
  return HeldByte{thr_, thr_load_};
}

// The load must be the one TransmitHolding gave. If byte 5 was looked at and the program has since
// written byte 6, the call does nothing and byte 6 stays to be sent.
void Uart8250::TransmitTaken(std::uint32_t load) {
  if (!thr_full_ || load != thr_load_) return;
  thr_full_ = false;
  // Set even while IER has it disabled; it then shows when the program enables it, unless THR is
  // written first.
  transmitter_interrupt_ = true;
  Changed();
  DeliverOutputs();
}

// Shows only in LSR's transmitter-empty bit; no interrupt depends on it.
void Uart8250::SetTransmitterBusy(bool busy) {
  if (busy == transmitter_busy_) return;
  transmitter_busy_ = busy;
  Changed();
  DeliverOutputs();
}

void Uart8250::Connect(bool dtr, bool rts, const ModemInputs& lines) {
  mcr_ = static_cast<std::uint8_t>(mcr_ & ~(Mcr::kDtr | Mcr::kRts));
  if (dtr) mcr_ |= Mcr::kDtr;
  if (rts) mcr_ |= Mcr::kRts;
  // Assigned directly, so no deltas arise. No modem-control output is queued either, as the wire
  // already has these levels.
  inputs_ = lines;
  Changed();
  DeliverOutputs();
}

void Uart8250::Disconnect() {
  data_ready_ = false;
  thr_full_ = false;
  transmitter_busy_ = false;
  // Unlike Connect this goes through the deltas, so a carrier that was up is seen to fall and can
  // interrupt.
  ApplyModemInputs(ModemInputs{});
  Changed();
  DeliverOutputs();
}

// Queues no request for the next byte: the port empties its own buffer in the same step, so none
// is waiting.
void Uart8250::DiscardReceived() {
  data_ready_ = false;
  Changed();
  DeliverOutputs();
}

}  // namespace pc
