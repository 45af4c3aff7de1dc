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

void Uart8250::SetInterruptOutput(std::function<void(bool high)> output) {
  interrupt_output_ = std::move(output);
}

void Uart8250::SetReceiveNotify(std::function<void()> notify) {
  receive_notify_ = std::move(notify);
}

void Uart8250::SetSerialSide(UartSerialSide side) { side_ = std::move(side); }

bool Uart8250::InterruptOutput() const {
  std::lock_guard lock(mutex_);
  return output_high_;
}

std::pair<bool, bool> Uart8250::ModemControl() const {
  std::lock_guard lock(mutex_);
  return {(mcr_ & Mcr::kDtr) != 0, (mcr_ & Mcr::kRts) != 0};
}

std::uint8_t Uart8250::InterruptIdLocked() const {
  if ((ier_ & Ier::kLineStatus) != 0 && overrun_) return Iir::kLineStatus;
  if ((ier_ & Ier::kReceivedData) != 0 && data_ready_) return Iir::kReceivedData;
  if ((ier_ & Ier::kTransmitterEmpty) != 0 && transmitter_interrupt_) {
    return Iir::kTransmitterEmpty;
  }
  if ((ier_ & Ier::kModemStatus) != 0 && msr_deltas_ != 0) return Iir::kModemStatus;
  return Iir::kNonePending;
}

void Uart8250::ChangedLocked() {
  const bool high = (mcr_ & Mcr::kOut2) != 0 && InterruptIdLocked() != Iir::kNonePending;
  if (high != output_high_) {
    output_high_ = high;
    ++output_edges_;
  }
  ++generation_;
  changed_.notify_all();
}

void Uart8250::DeliverInterrupt() {
  // One thread at a time hands the edges on, in the order they happened and
  // none merged away: a fall and a rise in quick succession must reach an
  // edge-triggered controller as a new request. A thread that finds another
  // delivering (or a receiver calling back in) leaves its edges to it.
  {
    std::lock_guard lock(mutex_);
    if (delivering_) return;
    delivering_ = true;
  }
  for (;;) {
    bool high = false;
    {
      std::lock_guard lock(mutex_);
      if (delivered_edges_ == output_edges_) {
        delivering_ = false;
        return;
      }
      ++delivered_edges_;
      delivered_high_ = !delivered_high_;
      high = delivered_high_;
    }
    if (interrupt_output_) interrupt_output_(high);
  }
}

void Uart8250::SetModemInputsLocked(const ModemInputs& lines) {
  if (lines.cts != inputs_.cts) msr_deltas_ |= Msr::kDeltaCts;
  if (lines.dsr != inputs_.dsr) msr_deltas_ |= Msr::kDeltaDsr;
  if (inputs_.ring && !lines.ring) msr_deltas_ |= Msr::kTrailingEdgeRing;
  if (lines.carrier != inputs_.carrier) msr_deltas_ |= Msr::kDeltaCarrier;
  inputs_ = lines;
}

std::uint8_t Uart8250::ModemStatusLocked() {
  const auto value = static_cast<std::uint8_t>(ModemLineBits(inputs_) | msr_deltas_);
  msr_deltas_ = 0;
  return value;
}

std::uint8_t Uart8250::Read(std::uint16_t offset) {
  if (offset == UartRegister::kModemStatus) Notify(side_.sample_modem_inputs);
  bool freed = false;
  bool changed = false;  // a read that clears nothing is no change: a waiter polling it sleeps
  std::uint8_t value = 0;
  {
    std::lock_guard lock(mutex_);
    const bool dlab = (lcr_ & Lcr::kDivisorLatchAccess) != 0;
    switch (offset) {
      case UartRegister::kData:
        if (dlab) return LowByte(divisor_);
        value = rbr_;
        freed = data_ready_;
        changed = data_ready_;
        data_ready_ = false;
        break;
      case UartRegister::kInterruptEnable:
        return dlab ? HighByte(divisor_) : ier_;
      case UartRegister::kInterruptId:
        value = InterruptIdLocked();
        // Reading the identification acknowledges a THR-empty interrupt.
        if (value == Iir::kTransmitterEmpty) {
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
        if (!thr_full_) value |= Lsr::kTransmitterHoldingEmpty | Lsr::kTransmitterEmpty;
        changed = overrun_;
        overrun_ = false;
        break;
      case UartRegister::kModemStatus:
        changed = msr_deltas_ != 0;
        value = ModemStatusLocked();
        break;
      case UartRegister::kScratch:
        return scratch_;
      default:
        return 0xFF;
    }
    if (changed) ChangedLocked();
  }
  if (freed) Notify(side_.receiver_free);
  DeliverInterrupt();
  return value;
}

void Uart8250::Write(std::uint16_t offset, std::uint8_t value) {
  bool loaded = false;
  std::optional<std::pair<bool, bool>> modem_control;
  {
    std::lock_guard lock(mutex_);
    const bool dlab = (lcr_ & Lcr::kDivisorLatchAccess) != 0;
    switch (offset) {
      case UartRegister::kData:
        if (dlab) {
          divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
          return;
        }
        thr_ = value;  // a byte still waiting in THR is overwritten, as on the chip
        thr_full_ = true;
        ++thr_load_;
        transmitter_interrupt_ = false;
        loaded = true;
        break;
      case UartRegister::kInterruptEnable:
        if (dlab) {
          divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
          return;
        }
        ier_ = value & Ier::kAll;
        // Enabling the THR-empty interrupt while THR is empty raises it.
        if ((ier_ & Ier::kTransmitterEmpty) != 0 && !thr_full_) transmitter_interrupt_ = true;
        break;
      case UartRegister::kLineControl:
        lcr_ = value;
        return;
      case UartRegister::kModemControl: {
        constexpr std::uint8_t kLines = Mcr::kDtr | Mcr::kRts;
        const std::uint8_t before = mcr_;
        mcr_ = value & Mcr::kAll;
        if (((before ^ mcr_) & kLines) != 0) {
          modem_control = std::pair{(mcr_ & Mcr::kDtr) != 0, (mcr_ & Mcr::kRts) != 0};
        }
        break;
      }
      case UartRegister::kScratch:
        scratch_ = value;
        return;
      default:
        return;  // IIR, LSR and MSR are read-only
    }
    ChangedLocked();
  }
  if (loaded) Notify(side_.transmit);
  if (modem_control && side_.modem_control) {
    side_.modem_control(modem_control->first, modem_control->second);
  }
  DeliverInterrupt();
}

std::uint64_t Uart8250::ChangeCount() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void Uart8250::WaitForChange(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return generation_ != seen; });
}

void Uart8250::ReceiveByte(std::uint8_t byte) {
  {
    std::lock_guard lock(mutex_);
    if (data_ready_) overrun_ = true;
    rbr_ = byte;
    data_ready_ = true;
    ChangedLocked();
  }
  Notify(receive_notify_);
  DeliverInterrupt();
}

bool Uart8250::CanReceive() const {
  std::lock_guard lock(mutex_);
  return !data_ready_;
}

void Uart8250::SetModemInputs(const ModemInputs& lines) {
  {
    std::lock_guard lock(mutex_);
    if (lines == inputs_) return;
    SetModemInputsLocked(lines);
    ChangedLocked();
  }
  DeliverInterrupt();
}

std::optional<HeldByte> Uart8250::TransmitHolding() const {
  std::lock_guard lock(mutex_);
  if (!thr_full_) return std::nullopt;
  return HeldByte{thr_, thr_load_};
}

void Uart8250::TransmitTaken(std::uint32_t load) {
  {
    std::lock_guard lock(mutex_);
    if (!thr_full_ || load != thr_load_) return;
    thr_full_ = false;
    transmitter_interrupt_ = true;
    ChangedLocked();
  }
  DeliverInterrupt();
}

void Uart8250::Connect(bool dtr, bool rts, const ModemInputs& lines) {
  {
    std::lock_guard lock(mutex_);
    mcr_ = static_cast<std::uint8_t>(mcr_ & ~(Mcr::kDtr | Mcr::kRts));
    if (dtr) mcr_ |= Mcr::kDtr;
    if (rts) mcr_ |= Mcr::kRts;
    inputs_ = lines;
    ChangedLocked();
  }
  DeliverInterrupt();
}

void Uart8250::Disconnect() {
  {
    std::lock_guard lock(mutex_);
    data_ready_ = false;
    thr_full_ = false;
    SetModemInputsLocked(ModemInputs{});
    ChangedLocked();
  }
  DeliverInterrupt();
}

void Uart8250::DiscardReceived() {
  {
    std::lock_guard lock(mutex_);
    data_ready_ = false;
    ChangedLocked();
  }
  DeliverInterrupt();
}

}  // namespace pc
