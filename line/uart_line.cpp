#include "line/uart_line.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "pc/machine/pic8259.h"
#include "pc/machine/port_map.h"
#include "pc/machine/uart8250.h"

namespace line {
namespace {

using pc::UartRegister;

// Interrupt enable while the port is ours: received data and modem status.
constexpr std::uint8_t kIerTakenOver = pc::Ier::kReceivedData | pc::Ier::kModemStatus;  // 09h
// DTR, RTS and OUT2 (which lets the UART's interrupt through to the PC).
constexpr std::uint8_t kMcrTakenOver = pc::Mcr::kDtr | pc::Mcr::kRts | pc::Mcr::kOut2;  // 0Bh
// After a DTR drop: DTR and RTS up, OUT2 down.
constexpr std::uint8_t kMcrAfterDrop = pc::Mcr::kDtr | pc::Mcr::kRts;  // 03h
constexpr std::uint8_t kMcrAllDown = 0x00;

// The registers read once at open to clear pending conditions: +0 to +5.
constexpr std::uint16_t kRegistersClearedAtOpen = UartRegister::kLineStatus + 1;

// How often an output held by XOFF looks at the carrier again.
constexpr auto kXoffPoll = std::chrono::milliseconds(1);

}  // namespace

UartLine::UartLine(pc::SerialMachine& machine, pc::Clock& clock) : machine_(machine), clock_(clock) {}

UartLine::~UartLine() {
  if (port_open_) RestorePort();
}

void UartLine::Reset() {
  port_open_ = false;
  rx_head_.store(0, std::memory_order_relaxed);
  rx_tail_ = 0;
  rx_count_.store(0, std::memory_order_release);
  rx_overflow_.store(false, std::memory_order_relaxed);
  xoff_held_.store(false, std::memory_order_relaxed);
  cts_handshake_ = true;
  std::fill(rx_buffer_.begin() + 1, rx_buffer_.end(), std::uint8_t{0});
  received_.Drain();
}

std::uint8_t UartLine::Vector() const {
  return static_cast<std::uint8_t>(pc::Pic8259::kVectorBase + port_irq_);
}

bool UartLine::Open(int port) {
  const std::optional<pc::ComPortWiring> wiring = pc::ComPort(port);
  if (!wiring) return false;
  if (port_open_) RestorePort();

  port_number_ = static_cast<std::uint16_t>(port);
  port_base_ = wiring->base;
  line_gone_ = false;

  saved_int_enable_ = machine_.In(Register(UartRegister::kInterruptEnable));
  saved_line_control_ = machine_.In(Register(UartRegister::kLineControl));
  machine_.Out(Register(UartRegister::kInterruptEnable), kIerTakenOver);
  machine_.Out(Register(UartRegister::kModemControl), kMcrTakenOver);

  // The vector before the unmask, so the first interrupt finds the handler.
  port_irq_ = static_cast<std::uint16_t>(wiring->irq);
  pc::VectorTable& vectors = machine_.Vectors();
  saved_vector_ = vectors.Get(Vector());
  handler_address_ = vectors.AddRoutine([this](pc::Registers&) { ComReceiveInterrupt(); });
  vectors.Set(Vector(), handler_address_);

  saved_pic_mask_ = machine_.In(pc::Pic8259::kMaskPort);
  machine_.Out(pc::Pic8259::kMaskPort,
               static_cast<std::uint8_t>(saved_pic_mask_ & ~(1u << port_irq_)));

  for (std::uint16_t offset = 0; offset < kRegistersClearedAtOpen; ++offset) {
    machine_.In(Register(offset));
  }
  machine_.Out(pc::Pic8259::kCommandPort, pc::Pic8259::kNonSpecificEoi);
  port_open_ = true;
  return true;
}

// Runs on the interrupt delivery thread. Every interrupt of the line is
// taken as a received byte, as the DOS handler did.
void UartLine::ComReceiveInterrupt() {
  machine_.EnableInterrupts();
  // Read even when the ring is full: an unread byte would keep the UART's
  // interrupt line high and no later byte would ever interrupt again.
  const std::uint8_t ch = machine_.In(Register(UartRegister::kData));
  if (rx_count_.load(std::memory_order_acquire) >= kRxCapacity) {
    rx_overflow_.store(true, std::memory_order_release);
  } else if (ch == kXoff) {
    xoff_held_.store(true, std::memory_order_release);
  } else if (ch == kXon) {
    xoff_held_.store(false, std::memory_order_release);
  } else {
    xoff_held_.store(false, std::memory_order_release);
    const std::uint16_t head = rx_head_.load(std::memory_order_relaxed);
    rx_buffer_[head] = ch;
    rx_head_.store(head == kRxLastSlot ? 0 : static_cast<std::uint16_t>(head + 1),
                   std::memory_order_release);
    rx_count_.fetch_add(1, std::memory_order_acq_rel);
    received_.Signal();
  }
  machine_.DisableInterrupts();
  machine_.Out(pc::Pic8259::kCommandPort, pc::Pic8259::kNonSpecificEoi);
}

bool UartLine::ByteWaiting() {
  if (rx_count_.load(std::memory_order_acquire) != 0) return true;
  // Nothing waiting: clear the event, then look once more, so that a byte
  // stored from now on always leaves the event readable.
  received_.Drain();
  return rx_count_.load(std::memory_order_acquire) != 0;
}

std::uint8_t UartLine::ReadByte() {
  if (rx_count_.load(std::memory_order_acquire) == 0) return 0;
  const std::uint8_t ch = rx_buffer_[rx_tail_];
  rx_tail_ = rx_tail_ == kRxLastSlot ? 0 : static_cast<std::uint16_t>(rx_tail_ + 1);
  rx_count_.fetch_sub(1, std::memory_order_acq_rel);
  return ch;
}

void UartLine::SendByte(std::uint8_t ch) {
  if (line_gone_) return;
  machine_.Out(Register(UartRegister::kModemControl), kMcrTakenOver);
  pc::IoBus& bus = machine_.Bus();
  if (cts_handshake_ &&
      !bus.WaitForBits(Register(UartRegister::kModemStatus), pc::Msr::kCts, wait_bound_)) {
    line_gone_ = true;
    return;
  }
  if (!bus.WaitForBits(Register(UartRegister::kLineStatus), pc::Lsr::kTransmitterHoldingEmpty,
                       wait_bound_)) {
    line_gone_ = true;
    return;
  }
  while (xoff_held_.load(std::memory_order_acquire) && CarrierPresent()) {
    std::this_thread::sleep_for(kXoffPoll);
  }
  machine_.DisableInterrupts();
  machine_.Out(Register(UartRegister::kData), ch);
  machine_.EnableInterrupts();
}

void UartLine::DropDtr() {
  machine_.Out(Register(UartRegister::kModemControl), kMcrAllDown);
  clock_.SleepMs(kDtrDropMs);
  machine_.Out(Register(UartRegister::kModemControl), kMcrAfterDrop);
}

bool UartLine::CarrierPresent() {
  if (line_gone_) return false;
  for (int reading = 0; reading < kCarrierReadings; ++reading) {
    if ((machine_.In(Register(UartRegister::kModemStatus)) & pc::Msr::kCarrier) != 0) return true;
  }
  return false;
}

void UartLine::RestorePort() {
  machine_.DisableInterrupts();
  machine_.Out(Register(UartRegister::kInterruptEnable), saved_int_enable_);
  machine_.Out(Register(UartRegister::kLineControl), saved_line_control_);
  machine_.Out(pc::Pic8259::kMaskPort, saved_pic_mask_);
  machine_.EnableInterrupts();
  machine_.Vectors().Set(Vector(), saved_vector_);
  machine_.Vectors().RemoveRoutine(handler_address_);
  handler_address_ = {};
  port_open_ = false;
}

bool UartLine::GiveBack(bool hang_up) {
  if (!port_open_) return false;
  RestorePort();
  return hang_up;
}

}  // namespace line
