#include "pc/machine/uart8250.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pc {
namespace {

// How often the modem lines of a wire are looked at when nothing else
// happens: carrier and CTS changes show within this time.
constexpr int kModemPollMs = 50;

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

Uart8250::Uart8250() = default;

Uart8250::~Uart8250() { Detach(); }

void Uart8250::SetInterruptOutput(std::function<void(bool high)> output) {
  std::lock_guard lock(mutex_);
  output_ = std::move(output);
}

void Uart8250::SetReceiveNotify(std::function<void()> notify) {
  std::lock_guard lock(mutex_);
  receive_notify_ = std::move(notify);
}

bool Uart8250::InterruptOutput() const {
  std::lock_guard lock(mutex_);
  return output_high_;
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

void Uart8250::UpdateInterruptLocked() {
  const bool high = (mcr_ & Mcr::kOut2) != 0 && InterruptIdLocked() != Iir::kNonePending;
  if (high == output_high_) return;
  output_high_ = high;
  if (output_) output_(high);
}

void Uart8250::ChangedLocked() {
  UpdateInterruptLocked();
  ++generation_;
  changed_.notify_all();
}

void Uart8250::RefreshModemInputsLocked() {
  const ModemInputs now = wire_ ? wire_->ReadModemInputs() : ModemInputs{};
  if (now == inputs_) return;
  if (now.cts != inputs_.cts) msr_deltas_ |= Msr::kDeltaCts;
  if (now.dsr != inputs_.dsr) msr_deltas_ |= Msr::kDeltaDsr;
  if (inputs_.ring && !now.ring) msr_deltas_ |= Msr::kTrailingEdgeRing;
  if (now.carrier != inputs_.carrier) msr_deltas_ |= Msr::kDeltaCarrier;
  inputs_ = now;
}

std::uint8_t Uart8250::ModemStatusLocked() {
  RefreshModemInputsLocked();
  const auto value = static_cast<std::uint8_t>(ModemLineBits(inputs_) | msr_deltas_);
  msr_deltas_ = 0;
  return value;
}

std::uint8_t Uart8250::Read(std::uint16_t offset) {
  std::lock_guard lock(mutex_);
  const bool dlab = (lcr_ & Lcr::kDivisorLatchAccess) != 0;
  std::uint8_t value = 0;
  switch (offset) {
    case UartRegister::kData:
      if (dlab) return LowByte(divisor_);
      value = rbr_;
      if (data_ready_) {
        data_ready_ = false;
        Poke();  // room for the next byte from the wire
      }
      break;
    case UartRegister::kInterruptEnable:
      return dlab ? HighByte(divisor_) : ier_;
    case UartRegister::kInterruptId:
      value = InterruptIdLocked();
      // Reading the identification acknowledges a THR-empty interrupt.
      if (value == Iir::kTransmitterEmpty) transmitter_interrupt_ = false;
      break;
    case UartRegister::kLineControl:
      return lcr_;
    case UartRegister::kModemControl:
      return mcr_;
    case UartRegister::kLineStatus:
      if (data_ready_) value |= Lsr::kDataReady;
      if (overrun_) value |= Lsr::kOverrun;
      if (!thr_full_) value |= Lsr::kTransmitterHoldingEmpty | Lsr::kTransmitterEmpty;
      overrun_ = false;
      break;
    case UartRegister::kModemStatus:
      value = ModemStatusLocked();
      break;
    case UartRegister::kScratch:
      return scratch_;
    default:
      return 0xFF;
  }
  ChangedLocked();
  return value;
}

void Uart8250::Write(std::uint16_t offset, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  const bool dlab = (lcr_ & Lcr::kDivisorLatchAccess) != 0;
  switch (offset) {
    case UartRegister::kData:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        return;
      }
      if (!wire_ || wire_->PeerGone()) {
        // Shifted out into nothing: THR is empty again at once.
        transmitter_interrupt_ = true;
        break;
      }
      thr_ = value;  // a byte still waiting in THR is overwritten, as on the chip
      thr_full_ = true;
      transmitter_interrupt_ = false;
      Poke();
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
    case UartRegister::kModemControl:
      mcr_ = value & Mcr::kAll;
      if (wire_) wire_->SetModemOutputs((mcr_ & Mcr::kDtr) != 0, (mcr_ & Mcr::kRts) != 0);
      break;
    case UartRegister::kScratch:
      scratch_ = value;
      return;
    default:
      return;  // IIR, LSR and MSR are read-only
  }
  ChangedLocked();
}

void Uart8250::WaitForChange(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  const auto seen = generation_;
  changed_.wait_until(lock, deadline, [&] { return generation_ != seen; });
}

void Uart8250::Attach(std::unique_ptr<SerialWire> wire) {
  Detach();
  std::lock_guard lock(mutex_);
  wire_ = std::move(wire);
  if (!wire_) return;
  mcr_ = static_cast<std::uint8_t>(mcr_ & ~(Mcr::kDtr | Mcr::kRts));
  if (wire_->InitialDtr()) mcr_ |= Mcr::kDtr;
  if (wire_->InitialRts()) mcr_ |= Mcr::kRts;
  // The lines as the host has them are the starting point, not a change.
  inputs_ = wire_->ReadModemInputs();
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  stop_io_ = false;
  io_thread_ = std::thread([this] { IoLoop(); });
  ChangedLocked();
}

std::unique_ptr<SerialWire> Uart8250::Detach() {
  std::unique_lock lock(mutex_);
  if (!wire_) return nullptr;
  stop_io_ = true;
  Poke();
  lock.unlock();
  io_thread_.join();
  lock.lock();
  close(wake_fd_);
  wake_fd_ = -1;
  auto wire = std::move(wire_);
  data_ready_ = false;
  thr_full_ = false;
  RefreshModemInputsLocked();  // the lines fall: a modem status change
  ChangedLocked();
  return wire;
}

const SerialWire* Uart8250::Wire() const {
  std::lock_guard lock(mutex_);
  return wire_.get();
}

void Uart8250::DiscardReceived() {
  std::lock_guard lock(mutex_);
  data_ready_ = false;
  if (wire_) wire_->DiscardInput();
  Poke();
  ChangedLocked();
}

void Uart8250::Poke() {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wake_fd_, &one, sizeof one);
}

void Uart8250::IoLoop() {
  for (;;) {
    short events = 0;
    int fd = -1;
    int wake_fd = -1;
    bool gone = false;
    {
      std::lock_guard lock(mutex_);
      if (stop_io_) return;
      gone = wire_->PeerGone();
      if (!gone) {
        if (!data_ready_) events |= POLLIN;
        if (thr_full_) events |= POLLOUT;
      }
      fd = wire_->Fd();
      wake_fd = wake_fd_;
    }
    // A hung-up descriptor always polls ready: leave it out while gone.
    pollfd fds[2] = {{wake_fd, POLLIN, 0}, {events != 0 ? fd : -1, events, 0}};
    poll(fds, 2, kModemPollMs);
    if ((fds[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto got = read(wake_fd, &count, sizeof count);
    }

    std::lock_guard lock(mutex_);
    if (stop_io_) return;
    const short ready = fds[1].revents;
    if (!data_ready_ && (ready & (POLLIN | POLLHUP | POLLERR)) != 0) {
      std::uint8_t byte = 0;
      if (wire_->ReadByte(byte) == WireIo::kDone) {
        rbr_ = byte;
        data_ready_ = true;
        if (receive_notify_) receive_notify_();
      }
    }
    if (thr_full_) {
      if (gone) {
        thr_full_ = false;  // nobody to take it
      } else if ((ready & (POLLOUT | POLLHUP | POLLERR)) != 0 &&
                 wire_->WriteByte(thr_) != WireIo::kWouldBlock) {
        thr_full_ = false;
      }
      if (!thr_full_) transmitter_interrupt_ = true;
    }
    RefreshModemInputsLocked();
    ChangedLocked();
  }
}

}  // namespace pc
